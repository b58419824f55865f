#pragma once
// The certificate records and functions that the store components call, in the system's layouts.
// Private to the module: the certificate wrappers of uKzWinCrypt take their place once they exist.
#include "../uKzWinCrypt.h"

namespace kz::capi::sys {

using HCERTSTORE = void*;
using LPCWSTR = const char16_t*;

struct TFILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct TCRYPT_ALGORITHM_IDENTIFIER
{
    char* pszObjId;
    TCRYPTOAPI_BLOB Parameters;
};

struct TCERT_PUBLIC_KEY_INFO
{
    TCRYPT_ALGORITHM_IDENTIFIER Algorithm;
    TCRYPT_BIT_BLOB PublicKey;
};

struct TCERT_EXTENSION
{
    char* pszObjId;
    BOOL fCritical;
    TCRYPTOAPI_BLOB Value;
};

struct TCERT_INFO
{
    DWORD dwVersion;
    TCRYPTOAPI_BLOB SerialNumber;
    TCRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    TCRYPTOAPI_BLOB Issuer;
    TFILETIME NotBefore;
    TFILETIME NotAfter;
    TCRYPTOAPI_BLOB Subject;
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

struct TCRYPT_KEY_PROV_INFO
{
    char16_t* pwszContainerName;
    char16_t* pwszProvName;
    DWORD dwProvType;
    DWORD dwFlags;
    DWORD cProvParam;
    void* rgProvParam;
    DWORD dwKeySpec;
};

struct TCERT_KEY_CONTEXT
{
    DWORD cbSize;
    NativeUInt hCryptProv;
    DWORD dwKeySpec;
};

static_assert(sizeof(TCERT_CONTEXT) == (sizeof(void*) == 4 ? 20 : 40));
static_assert(sizeof(TCERT_INFO) == (sizeof(void*) == 4 ? 112 : 208));
static_assert(sizeof(TCRYPT_KEY_PROV_INFO) == (sizeof(void*) == 4 ? 28 : 48));
static_assert(sizeof(TCERT_KEY_CONTEXT) == (sizeof(void*) == 4 ? 12 : 24));

constexpr DWORD kCertEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr NativeUInt CERT_STORE_PROV_MEMORY = 2;
constexpr NativeUInt CERT_STORE_PROV_SYSTEM_W = 10;
constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 1;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
constexpr DWORD CERT_FIND_SHA1_HASH = 0x10000;
constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
constexpr DWORD CERT_SHA1_HASH_PROP_ID = 3;
constexpr DWORD CERT_KEY_CONTEXT_PROP_ID = 5;
constexpr DWORD CERT_FRIENDLY_NAME_PROP_ID = 11;
constexpr DWORD CERT_STORE_NO_CRYPT_RELEASE_FLAG = 1;
constexpr DWORD CERT_SET_PROPERTY_IGNORE_PERSIST_ERROR_FLAG = 0x80000000;
constexpr DWORD CERT_X500_NAME_STR = 3;
constexpr DWORD CERT_NAME_STR_REVERSE_FLAG = 0x02000000;
constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x10000;
constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x20000;
constexpr LongWord CRYPT_E_NOT_FOUND = 0x80092004;
constexpr LongWord NTE_NO_KEY = 0x8009000D;

using PFN_CERT_ENUM_SYSTEM_STORE_LOCATION = BOOL(KZ_WINAPI*)(LPCWSTR pwszStoreLocation, DWORD dwFlags,
                                                             void* pvReserved, void* pvArg);
using PFN_CERT_ENUM_SYSTEM_STORE = BOOL(KZ_WINAPI*)(const void* pvSystemStore, DWORD dwFlags,
                                                    void* pStoreInfo, void* pvReserved, void* pvArg);

// Each wrapper raises through CheckCryptError when the system reports failure, as the other
// CryptoAPI wrappers do.
HCERTSTORE CertOpenStore(NativeUInt lpszStoreProvider, DWORD dwEncodingType, DWORD dwFlags,
                         const void* pvPara);
HCERTSTORE CertOpenSystemStore(const String& SubsystemProtocol, HCRYPTPROV hProv);
void CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags);
/// Nil ends the enumeration; no check.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrev);
void CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                      const Byte* pbCertEncoded, DWORD cbCertEncoded, DWORD dwAddDisposition,
                                      PCCERT_CONTEXT* ppCertContext);
PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType, const Byte* pbCertEncoded,
                                            DWORD cbCertEncoded);
void CertFreeCertificateContext(PCCERT_CONTEXT pCertContext);
/// Nil without raising when nothing matches.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, DWORD dwFindFlags,
                                          DWORD dwFindType, const void* pvFindPara, PCCERT_CONTEXT pPrev);
