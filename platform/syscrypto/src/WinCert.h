/*
 * Defines the C interface through which callers handle certificates, stores, name strings,
 * protected data, PFX files, PKCS #7 messages and signatures. Certificate contexts link the
 * groups: they are created or found in stores, carry properties that lead to a private key, and
 * are then passed to the message, signing and checking functions. Data crosses the boundary as
 * plain records of counts and pointers, so field order, widths and values are part of the binary
 * contract. Contexts, stores and signer contexts have their own release functions.
 */
#pragma once
// The certificate functions this library exports, with the system's names, signatures, record layouts and
// error codes (reported through the thread's last error). Private to the library and its tests.

#include "NCrypt.h"
#include "WinCrypt.h"

namespace kz::cng {

using LPSTR = char*;
using HCERTSTORE = void*;
using HCRYPTPROV = uintptr_t;
using HCRYPTPROV_OR_NCRYPT_KEY_HANDLE = uintptr_t;

// Returns its argument unchanged. DWORD is uint32_t here, so a constant written through it has the
// same type and value as one written as a bare literal, like the message errors further down.
constexpr DWORD Code(uint32_t c)
{
    return c;
}

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
// The low 16 bits hold a Win32 code: 0x57 is 87, the value of ERROR_INVALID_PARAMETER. The two
// still differ as whole DWORDs, so a caller that tests the last error for one does not match the
// other.
constexpr DWORD E_INVALIDARG = Code(0x80070057);
constexpr DWORD CRYPT_E_NOT_FOUND = Code(0x80092004);
constexpr DWORD CRYPT_E_EXISTS = Code(0x80092005);
constexpr DWORD CRYPT_E_PENDING_CLOSE = Code(0x8009200F);
constexpr DWORD CRYPT_E_ASN1_ERROR = Code(0x80093100);
constexpr DWORD CRYPT_E_ASN1_BADTAG = Code(0x8009310B);
constexpr DWORD CRYPT_E_INVALID_X500_STRING = Code(0x80092023);
constexpr DWORD CRYPT_E_OID_FORMAT = Code(0x80091003);

// Store providers given by number in place of a name.
constexpr uintptr_t CERT_STORE_PROV_MEMORY = 2;
// A provider number travels in the LPCSTR `lpszStoreProvider` of CertOpenStore, so the pointer's
// value has to be tested as an integer before it is read as a string. The A and W forms differ in
// whether `pvPara` names the store in narrow or in UTF-16 characters.
constexpr uintptr_t CERT_STORE_PROV_SYSTEM_A = 9;
constexpr uintptr_t CERT_STORE_PROV_SYSTEM_W = 10;

constexpr DWORD CERT_STORE_NO_CRYPT_RELEASE_FLAG = 0x1;
// With this flag a store that is closed while contexts from it are still held lives on until the
// last of them is freed.
constexpr DWORD CERT_STORE_DEFER_CLOSE_UNTIL_LAST_FREE_FLAG = 0x4;
constexpr DWORD CERT_STORE_DELETE_FLAG = 0x10;
constexpr DWORD CERT_STORE_MAXIMUM_ALLOWED_FLAG = 0x1000;
constexpr DWORD CERT_STORE_CREATE_NEW_FLAG = 0x2000;
constexpr DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x4000;
constexpr DWORD CERT_STORE_READONLY_FLAG = 0x8000;
// The location is a number in bits 16 to 23, not a set of flags, so it is extracted with mask and
// shift. For 0x00024000 the mask leaves 0x00020000 and the shift gives 2, the local machine; the
// remaining 0x4000 is CERT_STORE_OPEN_EXISTING_FLAG.
constexpr DWORD CERT_SYSTEM_STORE_LOCATION_MASK = 0x00FF0000;
constexpr DWORD CERT_SYSTEM_STORE_LOCATION_SHIFT = 16;
constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 1u << 16;
constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 2u << 16;

// These belong to the `dwFlags` of CertCloseStore and reuse low bits that mean something else when
// a store is opened, so the two sets must not be mixed.
constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x1;
// Asks the close to report contexts that are still held: the system then returns FALSE with
// CRYPT_E_PENDING_CLOSE, although the caller's store handle is closed all the same.
constexpr DWORD CERT_CLOSE_STORE_CHECK_FLAG = 0x2;

// Dispositions are alternatives and are compared as whole numbers. They cannot be tested as bits:
// 3 is replace-existing, not a combination of 1 and 2. Under the system's rules, add-new fails
// with CRYPT_E_EXISTS on a duplicate, while add-always can leave two copies in the store.
constexpr DWORD CERT_STORE_ADD_NEW = 1;
constexpr DWORD CERT_STORE_ADD_USE_EXISTING = 2;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
constexpr DWORD CERT_STORE_ADD_ALWAYS = 4;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES = 5;
constexpr DWORD CERT_STORE_ADD_NEWER = 6;
constexpr DWORD CERT_STORE_ADD_NEWER_INHERIT_PROPERTIES = 7;

// Property identifiers select what `pvData` points to in the property calls, so the record type
// and the identifier have to be changed together: 2 goes with CRYPT_KEY_PROV_INFO and 5 with
// CERT_KEY_CONTEXT.
constexpr DWORD CERT_KEY_PROV_HANDLE_PROP_ID = 1;
constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
constexpr DWORD CERT_SHA1_HASH_PROP_ID = 3;
constexpr DWORD CERT_MD5_HASH_PROP_ID = 4;
constexpr DWORD CERT_KEY_CONTEXT_PROP_ID = 5;
constexpr DWORD CERT_FRIENDLY_NAME_PROP_ID = 11;
constexpr DWORD CERT_PUBKEY_ALG_PARA_PROP_ID = 22;
constexpr DWORD CERT_SHA256_HASH_PROP_ID = 107;
constexpr DWORD CERT_NCRYPT_KEY_HANDLE_PROP_ID = 78;
// Goes into the `dwFlags` of the set call, not into the property identifier. It keeps the property
// on the context in memory without writing it to a persisted store.
constexpr DWORD CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG = 0x40000000;

// A find type packs two parts: the kind of comparison above this shift and, in the low word, which
// field of the certificate is compared. CERT_FIND_SUBJECT_NAME is (2 << 16) | 7 = 0x00020007 and
// CERT_FIND_ISSUER_NAME is 0x00020004, so both share comparison 2 and differ in the field alone.
constexpr DWORD CERT_COMPARE_SHIFT = 16;
constexpr DWORD CERT_FIND_ANY = 0;
constexpr DWORD CERT_FIND_SHA1_HASH = 1u << 16;
constexpr DWORD CERT_FIND_SUBJECT_NAME = (2u << 16) | 7;
constexpr DWORD CERT_FIND_ISSUER_NAME = (2u << 16) | 4;
constexpr DWORD CERT_FIND_PUBLIC_KEY = 6u << 16;
// Comparison 8 takes a UTF-16 string in `pvFindPara`, where comparison 2 takes an encoded
// CERT_NAME_BLOB. A wrong pairing is not caught by the compiler, because the parameter is a `const
// void*`.
constexpr DWORD CERT_FIND_SUBJECT_STR_W = (8u << 16) | 7;
constexpr DWORD CERT_FIND_ISSUER_STR_W = (8u << 16) | 4;
constexpr DWORD CERT_FIND_SUBJECT_CERT = 11u << 16;
constexpr DWORD CERT_FIND_EXISTING = 13u << 16;

// Name string types and flags.
constexpr DWORD CERT_SIMPLE_NAME_STR = 1;
constexpr DWORD CERT_OID_NAME_STR = 2;
constexpr DWORD CERT_X500_NAME_STR = 3;
// The flags from here on occupy high bits and are combined with one of the three types above, so
// the type must be masked out before it is compared: 0x02000003 is an X.500 string in reverse
// order.
constexpr DWORD CERT_NAME_STR_SEMICOLON_FLAG = 0x40000000;
constexpr DWORD CERT_NAME_STR_NO_PLUS_FLAG = 0x20000000;
constexpr DWORD CERT_NAME_STR_NO_QUOTING_FLAG = 0x10000000;
constexpr DWORD CERT_NAME_STR_CRLF_FLAG = 0x08000000;
constexpr DWORD CERT_NAME_STR_COMMA_FLAG = 0x04000000;
constexpr DWORD CERT_NAME_STR_REVERSE_FLAG = 0x02000000;

// These types are plain alternatives for CertGetNameStringW. CERT_NAME_ISSUER_FLAG is passed in
// the separate `dwFlags` argument and switches the lookup from the subject to the issuer, which is
// why it can share the value 1 with the e-mail type.
constexpr DWORD CERT_NAME_EMAIL_TYPE = 1;
constexpr DWORD CERT_NAME_RDN_TYPE = 2;
constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
constexpr DWORD CERT_NAME_FRIENDLY_DISPLAY_TYPE = 5;
constexpr DWORD CERT_NAME_DNS_TYPE = 6;
constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

// A 64-bit count of 100-nanosecond steps since 1601 in UTC, split in halves: high 1 and low 0
// stand for 4294967296 steps. Two DWORDs need an alignment of 4 only, so join the halves by
// shifting rather than by casting the pointer to a 64-bit integer.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// One length-and-pointer layout serves integers, names, object values, raw data and hashes. The
// aliases below are therefore the same type, and the compiler does not notice when one is passed
// for another.
struct CRYPTOAPI_BLOB
{
    DWORD cbData;
    uint8_t* pbData;
};
using CRYPT_INTEGER_BLOB = CRYPTOAPI_BLOB;
using CERT_NAME_BLOB = CRYPTOAPI_BLOB;
using CRYPT_OBJID_BLOB = CRYPTOAPI_BLOB;
using CRYPT_DATA_BLOB = CRYPTOAPI_BLOB;
using CRYPT_HASH_BLOB = CRYPTOAPI_BLOB;

// Holds a bit string whose length need not be a multiple of 8: the bit count is cbData * 8 -
// cUnusedBits, so 2 bytes with 3 unused bits hold 13 bits. The unused bits are the low ones of the
// last byte.
struct CRYPT_BIT_BLOB
{
    DWORD cbData;
    uint8_t* pbData;
    DWORD cUnusedBits;
};

struct CRYPT_ALGORITHM_IDENTIFIER
{
    LPSTR pszObjId;
    CRYPT_OBJID_BLOB Parameters;
};

struct CERT_PUBLIC_KEY_INFO
{
    CRYPT_ALGORITHM_IDENTIFIER Algorithm;
    CRYPT_BIT_BLOB PublicKey;
};

struct CERT_EXTENSION
{
    LPSTR pszObjId;
    BOOL fCritical;
    CRYPT_OBJID_BLOB Value;
};

// The decoded view of a certificate. Its pointers refer to memory outside the record, so copying
// the structure does not copy the names, keys or extensions.
struct CERT_INFO
{
    // Counts from zero, as in the encoding: a version 3 certificate holds 2.
    DWORD dwVersion;
    // CryptoAPI keeps integers with the least significant byte first, the reverse of DER: a serial
    // number encoded as 01 02 is stored here as 02 01. Bytes must be reversed when moving between
    // the two.
    CRYPT_INTEGER_BLOB SerialNumber;
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CERT_NAME_BLOB Issuer;
    FILETIME NotBefore;
    FILETIME NotAfter;
    CERT_NAME_BLOB Subject;
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    CRYPT_BIT_BLOB IssuerUniqueId;
    CRYPT_BIT_BLOB SubjectUniqueId;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};

// Pairs the encoded bytes with their decoded form and the store they belong to. Callers receive it
// as a pointer to const and give it back through CertFreeCertificateContext; they must not free
// the inner pointers themselves.
struct CERT_CONTEXT
{
    DWORD dwCertEncodingType;
    uint8_t* pbCertEncoded;
    DWORD cbCertEncoded;
    CERT_INFO* pCertInfo;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CRYPT_KEY_PROV_PARAM
{
    DWORD dwParam;
    uint8_t* pbData;
    DWORD cbData;
    DWORD dwFlags;
};

// Names a key by container and provider instead of holding a handle. When read as a property, the
// system places the strings and parameters behind the record in the same buffer, so the size
// needed exceeds sizeof(CRYPT_KEY_PROV_INFO) and the block has to stay in one piece.
struct CRYPT_KEY_PROV_INFO
{
    LPWSTR pwszContainerName;
    LPWSTR pwszProvName;
    // Zero marks a key storage provider; another value is a CryptoAPI provider type, for which
    // `dwKeySpec` tells which key of the container is meant.
    DWORD dwProvType;
    DWORD dwFlags;
    DWORD cProvParam;
    CRYPT_KEY_PROV_PARAM* rgProvParam;
    DWORD dwKeySpec;
};

struct CERT_KEY_CONTEXT
{
    DWORD cbSize;
    // One field for two kinds of handle. `dwKeySpec` tells them apart: CERT_NCRYPT_KEY_SPEC marks
    // a key-storage key, other values a CryptoAPI provider context.
    uintptr_t hCryptProvOrNCryptKey;
    DWORD dwKeySpec;
};

struct CERT_SYSTEM_STORE_INFO
{
    DWORD cbSize;
};

// Stop the build when a field change or packing setting alters a layout that callers rely on. On
// 64-bit targets a DWORD before a pointer is padded to 8 bytes: CERT_CONTEXT takes 8 + 8 + 8 + 8 +
// 8 = 40, against five fields of 4 = 20 on 32-bit targets.
static_assert(sizeof(CRYPTOAPI_BLOB) == 2 * sizeof(void*));
static_assert(sizeof(CERT_CONTEXT) == (sizeof(void*) == 4 ? 20 : 40));
static_assert(sizeof(CERT_INFO) == (sizeof(void*) == 4 ? 112 : 208));
static_assert(sizeof(CRYPT_KEY_PROV_INFO) == (sizeof(void*) == 4 ? 28 : 48));

using PFN_CERT_ENUM_SYSTEM_STORE_LOCATION = BOOL(KZ_WINAPI*)(LPCWSTR pwszStoreLocation, DWORD dwFlags,
                                                             void* pvReserved, void* pvArg);
using PFN_CERT_ENUM_SYSTEM_STORE = BOOL(KZ_WINAPI*)(const void* pvSystemStore, DWORD dwFlags,
                                                    CERT_SYSTEM_STORE_INFO* pStoreInfo, void* pvReserved,
                                                    void* pvArg);

extern "C" {

KZ_EXPORT PCCERT_CONTEXT KZ_WINAPI CertCreateCertificateContext(DWORD dwCertEncodingType,
                                                                const uint8_t* pbCertEncoded,
                                                                DWORD cbCertEncoded);
KZ_EXPORT BOOL KZ_WINAPI CertFreeCertificateContext(PCCERT_CONTEXT pCertContext);
// Contexts are reference counted in the system's contract: a duplicate adds a reference, which
// needs a CertFreeCertificateContext of its own.
KZ_EXPORT PCCERT_CONTEXT KZ_WINAPI CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext);

KZ_EXPORT HCERTSTORE KZ_WINAPI CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType,
                                             HCRYPTPROV hCryptProv, DWORD dwFlags, const void* pvPara);
KZ_EXPORT HCERTSTORE KZ_WINAPI CertOpenSystemStoreW(HCRYPTPROV hProv, LPCWSTR szSubsystemProtocol);
KZ_EXPORT BOOL KZ_WINAPI CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags);
KZ_EXPORT BOOL KZ_WINAPI CertEnumSystemStoreLocation(DWORD dwFlags, void* pvArg,
                                                     PFN_CERT_ENUM_SYSTEM_STORE_LOCATION pfnEnum);
