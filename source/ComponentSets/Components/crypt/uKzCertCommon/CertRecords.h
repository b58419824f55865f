/*
 * Declares CryptoAPI records, object identifiers and numeric codes for building and reading
 * certificates, requests and messages. The records cross the system's binary interface, so the
 * order and types of their fields must not change; the assertions at the end check three sizes for
 * 32-bit and 64-bit builds. Pointers in the records own nothing: whoever fills a record must keep
 * the arrays and bytes behind it alive until the system call returns. Several records pair a
 * choice number with a union, and the number decides which member the system reads.
 */
#pragma once
// The system's records for the structures that both certificate families encode and decode when
// they make certificates, requests and messages, beside those of the wrapper module.
#include "../uKzWinCrypt.h"

namespace kz::certcommon {

constexpr const char* kSubjectKeyIdentifierOID = "2.5.29.14";
constexpr const char* kAuthorityKeyIdentifierOID = "2.5.29.1";
constexpr const char* kAlternateNameOID = "2.5.29.17";
constexpr const char* kRsaKeyOID = "1.2.840.113549.1.1.1";
constexpr const char* kSha1RsaOID = "1.2.840.113549.1.1.5";
constexpr const char* kSha256RsaOID = "1.2.840.113549.1.1.11";

// Structure types of the encoder, by number.
constexpr NativeUInt X509_CERT = 1;
constexpr NativeUInt X509_CERT_TO_BE_SIGNED = 2;
constexpr NativeUInt X509_CERT_REQUEST_TO_BE_SIGNED = 4;
constexpr NativeUInt X509_AUTHORITY_KEY_ID = 9;
// The encoder takes either an identifier string or a small number in the same parameter, so
// Names.cpp casts this value to const char*.
constexpr NativeUInt X509_ALTERNATE_NAME = 12;
constexpr NativeUInt PKCS_UTC_TIME = 17;

constexpr DWORD CERT_ALT_NAME_DNS_NAME = 3;
constexpr DWORD CERT_ALT_NAME_IP_ADDRESS = 8;
constexpr DWORD CERT_ID_ISSUER_SERIAL_NUMBER = 1;
constexpr DWORD CMSG_KEY_TRANS_RECIPIENT = 1;
constexpr DWORD CMSG_ENVELOPE_ALGORITHM_PARAM = 15;
// By default the decoder reverses the signature bytes; with this flag they stay in encoding order.
constexpr DWORD CRYPT_DECODE_NO_SIGNATURE_BYTE_REVERSAL_FLAG = 0x8;

struct TCERT_SIGNED_CONTENT_INFO
{
    // Holds the inner structure already encoded; the signature is computed over exactly these
    // bytes.
    TCRYPTOAPI_BLOB ToBeSigned;
    TCRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    TCRYPT_BIT_BLOB Signature;
};

struct TCERT_ALT_NAME_ENTRY
{
    // Selects the union member: CERT_ALT_NAME_DNS_NAME goes with pwszDNSName,
    // CERT_ALT_NAME_IP_ADDRESS with IPAddress, whose blob has 4 bytes for IPv4.
    DWORD dwAltNameChoice;
    union {
        void* pOtherName;
        char16_t* pwszDNSName;
        TCRYPTOAPI_BLOB DirectoryName;
        TCRYPTOAPI_BLOB IPAddress;
        char* pszRegisteredID;
    };
};

struct TCERT_ALT_NAME_INFO
{
    DWORD cAltEntry;
    // Must point to cAltEntry consecutive entries.
    TCERT_ALT_NAME_ENTRY* rgAltEntry;
};

struct TCERT_AUTHORITY_KEY_ID_INFO
{
    TCRYPTOAPI_BLOB KeyId;
    TCRYPTOAPI_BLOB CertIssuer;
    TCRYPTOAPI_BLOB CertSerialNumber;
};

struct TCERT_REQUEST_INFO
{
    DWORD dwVersion;
    TCRYPTOAPI_BLOB Subject;
    TCERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    DWORD cAttribute;
    void* rgAttribute;
};

struct TCERT_ISSUER_SERIAL_NUMBER
{
    TCRYPTOAPI_BLOB Issuer;
    TCRYPTOAPI_BLOB SerialNumber;
};

struct TCERT_ID
{
    // With CERT_ID_ISSUER_SERIAL_NUMBER the system reads IssuerSerialNumber; the other members
    // share its memory, so only one may be filled.
    DWORD dwIdChoice;
    union {
        TCERT_ISSUER_SERIAL_NUMBER IssuerSerialNumber;
        TCRYPTOAPI_BLOB KeyId;
        TCRYPTOAPI_BLOB HashId;
    };
};

struct TCMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO
{
    // Must be set to the size of this record before the call, since the system checks it.
    DWORD cbSize;
    TCRYPT_ALGORITHM_IDENTIFIER KeyEncryptionAlgorithm;
    void* pvKeyEncryptionAuxInfo;
    HCRYPTPROV_LEGACY hCryptProv;
    TCRYPT_BIT_BLOB RecipientPublicKey;
    TCERT_ID RecipientId;
};

struct TCMSG_RECIPIENT_ENCODE_INFO
{
    // CMSG_KEY_TRANS_RECIPIENT means that pKeyTrans is the pointer to follow.
    DWORD dwRecipientChoice;
    union {
        TCMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO* pKeyTrans;
        void* pKeyAgree;
        void* pMailList;
    };
};

/// The enveloped-message information with its CMS fields after the older ones.
struct TCMSG_CMS_ENVELOPED_ENCODE_INFO : TCMSG_ENVELOPED_ENCODE_INFO
{
    // The inherited fields come first in memory, so these follow them as the system expects. The
    // size field in the base must hold the size of this larger record, or the fields from here on
    // are not seen.
    TCMSG_RECIPIENT_ENCODE_INFO* rgCmsRecipients;
    DWORD cCertEncoded;
    TCRYPTOAPI_BLOB* rgCertEncoded;
    DWORD cCrlEncoded;
    TCRYPTOAPI_BLOB* rgCrlEncoded;
    DWORD cAttrCertEncoded;
    TCRYPTOAPI_BLOB* rgAttrCertEncoded;
    DWORD cUnprotectedAttr;
    TCRYPT_ATTRIBUTE* rgUnprotectedAttr;
};

struct TCRYPT_ATTRIBUTES
{
    DWORD cAttr;
    TCRYPT_ATTRIBUTE* rgAttr;
};

struct TCMSG_SIGNER_INFO
{
    DWORD dwVersion;
    TCRYPTOAPI_BLOB Issuer;
    TCRYPTOAPI_BLOB SerialNumber;
    TCRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    TCRYPT_ALGORITHM_IDENTIFIER HashEncryptionAlgorithm;
    TCRYPTOAPI_BLOB EncryptedHash;
    // Attributes covered by the signature; those in UnauthAttrs are not.
    TCRYPT_ATTRIBUTES AuthAttrs;
    TCRYPT_ATTRIBUTES UnauthAttrs;
};

static_assert(sizeof(TCMSG_CMS_ENVELOPED_ENCODE_INFO) == (sizeof(void*) == 4 ? 68 : 136));
static_assert(sizeof(TCMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO) == (sizeof(void*) == 4 ? 56 : 112));
// On 32-bit, 4 bytes of choice and an 8-byte blob make 12. On 64-bit, the choice, 4 bytes of
// padding and a 16-byte blob make 24.
static_assert(sizeof(TCERT_ALT_NAME_ENTRY) == (sizeof(void*) == 4 ? 12 : 24));

} // namespace kz::certcommon
