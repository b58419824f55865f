// Signs a text with the key-exchange pair of an existing container and prints the signature in hex,
// most significant byte first: the second process of the container tests.
#include <uKzCrypt.h>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kz;
    using namespace kz::capi;
    if (argc != 3) {
        std::fprintf(stderr, "usage: kz-csp-second-process CONTAINER TEXT\n");
        return 2;
    }
    try {
        TKzCSP csp(nullptr);
        csp.SetContainerName(FromUtf8(argv[1]));
        csp.SetActive(true);
        AnsiString signature = csp.SignAnsiString(argv[2], TKzBinEncoding::beHex, haSHA1, boBigEndian, true);
        std::printf("%s\n", signature.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
