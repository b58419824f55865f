#pragma once
// Declarations of the system's CryptoAPI header and the functions that stand for its macros.
#include "uKzNCryptH.h"

#include <memory>

namespace kz {

using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using ALG_ID = std::uint32_t;
using HCRYPTPROV = NativeUInt;
using HCRYPTKEY = NativeUInt;
using HCRYPTHASH = NativeUInt;

struct TCRYPTOAPI_BLOB
{
    DWORD cbData;
    Byte* pbData;
};
using PCRYPTOAPI_BLOB = TCRYPTOAPI_BLOB*;

struct TCRYPT_BIT_BLOB
{
    DWORD cbData;
    Byte* pbData;
    DWORD cUnusedBits;
};
using PCRYPT_BIT_BLOB = TCRYPT_BIT_BLOB*;

/// Allocation hooks of the encoding functions; the suite always passes none.
struct TCRYPT_ENCODE_PARA
{
    DWORD cbSize;
    void* pfnAlloc;
    void* pfnFree;
};
using PCRYPT_ENCODE_PARA = TCRYPT_ENCODE_PARA*;

static_assert(sizeof(TCRYPTOAPI_BLOB) == 2 * sizeof(void*));
static_assert(sizeof(TCRYPT_BIT_BLOB) == (sizeof(void*) == 4 ? 12 : 24));

constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;
/// Structure types of the encoding functions are small numbers passed in place of a name.
constexpr NativeUInt PKCS_RSA_PRIVATE_KEY = 43;

KZ_EXPORT DWORD GET_ALG_CLASS(DWORD x);
KZ_EXPORT DWORD GET_ALG_TYPE(DWORD x);
KZ_EXPORT DWORD GET_ALG_SID(DWORD x);
/// Only the low byte counts.
KZ_EXPORT bool IS_CERT_RDN_CHAR_STRING(DWORD x);
KZ_EXPORT DWORD GET_CERT_ENCODING_TYPE(DWORD x);
KZ_EXPORT DWORD GET_CMSG_ENCODING_TYPE(DWORD x);
KZ_EXPORT DWORD GET_CERT_UNICODE_RDN_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CERT_UNICODE_ATTR_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CERT_UNICODE_VALUE_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CERT_ALT_NAME_ENTRY_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CERT_ALT_NAME_VALUE_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CRL_DIST_POINT_ERR_INDEX(DWORD x);
KZ_EXPORT bool IS_CRL_DIST_POINT_ERR_CRL_ISSUER(DWORD x);
KZ_EXPORT DWORD GET_CROSS_CERT_DIST_POINT_ERR_INDEX(DWORD x);
KZ_EXPORT bool IS_CERT_EXCLUDED_SUBTREE(DWORD x);
KZ_EXPORT bool IS_CERT_HASH_PROP_ID(DWORD x);
KZ_EXPORT bool IS_PUBKEY_HASH_PROP_ID(DWORD x);
KZ_EXPORT bool IS_CHAIN_HASH_PROP_ID(DWORD x);

// ---- provider contexts, keys and hashes

/// A buffer that a wrapper allocates for its caller, freed with its owner.
using TKzCryptBuffer = std::unique_ptr<Byte[]>;

/// Allocation hooks of the decoding function; the suite always passes none.
struct TCRYPT_DECODE_PARA
{
    DWORD cbSize;
    void* pfnAlloc;
    void* pfnFree;
};
using PCRYPT_DECODE_PARA = TCRYPT_DECODE_PARA*;

/// The HMAC parameters of a hash: empty pad strings select the standard pads.
struct THMAC_INFO
{
    ALG_ID HashAlgid;
    Byte* pbInnerString;
    DWORD cbInnerString;
    Byte* pbOuterString;
    DWORD cbOuterString;
};
static_assert(sizeof(THMAC_INFO) == (sizeof(void*) == 4 ? 20 : 40));

/// The extended algorithm record of the provider enumeration.
struct TPROV_ENUMALGS_EX
{
    ALG_ID aiAlgid;
    DWORD dwDefaultLen;
    DWORD dwMinLen;
    DWORD dwMaxLen;
    DWORD dwProtocols;
    DWORD dwNameLen;
    char szName[20];
    DWORD dwLongNameLen;
    char szLongName[40];
};
static_assert(sizeof(TPROV_ENUMALGS_EX) == 88);

constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr DWORD CRYPT_NEWKEYSET = 0x8;
constexpr DWORD CRYPT_DELETEKEYSET = 0x10;
constexpr DWORD CRYPT_MACHINE_KEYSET = 0x20;
constexpr DWORD CRYPT_SILENT = 0x40;
constexpr DWORD CRYPT_MACHINE_DEFAULT = 1;
constexpr DWORD CRYPT_USER_DEFAULT = 2;
constexpr DWORD PP_ENUMCONTAINERS = 2;
constexpr DWORD PP_NAME = 4;
constexpr DWORD PP_CONTAINER = 6;
constexpr DWORD PP_ENUMALGS_EX = 22;
constexpr DWORD CRYPT_FIRST = 1;
constexpr DWORD CRYPT_NEXT = 2;
constexpr DWORD AT_KEYEXCHANGE = 1;
constexpr DWORD AT_SIGNATURE = 2;
constexpr ALG_ID CALG_SHA1 = 0x8004;
constexpr ALG_ID CALG_HMAC = 0x8009;
constexpr ALG_ID CALG_RSA_KEYX = 0xA400;
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr DWORD CRYPT_USER_PROTECTED = 0x2;
constexpr DWORD CRYPT_CREATE_SALT = 0x4;
constexpr DWORD CRYPT_NO_SALT = 0x10;
constexpr DWORD CRYPT_OAEP = 0x40;
constexpr DWORD CRYPT_DECRYPT_RSA_NO_PADDING_CHECK = 0x20;
constexpr DWORD CRYPT_IPSEC_HMAC_KEY = 0x100;
constexpr DWORD CRYPT_ARCHIVABLE = 0x4000;
constexpr DWORD CRYPT_FORCE_KEY_PROTECTION_HIGH = 0x8000;
constexpr DWORD CRYPT_NOHASHOID = 0x1;
constexpr DWORD SIMPLEBLOB = 0x1;
constexpr DWORD PUBLICKEYBLOB = 0x6;
constexpr DWORD PRIVATEKEYBLOB = 0x7;
constexpr DWORD PLAINTEXTKEYBLOB = 0x8;
constexpr DWORD KP_IV = 1;
constexpr DWORD KP_MODE = 4;
constexpr DWORD KP_PERMISSIONS = 6;
constexpr DWORD KP_ALGID = 7;
constexpr DWORD KP_BLOCKLEN = 8;
constexpr DWORD KP_KEYLEN = 9;
constexpr DWORD HP_HASHVAL = 2;
constexpr DWORD HP_HMAC_INFO = 5;
/// Structure types of the encoding functions are small numbers passed in place of a name.
constexpr NativeUInt RSA_CSP_PUBLICKEYBLOB = 19;

constexpr LongWord NTE_BAD_KEY = 0x80090003;
constexpr LongWord NTE_BAD_DATA = 0x80090005;
constexpr LongWord NTE_BAD_ALGID = 0x80090008;
constexpr LongWord NTE_BAD_FLAGS = 0x80090009;
constexpr LongWord NTE_BAD_KEY_STATE = 0x8009000B;
constexpr LongWord NTE_BAD_KEYSET = 0x80090016;

// ---- certificates, stores, messages, data protection and signing

using HCERTSTORE = void*;
using HCRYPTMSG = void*;
using HCERTCHAINENGINE = void*;
using HCRYPTPROV_LEGACY = NativeUInt;
using HCRYPTPROV_OR_NCRYPT_KEY_HANDLE = NativeUInt;
using HRESULT = std::int32_t;
using HWND = void*;
using LPCSTR = const char*;

using TCRYPT_INTEGER_BLOB = TCRYPTOAPI_BLOB;
using TCRYPT_DATA_BLOB = TCRYPTOAPI_BLOB;
using TCERT_NAME_BLOB = TCRYPTOAPI_BLOB;
using TCRYPT_OBJID_BLOB = TCRYPTOAPI_BLOB;
using TCRYPT_HASH_BLOB = TCRYPTOAPI_BLOB;
using TCERT_BLOB = TCRYPTOAPI_BLOB;
using TCRL_BLOB = TCRYPTOAPI_BLOB;
using PCRYPT_DATA_BLOB = TCRYPTOAPI_BLOB*;

struct TFILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = TFILETIME*;

struct TSYSTEMTIME
{
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};
using PSYSTEMTIME = TSYSTEMTIME*;

struct TCRYPT_ALGORITHM_IDENTIFIER
{
    char* pszObjId;
    TCRYPT_OBJID_BLOB Parameters;
};
using PCRYPT_ALGORITHM_IDENTIFIER = TCRYPT_ALGORITHM_IDENTIFIER*;

struct TCERT_PUBLIC_KEY_INFO
{
    TCRYPT_ALGORITHM_IDENTIFIER Algorithm;
    TCRYPT_BIT_BLOB PublicKey;
};
using PCERT_PUBLIC_KEY_INFO = TCERT_PUBLIC_KEY_INFO*;

struct TCERT_EXTENSION
{
    char* pszObjId;
    BOOL fCritical;
    TCRYPT_OBJID_BLOB Value;
};
using PCERT_EXTENSION = TCERT_EXTENSION*;

struct TCERT_EXTENSIONS
{
    DWORD cExtension;
    TCERT_EXTENSION* rgExtension;
};
using PCERT_EXTENSIONS = TCERT_EXTENSIONS*;

struct TCERT_INFO
{
    DWORD dwVersion;
    TCRYPT_INTEGER_BLOB SerialNumber;
    TCRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    TCERT_NAME_BLOB Issuer;
    TFILETIME NotBefore;
    TFILETIME NotAfter;
    TCERT_NAME_BLOB Subject;
    TCERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    TCRYPT_BIT_BLOB IssuerUniqueId;
    TCRYPT_BIT_BLOB SubjectUniqueId;
    DWORD cExtension;
    TCERT_EXTENSION* rgExtension;
};
using PCERT_INFO = TCERT_INFO*;

struct TCERT_CONTEXT
{
    DWORD dwCertEncodingType;
    Byte* pbCertEncoded;
    DWORD cbCertEncoded;
    TCERT_INFO* pCertInfo;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const TCERT_CONTEXT*;

struct TCRYPT_KEY_PROV_PARAM
{
    DWORD dwParam;
    Byte* pbData;
    DWORD cbData;
    DWORD dwFlags;
};

struct TCRYPT_KEY_PROV_INFO
{
    char16_t* pwszContainerName;
    char16_t* pwszProvName;
    DWORD dwProvType;
    DWORD dwFlags;
    DWORD cProvParam;
    TCRYPT_KEY_PROV_PARAM* rgProvParam;
    DWORD dwKeySpec;
};
using PCRYPT_KEY_PROV_INFO = TCRYPT_KEY_PROV_INFO*;

struct TCERT_KEY_CONTEXT
{
    DWORD cbSize;
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey;
    DWORD dwKeySpec;
};

struct TCERT_SYSTEM_STORE_INFO
{
    DWORD cbSize;
};

/// Called once for each system store location; returning False stops the enumeration.
using PFN_CERT_ENUM_SYSTEM_STORE_LOCATION = BOOL(KZ_WINAPI*)(LPCWSTR pwszStoreLocation, DWORD dwFlags,
                                                             void* pvReserved, void* pvArg);
/// Called once for each store of a location; `pvSystemStore` is its wide name.
using PFN_CERT_ENUM_SYSTEM_STORE = BOOL(KZ_WINAPI*)(const void* pvSystemStore, DWORD dwFlags,
                                                    TCERT_SYSTEM_STORE_INFO* pStoreInfo, void* pvReserved,
                                                    void* pvArg);

/// What the system knows of one object identifier.
struct TCRYPT_OID_INFO
{
    DWORD cbSize;
    LPCSTR pszOID;
    LPCWSTR pwszName;
    DWORD dwGroupId;
    union {
        DWORD dwValue;
        ALG_ID Algid;
        DWORD dwLength;
    };
    TCRYPT_DATA_BLOB ExtraInfo;
    LPCWSTR pwszCNGAlgid;
    LPCWSTR pwszCNGExtraAlgid;
};
using PCCRYPT_OID_INFO = const TCRYPT_OID_INFO*;

struct TCRYPT_PKCS8_IMPORT_PARAMS
{
    TCRYPTOAPI_BLOB PrivateKey;
    void* pResolvehCryptProvFunc;
    void* pVoidResolveFunc;
    void* pDecryptPrivateKeyFunc;
    void* pVoidDecryptFunc;
};

struct TCRYPT_ATTRIBUTE
{
    const char* pszObjId;
    DWORD cValue;
    TCRYPTOAPI_BLOB* rgValue;
};
using PCRYPT_ATTRIBUTE = TCRYPT_ATTRIBUTE*;

struct TCRYPT_SIGN_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    PCCERT_CONTEXT pSigningCert;
    TCRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    DWORD cMsgCert;
    PCCERT_CONTEXT* rgpMsgCert;
    DWORD cMsgCrl;
    void** rgpMsgCrl;
    DWORD cAuthAttr;
    TCRYPT_ATTRIBUTE* rgAuthAttr;
    DWORD cUnauthAttr;
    TCRYPT_ATTRIBUTE* rgUnauthAttr;
    DWORD dwFlags;
    DWORD dwInnerContentType;
};
using PCRYPT_SIGN_MESSAGE_PARA = TCRYPT_SIGN_MESSAGE_PARA*;

/// Signing with a bare key instead of a certificate.
struct TCRYPT_KEY_SIGN_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProv;
    DWORD dwKeySpec;
    TCRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    TCRYPT_ALGORITHM_IDENTIFIER PubKeyAlgorithm;
};
using PCRYPT_KEY_SIGN_MESSAGE_PARA = TCRYPT_KEY_SIGN_MESSAGE_PARA*;

