// Creates certificates with new keys in the user's "MY" store, through both families, one after another, and
// reports each by its SHA-1 thumbprint (hex) once it is stored: "cert <thumbprint>". The argument is
// the number of certificates; 0 writes until the process is killed. Exit status 1 on any failure.
#include <uKzCertStore.h>
#include <uKzNCrypt.h>

#include <kz/rtl/DateTime.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace kz;
    if (argc != 2) return 1;
    const long rounds = std::atol(argv[1]);
    try {
        Ref<IKzSystemCertStore> my = TKzNCrypt::OpenCertStore(cslidCurrentUser, u"MY");
        capi::TKzSystemCertStore component(nullptr);
        component.SetLocation(u"CurrentUser");
        component.SetSystemStoreName(u"MY");
        component.SetActive(true);
        std::printf("ready\n");
        std::fflush(stdout);
        for (long i = 0; rounds == 0 || i < rounds; ++i) {
            TKzDN dn;
            dn.Add(u"CN", u"written " + IntToStr(static_cast<Integer>(i)));
            // Self-signed and root certificates of the key storage, and certificates of the store
            // component with keys in key containers, in turn: each is stored its own way.
            Ref<IKzCertificate> cert;
            if (i % 3 == 2) {
                TStringList subject;
                subject.Add(u"CN=component " + IntToStr(static_cast<Integer>(i)));
                const TBytes thumb =
                    component.CreateSelfSignedCertificate(subject, u"", NowUTC() - 1, NowUTC() + 30, 1024)
                        ->GetThumbPrint();
                std::printf("cert %s\n",
                            ToUtf8(TKzBytes::FromArray(thumb).Encode(TKzBinEncoding::beHex)).c_str());
                std::fflush(stdout);
                continue;
            }
            cert = i % 3 ? my->CreateSelfSignedCertificate(dn, NowUTC() - 1, NowUTC() + 30, 256)
                         : my->CreateRootCertificate(i + 1, dn, NowUTC() - 1, NowUTC() + 30, 256);
            std::printf("cert %s\n", ToUtf8(cert->GetThumbPrint().Encode(TKzBinEncoding::beHex)).c_str());
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
