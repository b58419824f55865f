#pragma once
// The primitive cryptography functions this library exports, with the system's names, signatures, record
// layouts and status codes, so that callers bind them by name exactly as they bind the system's own.
// This header is private to the library and its tests.

#include <cstdint>

#if defined(__i386__)
#define KZ_WINAPI __attribute__((stdcall))
#else
#define KZ_WINAPI
#endif
#define KZ_EXPORT __attribute__((visibility("default")))

namespace kz::cng {

using NTSTATUS = int32_t;
using ULONG = uint32_t;
using UCHAR = uint8_t;
using PUCHAR = uint8_t*;
using PULONG = ULONG*;
using PVOID = void*;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using PWSTR = char16_t*;
using BCRYPT_HANDLE = void*;
using BCRYPT_ALG_HANDLE = void*;
using BCRYPT_HASH_HANDLE = void*;

constexpr NTSTATUS Status(uint32_t code)
{
    return static_cast<NTSTATUS>(code);
}

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_HANDLE = Status(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = Status(0xC000000D);
constexpr NTSTATUS STATUS_NO_MEMORY = Status(0xC0000017);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = Status(0xC0000023);
constexpr NTSTATUS STATUS_NOT_SUPPORTED = Status(0xC00000BB);
constexpr NTSTATUS STATUS_INTERNAL_ERROR = Status(0xC00000E5);
constexpr NTSTATUS STATUS_NOT_FOUND = Status(0xC0000225);

// Interface classes, as BCRYPT_ALGORITHM_IDENTIFIER::dwClass and the dwInterface of context functions.
constexpr ULONG BCRYPT_CIPHER_INTERFACE = 1;
constexpr ULONG BCRYPT_HASH_INTERFACE = 2;
constexpr ULONG BCRYPT_ASYMMETRIC_ENCRYPTION_INTERFACE = 3;
constexpr ULONG BCRYPT_SECRET_AGREEMENT_INTERFACE = 4;
constexpr ULONG BCRYPT_SIGNATURE_INTERFACE = 5;
constexpr ULONG BCRYPT_RNG_INTERFACE = 6;
constexpr ULONG BCRYPT_KEY_DERIVATION_INTERFACE = 7;

// Operation classes, the mask of BCryptEnumAlgorithms.
constexpr ULONG BCRYPT_CIPHER_OPERATION = 0x01;
constexpr ULONG BCRYPT_HASH_OPERATION = 0x02;
constexpr ULONG BCRYPT_ASYMMETRIC_ENCRYPTION_OPERATION = 0x04;
constexpr ULONG BCRYPT_SECRET_AGREEMENT_OPERATION = 0x08;
constexpr ULONG BCRYPT_SIGNATURE_OPERATION = 0x10;
constexpr ULONG BCRYPT_RNG_OPERATION = 0x20;
constexpr ULONG BCRYPT_KEY_DERIVATION_OPERATION = 0x40;

constexpr ULONG BCRYPT_PROV_DISPATCH = 0x01;
constexpr ULONG BCRYPT_ALG_HANDLE_HMAC_FLAG = 0x08;
constexpr ULONG BCRYPT_HASH_REUSABLE_FLAG = 0x20;
constexpr ULONG BCRYPT_RNG_USE_ENTROPY_IN_BUFFER = 0x01;
constexpr ULONG BCRYPT_USE_SYSTEM_PREFERRED_RNG = 0x02;

// Configuration tables of the context enumerations.
constexpr ULONG CRYPT_LOCAL = 1;
constexpr ULONG CRYPT_DOMAIN = 2;

constexpr const char16_t* MS_PRIMITIVE_PROVIDER = u"Microsoft Primitive Provider";

constexpr const char16_t* BCRYPT_OBJECT_LENGTH = u"ObjectLength";
constexpr const char16_t* BCRYPT_HASH_LENGTH = u"HashDigestLength";
constexpr const char16_t* BCRYPT_HASH_BLOCK_LENGTH = u"HashBlockLength";
constexpr const char16_t* BCRYPT_ALGORITHM_NAME = u"AlgorithmName";
constexpr const char16_t* BCRYPT_PROVIDER_HANDLE = u"ProviderHandle";

struct BCRYPT_ALGORITHM_IDENTIFIER
{
    LPWSTR pszName;
    ULONG dwClass;
    ULONG dwFlags;
};

struct BCRYPT_PROVIDER_NAME
{
    LPWSTR pszProviderName;
};

struct CRYPT_PROVIDERS
{
    ULONG cProviders;
    PWSTR* rgpszProviders;
};

struct CRYPT_CONTEXTS
{
    ULONG cContexts;
    PWSTR* rgpszContexts;
};

struct CRYPT_CONTEXT_FUNCTIONS
{
    ULONG cFunctions;
    PWSTR* rgpszFunctions;
};

static_assert(sizeof(BCRYPT_ALGORITHM_IDENTIFIER) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(BCRYPT_PROVIDER_NAME) == sizeof(void*));
static_assert(sizeof(CRYPT_PROVIDERS) == 2 * sizeof(void*));
static_assert(sizeof(CRYPT_CONTEXTS) == 2 * sizeof(void*));
static_assert(sizeof(CRYPT_CONTEXT_FUNCTIONS) == 2 * sizeof(void*));

extern "C" {

KZ_EXPORT NTSTATUS KZ_WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* phAlgorithm, LPCWSTR pszAlgId,
                                                         LPCWSTR pszImplementation, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwFlags);

KZ_EXPORT NTSTATUS KZ_WINAPI BCryptGetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput,
                                               ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptSetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbInput,
                                               ULONG cbInput, ULONG dwFlags);

KZ_EXPORT NTSTATUS KZ_WINAPI BCryptEnumRegisteredProviders(ULONG* pcbBuffer, CRYPT_PROVIDERS** ppBuffer);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptEnumAlgorithms(ULONG dwAlgOperations, ULONG* pAlgCount,
                                                  BCRYPT_ALGORITHM_IDENTIFIER** ppAlgList, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptEnumProviders(LPCWSTR pszAlgId, ULONG* pImplCount,
                                                 BCRYPT_PROVIDER_NAME** ppImplList, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptEnumContexts(ULONG dwTable, ULONG* pcbBuffer, CRYPT_CONTEXTS** ppBuffer);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptEnumContextFunctions(ULONG dwTable, LPCWSTR pszContext, ULONG dwInterface,
                                                        ULONG* pcbBuffer, CRYPT_CONTEXT_FUNCTIONS** ppBuffer);
KZ_EXPORT void KZ_WINAPI BCryptFreeBuffer(PVOID pvBuffer);

KZ_EXPORT NTSTATUS KZ_WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbBuffer, ULONG cbBuffer,
                                             ULONG dwFlags);

KZ_EXPORT NTSTATUS KZ_WINAPI BCryptCreateHash(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_HASH_HANDLE* phHash,
                                              PUCHAR pbHashObject, ULONG cbHashObject, PUCHAR pbSecret,
                                              ULONG cbSecret, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptHashData(BCRYPT_HASH_HANDLE hHash, PUCHAR pbInput, ULONG cbInput,
                                            ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptFinishHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput,
                                              ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptDuplicateHash(BCRYPT_HASH_HANDLE hHash, BCRYPT_HASH_HANDLE* phNewHash,
                                                 PUCHAR pbHashObject, ULONG cbHashObject, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptDestroyHash(BCRYPT_HASH_HANDLE hHash);

} // extern "C"

} // namespace kz::cng
