#pragma once
// The CNG primitive functions: the system's declarations, the binding of each function on first
// use, one wrapper per function and the translation of a failing status into EKzBCryptException.
#include <kz/rtl/Rtl.h>

#include <atomic>

namespace kz {

// ---- the system's types

using NTSTATUS = std::int32_t;
using ULONG = std::uint32_t;
using ULONGLONG = std::uint64_t;
using PUCHAR = Byte*;
using PVOID = void*;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using BCRYPT_HANDLE = void*;
using BCRYPT_ALG_HANDLE = void*;
using BCRYPT_KEY_HANDLE = void*;
using BCRYPT_HASH_HANDLE = void*;
using BCRYPT_SECRET_HANDLE = void*;

struct TBCryptBuffer
{
    ULONG cbBuffer;
    ULONG BufferType;
    PVOID pvBuffer;
};
using PBCryptBuffer = TBCryptBuffer*;

struct TBCryptBufferDesc
{
    ULONG ulVersion;
    ULONG cBuffers;
    PBCryptBuffer pBuffers;
};
using PBCryptBufferDesc = TBCryptBufferDesc*;

struct TBCRYPT_ALGORITHM_IDENTIFIER
{
    LPWSTR pszName;
    ULONG dwClass;
    ULONG dwFlags;
};
using PBCRYPT_ALGORITHM_IDENTIFIER = TBCRYPT_ALGORITHM_IDENTIFIER*;

struct TBCRYPT_PROVIDER_NAME
{
    LPWSTR pszProviderName;
};
using PBCRYPT_PROVIDER_NAME = TBCRYPT_PROVIDER_NAME*;

struct TCRYPT_PROVIDERS
{
    ULONG cProviders;
    LPWSTR* rgpszProviders;
};
using PCRYPT_PROVIDERS = TCRYPT_PROVIDERS*;

struct TCRYPT_CONTEXTS
{
    ULONG cContexts;
    LPWSTR* rgpszContexts;
};
using PCRYPT_CONTEXTS = TCRYPT_CONTEXTS*;

struct TCRYPT_CONTEXT_FUNCTIONS
{
    ULONG cFunctions;
    LPWSTR* rgpszFunctions;
};
using PCRYPT_CONTEXT_FUNCTIONS = TCRYPT_CONTEXT_FUNCTIONS*;

struct TBCRYPT_KEY_LENGTHS_STRUCT
{
    ULONG dwMinLength;
    ULONG dwMaxLength;
    ULONG dwIncrement;
};

struct TBCRYPT_AUTH_TAG_LENGTHS_STRUCT
{
    ULONG dwMinLength;
    ULONG dwMaxLength;
    ULONG dwIncrement;
};

struct TBCRYPT_AUTHENTICATED_CIPHER_MODE_INFO
{
    ULONG cbSize;
    ULONG dwInfoVersion;
    PUCHAR pbNonce;
    ULONG cbNonce;
    PUCHAR pbAuthData;
    ULONG cbAuthData;
    PUCHAR pbTag;
    ULONG cbTag;
    PUCHAR pbMacContext;
    ULONG cbMacContext;
    ULONG cbAAD;
    alignas(8) ULONGLONG cbData; // 8-aligned on 32-bit Windows too
    ULONG dwFlags;
};
using PBCRYPT_AUTHENTICATED_CIPHER_MODE_INFO = TBCRYPT_AUTHENTICATED_CIPHER_MODE_INFO*;

struct TBCRYPT_PKCS1_PADDING_INFO
{
    LPCWSTR pszAlgId;
};
struct TBCRYPT_PSS_PADDING_INFO
{
    LPCWSTR pszAlgId;
    ULONG cbSalt;
};
struct TBCRYPT_OAEP_PADDING_INFO
{
    LPCWSTR pszAlgId;
    PUCHAR pbLabel;
    ULONG cbLabel;
};

struct TBCRYPT_KEY_BLOB
{
    ULONG Magic;
};
struct TBCRYPT_RSAKEY_BLOB
{
    ULONG Magic;
    ULONG BitLength;
    ULONG cbPublicExp;
    ULONG cbModulus;
    ULONG cbPrime1;
    ULONG cbPrime2;
};
struct TBCRYPT_ECCKEY_BLOB
{
    ULONG dwMagic;
    ULONG cbKey;
};
struct TBCRYPT_DH_KEY_BLOB
{
    ULONG dwMagic;
    ULONG cbKey;
};
struct TBCRYPT_DH_PARAMETER_HEADER
{
    ULONG cbLength;
    ULONG dwMagic;
    ULONG cbKeyLength;
};
struct TBCRYPT_DSA_KEY_BLOB
{
    ULONG dwMagic;
    ULONG cbKey;
    Byte Count[4];
    Byte Seed[20];
    Byte q[20];
};
struct TBCRYPT_KEY_DATA_BLOB_HEADER
{
    ULONG dwMagic;
    ULONG dwVersion;
    ULONG cbKeyData;
};

// The 32-bit layouts are those of the system's headers.
static_assert(sizeof(TBCryptBuffer) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(TBCryptBufferDesc) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(TBCRYPT_AUTHENTICATED_CIPHER_MODE_INFO) == (sizeof(void*) == 4 ? 64 : 88));
static_assert(sizeof(TBCRYPT_RSAKEY_BLOB) == 24 && sizeof(TBCRYPT_ECCKEY_BLOB) == 8);
static_assert(sizeof(TBCRYPT_DSA_KEY_BLOB) == 52 && sizeof(TBCRYPT_KEY_DATA_BLOB_HEADER) == 12);

// ---- the system's constants used by the suite

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);
constexpr NTSTATUS STATUS_INVALID_SIGNATURE = static_cast<NTSTATUS>(0xC000A000);
constexpr NTSTATUS STATUS_AUTH_TAG_MISMATCH = static_cast<NTSTATUS>(0xC000A002);