/// The property's bytes; empty without raising when the context lacks it.
TBytes CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId);
void CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, DWORD dwFlags,
                                       const void* pvData);
String CertNameToStr(DWORD dwCertEncodingType, const TCRYPTOAPI_BLOB& pName, DWORD dwStrType);
void CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext);
void CertEnumSystemStoreLocation(void* pvArg, PFN_CERT_ENUM_SYSTEM_STORE_LOCATION pfnEnum);
/// Missing and forbidden locations (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED) are silent.
void CertEnumSystemStore(DWORD dwFlags, void* pvSystemStoreLocationPara, void* pvArg,
                         PFN_CERT_ENUM_SYSTEM_STORE pfnEnum);

HCERTSTORE PFXImportCertStore(const TCRYPTOAPI_BLOB& pPFX, const String& szPassword, DWORD dwFlags);
/// The PFX bytes of the store; the password goes as a wide string, an empty one as an empty string.
TBytes PFXExportCertStoreEx(HCERTSTORE hStore, const String& szPassword, DWORD dwFlags);
HCERTSTORE CryptGetMessageCertificates(DWORD dwMsgAndCertEncodingType, DWORD dwFlags,
                                       const Byte* pbSignedBlob, DWORD cbSignedBlob);

struct TCRYPT_ATTRIBUTE
{
    const char* pszObjId;
    DWORD cValue;
    TCRYPTOAPI_BLOB* rgValue;
};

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

struct TCRYPT_VERIFY_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    HCRYPTPROV hCryptProv;
    void* pfnGetSignerCertificate;
    void* pvGetArg;
};

struct TCRYPT_ENCRYPT_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    HCRYPTPROV hCryptProv;
    TCRYPT_ALGORITHM_IDENTIFIER ContentEncryptionAlgorithm;
    void* pvEncryptionAuxInfo;
    DWORD dwFlags;
    DWORD dwInnerContentType;
};

struct TCRYPT_DECRYPT_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    DWORD cCertStore;
    HCERTSTORE* rghCertStore;
};

static_assert(sizeof(TCRYPT_VERIFY_MESSAGE_PARA) == (sizeof(void*) == 4 ? 20 : 32));

/// The signed message in a new buffer; `pcbSignedBlob` its size.
TKzCryptBuffer CryptSignMessage(TCRYPT_SIGN_MESSAGE_PARA* pSignPara, BOOL fDetachedSignature,
                                DWORD cToBeSigned, const Byte* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                                DWORD& pcbSignedBlob);
/// The decoded content in a new buffer; `ppSignerCert` (may be null) receives the signer's certificate.
TKzCryptBuffer CryptVerifyMessageSignature(TCRYPT_VERIFY_MESSAGE_PARA* pVerifyPara, DWORD dwSignerIndex,
                                           const Byte* pbSignedBlob, DWORD cbSignedBlob, DWORD& pcbDecoded,
                                           PCCERT_CONTEXT* ppSignerCert);
/// The system's answer; a failed verification is False, never an exception.
bool CryptVerifyDetachedMessageSignature(TCRYPT_VERIFY_MESSAGE_PARA* pVerifyPara, DWORD dwSignerIndex,
                                         const Byte* pbDetachedSignBlob, DWORD cbDetachedSignBlob,
                                         DWORD cToBeSigned, const Byte* rgpbToBeSigned[],
                                         DWORD rgcbToBeSigned[], PCCERT_CONTEXT* ppSignerCert);
Integer CryptGetMessageSignerCount(DWORD dwMsgEncodingType, const Byte* pbSignedBlob, DWORD cbSignedBlob);
TKzCryptBuffer CryptEncryptMessage(TCRYPT_ENCRYPT_MESSAGE_PARA* pEncryptPara, DWORD cRecipientCert,
                                   PCCERT_CONTEXT rgpRecipientCert[], const Byte* pbToBeEncrypted,
                                   DWORD cbToBeEncrypted, DWORD& pcbEncryptedBlob);
TKzCryptBuffer CryptDecryptMessage(TCRYPT_DECRYPT_MESSAGE_PARA* pDecryptPara, const Byte* pbEncryptedBlob,
                                   DWORD cbEncryptedBlob, DWORD& pcbDecrypted, PCCERT_CONTEXT* ppXchgCert);

/// Releases a certificate context when it goes.
struct TContextDeleter
{
    void operator()(PCCERT_CONTEXT c) const
    {
        if (c) CertFreeCertificateContext(c);
    }
};
using TContextHolder = std::unique_ptr<const TCERT_CONTEXT, TContextDeleter>;

} // namespace kz::capi::sys
