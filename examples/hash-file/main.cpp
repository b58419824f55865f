// A small host: prints the SHA-256 digest and an HMAC of a file, computed through kzcipher.
#include <uKzBCrypt.h>

#include <cstdio>

using namespace kz;

// Bad usage gives 2 and an exception 1. The digest is printed before the HMAC is tried, so a
// failure there still leaves the first line on stdout.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kz-hash-file FILE [HMAC-KEY]\n");
        return 2;
    }
    try {
        TFileStream file(FromUtf8(argv[1]), fmOpenRead);
        Ref<IKzBCryptHash> sha256(new cng::TKzBCryptHash(u"", calgSHA256));
        // 32 digest bytes become 64 hex digits, put in lower case.
        String digest = LowerCase(sha256->HashStream(file, true).Encode(TKzBinEncoding::beHex));
        std::printf("SHA-256: %s\n", ToUtf8(digest).c_str());
        if (argc > 2) {
            Ref<IKzBCryptHash> hmac(new cng::TKzBCryptHMAC(u"", calgSHA256, FromUtf8(argv[2])));
            // The same stream is read a second time, so the HMAC covers the file only if hashing
            // starts again from its beginning.
            std::printf("HMAC-SHA-256: %s\n",
                        ToUtf8(hmac->HashStream(file, true).Encode(TKzBinEncoding::beBase64)).c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kz-hash-file: %s\n", e.what());
        return 1;
    }
}