constexpr ULONG CRYPT_LOCAL = 1;
constexpr ULONG BCRYPT_ALG_HANDLE_HMAC_FLAG = 0x00000008;
constexpr ULONG BCRYPT_HASH_REUSABLE_FLAG = 0x00000020;
constexpr ULONG BCRYPT_USE_SYSTEM_PREFERRED_RNG = 0x00000002;
constexpr ULONG BCRYPT_BLOCK_PADDING = 0x00000001;
constexpr ULONG BCRYPT_PAD_NONE = 0x00000001;
constexpr ULONG BCRYPT_PAD_PKCS1 = 0x00000002;
constexpr ULONG BCRYPT_PAD_OAEP = 0x00000004;
constexpr ULONG BCRYPT_PAD_PSS = 0x00000008;
constexpr ULONG BCRYPT_AUTH_MODE_CHAIN_CALLS_FLAG = 0x00000001;
constexpr ULONG BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO_VERSION = 1;

constexpr ULONG BCRYPT_CIPHER_OPERATION = 0x00000001;
constexpr ULONG BCRYPT_HASH_OPERATION = 0x00000002;
constexpr ULONG BCRYPT_ASYMMETRIC_ENCRYPTION_OPERATION = 0x00000004;
constexpr ULONG BCRYPT_SECRET_AGREEMENT_OPERATION = 0x00000008;
constexpr ULONG BCRYPT_SIGNATURE_OPERATION = 0x00000010;
constexpr ULONG BCRYPT_RNG_OPERATION = 0x00000020;
constexpr ULONG BCRYPT_KEY_DERIVATION_OPERATION = 0x00000040;

