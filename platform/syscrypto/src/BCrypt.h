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
using BCRYPT_KEY_HANDLE = void*;
using BCRYPT_SECRET_HANDLE = void*;
using ULONGLONG = uint64_t;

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
constexpr NTSTATUS STATUS_DATA_ERROR = Status(0xC000003E);
constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = Status(0xC0000206);
constexpr NTSTATUS STATUS_INVALID_SIGNATURE = Status(0xC000A000);
constexpr NTSTATUS STATUS_AUTH_TAG_MISMATCH = Status(0xC000A002);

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

// Padding flags of encryption and signatures.
constexpr ULONG BCRYPT_BLOCK_PADDING = 0x01;
constexpr ULONG BCRYPT_PAD_NONE = 0x01;
constexpr ULONG BCRYPT_PAD_PKCS1 = 0x02;
constexpr ULONG BCRYPT_PAD_OAEP = 0x04;
constexpr ULONG BCRYPT_PAD_PSS = 0x08;
constexpr ULONG BCRYPT_AUTH_MODE_CHAIN_CALLS_FLAG = 0x01;
constexpr ULONG BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO_VERSION = 1;
constexpr ULONG KDF_USE_SECRET_AS_HMAC_KEY_FLAG = 0x01;

// Parameter types of the key-derivation parameter lists.
constexpr ULONG KDF_HASH_ALGORITHM = 0;
constexpr ULONG KDF_SECRET_PREPEND = 1;
constexpr ULONG KDF_SECRET_APPEND = 2;
constexpr ULONG KDF_HMAC_KEY = 3;
constexpr ULONG KDF_SALT = 15;
constexpr ULONG KDF_ITERATION_COUNT = 16;

// Magic numbers of the key blobs.
constexpr ULONG BCRYPT_KEY_DATA_BLOB_MAGIC = 0x4D42444B;
constexpr ULONG BCRYPT_KEY_DATA_BLOB_VERSION1 = 1;
constexpr ULONG BCRYPT_RSAPUBLIC_MAGIC = 0x31415352;
constexpr ULONG BCRYPT_RSAPRIVATE_MAGIC = 0x32415352;
constexpr ULONG BCRYPT_RSAFULLPRIVATE_MAGIC = 0x33415352;
constexpr ULONG BCRYPT_DH_PUBLIC_MAGIC = 0x42504844;
constexpr ULONG BCRYPT_DH_PRIVATE_MAGIC = 0x56504844;
constexpr ULONG BCRYPT_DSA_PUBLIC_MAGIC = 0x42505344;
constexpr ULONG BCRYPT_DSA_PRIVATE_MAGIC = 0x56505344;
constexpr ULONG BCRYPT_DSA_PUBLIC_MAGIC_V2 = 0x32425044;
constexpr ULONG BCRYPT_DSA_PRIVATE_MAGIC_V2 = 0x32565044;
constexpr ULONG BCRYPT_ECDH_PUBLIC_P256_MAGIC = 0x314B4345;
constexpr ULONG BCRYPT_ECDH_PRIVATE_P256_MAGIC = 0x324B4345;
constexpr ULONG BCRYPT_ECDH_PUBLIC_P384_MAGIC = 0x334B4345;
constexpr ULONG BCRYPT_ECDH_PRIVATE_P384_MAGIC = 0x344B4345;
constexpr ULONG BCRYPT_ECDH_PUBLIC_P521_MAGIC = 0x354B4345;
constexpr ULONG BCRYPT_ECDH_PRIVATE_P521_MAGIC = 0x364B4345;
constexpr ULONG BCRYPT_ECDH_PUBLIC_GENERIC_MAGIC = 0x504B4345;
constexpr ULONG BCRYPT_ECDH_PRIVATE_GENERIC_MAGIC = 0x564B4345;
constexpr ULONG BCRYPT_ECDSA_PUBLIC_P256_MAGIC = 0x31534345;
constexpr ULONG BCRYPT_ECDSA_PRIVATE_P256_MAGIC = 0x32534345;
constexpr ULONG BCRYPT_ECDSA_PUBLIC_P384_MAGIC = 0x33534345;
constexpr ULONG BCRYPT_ECDSA_PRIVATE_P384_MAGIC = 0x34534345;
constexpr ULONG BCRYPT_ECDSA_PUBLIC_P521_MAGIC = 0x35534345;
constexpr ULONG BCRYPT_ECDSA_PRIVATE_P521_MAGIC = 0x36534345;
constexpr ULONG BCRYPT_ECDSA_PUBLIC_GENERIC_MAGIC = 0x50444345;
constexpr ULONG BCRYPT_ECDSA_PRIVATE_GENERIC_MAGIC = 0x56444345;

// Configuration tables of the context enumerations.
constexpr ULONG CRYPT_LOCAL = 1;
constexpr ULONG CRYPT_DOMAIN = 2;

constexpr const char16_t* MS_PRIMITIVE_PROVIDER = u"Microsoft Primitive Provider";

