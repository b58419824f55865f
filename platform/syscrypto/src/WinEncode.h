#pragma once
// The structures of the object encoder and decoder, the object-identifier table, public-key information,
// certificate signing, revocation lists, chains and object queries, with the system's names, layouts and
// error codes. Private to the library and its tests.

#include "WinMsg.h"

namespace kz::cng {

using ALG_ID = uint32_t;
using HCERTCHAINENGINE = void*;

constexpr DWORD CRYPT_E_ASN1_CORRUPT = 0x80093103;
constexpr DWORD CRYPT_E_NO_MATCH = 0x80092009;

// Structure types given by number.
constexpr uintptr_t X509_CERT = 1;
constexpr uintptr_t X509_CERT_TO_BE_SIGNED = 2;
constexpr uintptr_t X509_CERT_CRL_TO_BE_SIGNED = 3;
constexpr uintptr_t X509_CERT_REQUEST_TO_BE_SIGNED = 4;
constexpr uintptr_t X509_EXTENSIONS = 5;
constexpr uintptr_t X509_NAME = 7;
constexpr uintptr_t X509_PUBLIC_KEY_INFO = 8;
constexpr uintptr_t X509_AUTHORITY_KEY_ID = 9;
constexpr uintptr_t X509_ALTERNATE_NAME = 12;
constexpr uintptr_t X509_KEY_USAGE = 14;
constexpr uintptr_t X509_BASIC_CONSTRAINTS2 = 15;
constexpr uintptr_t PKCS_UTC_TIME = 17;
constexpr uintptr_t RSA_CSP_PUBLICKEYBLOB = 19;
constexpr uintptr_t PKCS_ATTRIBUTE = 22;
constexpr uintptr_t X509_OCTET_STRING = 25;
constexpr uintptr_t X509_BITS = 26;
constexpr uintptr_t X509_INTEGER = 27;
constexpr uintptr_t X509_MULTI_BYTE_INTEGER = 28;
constexpr uintptr_t X509_ENUMERATED = 29;
constexpr uintptr_t X509_CHOICE_OF_TIME = 30;
constexpr uintptr_t X509_SEQUENCE_OF_ANY = 34;
constexpr uintptr_t X509_ENHANCED_KEY_USAGE = 36;
constexpr uintptr_t PKCS_PRIVATE_KEY_INFO = 44;
constexpr uintptr_t PKCS_ATTRIBUTES = 48;
constexpr uintptr_t X509_OBJECT_IDENTIFIER = 73;
constexpr uintptr_t X509_ALGORITHM_IDENTIFIER = 74;

constexpr DWORD CRYPT_ENCODE_ALLOC_FLAG = 0x8000;
constexpr DWORD CRYPT_DECODE_NOCOPY_FLAG = 0x1;
constexpr DWORD CRYPT_DECODE_TO_BE_SIGNED_FLAG = 0x2;
constexpr DWORD CRYPT_DECODE_SHARE_OID_STRING_FLAG = 0x4;
constexpr DWORD CRYPT_DECODE_NO_SIGNATURE_BYTE_REVERSAL_FLAG = 0x8;
constexpr DWORD CRYPT_DECODE_ALLOC_FLAG = 0x8000;

using CRYPT_DER_BLOB = CRYPTOAPI_BLOB;

struct CERT_SIGNED_CONTENT_INFO
{
    CRYPT_DER_BLOB ToBeSigned;
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CRYPT_BIT_BLOB Signature;
};

struct CERT_REQUEST_INFO
{
    DWORD dwVersion;
    CERT_NAME_BLOB Subject;
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    DWORD cAttribute;
    CRYPT_ATTRIBUTE* rgAttribute;
};

struct CERT_RDN_ATTR
{
    LPSTR pszObjId;
    DWORD dwValueType;
    CRYPTOAPI_BLOB Value;
};

struct CERT_RDN
{
    DWORD cRDNAttr;
    CERT_RDN_ATTR* rgRDNAttr;
};

struct CERT_NAME_INFO
{
    DWORD cRDN;
    CERT_RDN* rgRDN;
};

// Value types of a name attribute.
constexpr DWORD CERT_RDN_ANY_TYPE = 0;
constexpr DWORD CERT_RDN_ENCODED_BLOB = 1;
constexpr DWORD CERT_RDN_OCTET_STRING = 2;
constexpr DWORD CERT_RDN_NUMERIC_STRING = 3;
constexpr DWORD CERT_RDN_PRINTABLE_STRING = 4;
constexpr DWORD CERT_RDN_TELETEX_STRING = 5;
constexpr DWORD CERT_RDN_IA5_STRING = 7;
constexpr DWORD CERT_RDN_UTF8_STRING = 13;
constexpr DWORD CERT_RDN_BMP_STRING = 12;

struct CERT_OTHER_NAME
{
    LPSTR pszObjId;
    CRYPT_OBJID_BLOB Value;
};

constexpr DWORD CERT_ALT_NAME_OTHER_NAME = 1;
constexpr DWORD CERT_ALT_NAME_RFC822_NAME = 2;
constexpr DWORD CERT_ALT_NAME_DNS_NAME = 3;
constexpr DWORD CERT_ALT_NAME_DIRECTORY_NAME = 5;
constexpr DWORD CERT_ALT_NAME_URL = 7;
constexpr DWORD CERT_ALT_NAME_IP_ADDRESS = 8;
constexpr DWORD CERT_ALT_NAME_REGISTERED_ID = 9;

struct CERT_ALT_NAME_ENTRY
{
    DWORD dwAltNameChoice;
    union {
        CERT_OTHER_NAME* pOtherName;
        LPWSTR pwszRfc822Name;
        LPWSTR pwszDNSName;
        CERT_NAME_BLOB DirectoryName;
        LPWSTR pwszURL;
        CRYPT_DATA_BLOB IPAddress;
        LPSTR pszRegisteredID;
    };
};

struct CERT_ALT_NAME_INFO
{
    DWORD cAltEntry;
    CERT_ALT_NAME_ENTRY* rgAltEntry;
};

struct CERT_AUTHORITY_KEY_ID_INFO
{
    CRYPT_DATA_BLOB KeyId;
    CERT_NAME_BLOB CertIssuer;
    CRYPT_INTEGER_BLOB CertSerialNumber;
};

struct CERT_BASIC_CONSTRAINTS2_INFO
{
    BOOL fCA;
    BOOL fPathLenConstraint;
    DWORD dwPathLenConstraint;
};

struct CERT_ENHKEY_USAGE
{
    DWORD cUsageIdentifier;
    LPSTR* rgpszUsageIdentifier;
};

struct CRYPT_SEQUENCE_OF_ANY
{
    DWORD cValue;
    CRYPT_DER_BLOB* rgValue;
};

struct CRYPT_PRIVATE_KEY_INFO
{
    DWORD Version;
    CRYPT_ALGORITHM_IDENTIFIER Algorithm;
    CRYPT_DER_BLOB PrivateKey;
    CRYPT_ATTRIBUTES* pAttributes;
};

struct CRL_ENTRY
{
    CRYPT_INTEGER_BLOB SerialNumber;
    FILETIME RevocationDate;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};

struct CRL_INFO
{
    DWORD dwVersion;
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CERT_NAME_BLOB Issuer;
    FILETIME ThisUpdate;
    FILETIME NextUpdate;
    DWORD cCRLEntry;
    CRL_ENTRY* rgCRLEntry;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};

struct CRL_CONTEXT
{
    DWORD dwCertEncodingType;
    uint8_t* pbCrlEncoded;
    DWORD cbCrlEncoded;
    CRL_INFO* pCrlInfo;
    HCERTSTORE hCertStore;
};
using PCCRL_CONTEXT = const CRL_CONTEXT*;

static_assert(sizeof(CERT_ALT_NAME_ENTRY) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(sizeof(CERT_SIGNED_CONTENT_INFO) == (sizeof(void*) == 4 ? 32 : 64));
static_assert(sizeof(CRL_INFO) == (sizeof(void*) == 4 ? 56 : 96));

// The object-identifier table.
constexpr DWORD CRYPT_OID_INFO_OID_KEY = 1;
constexpr DWORD CRYPT_OID_INFO_NAME_KEY = 2;
constexpr DWORD CRYPT_OID_INFO_ALGID_KEY = 3;
constexpr DWORD CRYPT_OID_INFO_SIGN_KEY = 4;
constexpr DWORD CRYPT_OID_INFO_CNG_ALGID_KEY = 5;
constexpr DWORD CRYPT_OID_INFO_CNG_SIGN_KEY = 6;
constexpr DWORD CRYPT_OID_INFO_OID_KEY_FLAGS_MASK = 0xFFFF0000;

constexpr DWORD CRYPT_HASH_ALG_OID_GROUP_ID = 1;
constexpr DWORD CRYPT_ENCRYPT_ALG_OID_GROUP_ID = 2;
constexpr DWORD CRYPT_PUBKEY_ALG_OID_GROUP_ID = 3;
constexpr DWORD CRYPT_SIGN_ALG_OID_GROUP_ID = 4;
constexpr DWORD CRYPT_RDN_ATTR_OID_GROUP_ID = 5;
constexpr DWORD CRYPT_EXT_OR_ATTR_OID_GROUP_ID = 6;
constexpr DWORD CRYPT_ENHKEY_USAGE_OID_GROUP_ID = 7;

struct CRYPT_OID_INFO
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
    CRYPT_DATA_BLOB ExtraInfo;
    LPCWSTR pwszCNGAlgid;
    LPCWSTR pwszCNGExtraAlgid;
};
static_assert(sizeof(CRYPT_OID_INFO) == (sizeof(void*) == 4 ? 36 : 64));

// Chains.
constexpr HCERTCHAINENGINE HCCE_CURRENT_USER = nullptr;
inline HCERTCHAINENGINE HccLocalMachine()
{
    return reinterpret_cast<HCERTCHAINENGINE>(uintptr_t{1});
}

constexpr DWORD CERT_TRUST_NO_ERROR = 0;
constexpr DWORD CERT_TRUST_IS_NOT_TIME_VALID = 0x1;
constexpr DWORD CERT_TRUST_IS_REVOKED = 0x4;
constexpr DWORD CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x8;
constexpr DWORD CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x10;
constexpr DWORD CERT_TRUST_IS_UNTRUSTED_ROOT = 0x20;
constexpr DWORD CERT_TRUST_REVOCATION_STATUS_UNKNOWN = 0x40;
constexpr DWORD CERT_TRUST_IS_CYCLIC = 0x80;
constexpr DWORD CERT_TRUST_INVALID_EXTENSION = 0x100;
constexpr DWORD CERT_TRUST_INVALID_POLICY_CONSTRAINTS = 0x200;
constexpr DWORD CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x400;
constexpr DWORD CERT_TRUST_INVALID_NAME_CONSTRAINTS = 0x800;
constexpr DWORD CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT = 0x1000;
constexpr DWORD CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT = 0x4000;
constexpr DWORD CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT = 0x8000;
constexpr DWORD CERT_TRUST_IS_PARTIAL_CHAIN = 0x10000;
constexpr DWORD CERT_TRUST_HAS_WEAK_SIGNATURE = 0x100000;
constexpr DWORD CERT_TRUST_IS_OFFLINE_REVOCATION = 0x1000000;
constexpr DWORD CERT_TRUST_HAS_NOT_SUPPORTED_CRITICAL_EXT = 0x8000000;

constexpr DWORD CERT_TRUST_HAS_EXACT_MATCH_ISSUER = 0x1;
constexpr DWORD CERT_TRUST_HAS_KEY_MATCH_ISSUER = 0x2;
constexpr DWORD CERT_TRUST_HAS_NAME_MATCH_ISSUER = 0x4;
constexpr DWORD CERT_TRUST_IS_SELF_SIGNED = 0x8;
constexpr DWORD CERT_TRUST_HAS_PREFERRED_ISSUER = 0x100;

constexpr DWORD CERT_CHAIN_REVOCATION_CHECK_END_CERT = 0x10000000;
constexpr DWORD CERT_CHAIN_REVOCATION_CHECK_CHAIN = 0x20000000;
constexpr DWORD CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT = 0x40000000;

struct CERT_TRUST_STATUS
{
    DWORD dwErrorStatus;
    DWORD dwInfoStatus;
};

struct CERT_USAGE_MATCH
{
    DWORD dwType;
    CERT_ENHKEY_USAGE Usage;
};

struct CERT_CHAIN_PARA
{
    DWORD cbSize;
    CERT_USAGE_MATCH RequestedUsage;
};

struct CERT_CHAIN_ELEMENT
{
    DWORD cbSize;
    PCCERT_CONTEXT pCertContext;
    CERT_TRUST_STATUS TrustStatus;
    void* pRevocationInfo;
    CERT_ENHKEY_USAGE* pIssuanceUsage;
    CERT_ENHKEY_USAGE* pApplicationUsage;
    LPCWSTR pwszExtendedErrorInfo;
};

struct CERT_SIMPLE_CHAIN
{
    DWORD cbSize;
    CERT_TRUST_STATUS TrustStatus;
    DWORD cElement;
    CERT_CHAIN_ELEMENT** rgpElement;
    void* pTrustListInfo;
    BOOL fHasRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
};

struct CERT_CHAIN_CONTEXT;
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

struct GUID_RECORD
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

struct CERT_CHAIN_CONTEXT
{
    DWORD cbSize;
    CERT_TRUST_STATUS TrustStatus;
    DWORD cChain;
    CERT_SIMPLE_CHAIN** rgpChain;
    DWORD cLowerQualityChainContext;
    PCCERT_CHAIN_CONTEXT* rgpLowerQualityChainContext;
    BOOL fHasRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
    DWORD dwCreateFlags;
    GUID_RECORD ChainId;
};
static_assert(sizeof(CERT_CHAIN_CONTEXT) == (sizeof(void*) == 4 ? 56 : 72));

// Object queries.
constexpr DWORD CERT_QUERY_OBJECT_FILE = 1;
constexpr DWORD CERT_QUERY_OBJECT_BLOB = 2;
constexpr DWORD CERT_QUERY_CONTENT_CERT = 1;
constexpr DWORD CERT_QUERY_CONTENT_CRL = 3;
constexpr DWORD CERT_QUERY_CONTENT_SERIALIZED_CERT = 5;
constexpr DWORD CERT_QUERY_CONTENT_PKCS7_SIGNED = 8;
constexpr DWORD CERT_QUERY_CONTENT_PKCS7_UNSIGNED = 9;
constexpr DWORD CERT_QUERY_CONTENT_PKCS10 = 11;
constexpr DWORD CERT_QUERY_CONTENT_PFX = 12;
constexpr DWORD CERT_QUERY_FORMAT_BINARY = 1;
constexpr DWORD CERT_QUERY_FORMAT_BASE64_ENCODED = 2;
constexpr DWORD CERT_QUERY_FORMAT_FLAG_BINARY = 1u << 1;
constexpr DWORD CERT_QUERY_FORMAT_FLAG_BASE64_ENCODED = 1u << 2;
constexpr DWORD CERT_QUERY_FORMAT_FLAG_ALL = 0xE;

constexpr DWORD CERT_STORE_CERTIFICATE_CONTEXT = 1;
constexpr DWORD CERT_STORE_CRL_CONTEXT = 2;
constexpr DWORD CERT_STORE_CERTIFICATE_CONTEXT_FLAG = 1u << 1;
constexpr DWORD CERT_STORE_CRL_CONTEXT_FLAG = 1u << 2;
constexpr DWORD CERT_STORE_ALL_CONTEXT_FLAG = 0xFFFFFFFF;
constexpr DWORD CERT_CERT_PROP_ID = 32;
constexpr DWORD CERT_CRL_PROP_ID = 33;

// PKCS #8 import.
using PFN_CRYPT_RESOLVE_HCRYPTPROV = BOOL(KZ_WINAPI*)(CRYPT_PRIVATE_KEY_INFO* pPrivateKeyInfo,
                                                      HCRYPTPROV* phCryptProv, void* pVoidResolveFunc);

struct CRYPT_PKCS8_IMPORT_PARAMS
{
    CRYPT_DATA_BLOB PrivateKey;
    PFN_CRYPT_RESOLVE_HCRYPTPROV pResolvehCryptProvFunc;
    void* pVoidResolveFunc;
    void* pDecryptPrivateKeyFunc;
    void* pVoidDecryptFunc;
};

extern "C" {

/// Entries by object identifier, name, algorithm identifier or hash and key algorithm pair; group 0 finds
/// the first entry of any group. The entries live as long as the library.
KZ_EXPORT const CRYPT_OID_INFO* KZ_WINAPI CryptFindOIDInfo(DWORD dwKeyType, const void* pvKey,
                                                           DWORD dwGroupId);
/// The object identifier of a CryptoAPI algorithm; null with CRYPT_E_UNKNOWN_ALGO.
KZ_EXPORT LPCSTR KZ_WINAPI CertAlgIdToOID(DWORD dwAlgId);

/// The public key of a CryptoAPI key pair (`dwKeySpec`) or of a key-storage key (spec 0 or
/// CERT_NCRYPT_KEY_SPEC) as a SubjectPublicKeyInfo record followed by the data it points to.
KZ_EXPORT BOOL KZ_WINAPI CryptExportPublicKeyInfo(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                                  DWORD dwKeySpec, DWORD dwCertEncodingType,
                                                  CERT_PUBLIC_KEY_INFO* pInfo, DWORD* pcbInfo);
KZ_EXPORT BOOL KZ_WINAPI CryptExportPublicKeyInfoEx(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                                    DWORD dwKeySpec, DWORD dwCertEncodingType,
                                                    LPSTR pszPublicKeyObjId, DWORD dwFlags, void* pvAuxInfo,
                                                    CERT_PUBLIC_KEY_INFO* pInfo, DWORD* pcbInfo);
/// An RSA public key into a CryptoAPI provider, as a key handle of that provider.
KZ_EXPORT BOOL KZ_WINAPI CryptImportPublicKeyInfo(HCRYPTPROV hCryptProv, DWORD dwCertEncodingType,
                                                  CERT_PUBLIC_KEY_INFO* pInfo, uintptr_t* phKey);
/// A public key (RSA, EC, DSA or DH) as a primitive key of the default provider of its algorithm.
KZ_EXPORT BOOL KZ_WINAPI CryptImportPublicKeyInfoEx2(DWORD dwCertEncodingType, CERT_PUBLIC_KEY_INFO* pInfo,
                                                     DWORD dwFlags, void* pvAuxInfo,
                                                     BCRYPT_KEY_HANDLE* phKey);
/// An unencrypted PKCS #8 RSA key into the key-exchange pair of the provider that the resolve routine
/// names (or of a new verify context when there is none); the provider is handed back when asked for.
KZ_EXPORT BOOL KZ_WINAPI CryptImportPKCS8(CRYPT_PKCS8_IMPORT_PARAMS sImportParams, DWORD dwFlags,
                                          HCRYPTPROV* phCryptProv, void* pvAuxInfo);

/// The signature of encoded content by the key, with the hash of the signature algorithm, in CryptoAPI
/// order (least significant byte first): the X509_CERT encoder reverses it into the encoding's order.
KZ_EXPORT BOOL KZ_WINAPI CryptSignCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                              DWORD dwKeySpec, DWORD dwCertEncodingType,
                                              const uint8_t* pbEncodedToBeSigned, DWORD cbEncodedToBeSigned,
                                              CRYPT_ALGORITHM_IDENTIFIER* pSignatureAlgorithm,
                                              const void* pvHashAuxInfo, uint8_t* pbSignature,
                                              DWORD* pcbSignature);
/// Encodes the to-be-signed structure, signs it and encodes the signed whole (a certificate, a revocation
/// list or a certificate request).
KZ_EXPORT BOOL KZ_WINAPI CryptSignAndEncodeCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                                       DWORD dwKeySpec, DWORD dwCertEncodingType,
                                                       LPCSTR lpszStructType, const void* pvStructInfo,
                                                       CRYPT_ALGORITHM_IDENTIFIER* pSignatureAlgorithm,
                                                       const void* pvHashAuxInfo, uint8_t* pbEncoded,
                                                       DWORD* pcbEncoded);