constexpr char16_t BCRYPT_OBJECT_LENGTH[] = u"ObjectLength";
constexpr char16_t BCRYPT_HASH_LENGTH[] = u"HashDigestLength";
constexpr char16_t BCRYPT_HASH_BLOCK_LENGTH[] = u"HashBlockLength";
constexpr char16_t BCRYPT_ALGORITHM_NAME[] = u"AlgorithmName";
constexpr char16_t BCRYPT_PROVIDER_HANDLE[] = u"ProviderHandle";
constexpr char16_t BCRYPT_BLOCK_LENGTH[] = u"BlockLength";
constexpr char16_t BCRYPT_CHAINING_MODE[] = u"ChainingMode";
constexpr char16_t BCRYPT_KEY_LENGTHS[] = u"KeyLengths";
constexpr char16_t BCRYPT_KEY_LENGTH[] = u"KeyLength";
constexpr char16_t BCRYPT_AUTH_TAG_LENGTH[] = u"AuthTagLength";
constexpr char16_t MS_PRIMITIVE_PROVIDER[] = u"Microsoft Primitive Provider";

// ---- binding state and errors

/// Raised for a failing CNG primitive call; ErrorCode is the NTSTATUS.
class KZ_EXPORT EKzBCryptException : public Exception
{
public:
    EKzBCryptException(const String& msg, Integer errorCode);
    static EKzBCryptException CreateFmt(const String& msg, std::initializer_list<FormatArg> args,
                                        Integer errorCode);
    Integer ErrorCode() const { return FErrorCode; }

private:
    Integer FErrorCode;
};

/// Returns for status 0; raises EKzBCryptException naming the function, the status in
/// hexadecimal, its symbolic name when known, and the system's text for it.
KZ_EXPORT void CheckBCryptError(const String& funcName, NTSTATUS status);
/// The same for a literal name; the success path builds no text.
inline void CheckBCryptError(const char16_t* funcName, NTSTATUS status)
{
    if (status != 0) CheckBCryptError(String(funcName), status);
}

/// The NTSTATUS names: lines of "0xXXXXXXXX" followed by the symbolic name.
KZ_EXPORT const TStringList& NTStatusList();

// ---- the wrappers (one per system function, named after it)

KZ_EXPORT bool BCryptEnumRegisteredProviders(PCRYPT_PROVIDERS& ppBuffer);
KZ_EXPORT bool BCryptEnumAlgorithms(ULONG dwAlgOperations, ULONG& pAlgCount,
                                    PBCRYPT_ALGORITHM_IDENTIFIER& ppAlgList);
KZ_EXPORT bool BCryptEnumProviders(const String& pszAlgId, ULONG& pImplCount,
                                   PBCRYPT_PROVIDER_NAME& ppImplList);
KZ_EXPORT bool BCryptEnumContexts(PCRYPT_CONTEXTS& ppBuffer);
KZ_EXPORT bool BCryptEnumContextFunctions(const String& pszContext, ULONG dwInterface,
                                          PCRYPT_CONTEXT_FUNCTIONS& ppBuffer);
KZ_EXPORT BCRYPT_ALG_HANDLE BCryptOpenAlgorithmProvider(LPCWSTR pszAlgId, LPCWSTR pszImplementation,
                                                        ULONG dwFlags);
KZ_EXPORT ULONG BCryptGetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput, ULONG cbOutput,
                                  ULONG dwFlags);
KZ_EXPORT void BCryptSetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbInput, ULONG cbInput,
                                 ULONG dwFlags);
KZ_EXPORT void BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE& hAlgorithm, ULONG dwFlags);
KZ_EXPORT BCRYPT_SECRET_HANDLE BCryptSecretAgreement(BCRYPT_KEY_HANDLE hPrivKey, BCRYPT_KEY_HANDLE hPubKey,
                                                     ULONG dwFlags);
KZ_EXPORT void BCryptDestroySecret(BCRYPT_SECRET_HANDLE& hSecret);
KZ_EXPORT void BCryptGenRandom(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbBuffer, ULONG cbBuffer, ULONG dwFlags);
KZ_EXPORT BCRYPT_KEY_HANDLE BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbKeyObject,
                                                       ULONG cbKeyObject, PUCHAR pbSecret, ULONG cbSecret,
                                                       ULONG dwFlags);