/// Finds the certificate of a signer; the default looks in the message's own certificates.
using PFN_CRYPT_GET_SIGNER_CERTIFICATE = PCCERT_CONTEXT(KZ_WINAPI*)(void* pvGetArg, DWORD dwCertEncodingType,
                                                                    PCERT_INFO pSignerId,
                                                                    HCERTSTORE hMsgCertStore);

struct TCRYPT_VERIFY_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    HCRYPTPROV_LEGACY hCryptProv;
    PFN_CRYPT_GET_SIGNER_CERTIFICATE pfnGetSignerCertificate;
    void* pvGetArg;
};
using PCRYPT_VERIFY_MESSAGE_PARA = TCRYPT_VERIFY_MESSAGE_PARA*;

struct TCRYPT_ENCRYPT_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    HCRYPTPROV_LEGACY hCryptProv;
    TCRYPT_ALGORITHM_IDENTIFIER ContentEncryptionAlgorithm;
    void* pvEncryptionAuxInfo;
    DWORD dwFlags;
    DWORD dwInnerContentType;
};
using PCRYPT_ENCRYPT_MESSAGE_PARA = TCRYPT_ENCRYPT_MESSAGE_PARA*;

struct TCRYPT_DECRYPT_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    DWORD cCertStore;
    HCERTSTORE* rghCertStore;
};
using PCRYPT_DECRYPT_MESSAGE_PARA = TCRYPT_DECRYPT_MESSAGE_PARA*;

