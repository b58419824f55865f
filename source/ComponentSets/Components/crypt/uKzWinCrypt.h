#pragma once
// CryptoAPI, certificate, message and signer functions: binding on first use, one wrapper per
// system function, the CryptoAPI error map and the exception classes it raises.
#include "uKzWinCryptH.h"

#include <kz/base/Base.h>

namespace kz {

// ---- shared enumerations

/// Byte order in which signatures are handed out and taken.
enum TKzByteOrder : Byte
{
    boLittleEndian,
    boBigEndian
};

/// Form of an exported or imported key: a CryptoAPI key blob, DER, or PEM text.
enum TKzKeyFormat : Byte
{
    kfCryptoAPI,
    kfDER,
    kfPEM
};
/// The whole range of TKzKeyFormat under a name of its own.
using TKzKeyBinFormat = TKzKeyFormat;

/// What DERToPrivKey produces: a PVK file image or a bare PRIVATEKEYBLOB. The second member's
/// spelling is part of the interface.
enum TKzPrivKeyFormat : Byte
{
    pkfPVK,
    pfkPrivateKeyBlob
};

/// Text form of the certificate requests and keys that the store components write.
enum TKzCryptEncoding : Byte
{
    keNone,
    keHexEncoded,
    keBase64,
    kePEM
};

/// Object identifiers in dotted form.
using TObjIds = std::vector<std::string>;

/// Raised for a failing CryptoAPI, certificate or message call; ErrorCode is the last error.
class KZ_EXPORT EKzCryptException : public Exception
{
public:
    EKzCryptException(const String& msg, Integer errorCode);
    static EKzCryptException CreateFmt(const String& msg, std::initializer_list<FormatArg> args,
                                       Integer errorCode);
    Integer ErrorCode() const { return FErrorCode; }

private:
    Integer FErrorCode;
};

// One class for each CRYPT_E_ and CRYPT_I_ code of the error map, so that callers can catch one
// condition by class.
class KZ_EXPORT EKzCRYPT_MSG_ERROR : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_UNKNOWN_ALGO : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_OID_FORMAT : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_INVALID_MSG_TYPE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_UNEXPECTED_ENCODING : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_AUTH_ATTR_MISSING : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_HASH_VALUE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_INVALID_INDEX : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_ALREADY_DECRYPTED : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NOT_DECRYPTED : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_RECIPIENT_NOT_FOUND : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_CONTROL_TYPE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_ISSUER_SERIALNUMBER : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_SIGNER_NOT_FOUND : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_ATTRIBUTES_MISSING : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_STREAM_MSG_NOT_READY : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_STREAM_INSUFFICIENT_DATA : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NEW_PROTECTION_REQUIRED : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_BAD_LEN : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_BAD_ENCODE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_FILE_ERROR : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NOT_FOUND : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_EXISTS : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_PROVIDER : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_SELF_SIGNED : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_DELETED_PREV : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_MATCH : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_UNEXPECTED_MSG_TYPE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_KEY_PROPERTY : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_DECRYPT_CERT : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_BAD_MSG : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_SIGNER : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_PENDING_CLOSE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_REVOKED : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_REVOCATION_DLL : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_REVOCATION_CHECK : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_REVOCATION_OFFLINE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NOT_IN_REVOCATION_DATABASE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_INVALID_NUMERIC_STRING : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_INVALID_PRINTABLE_STRING : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_INVALID_IA5_STRING : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_INVALID_X500_STRING : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NOT_CHAR_STRING : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_FILERESIZED : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_SECURITY_SETTINGS : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_VERIFY_USAGE_DLL : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_VERIFY_USAGE_CHECK : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_VERIFY_USAGE_OFFLINE : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NOT_IN_CTL : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_NO_TRUSTED_SIGNER : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_MISSING_PUBKEY_PARA : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_OSS_ERROR : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_ASN1_BADARGS : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};
class KZ_EXPORT EKzCRYPT_ASN1_BADTAG : public EKzCryptException
{
public:
    using EKzCryptException::EKzCryptException;
};