KZ_EXPORT BCRYPT_KEY_HANDLE BCryptGenerateKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwLength,
                                                  ULONG dwFlags);
KZ_EXPORT ULONG BCryptDeriveKey(BCRYPT_SECRET_HANDLE hSharedSecret, LPCWSTR pwszKDF,
                                PBCryptBufferDesc pParameterList, PUCHAR pbDerivedKey, ULONG cbDerivedKey,
                                ULONG dwFlags);
KZ_EXPORT ULONG BCryptKeyDerivation(BCRYPT_KEY_HANDLE hKey, PBCryptBufferDesc pParameterList,
                                    PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG dwFlags);
KZ_EXPORT void BCryptDeriveKeyCapi(BCRYPT_HASH_HANDLE hHash, BCRYPT_ALG_HANDLE hTargetAlg,
                                   PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG dwFlags);
KZ_EXPORT void BCryptDeriveKeyPBKDF2(BCRYPT_ALG_HANDLE hPrf, PUCHAR pbPassword, ULONG cbPassword,
                                     PUCHAR pbSalt, ULONG cbSalt, ULONGLONG cIterations, PUCHAR pbDerivedKey,
                                     ULONG cbDerivedKey, ULONG dwFlags);
KZ_EXPORT BCRYPT_KEY_HANDLE BCryptImportKey(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE hImportKey,
                                            LPCWSTR pszBlobType, PUCHAR pbKeyObject, ULONG cbKeyObject,
                                            PUCHAR pbInput, ULONG cbInput, ULONG dwFlags);
KZ_EXPORT BCRYPT_KEY_HANDLE BCryptImportKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE hImportKey,
                                                LPCWSTR pszBlobType, PUCHAR pbInput, ULONG cbInput,
                                                ULONG dwFlags);
KZ_EXPORT ULONG BCryptExportKey(BCRYPT_KEY_HANDLE hKey, BCRYPT_KEY_HANDLE hExportKey, LPCWSTR pszBlobType,
                                PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags);
KZ_EXPORT void BCryptFinalizeKeyPair(BCRYPT_KEY_HANDLE hKey, ULONG dwFlags);
KZ_EXPORT void BCryptDestroyKey(BCRYPT_KEY_HANDLE& hKey);
KZ_EXPORT BCRYPT_HASH_HANDLE BCryptCreateHash(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbHashObject,
                                              ULONG cbHashObject, PUCHAR pbSecret, ULONG cbSecret,
                                              ULONG dwFlags);
KZ_EXPORT void BCryptHashData(BCRYPT_HASH_HANDLE hHash, PUCHAR pbInput, ULONG cbInput, ULONG dwFlags);
KZ_EXPORT void BCryptFinishHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags);
KZ_EXPORT BCRYPT_HASH_HANDLE BCryptDuplicateHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbHashObject,
                                                 ULONG cbHashObject, ULONG dwFlags);
KZ_EXPORT void BCryptDestroyHash(BCRYPT_HASH_HANDLE hHash);
KZ_EXPORT ULONG BCryptEncrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo,
                              PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags);
KZ_EXPORT ULONG BCryptDecrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo,
                              PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags);
/// Never raises: the status goes to `status` and the size is returned whatever it is.
KZ_EXPORT ULONG BCryptDecrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo,
                              PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags,
                              NTSTATUS& status);
KZ_EXPORT ULONG BCryptSignHash(BCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbInput, ULONG cbInput,
                               PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags);
/// True for a matching signature, False for STATUS_INVALID_SIGNATURE; other failures raise.
KZ_EXPORT bool BCryptVerifySignature(BCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbHash, ULONG cbHash,
                                     PUCHAR pbSignature, ULONG cbSignature, ULONG dwFlags);
KZ_EXPORT void BCryptFreeBuffer(PVOID pvBuffer);

} // namespace kz
