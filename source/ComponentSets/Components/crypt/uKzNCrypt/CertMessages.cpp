#include "../uKzCertCommon/SigningTime.h"
#include "CertRecords.h"

#include <kz/rtl/DateTime.h>

namespace kz::cng {

namespace {

constexpr DWORD kWindows7 = 601;
constexpr DWORD kRc4NoSalt = 0x40000000;
constexpr DWORD kPkcs7SignedContent = 0x100;
constexpr DWORD kBinaryFormat = 2;
constexpr DWORD kQueryBlob = 2;

const char* HashOid(TKzCryptAlgorithm a)
{
    switch (a) {
    case calgSHA1:
        return "1.2.840.113549.1.1.5";
    case calgSHA256:
        return "1.2.840.113549.1.1.11";
    case calgSHA384:
        return "1.2.840.113549.1.1.12";
    case calgSHA512:
        return "1.2.840.113549.1.1.13";
    case calgMD2:
        return "1.2.840.113549.1.1.2";
    case calgMD4:
        return "1.2.840.113549.1.1.3";
    case calgMD5:
        return "1.2.840.113549.1.1.4";
    default:
        throw Exception(u"The specified hash algorithm is not supported by the SignMessage!");
    }
}

/// The content-encryption identifier; nil for an algorithm without one (the system call fails).
const char* ContentOid(TKzCryptAlgorithm a)
{
    switch (a) {
    case calgDES:
        return "1.3.14.3.2.7";
    case calgDESX:
        return CertAlgIdToOID(0x6604);
    case calg3DES:
        return "1.2.840.113549.3.7";
    case calg3DES_112:
        return CertAlgIdToOID(0x6609);
    case calcRC2:
        return "1.2.840.113549.3.2";
    case calcRC4:
        return "1.2.840.113549.3.4";
    case calgAES:
    case calgAES128:
        return "2.16.840.1.101.3.4.1.2";
    case calgAES192:
        return "2.16.840.1.101.3.4.1.22";
    case calgAES256:
        return "2.16.840.1.101.3.4.1.42";
    default:
        return nullptr;
    }
}

/// The parameters of a signing operation with what they point to.
struct TSignParameters
{
    TCRYPT_SIGN_MESSAGE_PARA Para{};
    PCCERT_CONTEXT Certificate = nullptr;
    TBytes Time;
    TCRYPTOAPI_BLOB TimeValue{};
    TCRYPT_ATTRIBUTE TimeAttribute{};

    TSignParameters(PCCERT_CONTEXT certificate, TKzCryptAlgorithm hash) : Certificate(certificate)
    {
        Para.cbSize = sizeof Para;
        Para.dwMsgEncodingType = kCertMsgEncoding;
        Para.pSigningCert = certificate;
        Para.HashAlgorithm.pszObjId = const_cast<char*>(HashOid(hash));
        Para.cMsgCert = 1;
        Para.rgpMsgCert = &Certificate;
        if (KzGetWindowsVersion() >= kWindows7) {
            Time = certcommon::EncodeSigningTime(NowUTC());
            TimeValue = BlobOf(Time);
            TimeAttribute = {const_cast<char*>(certcommon::kSigningTimeOID), 1, &TimeValue};
            Para.cAuthAttr = 1;
            Para.rgAuthAttr = &TimeAttribute;
        }
    }
    TSignParameters(const TSignParameters&) = delete;
};

struct TEncryptParameters
{
    TCRYPT_ENCRYPT_MESSAGE_PARA Para{};
    TCMSG_RC4_AUX_INFO Rc4{sizeof(TCMSG_RC4_AUX_INFO), kRc4NoSalt};

