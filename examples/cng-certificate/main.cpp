// Makes a self-signed certificate with a key in key storage, signs a message with it and verifies
// the message. Arguments: a folder for the files and the text to sign. Writes signer.pem and
// message.p7s there.
#include <uKzNCrypt.h>

#include <kz/rtl/DateTime.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    using namespace kz;
    if (argc != 3) {
        std::fprintf(stderr, "usage: kz-cng-certificate FOLDER TEXT\n");
        return 2;
    }
    try {
        const std::string folder = argv[1], text = argv[2];
        Ref<IKzMemoryCertStore> store = TKzNCrypt::OpenCertStore();
        TKzDN subject;
        subject.Add(u"CN", u"Kz Demo Signer");
        subject.Add(u"O", u"Kz");
        Ref<IKzCertificate> cert =
            store->CreateSelfSignedCertificate(subject, NowUTC() - 1, NowUTC() + 30, 2048);
        std::printf("certificate: %s, SHA-1 %s\n", ToUtf8(cert->GetSubject().ToString()).c_str(),
                    ToUtf8(cert->GetFingerprint(calgSHA1, TKzBinEncoding::beHex)).c_str());

        const TKzBytes message =
            store->SignMessage(TKzBytes::Create(text.data(), text.size()), cert, calgSHA256, false);
        std::ofstream(folder + "/message.p7s", std::ios::binary) << message.ToAnsi();
        cert->SaveToFile(FromUtf8(folder + "/signer.pem"), cePEM);

        std::vector<Ref<IKzCertificate>> signers;
        const TKzBytes content = store->VerifyMessage(message, signers);
        std::printf("verified: \"%s\", signed by %s\n", content.ToAnsi().c_str(),
                    ToUtf8(signers.at(0)->GetSubject().Value(u"CN")).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kz-cng-certificate: %s\n", e.what());
        return 1;
    }
}
