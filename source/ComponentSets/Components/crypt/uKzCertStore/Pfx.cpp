#include "../uKzCertStore.h"
#include "SysCert.h"

namespace kz::capi {

using namespace sys;

namespace {

constexpr DWORD EXPORT_PRIVATE_KEYS = 4;
constexpr DWORD REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY = 2;
constexpr DWORD REPORT_NO_PRIVATE_KEY = 1;

constexpr LongWord kImportFlags[] = {
    0x1,    // pioExportableKeys: CRYPT_EXPORTABLE
    0x2,    // pioUserProtected: CRYPT_USER_PROTECTED
    0x20,   // pioMachineKeySet: CRYPT_MACHINE_KEYSET
    0x1000, // pioUserKeySetSet: CRYPT_USER_KEYSET
    0x4000, // pioOverwriteKeys
    0x8000, // pioNoPersistKey: PKCS12_NO_PERSIST_KEY
    0x10,   // pioIncludeExtendedProps: PKCS12_INCLUDE_EXTENDED_PROPERTIES
};

LongWord ImportFlags(TKzPFXImportOptions AOptions)
{
    LongWord flags = 0;
    for (int i = 0; i <= pioIncludeExtendedProps; ++i)
        if (AOptions.Contains(static_cast<TKzPFXImportOption>(i))) flags |= kImportFlags[i];
    return flags;
}

} // namespace

void TKzCustomCertStore::ExportToPFX(TStream& AStream, const String& APassword, bool AExportPrivateKeys)
{
    DWORD flags = AExportPrivateKeys
                      ? EXPORT_PRIVATE_KEYS | REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY | REPORT_NO_PRIVATE_KEY
                      : 0;
    TBytes pfx = PFXExportCertStoreEx(FStore, APassword, flags);
    AStream.WriteBuffer(pfx.data(), pfx.size());
}

void TKzCustomCertStore::ExportToPFX(const String& AFilename, const String& APassword,
                                     bool AExportPrivateKeys)
{
    TMemoryStream bytes;
    ExportToPFX(bytes, APassword, AExportPrivateKeys);
    TFileStream file(AFilename, fmCreate);
    file.WriteBuffer(bytes.GetMemory(), static_cast<std::size_t>(bytes.GetSize()));
}

void TKzCertificate::ExportToPFX(TStream& AStream, const String& APassword, bool AExportPrivateKeys)
{
    TKzMemoryCertStore store(nullptr);
    store.SetActive(true);
    store.AddCertificate(ExportToPEM() + ExportPrivateKeyToPEM());
    store.ExportToPFX(AStream, APassword, AExportPrivateKeys);
}

void TKzCertificate::ExportToPFX(const String& AFilename, const String& APassword, bool AExportPrivateKeys)
{
    TMemoryStream bytes;
    ExportToPFX(bytes, APassword, AExportPrivateKeys);
    TFileStream file(AFilename, fmCreate);
    file.WriteBuffer(bytes.GetMemory(), static_cast<std::size_t>(bytes.GetSize()));
}

void TKzMemoryCertStore::ImportFromPFX(const String& AFileName, const String& APassword,
                                       const TKzPFXImportOptions AOptions)
{
    TFileStream file(AFileName, fmOpenRead | fmShareDenyNone);
    ImportFromPFX(file, APassword, AOptions);
}

void TKzMemoryCertStore::ImportFromPFX(TStream& AStream, const String& APassword,
                                       const TKzPFXImportOptions AOptions)
{
    TKzReadBuffer data;
    KzStreamToReadBuf(AStream, data);
    KZ_ASSERT(data.Size > 0, SAssertionFailed);
    TCRYPTOAPI_BLOB blob{static_cast<DWORD>(data.Size), const_cast<Byte*>(data.Data)};
    HCERTSTORE imported = PFXImportCertStore(blob, APassword, ImportFlags(AOptions));
    if (FStore) CloseStore();
    FStore = imported;
}

void TKzMemoryCertStore::ImportFromP7S(TStream& AStream)
{
    TKzReadBuffer data;
    KzStreamToReadBuf(AStream, data);
    KZ_ASSERT(data.Size > 0, SAssertionFailed);
    HCERTSTORE imported =
        CryptGetMessageCertificates(kCertEncoding, 0, data.Data, static_cast<DWORD>(data.Size));
    if (FStore) CloseStore();
    FStore = imported;
}

} // namespace kz::capi
