#pragma once
// The low-level message functions this library exports, with the system's names, signatures, record layouts
// and error codes, and the one-step sign-and-encrypt forms. Private to the library and its tests.

#include "WinCert.h"

namespace kz::cng {

using HCRYPTMSG = void*;

constexpr DWORD CMSG_DATA = 1;
constexpr DWORD CMSG_SIGNED = 2;
constexpr DWORD CMSG_ENVELOPED = 3;
constexpr DWORD CMSG_SIGNED_AND_ENVELOPED = 4;
constexpr DWORD CMSG_HASHED = 5;
constexpr DWORD CMSG_ENCRYPTED = 6;

constexpr DWORD CMSG_BARE_CONTENT_FLAG = 0x1;
constexpr DWORD CMSG_DETACHED_FLAG = 0x4;
constexpr DWORD CMSG_INDEFINITE_LENGTH = 0xFFFFFFFF;

constexpr DWORD CMSG_TYPE_PARAM = 1;
constexpr DWORD CMSG_CONTENT_PARAM = 2;
constexpr DWORD CMSG_BARE_CONTENT_PARAM = 3;
constexpr DWORD CMSG_INNER_CONTENT_TYPE_PARAM = 4;
constexpr DWORD CMSG_SIGNER_COUNT_PARAM = 5;
constexpr DWORD CMSG_SIGNER_INFO_PARAM = 6;
constexpr DWORD CMSG_SIGNER_CERT_INFO_PARAM = 7;
constexpr DWORD CMSG_CERT_COUNT_PARAM = 11;
constexpr DWORD CMSG_CERT_PARAM = 12;
constexpr DWORD CMSG_ENVELOPE_ALGORITHM_PARAM = 15;
constexpr DWORD CMSG_RECIPIENT_COUNT_PARAM = 17;
constexpr DWORD CMSG_RECIPIENT_INDEX_PARAM = 18;
constexpr DWORD CMSG_RECIPIENT_INFO_PARAM = 19;

constexpr DWORD CMSG_CTRL_VERIFY_SIGNATURE = 1;
constexpr DWORD CMSG_CTRL_DECRYPT = 2;

constexpr DWORD CMSG_KEY_TRANS_RECIPIENT = 1;
constexpr DWORD CERT_ID_ISSUER_SERIAL_NUMBER = 1;
constexpr DWORD CERT_ID_KEY_IDENTIFIER = 2;

constexpr DWORD CRYPT_E_MSG_ERROR = 0x80091001;
constexpr DWORD CRYPT_E_INVALID_INDEX = 0x80091008;
constexpr DWORD CRYPT_E_ALREADY_DECRYPTED = 0x80091009;
constexpr DWORD CRYPT_E_NOT_DECRYPTED = 0x8009100A;
constexpr DWORD CRYPT_E_RECIPIENT_NOT_FOUND = 0x8009100B;
constexpr DWORD CRYPT_E_CONTROL_TYPE = 0x8009100C;
constexpr DWORD CRYPT_E_STREAM_MSG_NOT_READY = 0x80091010;
constexpr DWORD CRYPT_E_STREAM_INSUFFICIENT_DATA = 0x80091011;
constexpr DWORD CRYPT_E_ASN1_EOD = 0x80093102;
constexpr DWORD CRYPT_E_ASN1_LARGE = 0x80093106;
constexpr DWORD ERROR_INVALID_HANDLE = 6;

/// Receives the decoded (or encoded) content as it is produced; FALSE stops the message with a failure.
using PFN_CMSG_STREAM_OUTPUT = BOOL(KZ_WINAPI*)(const void* pvArg, uint8_t* pbData, DWORD cbData,
                                                BOOL fFinal);

struct CMSG_STREAM_INFO
{
    DWORD cbContent;
    PFN_CMSG_STREAM_OUTPUT pfnStreamOutput;
    void* pvArg;
};

struct CERT_ISSUER_SERIAL_NUMBER
{
    CERT_NAME_BLOB Issuer;
    CRYPT_INTEGER_BLOB SerialNumber;
};

struct CERT_ID
{
    DWORD dwIdChoice;
    union {
        CERT_ISSUER_SERIAL_NUMBER IssuerSerialNumber;
        CRYPT_HASH_BLOB KeyId;
        CRYPT_HASH_BLOB HashId;
    };
};

struct CMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO
{
    DWORD cbSize;
    CRYPT_ALGORITHM_IDENTIFIER KeyEncryptionAlgorithm;
    void* pvKeyEncryptionAuxInfo;
    HCRYPTPROV hCryptProv;
    CRYPT_BIT_BLOB RecipientPublicKey;
    CERT_ID RecipientId;
};

struct CMSG_RECIPIENT_ENCODE_INFO
{
    DWORD dwRecipientChoice;
    union {
        CMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO* pKeyTrans;
        void* pKeyAgree;
        void* pMailList;
    };
};

struct CMSG_ENVELOPED_ENCODE_INFO
{
    DWORD cbSize;
    HCRYPTPROV hCryptProv;
    CRYPT_ALGORITHM_IDENTIFIER ContentEncryptionAlgorithm;
    void* pvEncryptionAuxInfo;
    DWORD cRecipients;
    CERT_INFO** rgpRecipients; ///< the old form: recipients by certificate information
    CMSG_RECIPIENT_ENCODE_INFO* rgCmsRecipients;
    DWORD cCertEncoded;
    CRYPTOAPI_BLOB* rgCertEncoded;
    DWORD cCrlEncoded;
    CRYPTOAPI_BLOB* rgCrlEncoded;
    DWORD cAttrCertEncoded;
    CRYPTOAPI_BLOB* rgAttrCertEncoded;
    DWORD cUnprotectedAttr;
    CRYPT_ATTRIBUTE* rgUnprotectedAttr;
};

struct CMSG_CTRL_DECRYPT_PARA
{
    DWORD cbSize;
    uintptr_t hCryptProvOrNCryptKey;
    DWORD dwKeySpec;
    DWORD dwRecipientIndex;
};

struct CRYPT_ATTRIBUTES
{
    DWORD cAttr;
    CRYPT_ATTRIBUTE* rgAttr;
};

struct CMSG_SIGNER_INFO
{
    DWORD dwVersion;
    CERT_NAME_BLOB Issuer;
    CRYPT_INTEGER_BLOB SerialNumber;
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    CRYPT_ALGORITHM_IDENTIFIER HashEncryptionAlgorithm;
    CRYPT_DATA_BLOB EncryptedHash;
    CRYPT_ATTRIBUTES AuthAttrs;
    CRYPT_ATTRIBUTES UnauthAttrs;
};

struct CRYPT_KEY_SIGN_MESSAGE_PARA
{
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    uintptr_t hCryptProvOrNCryptKey;
    DWORD dwKeySpec;
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    CRYPT_ALGORITHM_IDENTIFIER PubKeyAlgorithm;
};

static_assert(sizeof(CMSG_ENVELOPED_ENCODE_INFO) == (sizeof(void*) == 4 ? 68 : 136));
static_assert(sizeof(CMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO) == (sizeof(void*) == 4 ? 56 : 112));
static_assert(sizeof(CMSG_CTRL_DECRYPT_PARA) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(CRYPT_KEY_SIGN_MESSAGE_PARA) == (sizeof(void*) == 4 ? 44 : 80));

extern "C" {

/// Enveloped messages only: the content is encrypted for the key-transport recipients when the final
/// piece arrives. The detached flag means nothing for an enveloped message.
KZ_EXPORT HCRYPTMSG KZ_WINAPI CryptMsgOpenToEncode(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                                   const void* pvMsgEncodeInfo, LPSTR pszInnerContentObjID,
                                                   CMSG_STREAM_INFO* pStreamInfo);
/// The type comes from the data when `dwMsgType` is 0. An enveloped message is decoded as it arrives:
/// once its head is in, the recipients and the content algorithm can be read and CMSG_CTRL_DECRYPT given,
/// after which the plaintext goes to the stream callback piece by piece (or, without a callback, is kept
/// for CMSG_CONTENT_PARAM). The padding is checked when the last piece is in, so a damaged message fails
/// after some of its plaintext has gone to the callback. Ciphertext that arrives before CMSG_CTRL_DECRYPT is
/// held until then. Other types are decoded when the final piece arrives.
KZ_EXPORT HCRYPTMSG KZ_WINAPI CryptMsgOpenToDecode(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                                   HCRYPTPROV hCryptProv, CERT_INFO* pRecipientInfo,
                                                   CMSG_STREAM_INFO* pStreamInfo);
KZ_EXPORT BOOL KZ_WINAPI CryptMsgUpdate(HCRYPTMSG hCryptMsg, const uint8_t* pbData, DWORD cbData,
                                        BOOL fFinal);
/// A parameter that is not there yet (a streamed message's head not complete) fails with
/// CRYPT_E_STREAM_MSG_NOT_READY.
KZ_EXPORT BOOL KZ_WINAPI CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, void* pvData,
                                          DWORD* pcbData);
KZ_EXPORT BOOL KZ_WINAPI CryptMsgControl(HCRYPTMSG hCryptMsg, DWORD dwFlags, DWORD dwCtrlType,
                                         const void* pvCtrlPara);
KZ_EXPORT BOOL KZ_WINAPI CryptMsgClose(HCRYPTMSG hCryptMsg);
/// An upper bound of the encoded message's length for `cbData` bytes of content.
KZ_EXPORT DWORD KZ_WINAPI CryptMsgCalculateEncodedLength(DWORD dwMsgEncodingType, DWORD dwFlags,
                                                         DWORD dwMsgType, const void* pvMsgEncodeInfo,
                                                         LPSTR pszInnerContentObjID, DWORD cbData);

/// Signs the content and encrypts the signed message (content type data) for the recipients.
KZ_EXPORT BOOL KZ_WINAPI CryptSignAndEncryptMessage(
    CRYPT_SIGN_MESSAGE_PARA* pSignPara, CRYPT_ENCRYPT_MESSAGE_PARA* pEncryptPara, DWORD cRecipientCert,
    PCCERT_CONTEXT rgpRecipientCert[], const uint8_t* pbToBeSignedAndEncrypted,
    DWORD cbToBeSignedAndEncrypted, uint8_t* pbSignedAndEncryptedBlob, DWORD* pcbSignedAndEncryptedBlob);
/// Decrypts with a key of the decrypt stores and verifies signer `dwSignerIndex` of the signed message
/// inside; hands out the signed content.
KZ_EXPORT BOOL KZ_WINAPI CryptDecryptAndVerifyMessageSignature(
    CRYPT_DECRYPT_MESSAGE_PARA* pDecryptPara, CRYPT_VERIFY_MESSAGE_PARA* pVerifyPara, DWORD dwSignerIndex,
    const uint8_t* pbEncryptedBlob, DWORD cbEncryptedBlob, uint8_t* pbDecrypted, DWORD* pcbDecrypted,
    PCCERT_CONTEXT* ppXchgCert, PCCERT_CONTEXT* ppSignerCert);
/// A signed message without certificates; the signer is named by the key identifier of its public key
/// (the SHA-1 of the key's bits), which a certificate with that subject key identifier matches.
KZ_EXPORT BOOL KZ_WINAPI CryptSignMessageWithKey(CRYPT_KEY_SIGN_MESSAGE_PARA* pSignPara,
                                                 const uint8_t* pbToBeSigned, DWORD cbToBeSigned,
                                                 uint8_t* pbSignedBlob, DWORD* pcbSignedBlob);

} // extern "C"

} // namespace kz::cng
