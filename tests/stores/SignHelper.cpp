// The second process of the store tests: opens the user's MY store and, with the keys tied to its
// certificates, signs a text with every certificate and decrypts the enveloped files it is given.
// Prints one line per certificate: its subject's CN and the signed message (SHA-256, content
// attached) in hex; then one line per file: "plain" and the decrypted text.
#include <uKzCertStore.h>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kz;
    using namespace kz::capi;
    if (argc < 2) {
        std::fprintf(stderr, "usage: kz-store-sign-helper TEXT [ENVELOPED-FILE...]\n");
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
            AnsiString message = store.SignMessage(AnsiString(argv[1]), cert, "2.16.840.1.101.3.4.2.1",
                                                   TKzBinEncoding::beHex, false);
            std::printf("%s %s\n", ToUtf8(cert->GetSubject()->GetValue(u"CN")).c_str(), message.c_str());
        }
        for (int i = 2; i < argc; ++i) {
            TFileStream file(FromUtf8(argv[i]), fmOpenRead);
            TMemoryStream plain;
            store.DecryptMessage(file, plain, nullptr);
            std::printf("plain %.*s\n", static_cast<int>(plain.GetSize()),
                        static_cast<const char*>(plain.GetMemory()));
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
