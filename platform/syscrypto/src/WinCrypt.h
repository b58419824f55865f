#pragma once
// The CryptoAPI object-encoding functions this library exports, with the system's names, signatures and
// layouts. Failures are reported as FALSE with the thread's last error set. Private to the library and its
// tests.

#include "BCrypt.h"

namespace kz::cng {

using DWORD = uint32_t;
using BOOL = int32_t;
using LPCSTR = const char*;

constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;
constexpr uintptr_t PKCS_RSA_PRIVATE_KEY = 43;

constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD CRYPT_E_BAD_ENCODE = 0x80092002;
constexpr DWORD CRYPT_E_BAD_LEN = 0x80092001;
constexpr DWORD CRYPT_E_ASN1_INTERNAL = 0x80093101;

struct CRYPT_ENCODE_PARA
{
    DWORD cbSize;
    void* pfnAlloc;
    void* pfnFree;
};

extern "C" {

KZ_EXPORT BOOL KZ_WINAPI CryptEncodeObjectEx(DWORD dwCertEncodingType, LPCSTR lpszStructType,
                                             const void* pvStructInfo, DWORD dwFlags,
                                             CRYPT_ENCODE_PARA* pEncodePara, void* pvEncoded,
                                             DWORD* pcbEncoded);

} // extern "C"

} // namespace kz::cng
