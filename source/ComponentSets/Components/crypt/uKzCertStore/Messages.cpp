#include "../uKzCertCommon/SigningTime.h"
#include "../uKzCertStore.h"
#include "SysCert.h"

#include <kz/base/Utils.h>

#include <cstring>

namespace kz::capi {

using namespace sys;

namespace {

constexpr LongWord CMSG_RC4_NO_SALT_FLAG = 0x40000000;
constexpr LongWord CRYPT_E_NO_SIGNER = 0x8009200E;
constexpr LongWord CRYPT_E_NO_DECRYPT_CERT = 0x8009200C;
constexpr Word kSigningTimeVersion = 601;
const char* const kRC4OID = "1.2.840.113549.3.4";

struct TRC4AuxInfo
{
    DWORD cbSize;
    DWORD dwBitLen;
};

struct TAlgorithmOID
{
    Word Id;
    const char* OID;
};
// The identifiers whose object identifier the system would have to name have none here.
constexpr TAlgorithmOID kContentAlgorithms[] = {
    {0x6601, "1.3.14.3.2.7"},
    {0x6602, "1.2.840.113549.3.2"},
    {0x6603, "1.2.840.113549.3.7"},
    {0x660D, "1.2.840.113549.3.9"},
    {0x660E, "2.16.840.1.101.3.4.1.2"},
    {0x660F, "2.16.840.1.101.3.4.1.22"},
    {0x6610, "2.16.840.1.101.3.4.1.42"},
    {0x6611, "2.16.840.1.101.3.4.1.2"},
    {0x6801, "1.2.840.113549.3.4"},
};

const char* ContentOID(TKzDataEncryptAlgorithm AAlgorithm)
{
    for (const TAlgorithmOID& a : kContentAlgorithms)
        if (a.Id == static_cast<Word>(AAlgorithm)) return a.OID;
    return "";
}

/// A context of the certificate that the caller frees: from its store, or made from its bytes.
PCCERT_CONTEXT ContextOf(TKzCertificate* ACert)
{
    PCCERT_CONTEXT context = ACert->GetContext(ACert->GetStore() != nullptr);
    if (!context) throw Exception(u"Failed to calculate the certificate context!");
    return context;
}

TBytes ReadAll(TStream& AStream)
{
    TKzReadBuffer data;
    KzStreamToReadBuf(AStream, data);
    return TBytes(data.Data, data.Data + data.Size);
}

AnsiString EncodeText(const TKzCryptBuffer& ABuffer, LongWord ASize, TKzBinEncoding AEncoding)
{
    return ToUtf8(TKzNetEncoding::GetEncoding(AEncoding).EncodeBytesToString(ABuffer.get(), ASize));
}

TBytes DecodeText(const AnsiString& AText, TKzBinEncoding AEncoding)
{
    return TKzNetEncoding::GetEncoding(AEncoding).DecodeStringToBytes(FromUtf8(AText));
}

TBytes MarkedUtf8(const String& AText)
{
    std::string utf8 = "\xEF\xBB\xBF" + ToUtf8(AText);
    return TBytes(utf8.begin(), utf8.end());
}

/// Content as text by its byte-order mark: UTF-16, UTF-8, else 8-bit text of the ANSI code page.
String ContentText(const Byte* AData, LongWord ASize)
{
    TKzMemoryStream stream;
    if (ASize) stream.WriteBuffer(AData, ASize);
    stream.SetPosition(0);
    LongWord codePage = KzGetCodePage(stream);
    Int64 at = stream.GetPosition();
    const char* rest = reinterpret_cast<const char*>(AData) + at;
    std::size_t restSize = static_cast<std::size_t>(ASize - at);
    if (codePage == 1200) {
        String text(restSize / 2, u'\0');
        if (!text.empty()) std::memcpy(text.data(), rest, text.size() * 2);
        return text;
    }
    if (codePage == 65001) return KzUTF8Decode(std::string(rest, restSize));
    return TKzEncoding::ConvertA(std::string(rest, restSize), 0);
}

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

TKzCryptBuffer TKzCustomCertStore::SignMessage(const void* Source, LongWord ASourceSize,
                                               TKzCertificate* ACert, LongWord& DestSize,
                                               const AnsiString& AHashAlgorithm,
                                               const bool ADetachedSignature)
{
    TContextHolder context(ContextOf(ACert));
    TBytes signingTime = certcommon::EncodeSigningTime(NowUTC());
    TCRYPTOAPI_BLOB timeValue{static_cast<DWORD>(signingTime.size()), signingTime.data()};
    TCRYPT_ATTRIBUTE timeAttribute{certcommon::kSigningTimeOID, 1, &timeValue};
    const bool withTime = KzGetWindowsVersion() >= kSigningTimeVersion;

    PCCERT_CONTEXT signer = context.get();
    TCRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof(para);
    para.dwMsgEncodingType = kCertEncoding;
    para.pSigningCert = signer;
    para.HashAlgorithm.pszObjId = const_cast<char*>(AHashAlgorithm.c_str());
    para.cMsgCert = 1;
    para.rgpMsgCert = &signer;
    para.cAuthAttr = withTime ? 1 : 0;
    para.rgAuthAttr = withTime ? &timeAttribute : nullptr;
    const Byte* items[] = {static_cast<const Byte*>(Source)};
    DWORD sizes[] = {ASourceSize};
    DWORD size = 0;
    TKzCryptBuffer signedBlob = CryptSignMessage(&para, ADetachedSignature, 1, items, sizes, size);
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
    return EncodeText(blob, size, AEncoding);
}

AnsiString TKzCustomCertStore::SignMessage(const String& ASource, TKzCertificate* ACert,
                                           const AnsiString& AHashAlgorithm, TKzBinEncoding AEncoding,
                                           const bool ADetachedSignature)
{
    TBytes data = MarkedUtf8(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob = SignMessage(data.data(), static_cast<LongWord>(data.size()), ACert, size,
                                      AHashAlgorithm, ADetachedSignature);
    return EncodeText(blob, size, AEncoding);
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
    TRC4AuxInfo rc4{sizeof(TRC4AuxInfo), CMSG_RC4_NO_SALT_FLAG};
    TCRYPT_ENCRYPT_MESSAGE_PARA para{};
    para.cbSize = sizeof(para);
    para.dwMsgEncodingType = kCertEncoding;
    para.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>(oid);
    para.pvEncryptionAuxInfo = std::string(oid) == kRC4OID ? &rc4 : nullptr;
    std::vector<TContextHolder> holders;
    std::vector<PCCERT_CONTEXT> contexts;
    for (TKzCertificate* cert : ARecipients) {
        holders.emplace_back(ContextOf(cert));
        contexts.push_back(holders.back().get());
    }
    DWORD size = 0;
    TKzCryptBuffer blob =
        sys::CryptEncryptMessage(&para, static_cast<DWORD>(contexts.size()), contexts.data(),
                                 static_cast<const Byte*>(Source), ASourceSize, size);
    DestSize = size;
    return blob;
}

void TKzCustomCertStore::EncryptMessage(TStream& ASource, TStream& ADest, TKzDataEncryptAlgorithm AAlgorithm,
                                        const std::vector<TKzCertificate*>& ARecipients)
{
    TBytes data = ReadAll(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob =
        EncryptMessage(data.data(), static_cast<LongWord>(data.size()), AAlgorithm, ARecipients, size);
    ADest.WriteBuffer(blob.get(), size);
}

AnsiString TKzCustomCertStore::EncryptMessage(TStream& ASource, TKzDataEncryptAlgorithm AAlgorithm,
                                              const std::vector<TKzCertificate*>& ARecipients,
                                              TKzBinEncoding AEncoding)
{
    TBytes data = ReadAll(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob =
        EncryptMessage(data.data(), static_cast<LongWord>(data.size()), AAlgorithm, ARecipients, size);
    return EncodeText(blob, size, AEncoding);
}

AnsiString TKzCustomCertStore::EncryptMessage(const String& ASource, TKzDataEncryptAlgorithm AAlgorithm,
                                              const std::vector<TKzCertificate*>& ARecipients,
                                              TKzBinEncoding AEncoding)
{
    TBytes data = MarkedUtf8(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob =
        EncryptMessage(data.data(), static_cast<LongWord>(data.size()), AAlgorithm, ARecipients, size);
    return EncodeText(blob, size, AEncoding);
}

void TKzCustomCertStore::DecryptMessage(const void* Source, LongWord ASourceSize, TStream& ADest,
                                        TKzCertificate** ACertificate)
{
    HCERTSTORE stores[] = {FStore};
    TCRYPT_DECRYPT_MESSAGE_PARA para{sizeof(TCRYPT_DECRYPT_MESSAGE_PARA), kCertEncoding, 1, stores};
    DWORD size = 0;
    PCCERT_CONTEXT recipient = nullptr;
    TKzCryptBuffer content;
    try {
        content =
            sys::CryptDecryptMessage(&para, static_cast<const Byte*>(Source), ASourceSize, size, &recipient);
    } catch (const EKzCryptException& e) {
        if (static_cast<LongWord>(e.ErrorCode()) != CRYPT_E_NO_DECRYPT_CERT) throw;
        throw Exception(u"Failed to get the Recipients Certificate needed to decrypt the message");
    }
    TContextHolder holder(recipient);
    if (ACertificate && recipient) {
        TKzCertificate found(this, recipient);
        TKzCertificateList& list = GetCertificates();
        for (Integer i = 0; i < list.Count(); ++i)
            if (IsSameCert(&found, list.GetCertificate(i))) {
                *ACertificate = list.GetCertificate(i);
                break;
            }
    }
    ADest.WriteBuffer(content.get(), size);
}

void TKzCustomCertStore::DecryptMessage(TStream& ASource, TStream& ADest, TKzCertificate** ACertificate)
{
    TBytes data = ReadAll(ASource);
    DecryptMessage(data.data(), static_cast<LongWord>(data.size()), ADest, ACertificate);
}

String TKzCustomCertStore::DecryptMessage(const AnsiString& ASource, TKzBinEncoding AEncoding,
                                          TKzCertificate** ACertificate)
{
    AnsiString text;
    for (std::size_t i = 0; i < ASource.size(); ++i)
        if (!(ASource[i] == '\r' && i + 1 < ASource.size() && ASource[i + 1] == '\n'))
            text += ASource[i];
        else
            ++i;
    TBytes data = DecodeText(text, AEncoding);
    TMemoryStream plain;
    DecryptMessage(data.data(), static_cast<LongWord>(data.size()), plain, ACertificate);
    return ContentText(static_cast<const Byte*>(plain.GetMemory()), static_cast<LongWord>(plain.GetSize()));
}

} // namespace kz::capi