/// The prompt of the data-protection functions.
struct TCRYPTPROTECT_PROMPTSTRUCT
{
    DWORD cbSize;
    DWORD dwPromptFlags;
    HWND hwndApp;
    LPCWSTR szPrompt;
};
using PCRYPTPROTECT_PROMPTSTRUCT = TCRYPTPROTECT_PROMPTSTRUCT*;

/// Receives the output of a streamed message piece by piece.
using PFN_CMSG_STREAM_OUTPUT = BOOL(KZ_WINAPI*)(const void* pvArg, Byte* pbData, DWORD cbData, BOOL fFinal);

struct TCMSG_STREAM_INFO
{
    DWORD cbContent;
    PFN_CMSG_STREAM_OUTPUT pfnStreamOutput;
    void* pvArg;
};
using PCMSG_STREAM_INFO = TCMSG_STREAM_INFO*;

struct TCMSG_SIGNER_ENCODE_INFO
{
    DWORD cbSize;
    PCERT_INFO pCertInfo;
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProv;
    DWORD dwKeySpec;
    TCRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    DWORD cAuthAttr;
    PCRYPT_ATTRIBUTE rgAuthAttr;
    DWORD cUnauthAttr;
    PCRYPT_ATTRIBUTE rgUnauthAttr;
};