/// The user cancelled (ERROR_CANCELLED). Silent: not an EKzCryptException.
class KZ_EXPORT EKzCryptAbort : public EAbort
{
public:
    EKzCryptAbort(const String& msg, Integer errorCode);
    static EKzCryptAbort CreateFmt(const String& msg, std::initializer_list<FormatArg> args,
                                   Integer errorCode);
    Integer ErrorCode() const { return FErrorCode; }

private:
    Integer FErrorCode;
};

// ---- provider, key, hash and signature functions of "Advapi32.dll"
//
// Each binds its system function on first use and raises through CheckCryptError when the system
// reports failure; when the thread's last error is then 0, nothing is raised and the result is what
// the call left (0, empty, False).

/// Opens a provider context. An empty name stands for none. With CRYPT_VERIFYCONTEXT the container
/// must be empty, without it the container must be given (EKzCryptException, NTE_BAD_FLAGS, before
/// any call). With `OpenOrCreate` the container is opened first and, when it does not exist and
/// CRYPT_NEWKEYSET was asked for, created.
KZ_EXPORT HCRYPTPROV CryptAcquireContext(const String& ContainerName, const String& ProviderName,
                                         DWORD dwProvType, DWORD dwFlags, bool OpenOrCreate);
KZ_EXPORT void CryptReleaseContext(HCRYPTPROV hProv);
KZ_EXPORT String CryptGetDefaultProvider(DWORD dwProvType, DWORD dwFlags);
/// False with an empty name at the end of the enumeration.
KZ_EXPORT bool CryptEnumProviderTypes(DWORD dwIndex, DWORD& pdwProvType, String& TypeName);
KZ_EXPORT bool CryptEnumProviders(DWORD dwIndex, DWORD& pdwProvType, String& ProviderName);
/// False with `pdwDataLen` 0 at the end of an enumeration.
KZ_EXPORT bool CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, DWORD dwFlags, Byte* pbData,
                                 DWORD& pdwDataLen);
KZ_EXPORT HCRYPTHASH CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey);
KZ_EXPORT void CryptDestroyHash(HCRYPTHASH hHash);
KZ_EXPORT void CryptHashData(HCRYPTHASH hHash, const Byte* pbData, DWORD dwDataLen, DWORD dwFlags);
KZ_EXPORT void CryptHashSessionKey(HCRYPTHASH hHash, HCRYPTKEY hKey, DWORD dwFlags);
KZ_EXPORT void CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, Byte* pbData, DWORD& pdwDataLen);
KZ_EXPORT void CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const Byte* pbData, DWORD dwFlags);
KZ_EXPORT HCRYPTHASH CryptDuplicateHash(HCRYPTHASH hHash, DWORD dwFlags);
KZ_EXPORT void CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, Byte* pbBuffer);
KZ_EXPORT HCRYPTKEY CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags);
KZ_EXPORT void CryptDestroyKey(HCRYPTKEY hKey);
KZ_EXPORT void CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, Byte* pbData, DWORD& pdwDataLen);
KZ_EXPORT void CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const Byte* pbData, DWORD dwFlags);
KZ_EXPORT HCRYPTKEY CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec);
/// A key that may not be exported (NTE_BAD_KEY_STATE) and a wrong export key (NTE_BAD_KEY) raise
/// EKzCryptException with messages of their own.
KZ_EXPORT void CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags,
                              Byte* pbData, DWORD& pdwDataLen);
KZ_EXPORT HCRYPTKEY CryptImportKey(HCRYPTPROV hProv, const Byte* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                                   DWORD dwFlags);
KZ_EXPORT HCRYPTKEY CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags);
KZ_EXPORT void CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, Byte* pbData,
                            DWORD& pdwDataLen, DWORD dwBufLen);
/// Data that the key cannot decrypt (NTE_BAD_DATA) raises EKzCryptException with a message of its own.
KZ_EXPORT void CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, Byte* pbData,
                            DWORD& pdwDataLen);