/// The usages valid for all the certificates: -1 in `cNumOIDs` when every usage is.
KZ_EXPORT BOOL KZ_WINAPI CertGetValidUsages(DWORD cCerts, PCCERT_CONTEXT* rghCerts, int* cNumOIDs,
                                            LPSTR* rghOIDs, DWORD* pcbOIDs);

// Revocation lists in stores.
KZ_EXPORT PCCRL_CONTEXT KZ_WINAPI CertCreateCRLContext(DWORD dwCertEncodingType, const uint8_t* pbCrlEncoded,
                                                       DWORD cbCrlEncoded);
KZ_EXPORT BOOL KZ_WINAPI CertFreeCRLContext(PCCRL_CONTEXT pCrlContext);
KZ_EXPORT PCCRL_CONTEXT KZ_WINAPI CertDuplicateCRLContext(PCCRL_CONTEXT pCrlContext);
KZ_EXPORT BOOL KZ_WINAPI CertAddEncodedCRLToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                  const uint8_t* pbCrlEncoded, DWORD cbCrlEncoded,
                                                  DWORD dwAddDisposition, PCCRL_CONTEXT* ppCrlContext);
KZ_EXPORT BOOL KZ_WINAPI CertAddCRLContextToStore(HCERTSTORE hCertStore, PCCRL_CONTEXT pCrlContext,
                                                  DWORD dwAddDisposition, PCCRL_CONTEXT* ppStoreContext);