KZ_EXPORT BOOL KZ_WINAPI CertEnumSystemStore(DWORD dwFlags, void* pvSystemStoreLocationPara, void* pvArg,
                                             PFN_CERT_ENUM_SYSTEM_STORE pfnEnum);
// Passing the previous context back continues the walk, and in the system's contract also releases
// it. A loop must not free that context itself, but has to free the current one when it stops
// early. Null starts the walk, and a null result ends it.
KZ_EXPORT PCCERT_CONTEXT KZ_WINAPI CertEnumCertificatesInStore(HCERTSTORE hCertStore,
                                                               PCCERT_CONTEXT pPrevCertContext);
KZ_EXPORT BOOL KZ_WINAPI CertAddCertificateContextToStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pCertContext,
                                                          DWORD dwAddDisposition,
                                                          PCCERT_CONTEXT* ppStoreContext);
KZ_EXPORT BOOL KZ_WINAPI CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                          const uint8_t* pbCertEncoded, DWORD cbCertEncoded,
                                                          DWORD dwAddDisposition,
                                                          PCCERT_CONTEXT* ppCertContext);
// The system's version releases the context even when it fails. Duplicate it first if it is needed
// afterwards or if an enumeration is to continue from it.
KZ_EXPORT BOOL KZ_WINAPI CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext);
KZ_EXPORT PCCERT_CONTEXT KZ_WINAPI CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                              DWORD dwFindFlags, DWORD dwFindType,
                                                              const void* pvFindPara,
                                                              PCCERT_CONTEXT pPrevCertContext);