/// The signature in a new buffer, `pdwSigLen` its size; empty when the size query fails without a code.
KZ_EXPORT TKzCryptBuffer CryptSignHash(HCRYPTHASH hHash, DWORD dwKeySpec, DWORD dwFlags, DWORD& pdwSigLen);
/// False for a signature that does not match (NTE_BAD_SIGNATURE); other failures raise.
KZ_EXPORT bool CryptVerifySignature(HCRYPTHASH hHash, const Byte* pbSignature, DWORD dwSigLen,
                                    HCRYPTKEY hPubKey, DWORD dwFlags);

/// Decodes a structure (of "Crypt32.dll"); `lpszStructType` is a name or one of the small structure
/// numbers. The result is a memory buffer sized to the decoded structure; empty when the size query
/// fails without an error code.
KZ_EXPORT Ref<IKzMemoryBuffer> CryptDecodeObjectEx(DWORD dwCertEncodingType, const char* lpszStructType,
                                                   const Byte* pbEncoded, DWORD cbEncoded, DWORD dwFlags,
                                                   PCRYPT_DECODE_PARA pDecodePara);

// ---- wrappers

/// Encodes a structure; `lpszStructType` is a name or one of the small structure numbers. With a
/// null `pvEncoded` only the size is reported. Returns the size the system reports.
KZ_EXPORT DWORD CryptEncodeObjectEx(DWORD dwCertEncodingType, const char* lpszStructType,
                                    const void* pvStructInfo, DWORD dwFlags, PCRYPT_ENCODE_PARA pEncodePara,
                                    void* pvEncoded, DWORD cbEncoded);
/// The encoding in a memory buffer sized to it; nil when the size query fails without an error code.
KZ_EXPORT Ref<IKzMemoryBuffer> CryptEncodeObjectEx(DWORD dwCertEncodingType, const char* lpszStructType,
                                                   const void* pvStructInfo, DWORD dwFlags,
                                                   PCRYPT_ENCODE_PARA pEncodePara);

// ---- object identifiers, keys and certificate signing of "Crypt32.dll"
//
// The common shape holds here too. "Allocated" results are new buffers that the caller owns, with
// the final size in the size argument; "memory buffer" results size themselves. Sized forms take
// the caller's buffer (nil to ask for the size) and return the size that the system reports.

/// The system's record for an identifier, name or algorithm; nil when it knows none. No check.
KZ_EXPORT PCCRYPT_OID_INFO CryptFindOIDInfo(DWORD dwKeyType, const void* pvKey, DWORD dwGroupId);
/// The dotted identifier of a CryptoAPI algorithm (system memory). An unknown algorithm raises
/// EKzCryptException "Failed to get the Object Identifier for AlgID: %d!" with CRYPT_E_UNKNOWN_ALGO.
KZ_EXPORT LPCSTR CertAlgIdToOID(DWORD dwAlgId);
KZ_EXPORT DWORD CryptExportPublicKeyInfo(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProv, DWORD dwKeySpec,
                                         DWORD dwCertEncodingType, PCERT_PUBLIC_KEY_INFO pInfo, DWORD cbInfo);
/// Allocated; empty when the size query fails without an error code.
KZ_EXPORT TKzCryptBuffer CryptExportPublicKeyInfoEx(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProv,
                                                    DWORD dwKeySpec, DWORD dwCertEncodingType,
                                                    LPCSTR pszPublicKeyObjId, DWORD dwFlags, DWORD& pcbInfo);
KZ_EXPORT void CryptImportPKCS8(TCRYPT_PKCS8_IMPORT_PARAMS sImportParams, DWORD dwFlags);
KZ_EXPORT HCRYPTKEY CryptImportPublicKeyInfo(HCRYPTPROV hCryptProv, DWORD dwCertEncodingType,
                                             PCERT_PUBLIC_KEY_INFO pInfo);
/// A CNG key handle, freed with BCryptDestroyKey.
KZ_EXPORT BCRYPT_KEY_HANDLE CryptImportPublicKeyInfoEx2(DWORD dwCertEncodingType, PCERT_PUBLIC_KEY_INFO pInfo,
                                                        DWORD dwFlags, void* pvAuxInfo);
