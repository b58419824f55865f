#pragma once
// The encoder's structure types and records that only the certificate classes pass, and the small
// helpers they share. Private.
#include "../uKzCertCommon/CertRecords.h"
#include "../uKzNCrypt.h"
#include "../uKzWinCrypt.h"

namespace kz::cng {

// The records that both certificate families share.
using certcommon::CERT_ID_ISSUER_SERIAL_NUMBER;
using certcommon::CMSG_ENVELOPE_ALGORITHM_PARAM;
using certcommon::CMSG_KEY_TRANS_RECIPIENT;
using certcommon::kAlternateNameOID;
using certcommon::kAuthorityKeyIdentifierOID;
using certcommon::kSubjectKeyIdentifierOID;
using certcommon::TCERT_AUTHORITY_KEY_ID_INFO;
using certcommon::TCERT_ID;
using certcommon::TCERT_ISSUER_SERIAL_NUMBER;
using certcommon::TCERT_REQUEST_INFO;
using certcommon::TCERT_SIGNED_CONTENT_INFO;
using certcommon::TCMSG_CMS_ENVELOPED_ENCODE_INFO;
using certcommon::TCMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO;
using certcommon::TCMSG_RECIPIENT_ENCODE_INFO;
using certcommon::TCMSG_SIGNER_INFO;
using certcommon::TCRYPT_ATTRIBUTES;

// Structure types of the encoding functions, passed in place of a name.
inline const char* const X509_CERT = reinterpret_cast<const char*>(NativeUInt{1});
inline const char* const X509_CERT_TO_BE_SIGNED = reinterpret_cast<const char*>(NativeUInt{2});
inline const char* const X509_CERT_REQUEST_TO_BE_SIGNED = reinterpret_cast<const char*>(NativeUInt{4});
inline const char* const X509_OBJECT_IDENTIFIER = reinterpret_cast<const char*>(NativeUInt{73});
inline const char* const X509_ALGORITHM_IDENTIFIER = reinterpret_cast<const char*>(NativeUInt{74});
inline const char* const RSA_CSP_PUBLICKEYBLOB_TYPE = reinterpret_cast<const char*>(NativeUInt{19});

constexpr DWORD CMSG_CMS_ENCAPSULATED_CONTENT_FLAG = 0; // no inner content type
constexpr DWORD CERT_CREATE_SELFSIGN_NO_FLAGS = 0;
constexpr LongWord CRYPT_E_NO_SIGNER = 0x8009200E;
constexpr DWORD CERT_PROP_PERSIST_FLAGS = 0x80000001;

struct TCMSG_RC4_AUX_INFO
{
    DWORD cbSize;
    DWORD dwBitLen;
};

/// Closes a message handle when it goes.
struct TMessageHolder
{
    HCRYPTMSG Handle = nullptr;
    ~TMessageHolder()
    {
        try {
            if (Handle) CryptMsgClose(Handle);
        } catch (const std::exception&) {
        }
    }
};

/// A blob over bytes that outlive it.
inline TCRYPTOAPI_BLOB BlobOf(const TBytes& b)
{
    return {static_cast<DWORD>(b.size()), const_cast<Byte*>(b.data())};
}
inline TCRYPTOAPI_BLOB BlobOf(const TKzBytes& b)
{
    return {static_cast<DWORD>(b.GetSize()), const_cast<Byte*>(b.GetBuffer())};
}
inline TBytes BytesOf(const TCRYPTOAPI_BLOB& b)
{
    return b.pbData ? TBytes(b.pbData, b.pbData + b.cbData) : TBytes();
}
inline TBytes BytesOf(const Ref<IKzMemoryBuffer>& b)
{
    if (!b) return {};
    const auto* p = static_cast<const Byte*>(b->GetMemory());
    return TBytes(p, p + b->GetSize());
}

/// Frees a certificate context unless it was handed on.
struct TContextHolder
{
    PCCERT_CONTEXT Context = nullptr;
    explicit TContextHolder(PCCERT_CONTEXT c = nullptr) : Context(c) {}
    TContextHolder(const TContextHolder&) = delete;
    TContextHolder& operator=(const TContextHolder&) = delete;
    ~TContextHolder()
    {
        try {
            if (Context) CertFreeCertificateContext(Context);
        } catch (const std::exception&) {
        }
    }
};

/// Moves the pointers of a certificate-information record copied from `from` (`size` bytes) to
/// `to` that point into the original so that they point into the copy; others stay.
void RebaseCertInfo(const Byte* from, std::size_t size, Byte* to);

/// The digest of the bytes with the CNG hash of the default primitive provider.
inline TKzBytes Digest(TKzCryptAlgorithm AHashAlgorithm, const void* AData, std::size_t ASize)
{
    return TKzBCryptHashProvider::Hash(AHashAlgorithm, MS_PRIMITIVE_PROVIDER)->HashBuffer(AData, ASize);
}

/// The certificate object behind an interface of this module.
TKzCertificate& CertificateOf(const Ref<IKzCertificate>& ACertificate);

/// The key storage provider that "Microsoft Software Key Storage Provider" names, for the user's or
/// the machine's key set.
Ref<TKzNCryptKeyStore> SoftwareKeyStore(bool AMachine);

} // namespace kz::cng
