#pragma once
// The key-storage functions this library exports, with the system's names, signatures, record layouts and
// status codes. Private to the library and its tests.

#include "BCrypt.h"

namespace kz::cng {

using SECURITY_STATUS = int32_t;
using NCRYPT_HANDLE = uintptr_t;
using NCRYPT_PROV_HANDLE = uintptr_t;
using NCRYPT_KEY_HANDLE = uintptr_t;
using DWORD = uint32_t;
using PBYTE = uint8_t*;

constexpr SECURITY_STATUS Security(uint32_t code)
{
    return static_cast<SECURITY_STATUS>(code);
}

constexpr SECURITY_STATUS ERROR_SUCCESS = 0;
constexpr SECURITY_STATUS NTE_BAD_DATA = Security(0x80090005);
constexpr SECURITY_STATUS NTE_BAD_SIGNATURE = Security(0x80090006);
constexpr SECURITY_STATUS NTE_BAD_FLAGS = Security(0x80090009);
constexpr SECURITY_STATUS NTE_BAD_TYPE = Security(0x8009000A);
constexpr SECURITY_STATUS NTE_BAD_KEY_STATE = Security(0x8009000B);
constexpr SECURITY_STATUS NTE_NO_KEY = Security(0x8009000D);
constexpr SECURITY_STATUS NTE_NO_MEMORY = Security(0x8009000E);
constexpr SECURITY_STATUS NTE_EXISTS = Security(0x8009000F);
constexpr SECURITY_STATUS NTE_PERM = Security(0x80090010);
constexpr SECURITY_STATUS NTE_NOT_FOUND = Security(0x80090011);
constexpr SECURITY_STATUS NTE_BAD_KEYSET = Security(0x80090016);
constexpr SECURITY_STATUS NTE_FAIL = Security(0x80090020);
constexpr SECURITY_STATUS NTE_INVALID_HANDLE = Security(0x80090026);
constexpr SECURITY_STATUS NTE_INVALID_PARAMETER = Security(0x80090027);
constexpr SECURITY_STATUS NTE_BUFFER_TOO_SMALL = Security(0x80090028);
constexpr SECURITY_STATUS NTE_NOT_SUPPORTED = Security(0x80090029);
constexpr SECURITY_STATUS NTE_NO_MORE_ITEMS = Security(0x8009002A);
constexpr SECURITY_STATUS NTE_INTERNAL_ERROR = Security(0x8009002D);

constexpr DWORD NCRYPT_MACHINE_KEY_FLAG = 0x20;
constexpr DWORD NCRYPT_SILENT_FLAG = 0x40;
constexpr DWORD NCRYPT_OVERWRITE_KEY_FLAG = 0x80;
constexpr DWORD NCRYPT_DO_NOT_FINALIZE_FLAG = 0x400;
constexpr DWORD NCRYPT_PERSIST_ONLY_FLAG = 0x40000000;

constexpr DWORD NCRYPT_ALLOW_EXPORT_FLAG = 0x1;
constexpr DWORD NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG = 0x2;
constexpr DWORD NCRYPT_ALLOW_ARCHIVING_FLAG = 0x4;
constexpr DWORD NCRYPT_ALLOW_PLAINTEXT_ARCHIVING_FLAG = 0x8;
constexpr DWORD NCRYPT_ALLOW_ALL_USAGES = 0x00FFFFFF;

// Buffer types of parameter lists beside the derivation ones of the primitive functions. The padding
// flags and records are theirs too.
constexpr ULONG NCRYPTBUFFER_PKCS_ALG_ID = 43;
constexpr ULONG NCRYPTBUFFER_PKCS_KEY_NAME = 45;

constexpr const char16_t* MS_KEY_STORAGE_PROVIDER = u"Microsoft Software Key Storage Provider";

struct NCryptBuffer
{
    ULONG cbBuffer;
    ULONG BufferType;
    PVOID pvBuffer;
};

struct NCryptBufferDesc
{
    ULONG ulVersion;
    ULONG cBuffers;
    NCryptBuffer* pBuffers;
};

struct NCryptKeyName
{
    LPWSTR pszName;
    LPWSTR pszAlgid;
    DWORD dwLegacyKeySpec;
    DWORD dwFlags;
};

static_assert(sizeof(NCryptKeyName) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(NCryptBuffer) == (sizeof(void*) == 4 ? 12 : 16));

extern "C" {

KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptOpenStorageProvider(NCRYPT_PROV_HANDLE* phProvider,
                                                              LPCWSTR pszProviderName, DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptEnumKeys(NCRYPT_PROV_HANDLE hProvider, LPCWSTR pszScope,
                                                   NCryptKeyName** ppKeyName, PVOID* ppEnumState,
                                                   DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptFreeBuffer(PVOID pvInput);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptOpenKey(NCRYPT_PROV_HANDLE hProvider, NCRYPT_KEY_HANDLE* phKey,
                                                  LPCWSTR pszKeyName, DWORD dwLegacyKeySpec, DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptCreatePersistedKey(NCRYPT_PROV_HANDLE hProvider,
                                                             NCRYPT_KEY_HANDLE* phKey, LPCWSTR pszAlgId,
                                                             LPCWSTR pszKeyName, DWORD dwLegacyKeySpec,
                                                             DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptGetProperty(NCRYPT_HANDLE hObject, LPCWSTR pszProperty,
                                                      PBYTE pbOutput, DWORD cbOutput, DWORD* pcbResult,
                                                      DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptSetProperty(NCRYPT_HANDLE hObject, LPCWSTR pszProperty,
                                                      PBYTE pbInput, DWORD cbInput, DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptFinalizeKey(NCRYPT_KEY_HANDLE hKey, DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptImportKey(NCRYPT_PROV_HANDLE hProvider,
                                                    NCRYPT_KEY_HANDLE hImportKey, LPCWSTR pszBlobType,
                                                    NCryptBufferDesc* pParameterList,
                                                    NCRYPT_KEY_HANDLE* phKey, PBYTE pbData, DWORD cbData,
                                                    DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptExportKey(NCRYPT_KEY_HANDLE hKey, NCRYPT_KEY_HANDLE hExportKey,
                                                    LPCWSTR pszBlobType, NCryptBufferDesc* pParameterList,
                                                    PBYTE pbOutput, DWORD cbOutput, DWORD* pcbResult,
                                                    DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptSignHash(NCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo,
                                                   PBYTE pbHashValue, DWORD cbHashValue, PBYTE pbSignature,
                                                   DWORD cbSignature, DWORD* pcbResult, DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptVerifySignature(NCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo,
                                                          PBYTE pbHashValue, DWORD cbHashValue,
                                                          PBYTE pbSignature, DWORD cbSignature,
                                                          DWORD dwFlags);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptFreeObject(NCRYPT_HANDLE hObject);
KZ_EXPORT SECURITY_STATUS KZ_WINAPI NCryptKeyDerivation(NCRYPT_KEY_HANDLE hKey,
                                                        NCryptBufferDesc* pParameterList, PUCHAR pbDerivedKey,
                                                        DWORD cbDerivedKey, DWORD* pcbResult, ULONG dwFlags);

} // extern "C"

} // namespace kz::cng
