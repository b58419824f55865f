// kz-cert-message FOLDER MESSAGE: makes a key and a self-signed certificate in the user's "MY" store, signs
// MESSAGE with it into FOLDER/message.p7, writes the certificate to FOLDER/signer.cer and verifies the
// signature again.
#include "WinCert.h"

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace kz::cng;

namespace {

// A signing round trip: MakeCertificate creates a named key, issues a certificate for it and
// returns the stored copy, which main uses to sign the message and then frees. The signed result
// goes to a file and is also verified straight from memory. Save writes the binary files, and
// Check wraps the calls that report through the last error. Any failed step up to signing ends the
// program with 1.
void Save(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Hands its argument back, so it can wrap a call inside a condition. It has to run directly after
// that call, because another one may overwrite the last error it prints.
bool Check(bool ok, const char* what)
{
    if (!ok) std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(kz::GetLastError()));
    return ok;
}

// Returns a context the caller must free, or null on failure.
PCCERT_CONTEXT MakeCertificate()
{
    NCRYPT_PROV_HANDLE provider = 0;
    NCRYPT_KEY_HANDLE key = 0;
    DWORD bits = 2048;
    char16_t name[] = u"kz-demo-signer";
    // These calls return a status where 0 is success, and the chain stops at the first failure.
    // The overwrite flag lets a second run replace the key of the same name instead of failing
    // because it exists.
    if (NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0) != 0 ||
        NCryptCreatePersistedKey(provider, &key, u"RSA", name, 0, NCRYPT_OVERWRITE_KEY_FLAG) != 0 ||
        NCryptSetProperty(key, u"Length", reinterpret_cast<PBYTE>(&bits), 4, 0) != 0 ||
        NCryptFinalizeKey(key, 0) != 0)
        return nullptr;
    uint8_t subject[256];
    // Goes in as the room available, 256 bytes, and comes back as the encoded length, which the
    // name blob then uses.
    DWORD size = sizeof subject;
    if (!Check(CertStrToNameW(X509_ASN_ENCODING, u"CN=Kz Demo Signer, O=Kz", CERT_X500_NAME_STR, nullptr,
                              subject, &size, nullptr),
               "CertStrToNameW"))
        return nullptr;
    CERT_NAME_BLOB blob{size, subject};
    char16_t providerName[] = u"Microsoft Software Key Storage Provider";
    // Ties the certificate to the persisted key by key name and provider. Both must match the key
    // made above, or a program that finds the certificate could not reach its private key.
    CRYPT_KEY_PROV_INFO info{name, providerName, 0, 0, 0, nullptr, 0};
    PCCERT_CONTEXT made =
        CertCreateSelfSignCertificate(key, &blob, 0, &info, nullptr, nullptr, nullptr, nullptr);
    // Frees the handles only; the key itself stays with the provider.
    NCryptFreeObject(key);
    NCryptFreeObject(provider);
    if (!Check(made != nullptr, "CertCreateSelfSignCertificate")) return nullptr;
    // Kept in the user's "MY" store, so that later runs and other processes find it with its key.
    HCERTSTORE my = CertOpenSystemStoreW(0, u"MY");
    PCCERT_CONTEXT stored = nullptr;
    // The result needs no test of its own: if adding fails, stored remains null and the caller
    // sees the failure.
    Check(CertAddCertificateContextToStore(my, made, CERT_STORE_ADD_REPLACE_EXISTING, &stored), "add to MY");
    // The stored copy is a context with its own reference, so it outlives both this one and the
    // closed store.
    CertFreeCertificateContext(made);
    CertCloseStore(my, 0);
    return stored;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kz-cert-message FOLDER MESSAGE\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string message = argv[2];
    PCCERT_CONTEXT signer = MakeCertificate();
    if (signer == nullptr) return 1;
    Save(folder + "/signer.cer", signer->pbCertEncoded, signer->cbCertEncoded);
    char16_t shown[128];
    CertGetNameStringW(signer, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, shown, 128);
    std::printf("certificate: %s\n", kz::ToUtf8(shown).c_str());

    CRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.pSigningCert = signer;
    para.HashAlgorithm.pszObjId = const_cast<char*>("2.16.840.1.101.3.4.2.1");
    // Puts the signer's certificate into the message, where verification finds it without being
    // given a lookup function.
    para.cMsgCert = 1;
    para.rgpMsgCert = &signer;
    const uint8_t* pieces[] = {reinterpret_cast<const uint8_t*>(message.data())};
    DWORD sizes[] = {static_cast<DWORD>(message.size())};
    DWORD size = 0;
    // The first call has no output buffer and just reports the size needed. The second fills the
    // buffer and sets the size actually used, which can be smaller, so later steps go by size and
    // not by the vector's length.
    if (!Check(CryptSignMessage(&para, 0, 1, pieces, sizes, nullptr, &size), "CryptSignMessage")) return 1;
    std::vector<uint8_t> signedMessage(size);
    if (!Check(CryptSignMessage(&para, 0, 1, pieces, sizes, signedMessage.data(), &size), "CryptSignMessage"))
        return 1;
    Save(folder + "/message.p7", signedMessage.data(), size);
    std::printf("signed: %u bytes\n", static_cast<unsigned>(size));

    CRYPT_VERIFY_MESSAGE_PARA verify{sizeof verify, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr,
                                     nullptr};
    // The extra byte keeps the buffer from being empty when the message is; a null buffer would
    // turn the call into a size query. A five-byte message gets six bytes.
    std::vector<uint8_t> content(message.size() + 1);
    DWORD contentSize = static_cast<DWORD>(content.size());
    const bool good = CryptVerifyMessageSignature(&verify, 0, signedMessage.data(), size, content.data(),
                                                  &contentSize, nullptr) != 0;
    // The content carries no terminator, so the precision limits printing to the bytes returned.
    std::printf("verified: %s \"%.*s\"\n", good ? "yes" : "no", static_cast<int>(contentSize),
                content.data());
    CertFreeCertificateContext(signer);
    return good ? 0 : 1;
}