// Of `pCertId` the issuer and the serial number alone identify the certificate; the other fields
// need not be filled in.
KZ_EXPORT PCCERT_CONTEXT KZ_WINAPI CertGetSubjectCertificateFromStore(HCERTSTORE hCertStore,
                                                                      DWORD dwCertEncodingType,
                                                                      CERT_INFO* pCertId);
// Follows the usual sizing protocol: a call with null `pvData` stores the needed size in
// `*pcbData`, and a second call fills the buffer. A buffer that is too small gives
// ERROR_MORE_DATA.
KZ_EXPORT BOOL KZ_WINAPI CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                           void* pvData, DWORD* pcbData);
KZ_EXPORT BOOL KZ_WINAPI CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                           DWORD dwFlags, const void* pvData);

// The result counts UTF-16 characters including the terminator, not bytes, so "CN=A" needs 5. With
// a zero `csz` the call reports the size needed.
KZ_EXPORT DWORD KZ_WINAPI CertNameToStrW(DWORD dwCertEncodingType, const CERT_NAME_BLOB* pName,
                                         DWORD dwStrType, LPWSTR psz, DWORD csz);
KZ_EXPORT BOOL KZ_WINAPI CertStrToNameW(DWORD dwCertEncodingType, LPCWSTR pszX500, DWORD dwStrType,
                                        void* pvReserved, uint8_t* pbEncoded, DWORD* pcbEncoded,
                                        LPCWSTR* ppszError);