/// The signature of an encoded to-be-signed structure, in a memory buffer.
KZ_EXPORT Ref<IKzMemoryBuffer> CryptSignCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                                    DWORD dwKeySpec, DWORD dwCertEncodingType,
                                                    const Byte* pbEncodedToBeSigned,
                                                    DWORD cbEncodedToBeSigned,
                                                    PCRYPT_ALGORITHM_IDENTIFIER pSignatureAlgorithm);
/// Allocated; empty when the size query fails without an error code.
KZ_EXPORT TKzCryptBuffer CryptSignAndEncodeCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                                       DWORD dwKeySpec, DWORD dwCertEncodingType,
                                                       LPCSTR lpszStructType, const void* pvStructInfo,
                                                       PCRYPT_ALGORITHM_IDENTIFIER pSignatureAlgorithm,
                                                       DWORD& pcbEncoded);
/// Tells what an object (a file name or a blob) holds. The system's answer; no check.
KZ_EXPORT bool CryptQueryObject(DWORD dwObjectType, const void* pvObject, DWORD dwExpectedContentTypeFlags,
                                DWORD dwExpectedFormatTypeFlags, DWORD dwFlags,
                                DWORD& pdwMsgAndCertEncodingType, DWORD& pdwContentType, DWORD& pdwFormatType,
                                HCERTSTORE& phCertStore, HCRYPTMSG& phMsg, const void** ppvContext);

// ---- data protection

/// Protects data for the user (or, with CRYPTPROTECT_LOCAL_MACHINE, the machine). The output's
/// bytes are system memory: free them with LocalFree. A prompt that the user cancels raises
/// EKzCryptAbort.
KZ_EXPORT TCRYPT_DATA_BLOB CryptProtectData(PCRYPT_DATA_BLOB pDataIn, LPCWSTR szDataDescr,
                                            PCRYPT_DATA_BLOB pOptionalEntropy,
                                            PCRYPTPROTECT_PROMPTSTRUCT pPromptStruct, DWORD dwFlags);
/// The reverse of CryptProtectData, under the same entropy; the output as there.
KZ_EXPORT TCRYPT_DATA_BLOB CryptUnprotectData(PCRYPT_DATA_BLOB pDataIn, LPWSTR* ppszDataDescr,
                                              PCRYPT_DATA_BLOB pOptionalEntropy,
                                              PCRYPTPROTECT_PROMPTSTRUCT pPromptStruct, DWORD dwFlags);

// ---- whole messages

KZ_EXPORT DWORD CryptSignMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, BOOL fDetachedSignature,
                                 DWORD cToBeSigned, const Byte* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                                 Byte* pbSignedBlob, DWORD cbSignedBlob);
/// Allocated.
KZ_EXPORT TKzCryptBuffer CryptSignMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, BOOL fDetachedSignature,
                                          DWORD cToBeSigned, const Byte* rgpbToBeSigned[],
                                          DWORD rgcbToBeSigned[], DWORD& pcbSignedBlob);
KZ_EXPORT DWORD CryptSignMessageWithKey(PCRYPT_KEY_SIGN_MESSAGE_PARA pSignPara, const Byte* pbToBeSigned,
                                        DWORD cbToBeSigned, Byte* pbSignedBlob, DWORD cbSignedBlob);
/// Allocated.
KZ_EXPORT TKzCryptBuffer CryptSignMessageWithKey(PCRYPT_KEY_SIGN_MESSAGE_PARA pSignPara,
                                                 const Byte* pbToBeSigned, DWORD cbToBeSigned,
                                                 DWORD& pcbSignedBlob);
KZ_EXPORT DWORD CryptSignAndEncryptMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara,
                                           PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara, DWORD cRecipientCert,
                                           PCCERT_CONTEXT rgpRecipientCert[],
                                           const Byte* pbToBeSignedAndEncrypted,
                                           DWORD cbToBeSignedAndEncrypted, Byte* pbSignedAndEncryptedBlob,
                                           DWORD cbSignedAndEncryptedBlob);
