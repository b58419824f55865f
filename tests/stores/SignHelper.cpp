// The second process of the store tests: opens the user's MY store, fetches every certificate's
// private key from the container it is tied to, and signs a text with it. Prints one line per
// certificate: its subject's CN, a blank and the SHA-1 signature in hex, most significant byte first.
#include <uKzCertStore.h>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kz;
    using namespace kz::capi;
    if (argc != 2) {
        std::fprintf(stderr, "usage: kz-store-sign-helper TEXT\n");
        return 2;
    }
    try {
        TKzSystemCertStore store(nullptr);
        store.SetLocation(u"CurrentUser");
        store.SetSystemStoreName(u"MY");
        store.SetActive(true);
        TKzCertificateList& list = store.GetCertificates();
        for (Integer i = 0; i < list.Count(); ++i) {
            TKzCertificate* cert = list.GetCertificate(i);
            TBytes key = cert->GetPrivateKey();
            if (key.empty()) {
                std::printf("%s none\n", ToUtf8(cert->GetSubject()->GetValue(u"CN")).c_str());
                continue;
            }
            TKzCSP signer(nullptr);
            signer.SetContainerName(u"helper." + IntToStr(i));
            signer.GetOptions().SetCanCreateNewContainer(true);
            signer.GetOptions().SetDeleteContainerAfterClose(true);
            signer.SetActive(true);
            signer.ImportKey(key, TKzKeyImportOptions{}, nullptr);
            AnsiString signature =
                signer.SignAnsiString(argv[1], TKzBinEncoding::beHex, haSHA1, boBigEndian, true);
            std::printf("%s %s\n", ToUtf8(cert->GetSubject()->GetValue(u"CN")).c_str(), signature.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