KZ_EXPORT DWORD KZ_WINAPI CertGetNameStringW(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags,
                                             void* pvTypePara, LPWSTR pszNameString, DWORD cchNameString);

} // extern "C"

} // namespace kz::cng

// Data protection.
namespace kz::cng {

// UI_FORBIDDEN and PROMPT_ON_UNPROTECT are both 0x1 but live in different places: the first in the
// `dwFlags` argument, the second in the `dwPromptFlags` of the prompt record.
constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;
constexpr DWORD CRYPTPROTECT_PROMPT_ON_UNPROTECT = 0x1;
constexpr DWORD CRYPTPROTECT_PROMPT_ON_PROTECT = 0x2;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_INVALID_DATA = 13;

struct CRYPTPROTECT_PROMPTSTRUCT
{
    DWORD cbSize;
    DWORD dwPromptFlags;
    void* hwndApp;
    LPCWSTR szPrompt;
};

extern "C" {

/// The output blob is system memory that the caller frees with LocalFree.
KZ_EXPORT BOOL KZ_WINAPI CryptProtectData(CRYPT_DATA_BLOB* pDataIn, LPCWSTR szDataDescr,
                                          CRYPT_DATA_BLOB* pOptionalEntropy, void* pvReserved,
                                          CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                          CRYPT_DATA_BLOB* pDataOut);
// The same optional entropy that was given when protecting has to be given again. A description
// returned through `ppszDataDescr` is a separate LocalFree allocation beside the output blob.
KZ_EXPORT BOOL KZ_WINAPI CryptUnprotectData(CRYPT_DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr,
                                            CRYPT_DATA_BLOB* pOptionalEntropy, void* pvReserved,
                                            CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                            CRYPT_DATA_BLOB* pDataOut);

} // extern "C"

} // namespace kz::cng