struct TCMSG_SIGNED_ENCODE_INFO
{
    DWORD cbSize;
    DWORD cSigners;
    TCMSG_SIGNER_ENCODE_INFO* rgSigners;
    DWORD cCertEncoded;
    TCERT_BLOB* rgCertEncoded;
    DWORD cCrlEncoded;
    TCRL_BLOB* rgCrlEncoded;
};

struct TCMSG_ENVELOPED_ENCODE_INFO
{
    DWORD cbSize;
    HCRYPTPROV_LEGACY hCryptProv;
    TCRYPT_ALGORITHM_IDENTIFIER ContentEncryptionAlgorithm;
    void* pvEncryptionAuxInfo;
    DWORD cRecipients;
    PCERT_INFO* rgpRecipients;
};

/// Decrypts an opened enveloped message with a recipient's key.
struct TCMSG_CTRL_DECRYPT_PARA
{
    DWORD cbSize;
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProv;
    DWORD dwKeySpec;
    DWORD dwRecipientIndex;
};

struct TCERT_TRUST_STATUS
{
    DWORD dwErrorStatus;
    DWORD dwInfoStatus;
};

struct TCERT_ENHKEY_USAGE
{
    DWORD cUsageIdentifier;
    char** rgpszUsageIdentifier;
};

