// Opens the user's "MY" store, finds the certificate with the given SHA-1 thumbprint (hex), and signs
// the content of a file with its key: arguments are the thumbprint, the content file and the output
// file. Exit status 1 on any failure.
#include <uKzNCrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    using namespace kz;
    if (argc != 4) return 1;
    try {
        Ref<IKzSystemCertStore> my = TKzNCrypt::OpenCertStore(cslidCurrentUser, u"MY");
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        Ref<IKzCertificateEnumerator> walk = my->GetEnumerator();
        while (walk->MoveNext()) {
            Ref<IKzCertificate> cert = walk->GetCurrent();
            if (ToUtf8(cert->GetThumbPrint().Encode(TKzBinEncoding::beHex)) != argv[1]) continue;
            const std::string text = content.str();
            const TKzBytes signedBlob =
                my->SignMessage(TKzBytes::Create(text.data(), text.size()), cert, calgSHA256, false);
            std::ofstream(argv[3], std::ios::binary) << signedBlob.ToAnsi();
            return 0;
        }
        std::fprintf(stderr, "certificate not found\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
