#include "../uKzBCrypt.h"
#include "../uKzBCrypt/KeyKinds.h"
#include "../uKzCryptUtils.h"
#include "../uKzNCrypt.h"
#include "Flags.h"

#include <kz/rtl/DateTime.h>

#include <atomic>
#include <cmath>
#include <cwctype>
#include <string>

namespace kz::cng {

namespace {

constexpr double kMillisecondsPerDay = 24.0 * 3600 * 1000;
/// How often a taken name moves on before the provider's error is passed on.
constexpr int kNameAttempts = 1000;

bool IsNamedCurve(TKzCryptAlgorithm a)
{
    return (a >= calgECDH_P256 && a <= calgECDH_P521) || (a >= calgECDSA && a <= calgECDSA_P521);
}

String KeyName(Int64 number)
{
    return u"K" + FromUtf8(std::to_string(number));
}

/// Frees a key handle unless it was handed on.
struct TPendingKey
{
    NativeUInt Handle = 0;
    ~TPendingKey()
    {
        if (Handle != 0) NCryptFreeObject(Handle);
    }
    NativeUInt Release()
    {
        const NativeUInt h = Handle;
        Handle = 0;
        return h;
    }
};

void AllowExport(NativeUInt key)
{
    ULONG policy = NCRYPT_ALLOW_EXPORT_AND_PLAINTEXT;
    NCryptSetProperty(key, u"Export Policy", reinterpret_cast<PUCHAR>(&policy), sizeof policy, 0);
}

bool NameTaken(const EKzNCryptException& e)
{
    return e.ErrorCode() == NTE_EXISTS;
}

/// Runs `make` with fresh generated names until one is free; another failure, or a taken name
/// after kNameAttempts tries, raises the provider's error.
template <class F>
NativeUInt WithFreeName(F make)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return make(KeyName(NextKeyNumber()));
        } catch (const EKzNCryptException& e) {
            if (!NameTaken(e) || attempt == kNameAttempts) throw;
        }
    }
}

/// The import blob type of a CNG, CryptoAPI or DER key; raises for what the algorithm cannot take.
const char16_t* ImportBlobType(TKzCryptAlgorithm a, TKzCryptASymKeyFormat format)
{
    if (format == cakfOpaque) return u"OpaqueTransport";
    if (IsRsa(a)) return format == cakfCSP ? u"CAPIPRIVATEBLOB" : u"RSAPRIVATEBLOB";
    if (a == calgDH || a == calgDSA) {
        if (format == cakfDER) throw Exception(u"Only RSA keys can be imported from DER or PEM!");
        if (a == calgDH) return format == cakfCNG ? u"DHPRIVATEBLOB" : u"CAPIDHPRIVATEBLOB";
        return format == cakfCNG ? u"DSAPRIVATEBLOB" : u"CAPIDSAPRIVATEBLOB";
    }
    if (IsEcc(a)) {
        if (format == cakfCNG) return u"ECCPRIVATEBLOB";
        throw Exception(u"Eliptic Key Keys can only be imported in the BCrypt format!");
    }
    Unsupported();
}

/// The CNG RSA private blob of a PKCS #1 RSAPrivateKey, by way of the CryptoAPI private blob.
TKzBytes RsaBlobOfDER(const TKzBytes& der)
{
    TBytes plain = der.ToArray();
    TBytes capi = DERToPrivKey(plain, pfkPrivateKeyBlob);
    KzWipeMemory(plain.data(), plain.size());
    TKzBytes blob = TKzBytes::FromArray(capi);
    KzWipeMemory(capi.data(), capi.size());
    return CngRsaBlobOfCapi(blob, true);
}

} // namespace