struct TCERT_USAGE_MATCH
{
    DWORD dwType;
    TCERT_ENHKEY_USAGE Usage;
};

struct TCERT_CHAIN_PARA
{
    DWORD cbSize;
    TCERT_USAGE_MATCH RequestedUsage;
};
using PCERT_CHAIN_PARA = TCERT_CHAIN_PARA*;

struct TCERT_CHAIN_ELEMENT
{
    DWORD cbSize;
    PCCERT_CONTEXT pCertContext;
    TCERT_TRUST_STATUS TrustStatus;
    void* pRevocationInfo;
    TCERT_ENHKEY_USAGE* pIssuanceUsage;
    TCERT_ENHKEY_USAGE* pApplicationUsage;
    LPCWSTR pwszExtendedErrorInfo;
};

struct TCERT_SIMPLE_CHAIN
{
    DWORD cbSize;
    TCERT_TRUST_STATUS TrustStatus;
    DWORD cElement;
    TCERT_CHAIN_ELEMENT** rgpElement;
    void* pTrustListInfo;
    BOOL fHasRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
};

/// A built chain: the first simple chain runs from the certificate to its root.
struct TCERT_CHAIN_CONTEXT
{
    DWORD cbSize;
    TCERT_TRUST_STATUS TrustStatus;
    DWORD cChain;
    TCERT_SIMPLE_CHAIN** rgpChain;
    DWORD cLowerQualityChainContext;
    const TCERT_CHAIN_CONTEXT** rgpLowerQualityChainContext;
    BOOL fHasRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
};
using PCCERT_CHAIN_CONTEXT = const TCERT_CHAIN_CONTEXT*;

// The signer records, as the signing library declares them.
struct TSIGNER_FILE_INFO
{
    DWORD cbSize;
    LPCWSTR pwszFileName;
    void* hFile;
};

struct TSIGNER_BLOB_INFO
{
    DWORD cbSize;
    TGUID* pGuidSubject;
    DWORD cbBlob;
    Byte* pbBlob;
    LPCWSTR pwszDisplayName;
};

