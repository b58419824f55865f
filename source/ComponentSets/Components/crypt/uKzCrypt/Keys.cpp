// Key objects: registration with the component, parameters, and exports as key blobs, DER and PEM.
#include "../uKzCrypt.h"

#include "Internal.h"

namespace kz::capi {

namespace {

const char* const kPrivateLabel = "RSA PRIVATE KEY";
const char* const kPublicLabel = "PUBLIC KEY";
constexpr std::size_t kPemLine = 64;

/// PEM text: the armour lines and the Base64 text in lines of 64 characters, each ended by CR LF.
AnsiString PemText(const TBytes& der, const char* label)
{
    const std::string base64 = ToUtf8(TKzNetEncoding::Base64Ex().EncodeBytesToString(der.data(), der.size()));
    AnsiString text = std::string("-----BEGIN ") + label + "-----\r\n";
    std::size_t at = 0;
    do {
        text += base64.substr(at, kPemLine) + "\r\n";
        at += kPemLine;
    } while (at < base64.size());
    text += std::string("-----END ") + label + "-----\r\n";
    return text;
}

void WriteText(TStream& stream, const AnsiString& text)
{
    stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

HCRYPTKEY HandleOf(const Ref<IKzCspKey>& key)
{
    return key ? key->GetHandle() : 0;
}

} // namespace

// ---- registration

TKzInterfacedCspObject::TKzInterfacedCspObject(TKzCSP* ACSP) : FCSP(ACSP)
{
    if (FCSP) FCSP->FCspObjects.Add(this);
}

TKzInterfacedCspObject::~TKzInterfacedCspObject()
{
    if (FCSP) FCSP->FCspObjects.Remove(this);
}

void TKzInterfacedCspObject::Finalize()
{
    FFinalized = true;
}

TKzCspKey::TKzCspKey(TKzCSP* ACSP) : TKzInterfacedCspObject(ACSP) {}

TKzCspKey::TKzCspKey(TKzCSP* ACSP, HCRYPTKEY AKey) : TKzInterfacedCspObject(ACSP), FKey(AKey) {}

TKzCspKey::~TKzCspKey()
{
    if (!FFinalized) Finalize();
}

HRESULT TKzCspKey::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IKzCspKey::IID || iid == IInterface::IID) {
        *out = static_cast<IKzCspKey*>(this);
        AddRefCore();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

void TKzCspKey::Finalize()
{
    if (FFinalized) return;
    try {
        CryptDestroyKey(FKey);
    } catch (const Exception&) {
        FKey = 0;
    }
    TKzInterfacedCspObject::Finalize();
}

// ---- parameters

LongWord TKzCspKey::DWordParam(DWORD AParam)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    CryptGetKeyParam(FKey, AParam, reinterpret_cast<Byte*>(&value), size);
    return value;
}

TKzKeyPermissions TKzCspKey::GetPermissions()
{
    const LongWord bits = DWordParam(KP_PERMISSIONS);
    struct Row
    {
        LongWord bit;
        TKzKeyPermission member;
    };
    static const Row kRows[] = {{0x1, kpEncrypt}, {0x2, kpDecrypt}, {0x4, kpExport},
                                {0x8, kpRead},    {0x10, kpWrite},  {0x20, kpMAC},
                                {0x40, kpExport}, {0x80, kpImport}, {0x100, kpArchive}};
    TKzKeyPermissions permissions;
    for (const Row& row : kRows)
        if ((bits & row.bit) != 0) permissions.Include(row.member);
    return permissions;
}

LongWord TKzCspKey::GetKeyLen()
{
    return DWordParam(KP_KEYLEN);
}

TKzAlgorithm TKzCspKey::GetAlgorithm()
{
    if (FAlgorithm == 0) FAlgorithm = DWordParam(KP_ALGID);
    return static_cast<TKzAlgorithm>(FAlgorithm & 0xFFFF);
}

LongWord TKzCspKey::GetBlockSize()
{
    return DWordParam(KP_BLOCKLEN);
}

HCRYPTPROV TKzCspKey::GetProvider()
{
    return FCSP ? FCSP->CRYPTPROV() : 0;
}

// ---- exports

TBytes TKzCspKey::ExportKey(LongWord ABlobType, const Ref<IKzCspKey>& AEncryptKey)
{
    const HCRYPTKEY exportKey = HandleOf(AEncryptKey);
    DWORD size = 0;
    CryptExportKey(FKey, exportKey, ABlobType, 0, nullptr, size);
    TBytes blob(size);
    CryptExportKey(FKey, exportKey, ABlobType, 0, blob.data(), size);
    blob.resize(size);
    return blob;
}

TBytes TKzCspKey::ExportKey(const Ref<IKzCspKey>& AEncryptKey)
{
    return ExportKey(PLAINTEXTKEYBLOB, AEncryptKey);
}

void TKzCspKey::ExportKey(TStream& AStream, const Ref<IKzCspKey>& AEncryptKey)
{
    TBytes blob = ExportKey(AEncryptKey);
    if (!blob.empty()) AStream.WriteBuffer(blob.data(), static_cast<Int64>(blob.size()));
}

TBytes TKzCspKey::ExportPrivateKey(TKzKeyFormat AFormat, const Ref<IKzCspKey>& AEncryptKey)
{
    TBytes blob = ExportKey(PRIVATEKEYBLOB, AEncryptKey);
    return AFormat == kfCryptoAPI ? blob : PrivateBlobToDER(blob);
}

void TKzCspKey::ExportPrivateKey(TStream& AStream, TKzKeyFormat AFormat, const Ref<IKzCspKey>& AEncryptKey)
{
    TBytes bytes = ExportPrivateKey(AFormat, AEncryptKey);
    if (AFormat == kfPEM)
        WriteText(AStream, PemText(bytes, kPrivateLabel));
    else if (!bytes.empty())
        AStream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

String TKzCspKey::ExportPrivateKeyToPEM(const Ref<IKzCspKey>& AEncryptKey)
{
    TKzStringStream text(0);
    ExportPrivateKey(text, kfPEM, AEncryptKey);
    return FromUtf8(text.GetAString());
}

TBytes TKzCspKey::ExportPublicKey(TKzKeyFormat AFormat)
{
    TBytes blob = ExportKey(PUBLICKEYBLOB, nullptr);
    return AFormat == kfCryptoAPI ? blob : PublicBlobToDER(blob);
}

void TKzCspKey::ExportPublicKey(TStream& AStream, TKzKeyFormat AFormat)
{
    TBytes bytes = ExportPublicKey(AFormat);
    if (AFormat == kfPEM)
        WriteText(AStream, PemText(bytes, kPublicLabel));
    else if (!bytes.empty())
        AStream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

AnsiString TKzCspKey::ExportPublicKeyToPEM()
{
    return PemText(ExportPublicKey(kfPEM), kPublicLabel);
}

TBytes TKzCspKey::ExportSessionKey(const Ref<IKzCspKey>& AEncryptKey)
{
    if (!AEncryptKey)
        throw EKzCryptException(u"A valid key-exchange Key is required!",
                                static_cast<Integer>(NTE_BAD_FLAGS));
    return ExportKey(SIMPLEBLOB, AEncryptKey);
}

} // namespace kz::capi
