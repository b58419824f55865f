#include "../uKzBCrypt.h"
#include "../uKzBCrypt/KeyKinds.h"
#include "../uKzCryptUtils.h"
#include "../uKzNCrypt.h"
#include "Flags.h"

#include <cstring>
#include <cwctype>

namespace kz::cng {

namespace {

constexpr std::size_t kSelfBuiltRecord = 16;

/// The index of the first table entry that names the algorithm, ignoring case; -1 for none.
int AlgorithmIndex(const char16_t* name)
{
    for (int i = 0; name && i < kCryptAlgorithmCount; ++i)
        if (SameKeyText(name, KzCryptAlgorithm[i])) return i;
    return -1;
}

/// Reads a text property, its terminator included, into `into`; false when the size query failed
/// quietly (only when not `raise`).
bool ReadTextProperty(NativeUInt handle, const char16_t* name, TKzBytes& into, bool raise)
{
    ULONG size = NCryptGetProperty(handle, name, nullptr, 0, 0, raise);
    if (size == 0) return false;
    into = TKzBytes::Create(size);
    size = NCryptGetProperty(handle, name, into.GetBuffer(), size, 0, true);
    into.SetSize(size);
    return true;
}

void AppendLength(TBytes& out, std::size_t n)
{
    if (n < 0x80) {
        out.push_back(static_cast<Byte>(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, static_cast<Byte>(n)});
    } else {
        out.insert(out.end(), {0x82, static_cast<Byte>(n >> 8), static_cast<Byte>(n)});
    }
}

TBytes Tagged(Byte tag, const TBytes& content)
{
    TBytes out{tag};
    AppendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

/// The SubjectPublicKeyInfo (id-ecPublicKey on a named curve, uncompressed point) of an
/// ECCPUBLICBLOB: magic, coordinate length, X, Y.
TBytes EccPublicBlobToDER(const TKzBytes& blob)
{
    static const TBytes kEcPublicKey{0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
    static const TBytes kP256{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    static const TBytes kP384{0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22};
    static const TBytes kP521{0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x23};
    LongWord coordinate = 0;
    if (blob.GetSize() >= 8) std::memcpy(&coordinate, blob.GetBuffer() + 4, 4);
    const TBytes* curve = coordinate == 32   ? &kP256
                          : coordinate == 48 ? &kP384
                          : coordinate == 66 ? &kP521
                                             : nullptr;
    if (curve == nullptr || blob.GetSize() < 8 + 2 * std::size_t{coordinate}) Unsupported();
    TBytes algorithm = kEcPublicKey;
    algorithm.insert(algorithm.end(), curve->begin(), curve->end());
    TBytes point{0x00, 0x04};
    point.insert(point.end(), blob.GetBuffer() + 8, blob.GetBuffer() + 8 + 2 * coordinate);
    TBytes body = Tagged(0x30, algorithm), bits = Tagged(0x03, point);
    body.insert(body.end(), bits.begin(), bits.end());
    return Tagged(0x30, body);
}

} // namespace

bool SameKeyText(const char16_t* a, const String& b)
{
    std::size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return a[i] == 0 && i == b.size();
}

TKzNCryptKey::TKzNCryptKey(TKzNCryptKeyStore* AStore, PNCryptKeyName AKeyInfo)
    : FStore(AStore), FKeyInfo(AKeyInfo), FIsNCryptKeyInfo(true)
{
}

TKzNCryptKey::TKzNCryptKey(TKzNCryptKeyStore* AStore, NativeUInt AKeyHandle, bool AOwnsHandle)
    : FStore(AStore), FHandle(AKeyHandle), FOwnsHandle(AOwnsHandle), FIsNCryptKeyInfo(false)
{
    static_assert(sizeof(TNCryptKeyName) >= kSelfBuiltRecord);
    FKeyInfo = new TNCryptKeyName{};
    try {
        ReadTextProperty(FHandle, u"Algorithm Name", FAlgId, true);
        FKeyInfo->pszAlgid = reinterpret_cast<LPWSTR>(FAlgId.GetBuffer());
        if (ReadTextProperty(FHandle, u"Name", FName, false))
            FKeyInfo->pszName = reinterpret_cast<LPWSTR>(FName.GetBuffer());
        // The record says which key set the key lives in, as an enumerated one does.
        if (FStore->GetIsMachineKeyStore()) FKeyInfo->dwFlags = NCRYPT_MACHINE_KEY_FLAG;
    } catch (...) {
        delete FKeyInfo;
        if (FOwnsHandle) NCryptFreeObject(FHandle);
        throw;
    }
}

TKzNCryptKey::~TKzNCryptKey()
{
    if (FHandle != 0 && FOwnsHandle) NCryptFreeObject(FHandle);
    if (FIsNCryptKeyInfo) {
        try {
            NCryptFreeBuffer(FKeyInfo);
        } catch (const std::exception&) {
        }
    } else {
        delete FKeyInfo;
    }
}

NativeUInt TKzNCryptKey::GetHandle()
{
    if (FHandle == 0)
        FHandle = NCryptOpenKey(FStore->GetHandle(), FKeyInfo->pszName, FKeyInfo->dwLegacyKeySpec,
                                FKeyInfo->dwFlags);
    return FHandle;
}

String TKzNCryptKey::GetKeyName()
{
    return FKeyInfo->pszName ? String(reinterpret_cast<const char16_t*>(FKeyInfo->pszName)) : String();
}

TKzCryptAlgorithm TKzNCryptKey::GetAlgorithm()
{
    const auto* name = reinterpret_cast<const char16_t*>(FKeyInfo->pszAlgid);
    const int index = AlgorithmIndex(name);
    if (index < 0)
        throw Exception(Format(u"There is no emumeration value for %s!", {String(name ? name : u"")}));
    return static_cast<TKzCryptAlgorithm>(index);
}

bool TKzNCryptKey::GetIsMachineKey()
{
    return (FKeyInfo->dwFlags & NCRYPT_MACHINE_KEY_FLAG) != 0;
}

Cardinal TKzNCryptKey::GetKeyBitLen()
{
    Cardinal bits = 0;
    NCryptGetProperty(GetHandle(), u"Length", reinterpret_cast<PUCHAR>(&bits), sizeof bits, 0, true);
    return bits;
}

TKzBytes TKzNCryptKey::DeriveKey(TKzCryptAlgorithm, TKzCryptAlgorithm, PNCryptBufferDesc AParameters,
                                 Cardinal AFlags)
{
    const ULONG flags = AFlags | NCRYPT_SILENT_FLAG;
    ULONG size = NCryptKeyDerivation(GetHandle(), AParameters, nullptr, 0, flags);
    TKzBytes result = TKzBytes::Create(size);
    size = NCryptKeyDerivation(GetHandle(), AParameters, result.GetBuffer(), size, flags);
    result.SetSize(size);
    return result;
}

TKzBytes TKzNCryptKey::DeriveKey_PBKDF2(Integer AIterationCount, TKzCryptAlgorithm AHashAlgorithm)
{
    return DeriveKey_PBKDF2(TKzBytes(), AIterationCount, AHashAlgorithm);
}

TKzBytes TKzNCryptKey::DeriveKey_PBKDF2(const TKzBytes& ASalt, Integer AIterationCount,
                                        TKzCryptAlgorithm AHashAlgorithm)
{
    ULONG hashBytes = 0;
    const char16_t* hash = KzCryptAlgorithmParam(AHashAlgorithm, hashBytes);
    Int64 iterations = AIterationCount;
    TBCryptBuffer buffers[3] = {{hashBytes, KDF_HASH_ALGORITHM, const_cast<char16_t*>(hash)},
                                {static_cast<ULONG>(ASalt.GetSize()), KDF_SALT,
                                 ASalt.IsEmpty() ? nullptr : const_cast<Byte*>(ASalt.GetBuffer())},
                                {sizeof iterations, KDF_ITERATION_COUNT, &iterations}};
    TNCryptBufferDesc parameters{0, 3, buffers};
    return DeriveKey(calgPBKDF2, AHashAlgorithm, &parameters, 0);
}

TKzBytes TKzNCryptKey::DeriveKey_CAPI(TKzCryptAlgorithm ATargetCipher, TKzCryptAlgorithm AHashAlgorithm)
{
    ULONG hashBytes = 0;
    const char16_t* hash = KzCryptAlgorithmParam(AHashAlgorithm, hashBytes);
    TBCryptBuffer buffer{hashBytes, KDF_HASH_ALGORITHM, const_cast<char16_t*>(hash)};
    TNCryptBufferDesc parameters{0, 1, &buffer};
    const bool aes =
        ATargetCipher == calgAES || ATargetCipher == calgAES_GMAC || ATargetCipher == calgAES_CMAC;
    return DeriveKey(calgCAPI_KDF, AHashAlgorithm, &parameters,
                     aes ? KDF_USE_SECRET_AS_HMAC_KEY_FLAG_AES : 0);
}

TKzBytes TKzNCryptKey::SignHash(const TKzBytes& AHashDigest, TKzCryptAlgorithm AHashAlgorith)
{
    RequireData(AHashDigest.IsEmpty(), __FILE__, __LINE__);
    const int index = AlgorithmIndex(reinterpret_cast<const char16_t*>(FKeyInfo->pszAlgid));
    const bool padded = index < 0 || index >= calgRSA;
    auto* hash = const_cast<Byte*>(AHashDigest.GetBuffer());
    const auto hashSize = static_cast<ULONG>(AHashDigest.GetSize());
    ULONG size = NCryptSignHash(GetHandle(), nullptr, hash, hashSize, nullptr, 0, NCRYPT_SILENT_FLAG);
    TKzBytes signature = TKzBytes::Create(size);
    TBCRYPT_PKCS1_PADDING_INFO padding{KzCryptAlgorithm[AHashAlgorith]};
    size = NCryptSignHash(GetHandle(), padded ? &padding : nullptr, hash, hashSize, signature.GetBuffer(),
                          size, padded ? NCRYPT_SILENT_FLAG | NCRYPT_PAD_PKCS1_FLAG : NCRYPT_SILENT_FLAG);
    signature.SetSize(size);
    return signature;
}

const char16_t* TKzNCryptKey::BlobType(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat)
{
    const TKzCryptAlgorithm a = GetAlgorithm();
    const bool pub = AExportType == caktPublic, cng = AFormat == cakfCNG;
    if (IsRsa(a))
        return cng ? (pub ? u"RSAPUBLICBLOB" : u"RSAPRIVATEBLOB")
                   : (pub ? u"CAPIPUBLICBLOB" : u"CAPIPRIVATEBLOB");
    if (a == calgDH)
        return cng ? (pub ? u"DHPUBLICBLOB" : u"DHPRIVATEBLOB")
                   : (pub ? u"CAPIDHPUBLICBLOB" : u"CAPIDHPRIVATEBLOB");
    if (a == calgDSA)
        return cng ? (pub ? u"DSAPUBLICBLOB" : u"DSAPRIVATEBLOB")
                   : (pub ? u"CAPIDSAPUBLICBLOB" : u"CAPIDSAPRIVATEBLOB");
    if (IsEcc(a)) {
        if (cng) return pub ? u"ECCPUBLICBLOB" : u"ECCPRIVATEBLOB";
        throw Exception(u"Eliptic Key Keys can only be exported in the BCrypt format!");
    }
    Unsupported();
}

TKzBytes TKzNCryptKey::Export(const char16_t* ABlobType)
{
    ULONG size = NCryptExportKey(GetHandle(), 0, ABlobType, nullptr, nullptr, 0, 0);
    TKzBytes blob = TKzBytes::Create(size);
    size = NCryptExportKey(GetHandle(), 0, ABlobType, nullptr, blob.GetBuffer(), size, 0);
    blob.SetSize(size);
    return blob;
}

TKzBytes TKzNCryptKey::ToDER(TKzCryptASymKeyType AExportType)
{
    const TKzCryptAlgorithm a = GetAlgorithm();
    if (AExportType == caktPublic) {
        if (IsEcdsa(a)) return TKzBytes::FromArray(EccPublicBlobToDER(Export(u"ECCPUBLICBLOB")));
        if (!IsRsa(a)) Unsupported();
        return RsaCapiBlobToDER(Export(u"CAPIPUBLICBLOB"), false);
    }
    if (IsEcdsa(a)) return Export(u"ECCPRIVATEBLOB");
    if (!IsRsa(a)) Unsupported();
    return RsaCapiBlobToDER(Export(u"CAPIPRIVATEBLOB"), true);
}

TKzBytes TKzNCryptKey::ToBytes(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat)
{
    switch (AFormat) {
    case cakfPEM:
        return TKzBytes::Create(ToPEM(AExportType), true);
    case cakfDER:
        return ToDER(AExportType);
    case cakfOpaque:
        return Export(u"OpaqueKeyBlob");
    default:
        return Export(BlobType(AExportType, AFormat));
    }
}

String TKzNCryptKey::ToPEM(TKzCryptASymKeyType AExportType)
{
    const TKzBytes der = ToDER(AExportType);
    const String label = AExportType == caktPublic ? String(u"PUBLIC")
                                                   : String(KzCryptAlgorithm[GetAlgorithm()]) + u" PRIVATE";
    return u"-----BEGIN " + label + u" KEY-----\r\n" + PemBodyLines(der) + u"-----END " + label +
           u" KEY-----\r\n";
}

} // namespace kz::cng
