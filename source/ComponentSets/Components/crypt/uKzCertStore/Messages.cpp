#include "../uKzCertCommon/CertRecords.h"
#include "../uKzCertCommon/SigningTime.h"
#include "MessageData.h"

#include <kz/base/Utils.h>

#include <cstring>

namespace kz::capi {

using namespace sys;
using namespace detail;

namespace {

constexpr LongWord CRYPT_E_NO_SIGNER = 0x8009200E;
constexpr Word kSigningTimeVersion = 601;

TCRYPT_VERIFY_MESSAGE_PARA VerifyParameters()
{
    return TCRYPT_VERIFY_MESSAGE_PARA{sizeof(TCRYPT_VERIFY_MESSAGE_PARA), kCertEncoding, 0, nullptr, nullptr};
}

/// Appends the signer's certificate to the list, which owns it, and frees the context.
void AppendSigner(TKzCertificateList* AList, PCCERT_CONTEXT ASigner)
{
    TContextHolder holder(ASigner);
    if (AList && ASigner) AList->Add(std::make_unique<TKzCertificate>(nullptr, ASigner));
}

} // namespace

// ---- signing

namespace {

/// The signing parameters of a certificate: the one certificate in the message, and the signing
/// time as the one authenticated attribute where the system version carries it.
struct TSignParameters
{
    TSignParameters(TKzCertificate* ACert, const AnsiString& AHashAlgorithm)
        : Context(ContextOf(ACert)), Signer(Context.get()),
          SigningTime(certcommon::EncodeSigningTime(NowUTC())), TimeValue{static_cast<DWORD>(
                                                                              SigningTime.size()),
                                                                          SigningTime.data()},
          TimeAttribute{certcommon::kSigningTimeOID, 1, &TimeValue}
    {
        const bool withTime = KzGetWindowsVersion() >= kSigningTimeVersion;
        Para.cbSize = sizeof(Para);
        Para.dwMsgEncodingType = kCertEncoding;
        Para.pSigningCert = Signer;
        Para.HashAlgorithm.pszObjId = const_cast<char*>(AHashAlgorithm.c_str());
        Para.cMsgCert = 1;
        Para.rgpMsgCert = &Signer;
        Para.cAuthAttr = withTime ? 1 : 0;
        Para.rgAuthAttr = withTime ? &TimeAttribute : nullptr;
    }
    TSignParameters(const TSignParameters&) = delete;
    TSignParameters& operator=(const TSignParameters&) = delete;