struct TSIGNER_SUBJECT_INFO
{
    DWORD cbSize;
    DWORD* pdwIndex;
    DWORD dwSubjectChoice;
    union {
        TSIGNER_FILE_INFO* pSignerFileInfo;
        TSIGNER_BLOB_INFO* pSignerBlobInfo;
    };
};
using PSIGNER_SUBJECT_INFO = TSIGNER_SUBJECT_INFO*;

struct TSIGNER_CERT_STORE_INFO
{
    DWORD cbSize;
    PCCERT_CONTEXT pSigningCert;
    DWORD dwCertPolicy;
    HCERTSTORE hCertStore;
};

struct TSIGNER_CERT
{
    DWORD cbSize;
    DWORD dwCertChoice;
    union {
        LPCWSTR pwszSpcFile;
        TSIGNER_CERT_STORE_INFO* pCertStoreInfo;
        void* pSpcChainInfo;
    };
    HWND hwnd;
};
using PSIGNER_CERT = TSIGNER_CERT*;

struct TSIGNER_SIGNATURE_INFO
{
    DWORD cbSize;
    ALG_ID algidHash;
    DWORD dwAttrChoice;
    void* pAttrAuthcode;
    void* psAuthenticated;
    void* psUnauthenticated;
};
using PSIGNER_SIGNATURE_INFO = TSIGNER_SIGNATURE_INFO*;

struct TSIGNER_CONTEXT
{
    DWORD cbSize;
    DWORD cbBlob;
    Byte* pbBlob;
};
using PSIGNER_CONTEXT = TSIGNER_CONTEXT*;

