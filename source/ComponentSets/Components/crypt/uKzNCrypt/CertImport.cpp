#include "../uKzCertCommon/Extensions.h"
#include "../uKzCryptUtils.h"
#include "CertRecords.h"

#include <kz/base/Utils.h>

#include <kz/rtl/Streams.h>

#include <algorithm>
#include <vector>

namespace kz::cng {

namespace {

constexpr LongWord kUtf16 = 1200;
constexpr LongWord kUtf8 = 65001;
constexpr std::size_t kArmourProbe = 10;
constexpr DWORD kPfxExportFlags =
    EXPORT_PRIVATE_KEYS | REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY | REPORT_NO_PRIVATE_KEY;

/// What a certificate file holds: the certificate and, from PEM, a private key with its label.
struct TCertificateInput
{
    TBytes Certificate;
    TBytes Key;
    String KeyLabel;
};

constexpr const char16_t* kSec1Label = u"EC PRIVATE KEY";
constexpr Byte kSequenceTag = 0x30, kIntegerTag = 0x02, kOctetStringTag = 0x04, kBitStringTag = 0x03;
constexpr Byte kCurveTag = 0xA0, kPublicKeyTag = 0xA1, kUncompressedPoint = 4;
constexpr Byte kSec1Version = 1;

/// The decoded body of an "EC PRIVATE KEY" block, as `openssl ecparam -genkey` writes it; empty
/// without one.
TBytes Sec1Block(TStream& s)
{
    const TBytes bytes = s.ReadBytesExact(s.GetSize() - s.GetPosition());
    const std::string text(bytes.begin(), bytes.end());
    const std::string begin = "-----BEGIN EC PRIVATE KEY-----", end = "-----END EC PRIVATE KEY-----";
    const std::size_t from = text.find(begin);
    const std::size_t to = from == std::string::npos ? from : text.find(end, from);
    if (to == std::string::npos) return {};
    std::string body;
    for (char c : text.substr(from + begin.size(), to - from - begin.size()))
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') body += c;
    return TKzNetEncoding::Base64Ex().DecodeStringToBytes(FromUtf8(body));
}

/// The elements of the ECPrivateKey (SEC 1) sequence; false when the data is none.
bool Sec1Elements(const TBytes& der, std::vector<certcommon::TDerElement>& elements)
{
    std::size_t at = 0;
    certcommon::TDerElement outer;
    if (!certcommon::NextDerElement(der, at, outer) || outer.Tag != kSequenceTag) return false;
    const TBytes content(outer.Content, outer.Content + outer.Length);
    at = 0;
    certcommon::TDerElement e;
    while (at < content.size() && certcommon::NextDerElement(content, at, e))
        elements.push_back(e);
    // The content pointers must outlive `content`: point them into `der` instead.
    const std::ptrdiff_t shift = outer.Content - content.data();
    for (certcommon::TDerElement& element : elements)
        element.Content += shift;
    return elements.size() >= 2 && elements[0].Tag == kIntegerTag && elements[0].Length == 1 &&
           elements[0].Content[0] == kSec1Version && elements[1].Tag == kOctetStringTag;
}

bool IsSec1Key(const TBytes& der)
{
    std::vector<certcommon::TDerElement> elements;
    return Sec1Elements(der, elements);
}

/// The CNG private blob of an ECPrivateKey of one of the three curves, which its public point tells.
TBytes EccBlobOfSec1(const TBytes& der, TKzCryptAlgorithm& curve)
{
    std::vector<certcommon::TDerElement> elements;
    if (!Sec1Elements(der, elements)) throw Exception(u"The EC PRIVATE KEY block holds no EC private key!");
    TBytes point;
    for (const certcommon::TDerElement& e : elements) {
        if (e.Tag != kPublicKeyTag) continue;
        std::size_t at = 0;
        certcommon::TDerElement bits;
        const TBytes inner(e.Content, e.Content + e.Length);
        if (certcommon::NextDerElement(inner, at, bits) && bits.Tag == kBitStringTag && bits.Length > 2 &&
            bits.Content[0] == 0 && bits.Content[1] == kUncompressedPoint)
            point.assign(bits.Content + 2, bits.Content + bits.Length);
    }
    struct TCurve
    {
        std::size_t Size;
        TKzCryptAlgorithm Algorithm;
        LongWord Magic;
    };
    static constexpr TCurve kCurves[] = {
        {32, calgECDSA_P256, 0x32534345}, {48, calgECDSA_P384, 0x34534345}, {66, calgECDSA_P521, 0x36534345}};
    for (const TCurve& c : kCurves) {
        if (point.size() != 2 * c.Size || elements[1].Length > c.Size) continue;
        curve = c.Algorithm;
        TBytes blob(8 + 3 * c.Size, 0);
        for (int i = 0; i < 4; ++i) {
            blob[i] = static_cast<Byte>(c.Magic >> (8 * i));
            blob[4 + i] = static_cast<Byte>(c.Size >> (8 * i));
        }
        std::copy(point.begin(), point.end(), blob.begin() + 8);
        std::copy(elements[1].Content, elements[1].Content + elements[1].Length,
                  blob.end() - static_cast<std::ptrdiff_t>(elements[1].Length));
        return blob;
    }
    throw Exception(
        u"The EC PRIVATE KEY block holds a key of an unsupported curve or without its public key!");
}

TCertificateInput ReadCertificateInput(TStream& s)
{
    TCertificateInput input;
    const Int64 start = s.GetPosition();
    char probe[kArmourProbe] = {};
    const Int64 n = s.Read(probe, kArmourProbe);
    if (n == static_cast<Int64>(kArmourProbe) && std::string(probe, kArmourProbe) == "-----BEGIN") {
        s.SetPosition(start);
        input.Certificate = DecodePEMData(s, pemCertificate);
        if (input.Certificate.empty()) throw Exception(u"The PEM file contains no certificate data");
        s.SetPosition(start);
        input.Key = DecodePEMData(s, pemPrivateKey, input.KeyLabel);
        if (input.Key.empty()) {
            s.SetPosition(start);
            input.Key = Sec1Block(s);
            if (!input.Key.empty()) input.KeyLabel = kSec1Label;
        }
        return input;
    }
    s.SetPosition(start);
    input.Certificate = s.ReadBytesExact(s.GetSize() - start);
    if (input.Certificate.empty()) throw Exception(u"No certificate data provided!");
    return input;
}

Ref<IKzNCryptKey> ImportLabelledKey(TKzNCryptKeyStore& store, const TCertificateInput& input, bool exportable)
{
    // An EC key of its own block, or the one inside a PKCS #8 block, goes in as the CNG blob of
    // its curve.
    if (input.KeyLabel == kSec1Label || IsSec1Key(input.Key)) {
        TKzCryptAlgorithm curve = calgECDSA_P256;
        TBytes blob = EccBlobOfSec1(input.Key, curve);
        Ref<IKzNCryptKey> key = store.ImportKey(curve, cakfCNG, TKzBytes::FromArray(blob), exportable);
        KzWipeMemory(blob.data(), blob.size());
        return key;
    }
    TKzBytes data = TKzBytes::FromArray(input.Key);
    if (input.KeyLabel == u"ECDSA_P256 PRIVATE KEY")
        return store.ImportKey(calgECDSA_P256, cakfCNG, data, exportable);
    if (input.KeyLabel == u"ECDSA_P384 PRIVATE KEY")
        return store.ImportKey(calgECDSA_P384, cakfCNG, data, exportable);
    if (input.KeyLabel == u"ECDSA_P521 PRIVATE KEY")
        return store.ImportKey(calgECDSA_P521, cakfCNG, data, exportable);
    return store.ImportKey(calgRSA, cakfDER, data, exportable);
}

TBytes PfxBytes(HCERTSTORE store, const String& password, bool exportKeys)
{
    const DWORD flags = exportKeys ? kPfxExportFlags : 0;
    TCRYPT_DATA_BLOB blob{0, nullptr};
    PFXExportCertStoreEx(store, blob, password, flags);
    TBytes bytes(blob.cbData);
    blob.pbData = bytes.data();
    PFXExportCertStoreEx(store, blob, password, flags);
    bytes.resize(blob.cbData);
    return bytes;
}

} // namespace

Ref<IKzCertificate> TKzCertStore::AddCertificate(TStream& AStream, bool AExportableKey)
{
    TCertificateInput input;
    // The mark is read again by the text stream, which converts what follows it.
    const Int64 start = AStream.GetPosition();
    const LongWord codePage = KzGetCodePage(AStream);
    AStream.SetPosition(start);
    if (codePage == kUtf16 || codePage == kUtf8) {
        TKzStringStream text(0, 16);
        text.LoadFromStream(AStream, false, true, true, -1);
        input = ReadCertificateInput(text);
    } else {
        input = ReadCertificateInput(AStream);
    }
    // Everything is checked before the store changes: a bad certificate or key adds nothing.
    TContextHolder context(CertCreateCertificateContext(kCertMsgEncoding, input.Certificate.data(),
                                                        static_cast<DWORD>(input.Certificate.size())));
    Ref<IKzNCryptKey> key;
    if (!input.Key.empty()) {
        Ref<TKzNCryptKeyStore> keys = SoftwareKeyStore(FStoreType == cstLocalMachine);
        key = ImportLabelledKey(*keys, input, AExportableKey);
    }
    KzWipeMemory(input.Key.data(), input.Key.size());
    return AddCertificateToStore(context.Context, key);
}

Ref<IKzCertificate> TKzCertStore::AddCertificate(const String& ACertData)
{
    TKzStringStream text(ACertData, 0);
    text.SetPosition(0);
    return AddCertificate(text, true);
}

Ref<IKzCertificate> TKzCertStore::AddCertificate(const String& ACertData, const String& APrivKeyData,
                                                 bool AExportableKey)
{
    TKzStringStream text(ACertData + APrivKeyData, 0);
    text.SetPosition(0);
    return AddCertificate(text, AExportableKey);
}

Ref<IKzCertificate> TKzCertStore::AddCertificate(const String& AFileName, Word Mode, bool AExportableKey)
{
    TFileStream file(AFileName, Mode);
    return AddCertificate(file, AExportableKey);
}

void TKzCertStore::ImportPFX(TStream& APFXData, const String& APassword)
{
    Ref<IKzMemoryCertStore> pfx = TKzNCrypt::OpenPFX(APFXData, APassword);
    // Every key is read and moved before anything is added, so that a key that fails adds nothing.
    // Certificates without a key (the issuers of a chain, as a PFX from a CA carries them) come in
    // without one.
    Ref<TKzNCryptKeyStore> keys = SoftwareKeyStore(FStoreType == cstLocalMachine);
    std::vector<std::pair<Ref<IKzCertificate>, Ref<IKzNCryptKey>>> entries;
    Ref<IKzCertificateEnumerator> walk = pfx->GetEnumerator();
    while (walk->MoveNext()) {
        Ref<IKzCertificate> certificate = walk->GetCurrent();
        Ref<IKzNCryptKey> key;
        if (Ref<IKzNCryptKey> pfxKey = certificate->GetPrivKey(false)) {
            TKzBytes blob = pfxKey->ToBytes(caktPrivate, cakfCNG);
            key = keys->ImportKey(pfxKey->GetAlgorithm(), cakfCNG, blob);
        }
        entries.emplace_back(certificate, key);
    }
    for (auto& [certificate, key] : entries) {
        TContextHolder copy(certificate->CertContext(true));
        AddCertificateToStore(copy.Context, key);
    }
}

void TKzCertStore::ImportPFX(const String& APFXFileName, Word AMode, const String& APassword)
{
    TFileStream file(APFXFileName, AMode);
    ImportPFX(file, APassword);
}

void TKzCertStore::ExportToPFX(TStream& AStream, const String& APassword, bool AExportPrivateKeys)
{
    const TBytes bytes = PfxBytes(FStoreHandle, APassword, AExportPrivateKeys);
    AStream.WriteBuffer(bytes.data(), bytes.size());
}

void TKzCertStore::ExportToPFX(const String& AFilename, const String& APassword, bool AExportPrivateKeys)
{
    // Made in full before the file is touched, and put in place in one step.
    const TBytes bytes = PfxBytes(FStoreHandle, APassword, AExportPrivateKeys);
    WriteFileAtomic(AFilename, bytes.data(), bytes.size());
}

} // namespace kz::cng
