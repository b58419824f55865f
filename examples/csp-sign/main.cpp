// A small host of the CryptoAPI provider component: it keeps a TKzCSP in a form file, makes a key pair
// in the container that the form names, and signs files with it in later runs.
//
//   kz-csp-sign form FORM CONTAINER    writes the form of a component for the container
//   kz-csp-sign keygen FORM            makes the key pair and prints its public key as PEM
//   kz-csp-sign sign FORM FILE         prints the SHA-256 signature of FILE, most significant byte first
#include <uKzCrypt.h>

#include <kz/rtl/FormStreams.h>

#include <cstdio>
#include <cstring>

using namespace kz;
using namespace kz::capi;

namespace {

std::unique_ptr<TKzCSP> LoadForm(const char* file)
{
    auto csp = std::make_unique<TKzCSP>(nullptr);
    TFileStream form(FromUtf8(file), fmOpenRead);
    ReadComponentText(form, *csp); // Active is streamed last: the container opens as the form is read
    return csp;
}

int WriteForm(const char* file, const char* container)
{
    TKzCSP csp(nullptr);
    csp.SetName(u"SignerCSP");
    csp.SetProviderName(u"Microsoft Enhanced RSA and AES Cryptographic Provider");
    csp.SetContainerName(FromUtf8(container));
    csp.GetOptions().SetUseExisting(true);
    csp.GetOptions().SetCanCreateNewContainer(true);
    csp.GetOptions().SetSilent(true);
    TFileStream form(FromUtf8(file), fmCreate);
    WriteComponentText(form, csp);
    return 0;
}

int MakeKey(const char* file)
{
    std::unique_ptr<TKzCSP> csp = LoadForm(file);
    csp->SetActive(true);
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {}, 2048);
    std::fputs(pair->ExportPublicKeyToPEM().c_str(), stdout);
    return 0;
}

int Sign(const char* formFile, const char* dataFile)
{
    std::unique_ptr<TKzCSP> csp = LoadForm(formFile);
    csp->SetActive(true);
    TFileStream data(FromUtf8(dataFile), fmOpenRead);
    std::printf("%s\n", csp->SignStream(data, TKzBinEncoding::beHex, haSHA_256, boBigEndian, true).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "form") == 0) return WriteForm(argv[2], argv[3]);
        if (argc == 3 && std::strcmp(argv[1], "keygen") == 0) return MakeKey(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "sign") == 0) return Sign(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kz-csp-sign: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kz-csp-sign form FORM CONTAINER | keygen FORM | sign FORM FILE\n");
    return 2;
}
