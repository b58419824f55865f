#include "../uKzCryptUtils.h"
#include "CertRecords.h"

#include <kz/rtl/Streams.h>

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
        return input;
    }
    s.SetPosition(start);
    input.Certificate = s.ReadBytesExact(s.GetSize() - start);
    if (input.Certificate.empty()) throw Exception(u"No certificate data provided!");
    return input;
}

Ref<IKzNCryptKey> ImportLabelledKey(TKzNCryptKeyStore& store, const TCertificateInput& input, bool exportable)
{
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
    // Every key is read before anything is added, so that a certificate without a key adds nothing.
    std::vector<std::pair<Ref<IKzCertificate>, Ref<IKzNCryptKey>>> entries;
    Ref<IKzCertificateEnumerator> walk = pfx->GetEnumerator();
    while (walk->MoveNext()) {
        Ref<IKzCertificate> certificate = walk->GetCurrent();
        entries.emplace_back(certificate, certificate->GetPrivKey(true));
    }
    Ref<TKzNCryptKeyStore> keys = SoftwareKeyStore(FStoreType == cstLocalMachine);
    for (auto& [certificate, pfxKey] : entries) {
        TKzBytes blob = pfxKey->ToBytes(caktPrivate, cakfCNG);
        Ref<IKzNCryptKey> key = keys->ImportKey(pfxKey->GetAlgorithm(), cakfCNG, blob);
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