// PFX files.
namespace kz::cng {

// The first three flags apply to importing, the three REPORT and EXPORT flags to exporting. Their
// values overlap: 0x1 makes imported keys exportable, but on export it reports a certificate
// without a private key.
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr DWORD CRYPT_MACHINE_KEYSET = 0x20;
constexpr DWORD PKCS12_NO_PERSIST_KEY = 0x8000;
constexpr DWORD REPORT_NO_PRIVATE_KEY = 0x1;
constexpr DWORD REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY = 0x2;
constexpr DWORD EXPORT_PRIVATE_KEYS = 0x4;
constexpr DWORD ERROR_INVALID_PASSWORD = 86;

extern "C" {

/// A memory store of the PFX's certificates; their keys go into the key storage provider, persisted under
/// generated names unless PKCS12_NO_PERSIST_KEY. An empty and an absent password are the same.
KZ_EXPORT HCERTSTORE KZ_WINAPI PFXImportCertStore(CRYPT_DATA_BLOB* pPFX, LPCWSTR szPassword, DWORD dwFlags);
KZ_EXPORT BOOL KZ_WINAPI PFXExportCertStoreEx(HCERTSTORE hStore, CRYPT_DATA_BLOB* pPFX, LPCWSTR szPassword,
                                              void* pvPara, DWORD dwFlags);

} // extern "C"

} // namespace kz::cng

