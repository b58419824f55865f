// CryptEncodeObjectEx and CryptDecodeObjectEx over the structure encoders and decoders.

#include "ApiGuard.h"
#include "CryptoApi.h"
#include "LastError.h"
#include "StructCodec.h"

#include <cstring>

namespace kz::cng {
namespace {

constexpr DWORD kEncodingMask = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

/// Hands `size` bytes out by the system's rule: a null buffer asks for the size, a short one fails with
/// ERROR_MORE_DATA; both report the size. With the allocation flag the bytes go into LocalAlloc memory
/// whose address is stored where the buffer would be.
template <class Fill>
BOOL HandOut(std::size_t size, bool allocate, void* out, DWORD* pcbOut, Fill&& fill)
{
    if (allocate) {
        if (out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        void* block = kz::LocalAlloc(0x40, size == 0 ? 1 : size);
        if (block == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        fill(static_cast<uint8_t*>(block));
        *static_cast<void**>(out) = block;
        *pcbOut = static_cast<DWORD>(size);
        return 1;
    }
    const bool fits = out != nullptr && *pcbOut >= size;
    *pcbOut = static_cast<DWORD>(size);
    if (out == nullptr) return 1;
    if (!fits) return Fail(ERROR_MORE_DATA);
    fill(static_cast<uint8_t*>(out));
    return 1;
}

} // namespace

extern "C" {

BOOL KZ_WINAPI CryptEncodeObjectEx(DWORD dwCertEncodingType, LPCSTR lpszStructType, const void* pvStructInfo,
                                   DWORD dwFlags, CRYPT_ENCODE_PARA* pEncodePara, void* pvEncoded,
                                   DWORD* pcbEncoded)
{
    (void)pEncodePara; // LocalAlloc serves the allocation flag; own allocators are not offered
    if (pcbEncoded == nullptr || pvStructInfo == nullptr || (dwCertEncodingType & kEncodingMask) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        const codec::Bytes der = codec::Encode(codec::StructTypeOf(lpszStructType), pvStructInfo);
        return HandOut(der.size(), (dwFlags & CRYPT_ENCODE_ALLOC_FLAG) != 0, pvEncoded, pcbEncoded,
                       [&](uint8_t* to) { std::memcpy(to, der.data(), der.size()); });
    });
}

} // extern "C"

} // namespace kz::cng

namespace kz::capi {

extern "C" {

BOOL KZ_WINAPI CryptDecodeObjectEx(DWORD dwCertEncodingType, LPCSTR lpszStructType, const BYTE* pbEncoded,
                                   DWORD cbEncoded, DWORD dwFlags, CRYPT_DECODE_PARA* pDecodePara,
                                   void* pvStructInfo, DWORD* pcbStructInfo)
{
    namespace cng = kz::cng;
    namespace codec = kz::cng::codec;
    (void)pDecodePara;
    if (pcbStructInfo == nullptr || (pbEncoded == nullptr && cbEncoded != 0) ||
        (dwCertEncodingType & cng::kEncodingMask) == 0)
        return cng::Fail(ERROR_INVALID_PARAMETER);
    return cng::Guarded([&] {
        const uintptr_t type = codec::StructTypeOf(lpszStructType);
        const std::span<const uint8_t> data(pbEncoded, cbEncoded);
        codec::Layout measure;
        if (!codec::Decode(type, data, dwFlags, measure)) return cng::Fail(cng::CRYPT_E_ASN1_BADTAG);
        return cng::HandOut(measure.Used(), (dwFlags & cng::CRYPT_DECODE_ALLOC_FLAG) != 0, pvStructInfo,
                            pcbStructInfo, [&](uint8_t* to) {
                                codec::Layout place(to, measure.Used());
                                codec::Decode(type, data, dwFlags, place);
                            });
    });
}

} // extern "C"

} // namespace kz::capi