/// Allocated.
KZ_EXPORT TKzCryptBuffer CryptSignAndEncryptMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara,
                                                    PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara,
                                                    DWORD cRecipientCert, PCCERT_CONTEXT rgpRecipientCert[],
                                                    const Byte* pbToBeSignedAndEncrypted,
                                                    DWORD cbToBeSignedAndEncrypted,
                                                    DWORD& pcbSignedAndEncryptedBlob);
/// Allocated. The certificates (either may be null) are asked for on the second call only, so each
/// is made once; the caller frees them.
KZ_EXPORT TKzCryptBuffer CryptDecryptAndVerifyMessageSignature(
    PCRYPT_DECRYPT_MESSAGE_PARA pDecryptPara, PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara, DWORD dwSignerIndex,
    const Byte* pbEncryptedBlob, DWORD cbEncryptedBlob, DWORD& pcbDecrypted, PCCERT_CONTEXT* ppXchgCert,
    PCCERT_CONTEXT* ppSignerCert);
/// The number of signers; the system's failure (-1) raises, e.g. EKzCRYPT_INVALID_MSG_TYPE for a
/// message that is not signed.
KZ_EXPORT Integer CryptGetMessageSignerCount(DWORD dwMsgEncodingType, const Byte* pbSignedBlob,
                                             DWORD cbSignedBlob);
KZ_EXPORT DWORD CryptVerifyMessageSignature(PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara, DWORD dwSignerIndex,
                                            const Byte* pbSignedBlob, DWORD cbSignedBlob, Byte* pbDecoded,
                                            DWORD cbDecoded, PCCERT_CONTEXT* ppSignerCert);
/// Allocated. The signer's certificate (may be null) is asked for on the second call only.
KZ_EXPORT TKzCryptBuffer CryptVerifyMessageSignature(PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara,
                                                     DWORD dwSignerIndex, const Byte* pbSignedBlob,
                                                     DWORD cbSignedBlob, DWORD& pcbDecoded,
                                                     PCCERT_CONTEXT* ppSignerCert);
/// The system's answer: a failed verification is False, never an exception.
KZ_EXPORT bool CryptVerifyDetachedMessageSignature(PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara,
                                                   DWORD dwSignerIndex, const Byte* pbDetachedSignBlob,
                                                   DWORD cbDetachedSignBlob, DWORD cToBeSigned,
                                                   const Byte* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                                                   PCCERT_CONTEXT* ppSignerCert);
/// A store of the certificates that a signed message carries.
KZ_EXPORT HCERTSTORE CryptGetMessageCertificates(DWORD dwMsgAndCertEncodingType, DWORD dwFlags,
                                                 const Byte* pbSignedBlob, DWORD cbSignedBlob);
/// Allocated.
KZ_EXPORT TKzCryptBuffer CryptEncryptMessage(PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara, DWORD cRecipientCert,
                                             PCCERT_CONTEXT rgpRecipientCert[], const Byte* pbToBeEncrypted,
                                             DWORD cbToBeEncrypted, DWORD& pcbEncryptedBlob);
KZ_EXPORT DWORD CryptEncryptMessage(PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara, DWORD cRecipientCert,
                                    PCCERT_CONTEXT rgpRecipientCert[], const Byte* pbToBeEncrypted,
                                    DWORD cbToBeEncrypted, Byte* pbEncryptedBlob, DWORD cbEncryptedBlob);
/// Allocated. The recipient's certificate (may be null) is asked for on the second call only.
KZ_EXPORT TKzCryptBuffer CryptDecryptMessage(PCRYPT_DECRYPT_MESSAGE_PARA pDecryptPara,
                                             const Byte* pbEncryptedBlob, DWORD cbEncryptedBlob,
                                             DWORD& pcbDecrypted, PCCERT_CONTEXT* ppXchgCert);

// ---- message handles

/// 0 raises.
KZ_EXPORT DWORD CryptMsgCalculateEncodedLength(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                               const void* pvMsgEncodeInfo, LPCSTR pszInnerContentObjID,
                                               DWORD cbData);
KZ_EXPORT HCRYPTMSG CryptMsgOpenToEncode(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                         const void* pvMsgEncodeInfo, LPCSTR pszInnerContentObjID,
                                         PCMSG_STREAM_INFO pStreamInfo);