KZ_EXPORT PCCRL_CONTEXT KZ_WINAPI CertEnumCRLsInStore(HCERTSTORE hCertStore, PCCRL_CONTEXT pPrevCrlContext);
KZ_EXPORT BOOL KZ_WINAPI CertDeleteCRLFromStore(PCCRL_CONTEXT pCrlContext);

/// Builds the chain of a certificate to a root of the engine's "Root" stores, through the additional
/// store and the "CA", "MY" and "Root" stores of the engine's location, and checks each element's
/// signature, validity now (or at `pTime`), basic constraints and, when the flags ask for it, its
/// revocation against the revocation lists of those stores.
KZ_EXPORT BOOL KZ_WINAPI CertGetCertificateChain(HCERTCHAINENGINE hChainEngine, PCCERT_CONTEXT pCertContext,
                                                 FILETIME* pTime, HCERTSTORE hAdditionalStore,
                                                 CERT_CHAIN_PARA* pChainPara, DWORD dwFlags, void* pvReserved,
                                                 PCCERT_CHAIN_CONTEXT* ppChainContext);
KZ_EXPORT void KZ_WINAPI CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext);
KZ_EXPORT PCCERT_CHAIN_CONTEXT KZ_WINAPI CertDuplicateCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext);

/// Adds a certificate or revocation list in the serialized form of a store element (its properties, then
/// the encoded object as property 32 or 33).
KZ_EXPORT BOOL KZ_WINAPI CertAddSerializedElementToStore(HCERTSTORE hCertStore, const uint8_t* pbElement,
                                                         DWORD cbElement, DWORD dwAddDisposition,
                                                         DWORD dwFlags, DWORD dwContextTypeFlags,
                                                         DWORD* pdwContextType, const void** ppvContext);
/// Tells what a blob or file holds: a certificate, a revocation list, a certificate request, a PKCS #7
/// message or a PFX, in binary or Base64 (PEM) form, and opens what it holds.
KZ_EXPORT BOOL KZ_WINAPI CryptQueryObject(DWORD dwObjectType, const void* pvObject,
                                          DWORD dwExpectedContentTypeFlags, DWORD dwExpectedFormatTypeFlags,
                                          DWORD dwFlags, DWORD* pdwMsgAndCertEncodingType,
                                          DWORD* pdwContentType, DWORD* pdwFormatType,
                                          HCERTSTORE* phCertStore, HCRYPTMSG* phMsg, const void** ppvContext);

} // extern "C"

} // namespace kz::cng