Int64 NextKeyNumber()
{
    static std::atomic<Int64> last{0};
    const auto now = static_cast<Int64>(std::trunc(Now() * kMillisecondsPerDay));
    Int64 previous = last.load();
    Int64 next = 0;
    do {
        next = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

TKzNCryptKeyStore::TKzNCryptKeyStore(const String& AKeyStoreName, bool AIsMachineKeyStore)
    : FKeyStoreName(AKeyStoreName.empty() ? String(MS_KEY_STORAGE_PROVIDER) : AKeyStoreName),
      FIsMachineKeyStore(AIsMachineKeyStore)
{
    FHandle = NCryptOpenStorageProvider(FKeyStoreName.c_str(), 0);
}

TKzNCryptKeyStore::~TKzNCryptKeyStore()
{
    if (FHandle != 0) NCryptFreeObject(FHandle);
}

ULONG TKzNCryptKeyStore::MachineFlag() const
{
    return FIsMachineKeyStore ? NCRYPT_MACHINE_KEY_FLAG : 0;
}

Ref<IKzNCryptKey> TKzNCryptKeyStore::FindKey(const String& AKeyName)
{
    // The provider finds a name itself, ignoring case, and reads that one key only. The walk over
    // every key is left for a name it does not open.
    if (!AKeyName.empty()) {
        NCRYPT_KEY_HANDLE handle = 0;
        try {
            handle = NCryptOpenKey(FHandle, AKeyName.c_str(), 0, NCRYPT_SILENT_FLAG | MachineFlag());
        } catch (const EKzNCryptException&) {
            handle = 0;
        }
        if (handle != 0) return Ref<IKzNCryptKey>(new TKzNCryptKey(this, handle));
    }
    PVOID state = nullptr;
    Ref<IKzNCryptKey> found;
    try {
        while (!found) {
            PNCryptKeyName info = NCryptEnumKeys(FHandle, nullptr, state, NCRYPT_SILENT_FLAG | MachineFlag());
            if (info == nullptr) break;
            if (info->pszName && SameKeyText(reinterpret_cast<const char16_t*>(info->pszName), AKeyName))
                found = Ref<IKzNCryptKey>(new TKzNCryptKey(this, info));
            else
                NCryptFreeBuffer(info);
        }
    } catch (...) {
        if (state) NCryptFreeBuffer(state);
        throw;
    }
    if (state) NCryptFreeBuffer(state);
    return found;
}

Ref<IKzNCryptKey> TKzNCryptKeyStore::OpenKey(const String& AKeyName)
{
    Ref<IKzNCryptKey> key = FindKey(AKeyName);
    if (!key) throw Exception(u"Key not found!");
    return key;
}

Ref<IKzNCryptKey> TKzNCryptKeyStore::OpenKey(NativeUInt AKeyHandle)
{
    return Ref<IKzNCryptKey>(new TKzNCryptKey(this, AKeyHandle));
}

Ref<IKzNCryptKey> TKzNCryptKeyStore::OpenBorrowedKey(NativeUInt AKeyHandle)
{
    return Ref<IKzNCryptKey>(new TKzNCryptKey(this, AKeyHandle, false));
}

Ref<IKzNCryptKey> TKzNCryptKeyStore::ImportOpaqueKey(const TKzBytes& AKeyData)
{
    RequireData(AKeyData.IsEmpty(), __FILE__, __LINE__);
    TPendingKey key;
    key.Handle =
        NCryptImportKey(FHandle, 0, u"OpaqueTransport", nullptr, const_cast<Byte*>(AKeyData.GetBuffer()),
                        static_cast<ULONG>(AKeyData.GetSize()), NCRYPT_DO_NOT_FINALIZE_FLAG | MachineFlag());
    AllowExport(key.Handle);
    NCryptFinalizeKey(key.Handle, 0);
    return OpenKey(key.Release());
}

NativeUInt TKzNCryptKeyStore::ImportNamed(TKzCryptAlgorithm AAlgorithm, const char16_t* ABlobType,
                                          const TKzBytes& ABlob, bool AExportable)
{
    const String algorithm = KzCryptAlgorithm[AAlgorithm];
    return WithFreeName([&](const String& name) {
        TBCryptBuffer buffers[2] = {{static_cast<ULONG>(algorithm.size() * 2), NCRYPTBUFFER_PKCS_ALG_ID,
                                     const_cast<char16_t*>(algorithm.c_str())},
                                    {static_cast<ULONG>((name.size() + 1) * 2), NCRYPTBUFFER_PKCS_KEY_NAME,
                                     const_cast<char16_t*>(name.c_str())}};
        TNCryptBufferDesc parameters{0, 2, buffers};
        TPendingKey key;
        key.Handle =
            NCryptImportKey(FHandle, 0, ABlobType, &parameters, const_cast<Byte*>(ABlob.GetBuffer()),
                            static_cast<ULONG>(ABlob.GetSize()), NCRYPT_DO_NOT_FINALIZE_FLAG | MachineFlag());
        if (AExportable) AllowExport(key.Handle);
        NCryptFinalizeKey(key.Handle, 0);
        return key.Release();
    });
}

Ref<IKzNCryptKey> TKzNCryptKeyStore::ImportKey(TKzCryptAlgorithm AAlgorithm,
                                               TKzCryptASymKeyFormat AKeyDataFormat, const TKzBytes& AKeyData)
{
    return ImportKey(AAlgorithm, AKeyDataFormat, AKeyData, true);
}

Ref<IKzNCryptKey> TKzNCryptKeyStore::ImportKey(TKzCryptAlgorithm AAlgorithm,
                                               TKzCryptASymKeyFormat AKeyDataFormat, const TKzBytes& AKeyData,
                                               bool AExportable)
{
    RequireData(AKeyData.IsEmpty(), __FILE__, __LINE__);
    if (AKeyDataFormat == cakfPEM) {
        TBytes der = DecodePEMData(AKeyData.ToString(true), pemPrivateKey);
        TKzBytes bytes = TKzBytes::FromArray(der);
        KzWipeMemory(der.data(), der.size());
        return ImportKey(calgRSA, cakfDER, bytes, AExportable);
    }
    const char16_t* type = ImportBlobType(AAlgorithm, AKeyDataFormat);
    const TKzBytes blob = AKeyDataFormat == cakfDER ? RsaBlobOfDER(AKeyData) : AKeyData;
    return OpenKey(ImportNamed(AAlgorithm, type, blob, AExportable));
}

Ref<IKzNCryptKey> TKzNCryptKeyStore::GenerateKey(TKzCryptAlgorithm AAlgorithm, Cardinal AKeyBitLen,
                                                 bool AExportable)
{
    return OpenKey(WithFreeName([&](const String& name) {
        TPendingKey key;
        key.Handle =
            NCryptCreatePersistedKey(FHandle, KzCryptAlgorithm[AAlgorithm], name.c_str(), 0, MachineFlag());
        if (!IsNamedCurve(AAlgorithm)) {
            ULONG bits = AKeyBitLen;
            NCryptSetProperty(key.Handle, u"Length", reinterpret_cast<PUCHAR>(&bits), sizeof bits, 0);
        }
        if (AExportable) AllowExport(key.Handle);
        NCryptFinalizeKey(key.Handle, 0);
        return key.Release();
    }));
}

} // namespace kz::cng