    TContextHolder Context;
    PCCERT_CONTEXT Signer;
    TBytes SigningTime;
    TCRYPTOAPI_BLOB TimeValue;
    TCRYPT_ATTRIBUTE TimeAttribute;
    TCRYPT_SIGN_MESSAGE_PARA Para{};
};

/// Contexts of the recipients in array order, freed when the list goes.
struct TRecipientContexts
{
    explicit TRecipientContexts(const std::vector<TKzCertificate*>& ARecipients)
    {
        for (TKzCertificate* cert : ARecipients) {
            Holders.emplace_back(ContextOf(cert));
            Contexts.push_back(Holders.back().get());
        }
    }
    std::vector<TContextHolder> Holders;
    std::vector<PCCERT_CONTEXT> Contexts;
};

} // namespace

TKzCryptBuffer TKzCustomCertStore::SignMessage(const void* Source, LongWord ASourceSize,
                                               TKzCertificate* ACert, LongWord& DestSize,
                                               const AnsiString& AHashAlgorithm,
                                               const bool ADetachedSignature)
{
    TSignParameters sign(ACert, AHashAlgorithm);
    const Byte* items[] = {static_cast<const Byte*>(Source)};
    DWORD sizes[] = {ASourceSize};
    DWORD size = 0;
    TKzCryptBuffer signedBlob = CryptSignMessage(&sign.Para, ADetachedSignature, 1, items, sizes, size);
    DestSize = size;
    return signedBlob;
}

AnsiString TKzCustomCertStore::SignMessage(const AnsiString& ASource, TKzCertificate* ACert,
                                           const AnsiString& AHashAlgorithm, TKzBinEncoding AEncoding,
                                           const bool ADetachedSignature)
{
    LongWord size = 0;
    TKzCryptBuffer blob = SignMessage(ASource.data(), static_cast<LongWord>(ASource.size()), ACert, size,
                                      AHashAlgorithm, ADetachedSignature);
    return EncodeText(blob.get(), size, AEncoding);
}

AnsiString TKzCustomCertStore::SignMessage(const String& ASource, TKzCertificate* ACert,
                                           const AnsiString& AHashAlgorithm, TKzBinEncoding AEncoding,
                                           const bool ADetachedSignature)
{
    TBytes data = MarkedUtf8(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob = SignMessage(data.data(), static_cast<LongWord>(data.size()), ACert, size,
                                      AHashAlgorithm, ADetachedSignature);
    return EncodeText(blob.get(), size, AEncoding);
}

void TKzCustomCertStore::SignMessage(TStream& ASource, TStream& ADest, TKzCertificate* ACert,
                                     const AnsiString& AHashAlgorithm, const bool ADetachedSignature)
{
    TBytes data = ReadAll(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob = SignMessage(data.data(), static_cast<LongWord>(data.size()), ACert, size,
                                      AHashAlgorithm, ADetachedSignature);
    ADest.WriteBuffer(blob.get(), size);
}

// ---- verifying

TKzCryptBuffer TKzCustomCertStore::VerifyMessage(const void* Source, LongWord ASourceSize, LongWord& DestSize,
                                                 TKzCertificateList* ACertList)
{
    const Byte* data = static_cast<const Byte*>(Source);
    TCRYPT_VERIFY_MESSAGE_PARA para = VerifyParameters();
    try {
        DWORD size = 0;
        PCCERT_CONTEXT signer = nullptr;
        TKzCryptBuffer content =
            CryptVerifyMessageSignature(&para, 0, data, ASourceSize, size, ACertList ? &signer : nullptr);
        DestSize = size;
        if (!ACertList) return content;
        AppendSigner(ACertList, signer);
        Integer count = CryptGetMessageSignerCount(kCertEncoding, data, ASourceSize);
        for (Integer i = 1; i < count; ++i) {
            DWORD further = 0;
            PCCERT_CONTEXT next = nullptr;
            CryptVerifyMessageSignature(&para, static_cast<DWORD>(i), data, ASourceSize, further, &next);
            AppendSigner(ACertList, next);
        }
        return content;
    } catch (EKzCRYPT_INVALID_MSG_TYPE& e) {
        e.SetMessage(u"The verification failed. Please check if the source is valid!");
        throw;
    }
}

String TKzCustomCertStore::VerifyMessage(const AnsiString& ASource, TKzBinEncoding AEncoding,
                                         TKzCertificateList* ACertList)
{
    TBytes data = DecodeText(ASource, AEncoding);
    LongWord size = 0;
    TKzCryptBuffer content = VerifyMessage(data.data(), static_cast<LongWord>(data.size()), size, ACertList);
    return ContentText(content.get(), size);
}

void TKzCustomCertStore::VerifyMessage(TStream& ASource, TStream& ADest, TKzCertificateList* ACertList)
{
    TBytes data = ReadAll(ASource);
    LongWord size = 0;
    TKzCryptBuffer content = VerifyMessage(data.data(), static_cast<LongWord>(data.size()), size, ACertList);
    ADest.WriteBuffer(content.get(), size);
}

bool TKzCustomCertStore::VerifyDetachedMessageSignature(const void* Source, LongWord ASourceSize,
                                                        const void* Signature, LongWord ASignatureSize,
                                                        TKzCertificateList* ACertList)
{
    try {
        TCRYPT_VERIFY_MESSAGE_PARA para = VerifyParameters();
        const Byte* items[] = {static_cast<const Byte*>(Source)};
        DWORD sizes[] = {ASourceSize};
        // A signature that cannot be decoded raises here; the walk ends when the signers are used up.
        const Integer count =
            CryptGetMessageSignerCount(kCertEncoding, static_cast<const Byte*>(Signature), ASignatureSize);
        for (Integer index = 0; index < count; ++index) {
            PCCERT_CONTEXT signer = nullptr;
            bool ok = sys::CryptVerifyDetachedMessageSignature(
                &para, static_cast<DWORD>(index), static_cast<const Byte*>(Signature), ASignatureSize, 1,
                items, sizes, ACertList ? &signer : nullptr);
            AppendSigner(ACertList, signer);
            if (ok) return true;
            if (GetLastError() == CRYPT_E_NO_SIGNER) return false;
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool TKzCustomCertStore::VerifyDetachedMessageSignature(const AnsiString& ASource,
                                                        const AnsiString& ASignature,
                                                        TKzBinEncoding AEncoding,
                                                        TKzCertificateList* ACertList)
{
    try {
        TBytes data = DecodeText(ASource, AEncoding), signature = DecodeText(ASignature, AEncoding);
        return VerifyDetachedMessageSignature(data.data(), static_cast<LongWord>(data.size()),
                                              signature.data(), static_cast<LongWord>(signature.size()),
                                              ACertList);
    } catch (...) {
        return false;
    }
}

bool TKzCustomCertStore::VerifyDetachedMessageSignature(TStream& ASource, TStream& ASignature,
                                                        TKzCertificateList* ACertList)
{
    TBytes data = ReadAll(ASource), signature = ReadAll(ASignature);
    return VerifyDetachedMessageSignature(data.data(), static_cast<LongWord>(data.size()), signature.data(),
                                          static_cast<LongWord>(signature.size()), ACertList);
}

// ---- enveloping

TKzCryptBuffer TKzCustomCertStore::EncryptMessage(const void* Source, LongWord ASourceSize,
                                                  TKzDataEncryptAlgorithm AAlgorithm,
                                                  const std::vector<TKzCertificate*>& ARecipients,
                                                  LongWord& DestSize)
{
    if (!FStore) throw Exception(u"The EncryptMessage can only be determined when the CertStore is active!");
    const char* oid = ContentOID(AAlgorithm);
    TRC4AuxInfo rc4 = RC4AuxInfo();
    TCRYPT_ENCRYPT_MESSAGE_PARA para{};
    para.cbSize = sizeof(para);
    para.dwMsgEncodingType = kCertEncoding;
    para.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>(oid);
    para.pvEncryptionAuxInfo = std::string(oid) == kRC4OID ? &rc4 : nullptr;
    TRecipientContexts recipients(ARecipients);
    DWORD size = 0;
    TKzCryptBuffer blob = sys::CryptEncryptMessage(&para, static_cast<DWORD>(recipients.Contexts.size()),
                                                   recipients.Contexts.data(),
                                                   static_cast<const Byte*>(Source), ASourceSize, size);
    DestSize = size;
    return blob;
}

TKzCryptBuffer TKzCustomCertStore::EncryptMessage(const void* Source, LongWord ASourceSize,
                                                  TKzDataEncryptAlgorithm AAlgorithm,
                                                  const std::vector<TKzCertificate*>& ARecipients,
                                                  LongWord& DestSize, const char* AKeyEncryptionAlgorithm)
{
    using namespace certcommon;
    const char* oid = ContentOID(AAlgorithm);
    TRC4AuxInfo rc4 = RC4AuxInfo();
    std::vector<TContextHolder> holders;
    std::vector<TCMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO> keyTrans(ARecipients.size());
    std::vector<TCMSG_RECIPIENT_ENCODE_INFO> recipients(ARecipients.size());
    for (std::size_t i = 0; i < ARecipients.size(); ++i) {
        holders.emplace_back(ContextOf(ARecipients[i]));
        const TCERT_INFO& info = *holders.back()->pCertInfo;
        TCMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO& r = keyTrans[i];
        r = {};
        r.cbSize = sizeof(r);
        r.KeyEncryptionAlgorithm.pszObjId = const_cast<char*>(AKeyEncryptionAlgorithm);
        r.RecipientPublicKey = info.SubjectPublicKeyInfo.PublicKey;
        r.RecipientId.dwIdChoice = CERT_ID_ISSUER_SERIAL_NUMBER;
        r.RecipientId.IssuerSerialNumber = {info.Issuer, info.SerialNumber};
        recipients[i].dwRecipientChoice = CMSG_KEY_TRANS_RECIPIENT;
        recipients[i].pKeyTrans = &r;
    }
    TCMSG_CMS_ENVELOPED_ENCODE_INFO envelope{};
    envelope.cbSize = sizeof(envelope);
    envelope.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>(oid);
    envelope.pvEncryptionAuxInfo = std::string(oid) == kRC4OID ? &rc4 : nullptr;
    envelope.cRecipients = static_cast<DWORD>(recipients.size());
    envelope.rgCmsRecipients = recipients.data();
    DestSize = CryptMsgCalculateEncodedLength(PKCS_7_ASN_ENCODING, 0, CMSG_ENVELOPED, &envelope, nullptr,
                                              ASourceSize);
    TMessageHolder msg{CryptMsgOpenToEncode(PKCS_7_ASN_ENCODING, CMSG_DETACHED_FLAG, CMSG_ENVELOPED,
                                            &envelope, nullptr, nullptr)};
    CryptMsgUpdate(msg.Handle, static_cast<const Byte*>(Source), ASourceSize, true);
    DWORD size = 0;
    TKzCryptBuffer blob = CryptMsgGetParam(msg.Handle, CMSG_CONTENT_PARAM, 0, size, true);
    DestSize = size;
    return blob;
}

namespace {

/// The core form that the key-encryption argument picks.
TKzCryptBuffer EncryptBytes(TKzCustomCertStore& AStore, const TBytes& AData,
                            TKzDataEncryptAlgorithm AAlgorithm,
                            const std::vector<TKzCertificate*>& ARecipients, LongWord& ASize,
                            const char* AKeyEncryptionAlgorithm)
{
    const auto size = static_cast<LongWord>(AData.size());
    if (AKeyEncryptionAlgorithm)
        return AStore.EncryptMessage(AData.data(), size, AAlgorithm, ARecipients, ASize,
                                     AKeyEncryptionAlgorithm);
    return AStore.EncryptMessage(AData.data(), size, AAlgorithm, ARecipients, ASize);
}

} // namespace

void TKzCustomCertStore::EncryptMessage(TStream& ASource, TStream& ADest, TKzDataEncryptAlgorithm AAlgorithm,
                                        const std::vector<TKzCertificate*>& ARecipients,
                                        const char* AKeyEncryptionAlgorithm)
{
    TBytes data = ReadAll(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob = EncryptBytes(*this, data, AAlgorithm, ARecipients, size, AKeyEncryptionAlgorithm);
    ADest.WriteBuffer(blob.get(), size);
}

AnsiString TKzCustomCertStore::EncryptMessage(TStream& ASource, TKzDataEncryptAlgorithm AAlgorithm,
                                              const std::vector<TKzCertificate*>& ARecipients,
                                              TKzBinEncoding AEncoding, const char* AKeyEncryptionAlgorithm)
{
    TBytes data = ReadAll(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob = EncryptBytes(*this, data, AAlgorithm, ARecipients, size, AKeyEncryptionAlgorithm);
    return EncodeText(blob.get(), size, AEncoding);
}

AnsiString TKzCustomCertStore::EncryptMessage(const String& ASource, TKzDataEncryptAlgorithm AAlgorithm,
                                              const std::vector<TKzCertificate*>& ARecipients,
                                              TKzBinEncoding AEncoding, const char* AKeyEncryptionAlgorithm)
{
    TBytes data = MarkedUtf8(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob = EncryptBytes(*this, data, AAlgorithm, ARecipients, size, AKeyEncryptionAlgorithm);
    return EncodeText(blob.get(), size, AEncoding);
}

namespace {

constexpr DWORD kDecryptPiece = 0x100000;
constexpr DWORD CMSG_INDEFINITE_LENGTH = 0xFFFFFFFF;

BOOL KZ_WINAPI WritePlainText(const void* pvArg, Byte* pbData, DWORD cbData, BOOL)
{
    if (cbData) static_cast<TStream*>(const_cast<void*>(pvArg))->WriteBuffer(pbData, cbData);
    return 1;
}

} // namespace

namespace {

/// Decrypts with a key of the key storage (such as one that a PFX import made); False when the
/// certificate's key cannot be had that way.
bool DecryptWithStorageKey(HCRYPTMSG AMsg, PCCERT_CONTEXT AContext, DWORD AIndex)
{
    TAcquiredKey key;
    if (!CryptAcquireCertificatePrivateKey(AContext, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, key.Provider,
                                           key.KeySpec, key.CallerFree) ||
        key.Provider == 0)
        return false;
    TCMSG_CTRL_DECRYPT_PARA para{sizeof(TCMSG_CTRL_DECRYPT_PARA), key.Provider, key.KeySpec, AIndex};
    CryptMsgControl(AMsg, 0, CMSG_CTRL_DECRYPT, &para);
    return true;
}

} // namespace

void TKzCustomCertStore::DecryptRecipient(void* AMsg, PKzCertificate ACertificate)
{
    DWORD size = 0;
    TKzCryptBuffer count = CryptMsgGetParam(AMsg, CMSG_RECIPIENT_COUNT_PARAM, 0, size, true);
    if (size != sizeof(DWORD)) throw Exception(u"Invalid RecipCount buffer size!");
    const DWORD recipients = *reinterpret_cast<const DWORD*>(count.get());
    for (DWORD index = 0; index < recipients; ++index) {
        DWORD infoSize = 0;
        TKzCryptBuffer info = CryptMsgGetParam(AMsg, CMSG_RECIPIENT_INFO_PARAM, index, infoSize, true);
        TContextHolder found(CertGetSubjectCertificateFromStore(
            FStore, kCertEncoding, reinterpret_cast<PCERT_INFO>(info.get()), false));
        if (!found) continue;
        if (ACertificate) {
            TKzCertificate probe(nullptr, found.get());
            TKzCertificateList& list = GetCertificates();
            for (Integer i = 0; i < list.Count(); ++i)
                if (IsSameCert(&probe, list.GetCertificate(i))) {
                    *ACertificate = list.GetCertificate(i);
                    break;
                }
        }
        TKeyProvInfo key(found.get());
        if (!key || key->dwKeySpec != AT_KEYEXCHANGE) {
            // A key of the key storage, by name or held by the certificate.
            if ((key && key->dwProvType != 0) || !DecryptWithStorageKey(AMsg, found.get(), index)) break;
            return;
        }
        HCRYPTPROV provider = 0;
        try {
            provider = CryptAcquireContext(key->pwszContainerName ? key->pwszContainerName : u"",
                                           key->pwszProvName ? key->pwszProvName : u"", key->dwProvType,
                                           key->dwFlags, false);
        } catch (const EKzCryptException&) {
            provider = 0;
        }
        KZ_ASSERT(provider != 0, u"Failed to get the Private Key Container");
        TProviderHolder holder{provider};
        TCMSG_CTRL_DECRYPT_PARA para{sizeof(TCMSG_CTRL_DECRYPT_PARA), provider, AT_KEYEXCHANGE, index};
        CryptMsgControl(AMsg, 0, CMSG_CTRL_DECRYPT, &para);
        return;
    }
    throw Exception(u"Failed to get the Recipients Certificate needed to decrypt the message");
}

void TKzCustomCertStore::DecryptMessage(const void* Source, LongWord ASourceSize, TStream& ADest,
                                        PKzCertificate ACertificate)
{
    TCMSG_STREAM_INFO stream{CMSG_INDEFINITE_LENGTH, &WritePlainText, &ADest};
    TMessageHolder msg{CryptMsgOpenToDecode(kCertEncoding, 0, 0, &stream)};
    const Byte* data = static_cast<const Byte*>(Source);
    LongWord left = ASourceSize;
    bool decrypting = false;
    do {
        const bool last = left <= kDecryptPiece;
        const DWORD piece = last ? left : kDecryptPiece;
        CryptMsgUpdate(msg.Handle, data, piece, last);
        data += piece;
        left -= piece;
        if (!decrypting) {
            DWORD size = 0;
            if (CryptMsgGetParam(msg.Handle, certcommon::CMSG_ENVELOPE_ALGORITHM_PARAM, 0, size, false)) {
                DecryptRecipient(msg.Handle, ACertificate);
                decrypting = true;
            }
        }
    } while (left > 0);
    if (!decrypting) throw Exception(u"Failed to determine the Envelope Algorithm!");
}

void TKzCustomCertStore::DecryptMessage(TStream& ASource, TStream& ADest, PKzCertificate ACertificate)
{
    TBytes data = ReadAll(ASource);
    DecryptMessage(data.data(), static_cast<LongWord>(data.size()), ADest, ACertificate);
}

String TKzCustomCertStore::DecryptMessage(const AnsiString& ASource, TKzBinEncoding AEncoding,
                                          PKzCertificate ACertificate)
{
    TBytes data = DecodeText(WithoutCrLf(ASource), AEncoding);
    TMemoryStream plain;
    DecryptMessage(data.data(), static_cast<LongWord>(data.size()), plain, ACertificate);
    return ContentText(static_cast<const Byte*>(plain.GetMemory()), static_cast<LongWord>(plain.GetSize()));
}

// ---- signed and enveloped in one

TKzCryptBuffer TKzCustomCertStore::SignAndEncryptMessage(
    const void* Source, LongWord ASourceSize, TKzCertificate* ASigningCert, const AnsiString& AHashAlgorithm,
    const AnsiString& AEncryptAlg, const std::vector<TKzCertificate*>& ACertArray, LongWord& DestSize)
{
    TSignParameters sign(ASigningCert, AHashAlgorithm);
    TRC4AuxInfo rc4 = RC4AuxInfo();
    TCRYPT_ENCRYPT_MESSAGE_PARA encrypt{};
    encrypt.cbSize = sizeof(encrypt);
    encrypt.dwMsgEncodingType = kCertEncoding;
    encrypt.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>(AEncryptAlg.c_str());
    encrypt.pvEncryptionAuxInfo = AEncryptAlg == kRC4OID ? &rc4 : nullptr;
    TRecipientContexts recipients(ACertArray);
    DWORD size = 0;
    TKzCryptBuffer blob = CryptSignAndEncryptMessage(
        &sign.Para, &encrypt, static_cast<DWORD>(recipients.Contexts.size()), recipients.Contexts.data(),
        static_cast<const Byte*>(Source), ASourceSize, size);
    DestSize = size;
    return blob;
}

AnsiString TKzCustomCertStore::SignAndEncryptMessage(const AnsiString& ASource, TKzCertificate* ASigningCert,
                                                     const AnsiString& AHashAlgorithm,
                                                     const AnsiString& AEncryptAlg,
                                                     const std::vector<TKzCertificate*>& ACertArray,
                                                     TKzBinEncoding AEncoding)
{
    LongWord size = 0;
    TKzCryptBuffer blob = SignAndEncryptMessage(ASource.data(), static_cast<LongWord>(ASource.size()),
                                                ASigningCert, AHashAlgorithm, AEncryptAlg, ACertArray, size);
    return EncodeText(blob.get(), size, AEncoding);
}

AnsiString TKzCustomCertStore::SignAndEncryptMessage(const String& ASource, TKzCertificate* ASigningCert,
                                                     const AnsiString& AHashAlgorithm,
                                                     const AnsiString& AEncryptAlg,
                                                     const std::vector<TKzCertificate*>& ACertArray,
                                                     TKzBinEncoding AEncoding)
{
    TBytes data = MarkedUtf8(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob = SignAndEncryptMessage(data.data(), static_cast<LongWord>(data.size()), ASigningCert,
                                                AHashAlgorithm, AEncryptAlg, ACertArray, size);
    return EncodeText(blob.get(), size, AEncoding);
}

// ---- signing time

namespace {

constexpr DWORD CERT_QUERY_OBJECT_BLOB = 2;
constexpr DWORD CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED = 0x100;
constexpr DWORD CERT_QUERY_FORMAT_FLAG_BINARY = 2;

struct TStoreHolder
{
    HCERTSTORE Handle = nullptr;
    ~TStoreHolder()
    {
        if (Handle) CertCloseStore(Handle, 0);
    }
};

/// The signing time of the first signer's last signing-time attribute; 0 without one.
TDateTime SignerTime(HCRYPTMSG AMsg)
{
    DWORD size = 0;
    TKzCryptBuffer buffer = CryptMsgGetParam(AMsg, CMSG_SIGNER_INFO_PARAM, 0, size, true);
    const auto* signer = reinterpret_cast<const certcommon::TCMSG_SIGNER_INFO*>(buffer.get());
    TDateTime result = 0;
    for (DWORD i = 0; i < signer->AuthAttrs.cAttr; ++i) {
        const TCRYPT_ATTRIBUTE& attribute = signer->AuthAttrs.rgAttr[i];
        if (!attribute.pszObjId || std::string(attribute.pszObjId) != certcommon::kSigningTimeOID ||
            attribute.cValue == 0)
            continue;
        const TCRYPTOAPI_BLOB& value = attribute.rgValue[0];
        Ref<IKzMemoryBuffer> decoded =
            CryptDecodeObjectEx(kCertEncoding, reinterpret_cast<const char*>(certcommon::PKCS_UTC_TIME),
                                value.pbData, value.cbData, 0, nullptr);
        const auto* time = static_cast<const TFILETIME*>(decoded->GetMemory());
        result = KzFileTimeToDateTime((UInt64(time->dwHighDateTime) << 32) | time->dwLowDateTime);
    }
    return result;
}

} // namespace

TDateTime TKzCustomCertStore::VerifyMessageTimeStamp(const void* Source, LongWord ASourceSize,
                                                     TKzCertificateList* ACertList)
{
    TCRYPTOAPI_BLOB blob{ASourceSize, static_cast<Byte*>(const_cast<void*>(Source))};
    DWORD encoding = 0, content = 0, format = 0;
    TStoreHolder store;
    HCRYPTMSG msg = nullptr;
    const bool found = CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, encoding, content, format,
                                        store.Handle, msg, nullptr);
    TMessageHolder holder{msg};
    if (!found || !msg) return 0;
    return SignerTime(msg);
}

TDateTime TKzCustomCertStore::VerifyMessageTimeStamp(const AnsiString& ASource, TKzBinEncoding AEncoding,
                                                     TKzCertificateList* ACertList)
{
    TBytes data = DecodeText(ASource, AEncoding);
    return VerifyMessageTimeStamp(data.data(), static_cast<LongWord>(data.size()), ACertList);
}

TDateTime TKzCustomCertStore::VerifyMessageTimeStamp(TStream& ASource, TKzCertificateList* ACertList)
{
    TBytes data = ReadAll(ASource);
    return VerifyMessageTimeStamp(data.data(), static_cast<LongWord>(data.size()), ACertList);
}

} // namespace kz::capi
