#include "Binding.h"

namespace kz {

namespace {

using PFN_CryptEncodeObjectEx = BOOL(KZ_WINAPI*)(DWORD, const char*, const void*, DWORD, PCRYPT_ENCODE_PARA,
                                                 void*, DWORD*);

PFN_CryptEncodeObjectEx BoundEncodeObjectEx()
{
    return wincrypt::BoundCrypt<PFN_CryptEncodeObjectEx>(
        wincrypt::libCrypt32, wincrypt::slotCryptEncodeObjectEx, u"CryptEncodeObjectEx");
}

} // namespace

DWORD CryptEncodeObjectEx(DWORD dwCertEncodingType, const char* lpszStructType, const void* pvStructInfo,
                          DWORD dwFlags, PCRYPT_ENCODE_PARA pEncodePara, void* pvEncoded, DWORD cbEncoded)
{
    auto fn = BoundEncodeObjectEx();
    DWORD size = cbEncoded;
    if (!fn(dwCertEncodingType, lpszStructType, pvStructInfo, dwFlags, pEncodePara, pvEncoded, &size))
        CheckCryptError(u"CryptEncodeObjectEx");
    return size;
}

Ref<IKzMemoryBuffer> CryptEncodeObjectEx(DWORD dwCertEncodingType, const char* lpszStructType,
                                         const void* pvStructInfo, DWORD dwFlags,
                                         PCRYPT_ENCODE_PARA pEncodePara)
{
    auto fn = BoundEncodeObjectEx();
    return wincrypt::MemoryTwoCall(u"CryptEncodeObjectEx", [&](Byte* out, DWORD* size) {
        return fn(dwCertEncodingType, lpszStructType, pvStructInfo, dwFlags, pEncodePara, out, size);
    });
}

} // namespace kz
