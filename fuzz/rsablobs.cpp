// The suite's own conversions of RSA keys between CryptoAPI blobs and DER: each direction from outside
// bytes, and what one direction gives fed to the other.
#include <cstddef>
#include <uKzCryptUtils.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const kz::TBytes input(data + 1, data + size);
    try {
        switch (data[0] % 5) {
        case 0: {
            const kz::TBytes blob = kz::DERToPUBBlob(input, (data[0] & 8) != 0);
            if (!blob.empty()) kz::PUBBlobToDER(blob);
            break;
        }
        case 1:
            kz::PUBBlobToDER(input);
            break;
        case 2:
            kz::PrivKeyToDER(input);
            break;
        case 3:
            kz::DERToPrivKey(input, kz::pkfPVK);
            break;
        default:
            kz::DERToPrivKey(input, kz::pfkPrivateKeyBlob);
            break;
        }
    } catch (const kz::Exception&) {
        // Malformed keys are reported with an exception of the suite.
    }
    return 0;
}