/// `dwMsgType` 0 takes the type from the message.
KZ_EXPORT HCRYPTMSG CryptMsgOpenToDecode(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                         PCMSG_STREAM_INFO pStreamInfo);
KZ_EXPORT void CryptMsgClose(HCRYPTMSG hCryptMsg);
KZ_EXPORT void CryptMsgUpdate(HCRYPTMSG hCryptMsg, const Byte* pbData, DWORD cbData, BOOL fFinal);
/// Allocated. With `ARaiseError` False a parameter that cannot be read gives nil and `pcbData` 0.
KZ_EXPORT TKzCryptBuffer CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex,
                                          DWORD& pcbData, bool ARaiseError);
KZ_EXPORT DWORD CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, void* pvData,
                                 DWORD cbData);
KZ_EXPORT void CryptMsgControl(HCRYPTMSG hCryptMsg, DWORD dwFlags, DWORD dwCtrlType, const void* pvCtrlPara);

// ---- stores and certificates

/// `SubsystemProtocol` is a store name of the user's location, such as "MY".
KZ_EXPORT HCERTSTORE CertOpenSystemStore(const String& SubsystemProtocol, HCRYPTPROV hProv);
/// `lpszStoreProvider` is a provider name or one of the small provider numbers (CERT_STORE_PROV_*).
KZ_EXPORT HCERTSTORE CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType, DWORD dwFlags,
                                   const void* pvPara);
KZ_EXPORT void CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags);
KZ_EXPORT void CertEnumSystemStoreLocation(void* pvArg, PFN_CERT_ENUM_SYSTEM_STORE_LOCATION pfnEnum);
/// A location that is missing or closed to the caller (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED) is
/// silent.
KZ_EXPORT void CertEnumSystemStore(DWORD dwFlags, void* pvSystemStoreLocationPara, void* pvArg,
                                   PFN_CERT_ENUM_SYSTEM_STORE pfnEnum);
/// The certificate after `pPrevCertContext` (which it frees); nil at the end. No check.
KZ_EXPORT PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrevCertContext);
/// No check.
KZ_EXPORT PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext);
KZ_EXPORT void CertAddCertificateContextToStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pCertContext,
                                                DWORD dwAddDisposition, PCCERT_CONTEXT* ppStoreContext);
KZ_EXPORT void CertAddSerializedElementToStore(HCERTSTORE hCertStore, const Byte* pbElement, DWORD cbElement,
                                               DWORD dwAddDisposition, DWORD dwContextTypeFlags,
                                               DWORD& pdwContextType, const void** ppvContext);
KZ_EXPORT void CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                const Byte* pbCertEncoded, DWORD cbCertEncoded,
                                                DWORD dwAddDisposition, PCCERT_CONTEXT* ppCertContext);
/// Nil without raising when nothing (more) matches.
KZ_EXPORT PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                    DWORD dwFindFlags, DWORD dwFindType,
                                                    const void* pvFindPara, PCCERT_CONTEXT pPrevCertContext);
/// Frees the context too, also on failure.
KZ_EXPORT void CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext);
/// A memory store of the PFX's certificates; an empty password goes as a null pointer.
KZ_EXPORT HCERTSTORE PFXImportCertStore(PCRYPT_DATA_BLOB pPFX, const String& szPassword, DWORD dwFlags);
/// One call: with `pPFX.pbData` nil it reports the size. The password goes as a wide string, an
/// empty one as an empty string (not a null pointer).
KZ_EXPORT void PFXExportCertStoreEx(HCERTSTORE hStore, TCRYPT_DATA_BLOB& pPFX, const String& szPassword,
                                    DWORD dwFlags);
/// Nil when the store lacks the certificate; raises then only with `ARaiseError`.
KZ_EXPORT PCCERT_CONTEXT CertGetSubjectCertificateFromStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                            PCERT_INFO pCertId, bool ARaiseError);
KZ_EXPORT String CertGetNameString(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags,
                                   void* pvTypePara);