constexpr const char16_t* BCRYPT_OBJECT_LENGTH = u"ObjectLength";
constexpr const char16_t* BCRYPT_HASH_LENGTH = u"HashDigestLength";
constexpr const char16_t* BCRYPT_HASH_BLOCK_LENGTH = u"HashBlockLength";
constexpr const char16_t* BCRYPT_ALGORITHM_NAME = u"AlgorithmName";
constexpr const char16_t* BCRYPT_PROVIDER_HANDLE = u"ProviderHandle";
constexpr const char16_t* BCRYPT_BLOCK_LENGTH = u"BlockLength";
constexpr const char16_t* BCRYPT_CHAINING_MODE = u"ChainingMode";
constexpr const char16_t* BCRYPT_KEY_LENGTHS = u"KeyLengths";
constexpr const char16_t* BCRYPT_KEY_LENGTH = u"KeyLength";
constexpr const char16_t* BCRYPT_KEY_STRENGTH = u"KeyStrength";
constexpr const char16_t* BCRYPT_AUTH_TAG_LENGTH = u"AuthTagLength";
constexpr const char16_t* BCRYPT_ECC_CURVE_NAME = u"ECCCurveName";

constexpr const char16_t* BCRYPT_CHAIN_MODE_NA = u"ChainingModeN/A";
constexpr const char16_t* BCRYPT_CHAIN_MODE_ECB = u"ChainingModeECB";
constexpr const char16_t* BCRYPT_CHAIN_MODE_CBC = u"ChainingModeCBC";
constexpr const char16_t* BCRYPT_CHAIN_MODE_CFB = u"ChainingModeCFB";
constexpr const char16_t* BCRYPT_CHAIN_MODE_GCM = u"ChainingModeGCM";

constexpr const char16_t* BCRYPT_KEY_DATA_BLOB = u"KeyDataBlob";
constexpr const char16_t* BCRYPT_OPAQUE_KEY_BLOB = u"OpaqueKeyBlob";
constexpr const char16_t* BCRYPT_PUBLIC_KEY_BLOB = u"PUBLICBLOB";
constexpr const char16_t* BCRYPT_PRIVATE_KEY_BLOB = u"PRIVATEBLOB";
constexpr const char16_t* BCRYPT_RSAPUBLIC_BLOB = u"RSAPUBLICBLOB";
constexpr const char16_t* BCRYPT_RSAPRIVATE_BLOB = u"RSAPRIVATEBLOB";
constexpr const char16_t* BCRYPT_RSAFULLPRIVATE_BLOB = u"RSAFULLPRIVATEBLOB";
constexpr const char16_t* LEGACY_RSAPUBLIC_BLOB = u"CAPIPUBLICBLOB";
constexpr const char16_t* LEGACY_RSAPRIVATE_BLOB = u"CAPIPRIVATEBLOB";
constexpr const char16_t* LEGACY_DH_PUBLIC_BLOB = u"CAPIDHPUBLICBLOB";
constexpr const char16_t* LEGACY_DH_PRIVATE_BLOB = u"CAPIDHPRIVATEBLOB";
constexpr const char16_t* LEGACY_DSA_PUBLIC_BLOB = u"CAPIDSAPUBLICBLOB";
constexpr const char16_t* LEGACY_DSA_PRIVATE_BLOB = u"CAPIDSAPRIVATEBLOB";
constexpr const char16_t* BCRYPT_ECCPUBLIC_BLOB = u"ECCPUBLICBLOB";
constexpr const char16_t* BCRYPT_ECCPRIVATE_BLOB = u"ECCPRIVATEBLOB";
constexpr const char16_t* BCRYPT_DSA_PUBLIC_BLOB = u"DSAPUBLICBLOB";
constexpr const char16_t* BCRYPT_DSA_PRIVATE_BLOB = u"DSAPRIVATEBLOB";
constexpr const char16_t* BCRYPT_DH_PUBLIC_BLOB = u"DHPUBLICBLOB";
constexpr const char16_t* BCRYPT_DH_PRIVATE_BLOB = u"DHPRIVATEBLOB";

constexpr const char16_t* BCRYPT_KDF_HASH = u"HASH";
constexpr const char16_t* BCRYPT_KDF_HMAC = u"HMAC";
constexpr const char16_t* BCRYPT_KDF_RAW_SECRET = u"TRUNCATE";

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

struct BCRYPT_KEY_LENGTHS_STRUCT
{
    ULONG dwMinLength;
    ULONG dwMaxLength;
    ULONG dwIncrement;
};
using BCRYPT_AUTH_TAG_LENGTHS_STRUCT = BCRYPT_KEY_LENGTHS_STRUCT;

struct BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO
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

struct BCRYPT_PKCS1_PADDING_INFO
{
    LPCWSTR pszAlgId;
};
struct BCRYPT_PSS_PADDING_INFO
{
    LPCWSTR pszAlgId;
    ULONG cbSalt;
};
struct BCRYPT_OAEP_PADDING_INFO
{
    LPCWSTR pszAlgId;
    PUCHAR pbLabel;
    ULONG cbLabel;
};

struct BCryptBuffer
{
    ULONG cbBuffer;
    ULONG BufferType;
    PVOID pvBuffer;
};
struct BCryptBufferDesc
{
    ULONG ulVersion;
    ULONG cBuffers;
    BCryptBuffer* pBuffers;
};

