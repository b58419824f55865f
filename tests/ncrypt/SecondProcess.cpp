// Opens a stored key by name and signs a SHA-256 digest with it: arguments are the key name and
// the digest in hex; the signature goes to standard output in hex. Exit status 1 on any failure.
#include "uKzNCrypt.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace kz;
    if (argc != 3) return 1;
    try {
        Ref<IKzNCryptKeyStore> store = TKzNCrypt::OpenKeyStore(u"", false);
        const TKzBytes digest = TKzBytes::Decode(FromUtf8(argv[2]), TKzBinEncoding::beHex);
        const TKzBytes signature = store->OpenKey(FromUtf8(argv[1]))->SignHash(digest, calgSHA256);
        std::printf("%s", ToUtf8(signature.Encode(TKzBinEncoding::beHex)).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