KZ_EXPORT String CertNameToStr(DWORD dwCertEncodingType, const TCERT_NAME_BLOB& pName, DWORD dwStrType);
/// The encoded name in a memory buffer.
KZ_EXPORT Ref<IKzMemoryBuffer> CertStrToName(DWORD dwCertEncodingType, const String& pszX500,
                                             DWORD dwStrType);
KZ_EXPORT PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType, const Byte* pbCertEncoded,
                                                      DWORD cbCertEncoded);
KZ_EXPORT void CertFreeCertificateContext(PCCERT_CONTEXT pCertContext);
/// The usages that all the certificates allow. Empty when fewer than one identifier comes back;
/// `cNumOIDs` is then -1 when every usage is allowed.
KZ_EXPORT TObjIds CertGetValidUsages(DWORD cCerts, PCCERT_CONTEXT* rghCerts, Integer& cNumOIDs);
/// Sized; a property the context lacks gives 0 without raising.
KZ_EXPORT DWORD CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, void* pvData,
                                                  DWORD cbData);
/// Allocated and zero-filled; nil without raising when the context lacks the property or it is empty.
KZ_EXPORT TKzCryptBuffer CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                           DWORD& pcbData);
KZ_EXPORT void CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, DWORD dwFlags,
                                                 const void* pvData);
KZ_EXPORT PCCERT_CONTEXT CertCreateSelfSignCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                                       TCERT_NAME_BLOB& pSubjectIssuerBlob, DWORD dwFlags,
                                                       PCRYPT_KEY_PROV_INFO pKeyProvInfo,
                                                       PCRYPT_ALGORITHM_IDENTIFIER pSignatureAlgorithm,
                                                       PSYSTEMTIME pStartTime, PSYSTEMTIME pEndTime,
                                                       PCERT_EXTENSIONS pExtensions);
/// True when every check asked for in `pdwFlags` passed (the system clears each passed flag).
KZ_EXPORT bool CertVerifySubjectCertificateContext(PCCERT_CONTEXT pSubject, PCCERT_CONTEXT pIssuer,
                                                   DWORD& pdwFlags);
/// False without raising when the certificate has no key (CRYPT_E_NO_KEY_PROPERTY).
KZ_EXPORT bool CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT pCert, DWORD dwFlags,
                                                 HCRYPTPROV_OR_NCRYPT_KEY_HANDLE& phCryptProvOrNCryptKey,
                                                 DWORD& pdwKeySpec, BOOL& pfCallerFreeProvOrNCryptKey);
/// The chain context, freed with CertFreeCertificateChain.
KZ_EXPORT PCCERT_CHAIN_CONTEXT CertGetCertificateChain(HCERTCHAINENGINE hChainEngine,
                                                       PCCERT_CONTEXT pCertContext, PFILETIME pTime,
                                                       HCERTSTORE hAdditionalStore,
                                                       PCERT_CHAIN_PARA pChainPara, DWORD dwFlags);
/// No check.
KZ_EXPORT void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext);

// ---- signer functions of "MsSign32.dll"
//
// These report an HRESULT instead of the last error; a non-zero one raises EKzCryptException with
// the HRESULT as its code.

KZ_EXPORT PSIGNER_CONTEXT SignerSignEx(DWORD dwFlags, PSIGNER_SUBJECT_INFO pSubjectInfo,
                                       PSIGNER_CERT pSignerCert, PSIGNER_SIGNATURE_INFO pSignatureInfo,
                                       void* pProviderInfo, const String& pwszHttpTimeStamp, void* psRequest,
                                       void* pSipData);
KZ_EXPORT PSIGNER_CONTEXT SignerTimeStampEx(DWORD dwFlags, PSIGNER_SUBJECT_INFO pSubjectInfo,
                                            const String& pwszHttpTimeStamp, void* psRequest, void* pSipData);
KZ_EXPORT void SignerFreeSignerContext(PSIGNER_CONTEXT pSignerContext);

/// Forgets every bound CryptoAPI function and frees its libraries; the next call binds anew.
KZ_EXPORT void KzUnInitializeCrypt();

} // namespace kz