static_assert(sizeof(TCERT_CONTEXT) == (sizeof(void*) == 4 ? 20 : 40));
static_assert(sizeof(TCERT_INFO) == (sizeof(void*) == 4 ? 112 : 208));
static_assert(sizeof(TCRYPT_KEY_PROV_INFO) == (sizeof(void*) == 4 ? 28 : 48));
static_assert(sizeof(TCERT_KEY_CONTEXT) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(sizeof(TCRYPT_SIGN_MESSAGE_PARA) == (sizeof(void*) == 4 ? 68 : 120));
static_assert(sizeof(TCRYPT_VERIFY_MESSAGE_PARA) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(sizeof(TCRYPT_ENCRYPT_MESSAGE_PARA) == (sizeof(void*) == 4 ? 36 : 56));
static_assert(sizeof(TCRYPTPROTECT_PROMPTSTRUCT) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(TCMSG_STREAM_INFO) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(sizeof(TCERT_CHAIN_ELEMENT) == (sizeof(void*) == 4 ? 32 : 56));

constexpr DWORD kCertMsgEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Store providers are small numbers passed in place of a name.
constexpr NativeUInt CERT_STORE_PROV_MSG = 1;
constexpr NativeUInt CERT_STORE_PROV_MEMORY = 2;
constexpr NativeUInt CERT_STORE_PROV_SYSTEM_W = 10;
constexpr DWORD CERT_STORE_NO_CRYPT_RELEASE_FLAG = 0x1;
constexpr DWORD CERT_STORE_READONLY_FLAG = 0x8000;
constexpr DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x4000;
constexpr DWORD CERT_STORE_CREATE_NEW_FLAG = 0x2000;
constexpr DWORD CERT_SYSTEM_STORE_LOCATION_SHIFT = 16;
constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x10000;
constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x20000;
constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x1;
constexpr DWORD CERT_CLOSE_STORE_CHECK_FLAG = 0x2;
constexpr DWORD CERT_STORE_ADD_NEW = 1;
constexpr DWORD CERT_STORE_ADD_USE_EXISTING = 2;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
constexpr DWORD CERT_STORE_ADD_ALWAYS = 4;
constexpr DWORD CERT_STORE_CERTIFICATE_CONTEXT_FLAG = 0x2;

constexpr DWORD CERT_KEY_PROV_HANDLE_PROP_ID = 1;
constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
constexpr DWORD CERT_SHA1_HASH_PROP_ID = 3;
constexpr DWORD CERT_MD5_HASH_PROP_ID = 4;
constexpr DWORD CERT_KEY_CONTEXT_PROP_ID = 5;
constexpr DWORD CERT_FRIENDLY_NAME_PROP_ID = 11;
constexpr DWORD CERT_NCRYPT_KEY_HANDLE_PROP_ID = 78;
constexpr DWORD CERT_SET_PROPERTY_IGNORE_PERSIST_ERROR_FLAG = 0x80000000;
constexpr DWORD CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG = 0x40000000;

constexpr DWORD CERT_FIND_ANY = 0;
constexpr DWORD CERT_FIND_SHA1_HASH = 0x10000;
constexpr DWORD CERT_FIND_SUBJECT_STR_W = 0x80007;
constexpr DWORD CERT_FIND_ISSUER_STR_W = 0x80004;
constexpr DWORD CERT_FIND_EXISTING = 0xD0000;

constexpr DWORD CERT_SIMPLE_NAME_STR = 1;
constexpr DWORD CERT_OID_NAME_STR = 2;
constexpr DWORD CERT_X500_NAME_STR = 3;
constexpr DWORD CERT_NAME_STR_REVERSE_FLAG = 0x02000000;
constexpr DWORD CERT_NAME_EMAIL_TYPE = 1;
constexpr DWORD CERT_NAME_RDN_TYPE = 2;
constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
constexpr DWORD CERT_NAME_FRIENDLY_DISPLAY_TYPE = 5;
constexpr DWORD CERT_NAME_DNS_TYPE = 6;
constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

constexpr DWORD CERT_STORE_SIGNATURE_FLAG = 0x1;
constexpr DWORD CERT_STORE_TIME_VALIDITY_FLAG = 0x2;
constexpr DWORD CERT_STORE_REVOCATION_FLAG = 0x4;
constexpr DWORD CERT_STORE_NO_CRL_FLAG = 0x10000;
constexpr DWORD CERT_STORE_NO_ISSUER_FLAG = 0x20000;

constexpr DWORD CRYPT_ACQUIRE_CACHE_FLAG = 0x1;
constexpr DWORD CRYPT_ACQUIRE_SILENT_FLAG = 0x40;
constexpr DWORD CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG = 0x10000;
constexpr DWORD CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG = 0x20000;
constexpr DWORD CRYPT_ACQUIRE_ONLY_NCRYPT_KEY_FLAG = 0x40000;
constexpr DWORD CERT_NCRYPT_KEY_SPEC = 0xFFFFFFFF;

constexpr DWORD CRYPT_OID_INFO_OID_KEY = 1;
constexpr DWORD CRYPT_OID_INFO_NAME_KEY = 2;
constexpr DWORD CRYPT_OID_INFO_ALGID_KEY = 3;
constexpr DWORD CRYPT_OID_INFO_SIGN_KEY = 4;
constexpr DWORD CRYPT_HASH_ALG_OID_GROUP_ID = 1;
constexpr DWORD CRYPT_ENCRYPT_ALG_OID_GROUP_ID = 2;
constexpr DWORD CRYPT_PUBKEY_ALG_OID_GROUP_ID = 3;
constexpr DWORD CRYPT_SIGN_ALG_OID_GROUP_ID = 4;

// PFX import and export.
constexpr DWORD CRYPT_USER_KEYSET = 0x1000;
constexpr DWORD PKCS12_INCLUDE_EXTENDED_PROPERTIES = 0x10;
constexpr DWORD PKCS12_PREFER_CNG_KSP = 0x100;
constexpr DWORD PKCS12_ALLOW_OVERWRITE_KEY = 0x4000;
constexpr DWORD PKCS12_NO_PERSIST_KEY = 0x8000;
constexpr DWORD REPORT_NO_PRIVATE_KEY = 0x1;
constexpr DWORD REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY = 0x2;
constexpr DWORD EXPORT_PRIVATE_KEYS = 0x4;

// Data protection.
constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;
constexpr DWORD CRYPTPROTECT_PROMPT_ON_UNPROTECT = 0x1;
constexpr DWORD CRYPTPROTECT_PROMPT_ON_PROTECT = 0x2;

// Low-level messages.
constexpr DWORD CMSG_DATA = 1;
constexpr DWORD CMSG_SIGNED = 2;
constexpr DWORD CMSG_ENVELOPED = 3;
constexpr DWORD CMSG_SIGNED_AND_ENVELOPED = 4;
constexpr DWORD CMSG_HASHED = 5;
constexpr DWORD CMSG_ENCRYPTED = 6;
constexpr DWORD CMSG_DETACHED_FLAG = 0x4;
constexpr DWORD CMSG_TYPE_PARAM = 1;
constexpr DWORD CMSG_CONTENT_PARAM = 2;
constexpr DWORD CMSG_BARE_CONTENT_PARAM = 3;
constexpr DWORD CMSG_INNER_CONTENT_TYPE_PARAM = 4;
constexpr DWORD CMSG_SIGNER_COUNT_PARAM = 5;
constexpr DWORD CMSG_SIGNER_INFO_PARAM = 6;
constexpr DWORD CMSG_SIGNER_CERT_INFO_PARAM = 7;
constexpr DWORD CMSG_CERT_COUNT_PARAM = 11;
constexpr DWORD CMSG_CERT_PARAM = 12;
constexpr DWORD CMSG_RECIPIENT_COUNT_PARAM = 17;
constexpr DWORD CMSG_RECIPIENT_INDEX_PARAM = 18;
constexpr DWORD CMSG_RECIPIENT_INFO_PARAM = 19;
constexpr DWORD CMSG_ENCODED_MESSAGE = 29;
constexpr DWORD CMSG_CTRL_VERIFY_SIGNATURE = 1;
constexpr DWORD CMSG_CTRL_DECRYPT = 2;

// Chains.
constexpr DWORD CERT_CHAIN_REVOCATION_CHECK_END_CERT = 0x10000000;
constexpr DWORD CERT_CHAIN_REVOCATION_CHECK_CHAIN = 0x20000000;
constexpr DWORD CERT_TRUST_NO_ERROR = 0;
constexpr DWORD CERT_TRUST_IS_NOT_TIME_VALID = 0x1;
constexpr DWORD CERT_TRUST_IS_REVOKED = 0x4;
constexpr DWORD CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x8;
constexpr DWORD CERT_TRUST_IS_UNTRUSTED_ROOT = 0x20;
constexpr DWORD CERT_TRUST_REVOCATION_STATUS_UNKNOWN = 0x40;
constexpr DWORD CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x400;
constexpr DWORD CERT_TRUST_IS_PARTIAL_CHAIN = 0x10000;

// Signing.
constexpr DWORD SIGNER_SUBJECT_FILE = 1;
constexpr DWORD SIGNER_SUBJECT_BLOB = 2;
constexpr DWORD SIGNER_CERT_SPC_FILE = 1;
constexpr DWORD SIGNER_CERT_STORE = 2;
constexpr DWORD SIGNER_NO_ATTR = 0;

// Error codes the wrappers tolerate or raise themselves.
constexpr LongWord ERROR_FILE_NOT_FOUND = 2;
constexpr LongWord ERROR_ACCESS_DENIED = 5;
constexpr LongWord ERROR_INVALID_PASSWORD = 86;
constexpr LongWord ERROR_MORE_DATA = 234;
constexpr LongWord ERROR_NO_MORE_ITEMS = 259;
constexpr LongWord ERROR_CANCELLED = 1223;
constexpr LongWord NTE_NO_KEY = 0x8009000D;
constexpr LongWord CRYPT_E_UNKNOWN_ALGO = 0x80091002;
constexpr LongWord CRYPT_E_INVALID_MSG_TYPE = 0x80091004;
constexpr LongWord CRYPT_E_NOT_FOUND = 0x80092004;
constexpr LongWord CRYPT_E_NO_KEY_PROPERTY = 0x8009200B;

} // namespace kz
