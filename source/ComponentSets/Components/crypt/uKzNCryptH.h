#pragma once
// The CNG key-storage functions: the system's declarations, binding on first use, one wrapper per
// function and the translation of a failing status into EKzNCryptException.
#include "uKzBCryptH.h"

namespace kz {

using SECURITY_STATUS = std::int32_t;
using NCRYPT_HANDLE = NativeUInt;
using NCRYPT_PROV_HANDLE = NativeUInt;
using NCRYPT_KEY_HANDLE = NativeUInt;
using NCRYPT_SECRET_HANDLE = NativeUInt;
using TNCryptBufferDesc = TBCryptBufferDesc;
using PNCryptBufferDesc = TNCryptBufferDesc*;

struct TNCryptKeyName
{
    LPWSTR pszName;
    LPWSTR pszAlgid;
    ULONG dwLegacyKeySpec;
    ULONG dwFlags;
};
using PNCryptKeyName = TNCryptKeyName*;
static_assert(sizeof(TNCryptKeyName) == (sizeof(void*) == 4 ? 16 : 24));

constexpr SECURITY_STATUS NTE_BAD_SIGNATURE = static_cast<SECURITY_STATUS>(0x80090006);
constexpr SECURITY_STATUS NTE_NO_MORE_ITEMS = static_cast<SECURITY_STATUS>(0x8009002A);
constexpr char16_t MS_KEY_STORAGE_PROVIDER[] = u"Microsoft Software Key Storage Provider";

/// Raised for a failing key-storage call; ErrorCode is the SECURITY_STATUS.
class KZ_EXPORT EKzNCryptException : public Exception
{
public:
    EKzNCryptException(const String& msg, Integer errorCode);
    static EKzNCryptException CreateFmt(const String& msg, std::initializer_list<FormatArg> args,
                                        Integer errorCode);
    Integer ErrorCode() const { return FErrorCode; }

private:
    Integer FErrorCode;
};

KZ_EXPORT NCRYPT_PROV_HANDLE NCryptOpenStorageProvider(LPCWSTR pszProviderName, ULONG dwFlags);
/// The next key name record, or nullptr when there are no more keys. The caller frees the record
/// and, at the end, the enumeration state with NCryptFreeBuffer.
KZ_EXPORT PNCryptKeyName NCryptEnumKeys(NCRYPT_PROV_HANDLE hProvider, LPCWSTR pszScope, PVOID& ppEnumState,
                                        ULONG dwFlags);
KZ_EXPORT bool NCryptFreeBuffer(PVOID pvInput);
KZ_EXPORT NCRYPT_KEY_HANDLE NCryptOpenKey(NCRYPT_PROV_HANDLE hProvider, LPCWSTR pszKeyName,
                                          ULONG dwLegacyKeySpec, ULONG dwFlags);
KZ_EXPORT NCRYPT_KEY_HANDLE NCryptCreatePersistedKey(NCRYPT_PROV_HANDLE hProvider, LPCWSTR pszAlgId,
                                                     LPCWSTR pszKeyName, ULONG dwLegacyKeySpec,
                                                     ULONG dwFlags);
/// Raises only when `raiseError`; otherwise a failure returns what size the system wrote (0 if none).
KZ_EXPORT ULONG NCryptGetProperty(NCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput, ULONG cbOutput,
                                  ULONG dwFlags, bool raiseError);
KZ_EXPORT void NCryptSetProperty(NCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbInput, ULONG cbInput,
                                 ULONG dwFlags);
KZ_EXPORT void NCryptFinalizeKey(NCRYPT_KEY_HANDLE hKey, ULONG dwFlags);
KZ_EXPORT NCRYPT_KEY_HANDLE NCryptImportKey(NCRYPT_PROV_HANDLE hProvider, NCRYPT_KEY_HANDLE hImportKey,
                                            LPCWSTR pszBlobType, PNCryptBufferDesc pParameterList,
                                            PUCHAR pbData, ULONG cbData, ULONG dwFlags);
KZ_EXPORT ULONG NCryptExportKey(NCRYPT_KEY_HANDLE hKey, NCRYPT_KEY_HANDLE hExportKey, LPCWSTR pszBlobType,
                                PNCryptBufferDesc pParameterList, PUCHAR pbOutput, ULONG cbOutput,
                                ULONG dwFlags);
KZ_EXPORT ULONG NCryptSignHash(NCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbHashValue,
                               ULONG cbHashValue, PUCHAR pbSignature, ULONG cbSignature, ULONG dwFlags);
/// True for a matching signature, False for NTE_BAD_SIGNATURE; other failures raise.
KZ_EXPORT bool NCryptVerifySignature(NCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbHashValue,
                                     ULONG cbHashValue, PUCHAR pbSignature, ULONG cbSignature, ULONG dwFlags);
/// Never raises; `hObject` is 0 afterwards whatever the outcome.
KZ_EXPORT bool NCryptFreeObject(NCRYPT_HANDLE& hObject);
KZ_EXPORT ULONG NCryptKeyDerivation(NCRYPT_KEY_HANDLE hKey, PNCryptBufferDesc pParameterList,
                                    PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG dwFlags);

} // namespace kz