struct BCRYPT_KEY_DATA_BLOB_HEADER
{
    ULONG dwMagic;
    ULONG dwVersion;
    ULONG cbKeyData;
};
struct BCRYPT_RSAKEY_BLOB
{
    ULONG Magic;
    ULONG BitLength;
    ULONG cbPublicExp;
    ULONG cbModulus;
    ULONG cbPrime1;
    ULONG cbPrime2;
};
struct BCRYPT_ECCKEY_BLOB
{
    ULONG dwMagic;
    ULONG cbKey;
};
struct BCRYPT_DH_KEY_BLOB
{
    ULONG dwMagic;
    ULONG cbKey;
};
struct BCRYPT_DSA_KEY_BLOB
{
    ULONG dwMagic;
    ULONG cbKey;
    UCHAR Count[4];
    UCHAR Seed[20];
    UCHAR q[20];
};
struct BCRYPT_DSA_KEY_BLOB_V2
{
    ULONG dwMagic;
    ULONG cbKey;
    ULONG hashAlgorithm;   ///< 0 SHA-1, 1 SHA-256, 2 SHA-512
    ULONG standardVersion; ///< 0 FIPS 186-2, 1 FIPS 186-3
    ULONG cbSeedLength;
    ULONG cbGroupSize;
    UCHAR Count[4];
};

static_assert(sizeof(BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO) == (sizeof(void*) == 4 ? 64 : 88));
static_assert(sizeof(BCryptBuffer) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(BCRYPT_RSAKEY_BLOB) == 24 && sizeof(BCRYPT_DSA_KEY_BLOB) == 52);
static_assert(sizeof(BCRYPT_DSA_KEY_BLOB_V2) == 28 && sizeof(BCRYPT_KEY_DATA_BLOB_HEADER) == 12);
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

KZ_EXPORT NTSTATUS KZ_WINAPI BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE hAlgorithm,
                                                        BCRYPT_KEY_HANDLE* phKey, PUCHAR pbKeyObject,
                                                        ULONG cbKeyObject, PUCHAR pbSecret, ULONG cbSecret,
                                                        ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptImportKey(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE hImportKey,
                                             LPCWSTR pszBlobType, BCRYPT_KEY_HANDLE* phKey,
                                             PUCHAR pbKeyObject, ULONG cbKeyObject, PUCHAR pbInput,
                                             ULONG cbInput, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptExportKey(BCRYPT_KEY_HANDLE hKey, BCRYPT_KEY_HANDLE hExportKey,
                                             LPCWSTR pszBlobType, PUCHAR pbOutput, ULONG cbOutput,
                                             ULONG* pcbResult, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptDestroyKey(BCRYPT_KEY_HANDLE hKey);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptEncrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput,
                                           PVOID pPaddingInfo, PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput,
                                           ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptDecrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput,
                                           PVOID pPaddingInfo, PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput,
                                           ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags);

KZ_EXPORT NTSTATUS KZ_WINAPI BCryptGenerateKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE* phKey,
                                                   ULONG dwLength, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptFinalizeKeyPair(BCRYPT_KEY_HANDLE hKey, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptImportKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE hImportKey,
                                                 LPCWSTR pszBlobType, BCRYPT_KEY_HANDLE* phKey,
                                                 PUCHAR pbInput, ULONG cbInput, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptSignHash(BCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbInput,
                                            ULONG cbInput, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult,
                                            ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptVerifySignature(BCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbHash,
                                                   ULONG cbHash, PUCHAR pbSignature, ULONG cbSignature,
                                                   ULONG dwFlags);

KZ_EXPORT NTSTATUS KZ_WINAPI BCryptSecretAgreement(BCRYPT_KEY_HANDLE hPrivKey, BCRYPT_KEY_HANDLE hPubKey,
                                                   BCRYPT_SECRET_HANDLE* phAgreedSecret, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptDestroySecret(BCRYPT_SECRET_HANDLE hSecret);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptDeriveKey(BCRYPT_SECRET_HANDLE hSharedSecret, LPCWSTR pwszKDF,
                                             BCryptBufferDesc* pParameterList, PUCHAR pbDerivedKey,
                                             ULONG cbDerivedKey, ULONG* pcbResult, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptKeyDerivation(BCRYPT_KEY_HANDLE hKey, BCryptBufferDesc* pParameterList,
                                                 PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG* pcbResult,
                                                 ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptDeriveKeyPBKDF2(BCRYPT_ALG_HANDLE hPrf, PUCHAR pbPassword,
                                                   ULONG cbPassword, PUCHAR pbSalt, ULONG cbSalt,
                                                   ULONGLONG cIterations, PUCHAR pbDerivedKey,
                                                   ULONG cbDerivedKey, ULONG dwFlags);
KZ_EXPORT NTSTATUS KZ_WINAPI BCryptDeriveKeyCapi(BCRYPT_HASH_HANDLE hHash, BCRYPT_ALG_HANDLE hTargetAlg,
                                                 PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG dwFlags);

} // extern "C"

} // namespace kz::cng
