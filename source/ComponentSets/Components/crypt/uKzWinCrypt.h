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

/// Reads the calling thread's last error; returns when it is 0, else raises by the error map:
/// the row's class with "The following error was raised while trying to execute " + `funcName`
/// + CR LF + the row's text, or "Unknown crypt error %d" for a code without a row.
KZ_EXPORT void CheckCryptError(const String& funcName);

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

/// Forgets every bound CryptoAPI function and frees its libraries; the next call binds anew.
KZ_EXPORT void KzUnInitializeCrypt();

} // namespace kz
