// CryptDecodeObjectEx over every structure it decodes (the first byte picks one): the size query first,
// then the decode into a buffer of that size and into one that is too small.
#include "CryptoApi.h"
#include <cstddef>

#include <iterator>
#include <vector>

using namespace kz::capi;

namespace {

LPCSTR Numbered(uintptr_t type)
{
    return reinterpret_cast<LPCSTR>(type);
}

const LPCSTR kTypes[] = {
    Numbered(1),
    Numbered(2),
    Numbered(3),
    Numbered(4),
    Numbered(5),
    Numbered(7),
    Numbered(8),
    Numbered(9),
    Numbered(12),
    Numbered(14),
    Numbered(15),
    Numbered(17),
    Numbered(19),
    Numbered(22),
    Numbered(25),
    Numbered(26),
    Numbered(27),
    Numbered(28),
    Numbered(29),
    Numbered(30),
    Numbered(34),
    Numbered(36),
    Numbered(43),
    Numbered(44),
    Numbered(48),
    Numbered(73),
    Numbered(74),
    "2.5.29.14",
    "1.2.840.113549.1.9.5",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const LPCSTR type = kTypes[data[0] % std::size(kTypes)];
    ++data;
    --size;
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
