#include "MessageData.h"

#include "../uKzNCryptH.h"

#include <kz/base/Utils.h>

#include <cstring>

namespace kz::capi::detail {

using namespace sys;

namespace {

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

} // namespace

const char* ContentOID(TKzDataEncryptAlgorithm AAlgorithm)
{
    for (const TAlgorithmOID& a : kContentAlgorithms)
        if (a.Id == static_cast<Word>(AAlgorithm)) return a.OID;
    return "";
}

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

AnsiString EncodeText(const Byte* AData, LongWord ASize, TKzBinEncoding AEncoding)
{
    return ToUtf8(TKzNetEncoding::GetEncoding(AEncoding).EncodeBytesToString(AData, ASize));
}

TBytes DecodeText(const AnsiString& AText, TKzBinEncoding AEncoding)
{
    return TKzNetEncoding::GetEncoding(AEncoding).DecodeStringToBytes(FromUtf8(AText));
}

AnsiString WithoutCrLf(const AnsiString& AText)
{
    AnsiString text;
    text.reserve(AText.size());
    for (std::size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') {
            ++i;
            continue;
        }
        text += AText[i];
    }
    return text;
}

TBytes MarkedUtf8(const String& AText)
{
    std::string utf8 = "\xEF\xBB\xBF" + ToUtf8(AText);
    return TBytes(utf8.begin(), utf8.end());
}

TBytes Utf16Bytes(const String& AText)
{
    TBytes bytes;
    bytes.reserve(AText.size() * 2);
    for (Char c : AText) {
        bytes.push_back(static_cast<Byte>(c & 0xFF));
        bytes.push_back(static_cast<Byte>(c >> 8));
    }
    return bytes;
}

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

TKeyProvInfo::TKeyProvInfo(PCCERT_CONTEXT AContext)
{
    DWORD size = 0;
    FBuffer = kz::CertGetCertificateContextProperty(AContext, CERT_KEY_PROV_INFO_PROP_ID, size);
    if (FBuffer && size >= sizeof(TCRYPT_KEY_PROV_INFO))
        FInfo = reinterpret_cast<const TCRYPT_KEY_PROV_INFO*>(FBuffer.get());
}

TAcquiredKey::~TAcquiredKey()
{
    if (Provider && CallerFree) {
        try {
            if (KeySpec == CERT_NCRYPT_KEY_SPEC) {
                NCRYPT_HANDLE key = Provider;
                NCryptFreeObject(key);
            } else {
                CryptReleaseContext(static_cast<HCRYPTPROV>(Provider));
            }
        } catch (...) {
            // Releasing never raises out of a destructor.
        }
    }
}

TBytes StorageKeyBlob(PCCERT_CONTEXT AContext)
{
    TAcquiredKey key;
    bool ok = false;
    try {
        ok = CryptAcquireCertificatePrivateKey(AContext, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, key.Provider,
                                               key.KeySpec, key.CallerFree);
    } catch (const EKzCryptException&) {
        ok = false;
    }
    if (!ok || key.Provider == 0 || key.KeySpec != CERT_NCRYPT_KEY_SPEC) return {};
    TBytes blob(NCryptExportKey(key.Provider, 0, u"CAPIPRIVATEBLOB", nullptr, nullptr, 0, 0));
    const ULONG size = NCryptExportKey(key.Provider, 0, u"CAPIPRIVATEBLOB", nullptr, blob.data(),
                                       static_cast<ULONG>(blob.size()), 0);
    blob.resize(size);
    return blob;
}

void AcquireKey(PCCERT_CONTEXT AContext, TAcquiredKey& AKey)
{
    bool ok = false;
    try {
        ok = CryptAcquireCertificatePrivateKey(AContext, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, AKey.Provider,
                                               AKey.KeySpec, AKey.CallerFree);
    } catch (const EKzCryptException&) {
        ok = false;
    }
    if (!ok || AKey.KeySpec == 0)
        throw Exception(u"You must first load a certificate which can be used to create the signature!");
    KZ_ASSERT(AKey.Provider != 0, u"Assertion failure");
}

} // namespace kz::capi::detail