// PKCS #7 messages.
namespace kz::cng {

using LONG = int32_t;
constexpr DWORD CRYPT_E_INVALID_MSG_TYPE = 0x80091004;
constexpr DWORD CRYPT_E_UNEXPECTED_MSG_TYPE = 0x8009200A;
constexpr DWORD CRYPT_E_NO_SIGNER = 0x8009200E;
constexpr DWORD CRYPT_E_SIGNER_NOT_FOUND = 0x8009100E;
constexpr DWORD CRYPT_E_NO_DECRYPT_CERT = 0x8009200C;
constexpr DWORD CRYPT_E_NO_KEY_PROPERTY = 0x8009200B;
constexpr DWORD CRYPT_E_UNKNOWN_ALGO = 0x80091002;

struct CRYPT_ATTRIBUTE
{
    LPSTR pszObjId;
    DWORD cValue;
    CRYPTOAPI_BLOB* rgValue;
};

// `cbSize` must hold the size of the record, as in the other parameter records here. Each array
// comes with its own count, and a count of zero leaves that part out of the message.
struct CRYPT_SIGN_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    PCCERT_CONTEXT pSigningCert;
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    DWORD cMsgCert;
    PCCERT_CONTEXT* rgpMsgCert;
    DWORD cMsgCrl;
    void** rgpMsgCrl;
    DWORD cAuthAttr;
    CRYPT_ATTRIBUTE* rgAuthAttr;
    DWORD cUnauthAttr;
    CRYPT_ATTRIBUTE* rgUnauthAttr;
    DWORD dwFlags;
    DWORD dwInnerContentType;
};

using PFN_CRYPT_GET_SIGNER_CERTIFICATE = PCCERT_CONTEXT(KZ_WINAPI*)(void* pvGetArg, DWORD dwCertEncodingType,
                                                                    CERT_INFO* pSignerId,
                                                                    HCERTSTORE hMsgCertStore);

struct CRYPT_VERIFY_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    HCRYPTPROV hCryptProv;
    // Lets the caller choose the signer's certificate from the identifier found in the message.
    // When it is null, the system looks among the certificates carried in the message.
    PFN_CRYPT_GET_SIGNER_CERTIFICATE pfnGetSignerCertificate;
    void* pvGetArg;
};

struct CRYPT_ENCRYPT_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    HCRYPTPROV hCryptProv;
    CRYPT_ALGORITHM_IDENTIFIER ContentEncryptionAlgorithm;
    void* pvEncryptionAuxInfo;
    DWORD dwFlags;
    DWORD dwInnerContentType;
};

struct CRYPT_DECRYPT_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    DWORD cCertStore;
    HCERTSTORE* rghCertStore;
};

extern "C" {

// The pieces are signed as one stream in array order, so "ab" and "c" sign the same content as
// "abc". `fDetachedSignature` decides whether that content is left out of the message; if so, the
// verifier must be given it again.
KZ_EXPORT BOOL KZ_WINAPI CryptSignMessage(CRYPT_SIGN_MESSAGE_PARA* pSignPara, BOOL fDetachedSignature,
                                          DWORD cToBeSigned, const uint8_t* rgpbToBeSigned[],
                                          DWORD rgcbToBeSigned[], uint8_t* pbSignedBlob,
                                          DWORD* pcbSignedBlob);
// `dwSignerIndex` starts at 0, and an index past the last signer gives CRYPT_E_NO_SIGNER, which
// ends a loop over the signers. A certificate returned through `ppSignerCert` belongs to the
// caller.
KZ_EXPORT BOOL KZ_WINAPI CryptVerifyMessageSignature(CRYPT_VERIFY_MESSAGE_PARA* pVerifyPara,
                                                     DWORD dwSignerIndex, const uint8_t* pbSignedBlob,
                                                     DWORD cbSignedBlob, uint8_t* pbDecoded,
                                                     DWORD* pcbDecoded, PCCERT_CONTEXT* ppSignerCert);
KZ_EXPORT BOOL KZ_WINAPI CryptVerifyDetachedMessageSignature(
    CRYPT_VERIFY_MESSAGE_PARA* pVerifyPara, DWORD dwSignerIndex, const uint8_t* pbDetachedSignBlob,
    DWORD cbDetachedSignBlob, DWORD cToBeSigned, const uint8_t* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
    PCCERT_CONTEXT* ppSignerCert);
// Signed because -1 reports failure, which keeps it distinct from 0, a message without signers.
KZ_EXPORT LONG KZ_WINAPI CryptGetMessageSignerCount(DWORD dwMsgEncodingType, const uint8_t* pbSignedBlob,
                                                    DWORD cbSignedBlob);
KZ_EXPORT HCERTSTORE KZ_WINAPI CryptGetMessageCertificates(DWORD dwMsgAndCertEncodingType,
                                                           HCRYPTPROV hCryptProv, DWORD dwFlags,
                                                           const uint8_t* pbSignedBlob, DWORD cbSignedBlob);
KZ_EXPORT BOOL KZ_WINAPI CryptEncryptMessage(CRYPT_ENCRYPT_MESSAGE_PARA* pEncryptPara, DWORD cRecipientCert,
                                             PCCERT_CONTEXT rgpRecipientCert[],
                                             const uint8_t* pbToBeEncrypted, DWORD cbToBeEncrypted,
                                             uint8_t* pbEncryptedBlob, DWORD* pcbEncryptedBlob);
KZ_EXPORT BOOL KZ_WINAPI CryptDecryptMessage(CRYPT_DECRYPT_MESSAGE_PARA* pDecryptPara,
                                             const uint8_t* pbEncryptedBlob, DWORD cbEncryptedBlob,
                                             uint8_t* pbDecrypted, DWORD* pcbDecrypted,
                                             PCCERT_CONTEXT* ppXchgCert);

} // extern "C"

} // namespace kz::cng

