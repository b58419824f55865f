// CryptDecodeObjectEx: the size query first, then the decode into a buffer of that size and into one
// that is too small.
#include "CryptoApi.h"
#include <cstddef>

#include <vector>

using namespace kz::capi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto type = reinterpret_cast<LPCSTR>(RSA_CSP_PUBLICKEYBLOB);
    DWORD needed = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, type, data, static_cast<DWORD>(size), 0, nullptr, nullptr,
                             &needed))
        return 0;
    std::vector<uint8_t> out(needed);
    DWORD got = needed;
    CryptDecodeObjectEx(X509_ASN_ENCODING, type, data, static_cast<DWORD>(size), 0, nullptr, out.data(),
                        &got);
    if (needed > 0) {
        got = needed - 1;
        CryptDecodeObjectEx(X509_ASN_ENCODING, type, data, static_cast<DWORD>(size), 0, nullptr, out.data(),
                            &got);
    }
    return 0;
}