    explicit TEncryptParameters(TKzCryptAlgorithm algorithm)
    {
        Para.cbSize = sizeof Para;
        Para.dwMsgEncodingType = kCertMsgEncoding;
        Para.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>(ContentOid(algorithm));
        if (algorithm == calcRC4) Para.pvEncryptionAuxInfo = &Rc4;
    }
    TEncryptParameters(const TEncryptParameters&) = delete;
};

TCRYPT_VERIFY_MESSAGE_PARA VerifyParameters()
{
    return {sizeof(TCRYPT_VERIFY_MESSAGE_PARA), kCertMsgEncoding, 0, nullptr, nullptr};
}

std::vector<PCCERT_CONTEXT> ContextsOf(const std::vector<Ref<IKzCertificate>>& certificates)
{
    std::vector<PCCERT_CONTEXT> contexts;
    for (const Ref<IKzCertificate>& c : certificates)
        contexts.push_back(c->CertContext(false));
    return contexts;
}

TKzBytes Result(const TKzCryptBuffer& buffer, DWORD size)
{
    return TKzBytes::Create(buffer.get(), size);
}

/// Closes a message handle in every case.
} // namespace

TKzBytes TKzCertStore::SignMessage(const TKzBytes& ASource, const Ref<IKzCertificate>& ACert,
                                   TKzCryptAlgorithm AHashAlgorithm, bool ADetachedSignature)
{
    ACert->GetPrivKey(true);
    TSignParameters sign(ACert->CertContext(false), AHashAlgorithm);
    const Byte* data[1] = {ASource.GetBuffer()};
    DWORD sizes[1] = {static_cast<DWORD>(ASource.GetSize())};
    DWORD size = 0;
    TKzCryptBuffer blob = CryptSignMessage(&sign.Para, ADetachedSignature ? 1 : 0, 1, data, sizes, size);
    return Result(blob, size);
}

TKzBytes TKzCertStore::SignMessageWithKey(const TKzBytes& ASource, const Ref<IKzCertificate>& ACert,
                                          TKzCryptAlgorithm AHashAlgorithm)
{
    Ref<IKzNCryptKey> key = ACert->GetPrivKey(true);
    TCRYPT_KEY_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = kCertMsgEncoding;
    para.hCryptProv = key->GetHandle();
    para.HashAlgorithm.pszObjId = const_cast<char*>(HashOid(AHashAlgorithm));
    para.PubKeyAlgorithm.pszObjId = CertificateOf(ACert).CertInfo()->SubjectPublicKeyInfo.Algorithm.pszObjId;
    DWORD size = 0;
    TKzCryptBuffer blob =
        CryptSignMessageWithKey(&para, ASource.GetBuffer(), static_cast<DWORD>(ASource.GetSize()), size);
    return Result(blob, size);
}

TKzBytes TKzCertStore::SignAndEncryptMessage(const TKzBytes& ASource, const Ref<IKzCertificate>& ASigningCert,
                                             TKzCryptAlgorithm AHashAlgorithm, TKzCryptAlgorithm AEncryptAlg,
                                             const std::vector<Ref<IKzCertificate>>& ACertArray)
{
    TSignParameters sign(ASigningCert->CertContext(false), AHashAlgorithm);
    TEncryptParameters encrypt(AEncryptAlg);
    std::vector<PCCERT_CONTEXT> recipients = ContextsOf(ACertArray);
    DWORD size = 0;
    TKzCryptBuffer blob = CryptSignAndEncryptMessage(
        &sign.Para, &encrypt.Para, static_cast<DWORD>(recipients.size()), recipients.data(),
        ASource.GetBuffer(), static_cast<DWORD>(ASource.GetSize()), size);
    return Result(blob, size);
}

TKzBytes TKzCertStore::VerifyMessage(const TKzBytes& ASource)
{
    std::vector<Ref<IKzCertificate>> none;
    TCRYPT_VERIFY_MESSAGE_PARA para = VerifyParameters();
    try {
        DWORD size = 0;
        TKzCryptBuffer content = CryptVerifyMessageSignature(
            &para, 0, ASource.GetBuffer(), static_cast<DWORD>(ASource.GetSize()), size, nullptr);
        return Result(content, size);
    } catch (EKzCRYPT_INVALID_MSG_TYPE& e) {
        e.SetMessage(u"The verification failed. Please check if the source is valid!");
        throw;
    }
}

TKzBytes TKzCertStore::VerifyMessage(const TKzBytes& ASource, std::vector<Ref<IKzCertificate>>& ACertArray)
{
    TCRYPT_VERIFY_MESSAGE_PARA para = VerifyParameters();
    const auto* blob = ASource.GetBuffer();
    const auto blobSize = static_cast<DWORD>(ASource.GetSize());
    try {
        ACertArray.clear();
        DWORD size = 0;
        PCCERT_CONTEXT signer = nullptr;
        TKzCryptBuffer content = CryptVerifyMessageSignature(&para, 0, blob, blobSize, size, &signer);
        TKzBytes result = Result(content, size);
        if (signer) ACertArray.push_back(Ref<IKzCertificate>(new TKzCertificate(this, signer)));
        const Integer count = CryptGetMessageSignerCount(kCertMsgEncoding, blob, blobSize);
        for (Integer i = 1; i < count; ++i) {
            signer = nullptr;
            content =
                CryptVerifyMessageSignature(&para, static_cast<DWORD>(i), blob, blobSize, size, &signer);
            result = Result(content, size);
            if (signer) {
                ACertArray.resize(static_cast<std::size_t>(i) + 1);
                ACertArray[i] = Ref<IKzCertificate>(new TKzCertificate(this, signer));
            }
        }
        return result;
    } catch (EKzCRYPT_INVALID_MSG_TYPE& e) {
        e.SetMessage(u"The verification failed. Please check if the source is valid!");
        throw;
    }
}

bool TKzCertStore::VerifyDetachedMessageSignature(const TKzBytes& ASource, const TKzBytes& ASignature)
{
    std::vector<Ref<IKzCertificate>> signers;
    return VerifyDetachedMessageSignature(ASource, ASignature, signers);
}

bool TKzCertStore::VerifyDetachedMessageSignature(const TKzBytes& ASource, const TKzBytes& ASignature,
                                                  std::vector<Ref<IKzCertificate>>& ACertArray)
{
    try {
        TCRYPT_VERIFY_MESSAGE_PARA para = VerifyParameters();
        const Byte* data[1] = {ASource.GetBuffer()};
        DWORD sizes[1] = {static_cast<DWORD>(ASource.GetSize())};
        const auto signature = ASignature.GetBuffer();
        const auto signatureSize = static_cast<DWORD>(ASignature.GetSize());
        // A signature that cannot be read has no signers: it answers False instead of going on.
        const Integer count = CryptGetMessageSignerCount(kCertMsgEncoding, signature, signatureSize);
        for (Integer i = 0; i < count; ++i) {
            PCCERT_CONTEXT signer = nullptr;
            SetLastError(0);
            const bool verified = CryptVerifyDetachedMessageSignature(&para, static_cast<DWORD>(i), signature,
                                                                      signatureSize, 1, data, sizes, &signer);
            if (signer) {
                ACertArray.resize(static_cast<std::size_t>(i) + 1);
                ACertArray[i] = Ref<IKzCertificate>(new TKzCertificate(this, signer));
            }
            if (verified) return true;
            if (GetLastError() == CRYPT_E_NO_SIGNER) return false;
        }
        return false;
    } catch (const Exception&) {
        return false;
    }
}

TDateTime TKzCertStore::VerifyMessageTimeStamp(const TKzBytes& ASource)
{
    TCRYPTOAPI_BLOB blob = BlobOf(ASource);
    DWORD encoding = 0, contentType = 0, formatType = 0;
    HCERTSTORE store = nullptr;
    TMessageHolder message;
    if (!CryptQueryObject(kQueryBlob, &blob, kPkcs7SignedContent, kBinaryFormat, 0, encoding, contentType,
                          formatType, store, message.Handle, nullptr))
        return 0;
    struct TStoreCloser
    {
        HCERTSTORE h;
        ~TStoreCloser()
        {
            try {
                if (h) CertCloseStore(h, 0);
            } catch (const std::exception&) {
            }
        }
    } closer{store};
    DWORD size = 0;
    TKzCryptBuffer info = CryptMsgGetParam(message.Handle, CMSG_SIGNER_INFO_PARAM, 0, size, true);
    const auto* signer = reinterpret_cast<const TCMSG_SIGNER_INFO*>(info.get());
    TDateTime result = 0;
    for (DWORD i = 0; i < signer->AuthAttrs.cAttr; ++i) {
        const TCRYPT_ATTRIBUTE& a = signer->AuthAttrs.rgAttr[i];
        if (std::string(a.pszObjId) != certcommon::kSigningTimeOID || a.cValue == 0) continue;
        Ref<IKzMemoryBuffer> time = CryptDecodeObjectEx(kCertMsgEncoding, certcommon::kSigningTimeOID,
                                                        a.rgValue[0].pbData, a.rgValue[0].cbData, 0, nullptr);
        const auto* t = static_cast<const TFILETIME*>(time->GetMemory());
        result = KzFileTimeToDateTime((UInt64{t->dwHighDateTime} << 32) | t->dwLowDateTime);
    }
    return result;
}

TKzBytes TKzCertStore::CreateSignature(const TKzBytes& ASource, const Ref<IKzCertificate>& ACertificate,
                                       TKzCryptAlgorithm AHashAlgorithm)
{
    const TKzBytes digest = Digest(AHashAlgorithm, ASource.GetBuffer(), ASource.GetSize());
    return ACertificate->GetPrivKey(true)->SignHash(digest, AHashAlgorithm);
}

bool TKzCertStore::VerifySignature(const TKzBytes& ASource, const TKzBytes& ASignature,
                                   const Ref<IKzCertificate>& ACertificate, TKzCryptAlgorithm AHashAlgorithm)
{
    TKzBytes digest = Digest(AHashAlgorithm, ASource.GetBuffer(), ASource.GetSize());
    BCRYPT_KEY_HANDLE key = CryptImportPublicKeyInfoEx2(
        kCertMsgEncoding, &CertificateOf(ACertificate).CertInfo()->SubjectPublicKeyInfo, 0, nullptr);
    struct TKeyCloser
    {
        BCRYPT_KEY_HANDLE h;
        ~TKeyCloser()
        {
            try {
                BCryptDestroyKey(h);
            } catch (const std::exception&) {
            }
        }
    } closer{key};
    TBCRYPT_PKCS1_PADDING_INFO padding{KzCryptAlgorithm[AHashAlgorithm]};
    return BCryptVerifySignature(key, &padding, digest.GetBuffer(), static_cast<ULONG>(digest.GetSize()),
                                 const_cast<Byte*>(ASignature.GetBuffer()),
                                 static_cast<ULONG>(ASignature.GetSize()), BCRYPT_PAD_PKCS1);
}

TKzBytes TKzCertStore::EncryptMessage(const TKzBytes& ASource, TKzCryptAlgorithm AMsgEncryptAlg,
                                      const std::vector<Ref<IKzCertificate>>& ACertArray)
{
    TEncryptParameters encrypt(AMsgEncryptAlg);
    std::vector<PCCERT_CONTEXT> recipients = ContextsOf(ACertArray);
    DWORD size = 0;
    TKzCryptBuffer blob =
        CryptEncryptMessage(&encrypt.Para, static_cast<DWORD>(recipients.size()), recipients.data(),
                            ASource.GetBuffer(), static_cast<DWORD>(ASource.GetSize()), size);
    return Result(blob, size);
}

TKzBytes TKzCertStore::EncryptMessage(const TKzBytes& ASource, TKzCryptAlgorithm AMsgEncryptAlg,
                                      const std::vector<Ref<IKzCertificate>>& ACertArray,
                                      const char* AKeyEncryptAlg)
{
    TEncryptParameters encrypt(AMsgEncryptAlg);
    std::vector<TCMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO> keyTrans(ACertArray.size());
    std::vector<TCMSG_RECIPIENT_ENCODE_INFO> recipients(ACertArray.size());
    for (std::size_t i = 0; i < ACertArray.size(); ++i) {
        const PCERT_INFO info = CertificateOf(ACertArray[i]).CertInfo();
        TCMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO& r = keyTrans[i];
        r.cbSize = sizeof r;
        r.KeyEncryptionAlgorithm.pszObjId = const_cast<char*>(AKeyEncryptAlg);
        r.RecipientPublicKey = info->SubjectPublicKeyInfo.PublicKey;
        r.RecipientId.dwIdChoice = CERT_ID_ISSUER_SERIAL_NUMBER;
        r.RecipientId.IssuerSerialNumber = {info->Issuer, info->SerialNumber};
        recipients[i] = {CMSG_KEY_TRANS_RECIPIENT, &r};
    }
    TCMSG_CMS_ENVELOPED_ENCODE_INFO envelope{};
    envelope.cbSize = sizeof envelope;
    envelope.ContentEncryptionAlgorithm = encrypt.Para.ContentEncryptionAlgorithm;
    envelope.pvEncryptionAuxInfo = encrypt.Para.pvEncryptionAuxInfo;
    envelope.cRecipients = static_cast<DWORD>(recipients.size());
    envelope.rgCmsRecipients = recipients.data();
    TMessageHolder message;
    message.Handle = CryptMsgOpenToEncode(PKCS_7_ASN_ENCODING, CMSG_DETACHED_FLAG, CMSG_ENVELOPED, &envelope,
                                          nullptr, nullptr);
    CryptMsgUpdate(message.Handle, ASource.GetBuffer(), static_cast<DWORD>(ASource.GetSize()), 1);
    DWORD size = 0;
    TKzCryptBuffer content = CryptMsgGetParam(message.Handle, CMSG_CONTENT_PARAM, 0, size, true);
    return Result(content, size);
}

} // namespace kz::cng