// Certificate creation.
namespace kz::cng {

// Calendar time in separate fields, in contrast to FILETIME: months run from 1 to 12, and
// `wDayOfWeek` counts from 0 for Sunday.
struct SYSTEMTIME
{
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

struct CERT_EXTENSIONS
{
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};

extern "C" {

/// A self-signed certificate for the key (a key-storage key handle, or the key that `pKeyProvInfo` names),
/// with a random serial number; valid from now for a year unless told otherwise, signed with SHA-256
/// unless an algorithm is given.
KZ_EXPORT PCCERT_CONTEXT KZ_WINAPI CertCreateSelfSignCertificate(
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey, CERT_NAME_BLOB* pSubjectIssuerBlob, DWORD dwFlags,
    CRYPT_KEY_PROV_INFO* pKeyProvInfo, CRYPT_ALGORITHM_IDENTIFIER* pSignatureAlgorithm,
    SYSTEMTIME* pStartTime, SYSTEMTIME* pEndTime, CERT_EXTENSIONS* pExtensions);

} // extern "C"

} // namespace kz::cng

// Signer functions.
namespace kz::cng {

using HRESULT = int32_t;
// HRESULT is signed, and the casts turn codes with the top bit set into negative numbers, so
// failure is `result < 0`. In 0x80070032 the low word 0x32 is 50, ERROR_NOT_SUPPORTED.
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTSUPPORTED = static_cast<HRESULT>(0x80070032); // from ERROR_NOT_SUPPORTED
constexpr HRESULT E_INVALID_ARGUMENT = static_cast<HRESULT>(0x80070057);
constexpr DWORD SIGNER_SUBJECT_FILE = 1;
constexpr DWORD SIGNER_SUBJECT_BLOB = 2;
constexpr DWORD SIGNER_CERT_STORE = 2;

struct SIGNER_FILE_INFO
{
    DWORD cbSize;
    LPCWSTR pwszFileName;
    void* hFile;
};

struct SIGNER_BLOB_INFO
{
    DWORD cbSize;
    void* pGuidSubject;
    DWORD cbBlob;
    uint8_t* pbBlob;
    LPCWSTR pwszDisplayName;
};

// `dwSubjectChoice` tells which union member is valid: 1 for the file, 2 for the blob. Read it
// before touching either pointer, since both share the same storage.
struct SIGNER_SUBJECT_INFO
{
    DWORD cbSize;
    DWORD* pdwIndex;
    DWORD dwSubjectChoice;
    union {
        SIGNER_FILE_INFO* pSignerFileInfo;
        SIGNER_BLOB_INFO* pSignerBlobInfo;
    };
};

struct SIGNER_CERT_STORE_INFO
{
    DWORD cbSize;
    PCCERT_CONTEXT pSigningCert;
    DWORD dwCertPolicy;
    HCERTSTORE hCertStore;
};

struct SIGNER_CERT
{
    DWORD cbSize;
    DWORD dwCertChoice;
    union {
        LPCWSTR pwszSpcFile;
        SIGNER_CERT_STORE_INFO* pCertStoreInfo;
        void* pSpcChainInfo;
    };
    void* hwnd;
};

struct SIGNER_SIGNATURE_INFO
{
    DWORD cbSize;
    DWORD algidHash;
    DWORD dwAttrChoice;
    void* pAttrAuthcode;
    void* psAuthenticated;
    void* psUnauthenticated;
};

struct SIGNER_CONTEXT
{
    DWORD cbSize;
    DWORD cbBlob;
    uint8_t* pbBlob;
};

extern "C" {

/// A blob subject gets a detached PKCS #7 signature by the certificate's key, handed out in the signer
/// context. Files (executables) and time stamps are not supported: E_NOTSUPPORTED.
KZ_EXPORT HRESULT KZ_WINAPI SignerSignEx(DWORD dwFlags, SIGNER_SUBJECT_INFO* pSubjectInfo,
                                         SIGNER_CERT* pSignerCert, SIGNER_SIGNATURE_INFO* pSignatureInfo,
                                         void* pProviderInfo, LPCWSTR pwszHttpTimeStamp, void* psRequest,
                                         void* pSipData, SIGNER_CONTEXT** ppSignerContext);
/// Time stamps are not supported: E_NOTSUPPORTED.
KZ_EXPORT HRESULT KZ_WINAPI SignerTimeStampEx(DWORD dwFlags, SIGNER_SUBJECT_INFO* pSubjectInfo,
                                              LPCWSTR pwszHttpTimeStamp, void* psRequest, void* pSipData,
                                              SIGNER_CONTEXT** ppSignerContext);
// Releases the context handed out by SignerSignEx together with its blob; the signature must be
// copied before this call if it is needed longer.
KZ_EXPORT HRESULT KZ_WINAPI SignerFreeSignerContext(SIGNER_CONTEXT* pSignerContext);

} // extern "C"

} // namespace kz::cng

// The key of a certificate, and checking a certificate against its issuer.
namespace kz::cng {

constexpr DWORD CRYPT_ACQUIRE_SILENT_FLAG = 0x40;
// The three flags govern whether a key-storage handle may be returned, is preferred, or is the
// sole kind accepted. They are separate bits, so a test for one does not see the others.
constexpr DWORD CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG = 0x10000;
constexpr DWORD CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG = 0x20000;
constexpr DWORD CRYPT_ACQUIRE_ONLY_NCRYPT_KEY_FLAG = 0x40000;
// Returned as the key specification to say that the handle is a key-storage key. The caller needs
// this to pick the matching release function when it has to free the handle.
constexpr DWORD CERT_NCRYPT_KEY_SPEC = 0xFFFFFFFF;
// These bits ask for checks on the way in and name the failed ones on the way out, so TRUE alone
// does not mean the certificate passed. Asking for 0x7 with a good signature, a current validity
// and no revocation list leaves 0x4 | 0x10000 = 0x10004; zero means that the requested checks
// passed.
constexpr DWORD CERT_STORE_SIGNATURE_FLAG = 0x1;
constexpr DWORD CERT_STORE_TIME_VALIDITY_FLAG = 0x2;
constexpr DWORD CERT_STORE_REVOCATION_FLAG = 0x4;
constexpr DWORD CERT_STORE_NO_CRL_FLAG = 0x10000;
constexpr DWORD CERT_STORE_NO_ISSUER_FLAG = 0x20000;

extern "C" {

/// The key of a certificate: a CryptoAPI provider context set as the key context, with its key
/// specification (the context keeps it); else the key-storage key: the handle set on the context (the
/// context keeps it), or the named
/// key of its key-provider information (the caller frees it); for information that names a CryptoAPI
/// provider type, a context of that container with the information's key specification (the caller releases
/// it). FALSE with CRYPT_E_NO_KEY_PROPERTY when there is none.
KZ_EXPORT BOOL KZ_WINAPI
CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT pCert, DWORD dwFlags, void* pvParameters,
                                  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* phCryptProvOrNCryptKey, DWORD* pdwKeySpec,
                                  BOOL* pfCallerFreeProvOrNCryptKey);
/// Clears each flag whose check passes: the signature by the issuer's key, the subject's validity now, and
/// revocation by a current list of the issuer in the subject's or the issuer's store. Without such a list
/// the revocation flag stays set, with CERT_STORE_NO_CRL_FLAG; a subject the list names keeps it alone.
KZ_EXPORT BOOL KZ_WINAPI CertVerifySubjectCertificateContext(PCCERT_CONTEXT pSubject, PCCERT_CONTEXT pIssuer,
                                                             DWORD* pdwFlags);

} // extern "C"

} // namespace kz::cng
