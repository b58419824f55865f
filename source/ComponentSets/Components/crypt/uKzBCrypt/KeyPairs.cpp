#include "../uKzBCrypt.h"
#include "../uKzCryptUtils.h"
#include "KeyKinds.h"

#include <cstring>

namespace kz::cng {

namespace {

constexpr LongWord kRSA1 = 0x31415352;
constexpr LongWord kRSA2 = 0x32415352;
constexpr std::size_t kCapiHeader = 20;

/// Minimum, maximum and step, checked in that order.
void CheckLength(Word bits, Word maximum, const char16_t* maximumMessage)
{
    if (bits < 512) AssertFailed(u"512 bits is the minimum length!", __FILE__, __LINE__);
    if (bits > maximum) AssertFailed(maximumMessage, __FILE__, __LINE__);
    if (bits % 64 != 0)
        AssertFailed(u"The provided keybit length must be a multiple of 64!", __FILE__, __LINE__);
}

void CheckCurveLength(Word bits, Word expected, const char16_t* message)
{
    if (bits != expected) AssertFailed(message, __FILE__, __LINE__);
}

/// The length to generate: the algorithm's default for 0, else `bits` within its limits.
Word CheckedKeyLength(TKzCryptAlgorithm algorithm, Word bits)
{
    switch (algorithm) {
    case calgRSA:
    case calgRSA_SIGN:
        bits = bits ? bits : 1024;
        CheckLength(bits, 16384, u"16384 bits is the maximum length!");
        return bits;
    case calgDH:
        bits = bits ? bits : 512;
        CheckLength(bits, 4096, u"4096 bits is the maximum length!");
        return bits;
    case calgDSA:
        bits = bits ? bits : 1024;
        CheckLength(bits, 3072, u"3072 bits is the maximum length!");
        return bits;
    case calgECDH:
    case calgECDSA:
        bits = bits ? bits : 256;
        if (bits != 256 && bits != 384 && bits != 521)
            AssertFailed(u"Only 256, 384, 521 bitlengts are supported!", __FILE__, __LINE__);
        return bits;
    case calgECDH_P256:
    case calgECDSA_P256:
        bits = bits ? bits : 256;
        CheckCurveLength(bits, 256, u"The key bitlength for ECDSA_P256 is 256");
        return bits;
    case calgECDH_P384:
    case calgECDSA_P384:
        bits = bits ? bits : 384;
        CheckCurveLength(bits, 384, u"The key bitlength for ECDSA_P384 is 384");
        return bits;
    case calgECDH_P521:
    case calgECDSA_P521:
        bits = bits ? bits : 521;
        CheckCurveLength(bits, 521, u"The key bitlength for ECDSA_P521 is 521");
        return bits;
    default:
        throw Exception(u"Unsupported Algorithm!");
    }
}

} // namespace

/// The CNG RSA blob of a CryptoAPI RSA blob: its modulus, exponent and (private) two primes, big-endian.
/// A blob too short for what its header says is refused before anything is read.
TKzBytes CngRsaBlobOfCapi(const TKzBytes& capi, bool isPrivate)
{
    const Byte* p = capi.GetBuffer();
    LongWord bits = 0;
    if (capi.GetSize() >= kCapiHeader) std::memcpy(&bits, p + 12, 4);
    // Rounded up, for bit lengths that are not a multiple of 16.
    const std::size_t modulus = (std::size_t(bits) + 7) / 8, prime = (std::size_t(bits) + 15) / 16;
    if (capi.GetSize() < kCapiHeader || bits == 0 ||
        capi.GetSize() - kCapiHeader < modulus + (isPrivate ? 2 * prime : 0))
        throw Exception(u"Invalid KeyLength");
    TBytes exponent(p + 16, p + 20);
    while (exponent.size() > 1 && exponent.back() == 0)
        exponent.pop_back();
    TKzMemoryStream out;
    for (LongWord field : {isPrivate ? kRSA2 : kRSA1, bits, static_cast<LongWord>(exponent.size()),
                           static_cast<LongWord>(modulus), static_cast<LongWord>(isPrivate ? prime : 0),
                           static_cast<LongWord>(isPrivate ? prime : 0)})
        out.WriteLongWord(field);
    auto bigEndian = [&](const Byte* at, std::size_t n) {
        TBytes part(at, at + n);
        ReverseBytes(part);
        out.WriteBytes(part);
        KzWipeMemory(part.data(), part.size());
    };
    bigEndian(exponent.data(), exponent.size());
    bigEndian(p + kCapiHeader, modulus);
    if (isPrivate) {
        bigEndian(p + kCapiHeader + modulus, prime);
        bigEndian(p + kCapiHeader + modulus + prime, prime);
    }
    TKzBytes blob = TKzBytes::Create(out.Memory(), static_cast<std::size_t>(out.GetSize()));
    KzWipeMemory(out.Memory(), static_cast<std::size_t>(out.GetSize()));
    return blob;
}

TKzBytes RsaCapiBlobToDER(const TKzBytes& capi, bool isPrivate)
{
    if (!isPrivate) {
        std::unique_ptr<TDERStream> der = PUBBlobToDER(capi.ToArray());
        return TKzBytes::Create(der->Memory(), static_cast<std::size_t>(der->GetSize()));
    }
    Ref<IKzMemoryBuffer> der = CryptEncodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                   reinterpret_cast<const char*>(PKCS_RSA_PRIVATE_KEY),
                                                   capi.GetBuffer(), 0, nullptr);
    KZ_ASSERT(der, SAssertionFailed);
    TKzBytes result = TKzBytes::Create(der->GetMemory(), der->GetSize());
    KzWipeMemory(der->GetMemory(), der->GetSize());
    return result;
}

// ---- the engine

TKzBCryptASymmetricKeyProvider::TKzBCryptASymmetricKeyProvider(const String& AProvider,
                                                               TKzCryptAlgorithm AAlgorithm)
    : TKzBCryptBaseCipher(AProvider, AAlgorithm)
{
}

BCRYPT_KEY_HANDLE TKzBCryptASymmetricKeyProvider::_GenerateKeyPair(Word AKeyBitLen)
{
    const Word bits = CheckedKeyLength(GetAlgorithm(), AKeyBitLen);
    BCRYPT_KEY_HANDLE key = BCryptGenerateKeyPair(GetHandle(), bits, 0);
    try {
        BCryptFinalizeKeyPair(key, 0);
    } catch (...) {
        BCryptDestroyKey(key);
        throw;
    }
    if (FIVSize == 0) FIVSize = bits / 8;
    return key;
}

const char16_t* TKzBCryptASymmetricKeyProvider::BlobType(TKzCryptASymKeyType AType,
                                                         TKzCryptASymKeyFormat AFormat, bool AExport) const
{
    const TKzCryptAlgorithm a = const_cast<TKzBCryptASymmetricKeyProvider*>(this)->GetAlgorithm();
    const bool pub = AType == caktPublic;
    if (IsRsa(a)) {
        if (AFormat == cakfCNG) return pub ? u"RSAPUBLICBLOB" : u"RSAPRIVATEBLOB";
        return pub ? u"CAPIPUBLICBLOB" : u"CAPIPRIVATEBLOB";
    }
    if (a == calgDH || a == calgDSA) {
        const bool dh = a == calgDH;
        if (AFormat == cakfCNG)
            return dh ? (pub ? u"DHPUBLICBLOB" : u"DHPRIVATEBLOB")
                      : (pub ? u"DSAPUBLICBLOB" : u"DSAPRIVATEBLOB");
        if (AFormat == cakfCSP)
            return dh ? (pub ? u"CAPIDHPUBLICBLOB" : u"CAPIDHPRIVATEBLOB")
                      : (pub ? u"CAPIDSAPUBLICBLOB" : u"CAPIDSAPRIVATEBLOB");
        throw Exception(AExport ? u"Unsupported Algorithm!"
                                : u"Only RSA keys can be imported from DER or PEM!");
    }
    if (IsEcc(a)) {
        if (AFormat == cakfCNG) return pub ? u"ECCPUBLICBLOB" : u"ECCPRIVATEBLOB";
        throw Exception(AExport ? u"Eliptic Key Keys can only be exported in the BCrypt format!"
                                : u"Eliptic Key Keys can only be imported in the BCrypt format!");
    }
    Unsupported();
}

BCRYPT_KEY_HANDLE TKzBCryptASymmetricKeyProvider::Import(TKzCryptASymKeyType AType, const TKzBytes& AKey,
                                                         TKzCryptASymKeyFormat AFormat)
{
    RequireData(AKey.IsEmpty(), __FILE__, __LINE__);
    const TKzCryptAlgorithm a = GetAlgorithm();
    const bool pub = AType == caktPublic;
    if (AFormat == cakfPEM)
        return pub ? _ImportPublicKey(AKey.ToString(true)) : _ImportPrivateKey(AKey.ToString(true));
    if (!IsRsa(a) && !IsEcc(a) && a != calgDH && a != calgDSA) Unsupported();
    TKzBytes blob = AKey;
    const char16_t* type = nullptr;
    if (IsRsa(a) && (AFormat == cakfCSP || AFormat == cakfDER)) {
        TKzBytes capi = AKey;
        if (AFormat == cakfDER) {
            TBytes converted =
                pub ? DERToPUBBlob(AKey.ToArray(), false) : DERToPrivKey(AKey.ToArray(), pfkPrivateKeyBlob);
            capi = TKzBytes::FromArray(converted);
            KzWipeMemory(converted.data(), converted.size());
        }
        blob = CngRsaBlobOfCapi(capi, !pub);
        type = pub ? u"RSAPUBLICBLOB" : u"RSAPRIVATEBLOB";
    } else if (IsRsa(a) && AFormat == cakfOpaque) {
        type = pub ? u"CAPIPUBLICBLOB" : u"CAPIPRIVATEBLOB";
    } else {
        type = BlobType(AType, AFormat, false);
    }
    return BCryptImportKeyPair(GetHandle(), nullptr, type, blob.GetBuffer(),
                               static_cast<ULONG>(blob.GetSize()), 0);
}

BCRYPT_KEY_HANDLE TKzBCryptASymmetricKeyProvider::_ImportPrivateKey(const TKzBytes& AKey,
                                                                    TKzCryptASymKeyFormat AFormat)
{
    return Import(caktPrivate, AKey, AFormat);
}

BCRYPT_KEY_HANDLE TKzBCryptASymmetricKeyProvider::_ImportPrivateKey(const String& APEMData)
{
    TBytes der = DecodePEMData(APEMData, pemPrivateKey);
    TKzBytes bytes = TKzBytes::FromArray(der);
    KzWipeMemory(der.data(), der.size());
    return Import(caktPrivate, bytes, cakfDER);
}

BCRYPT_KEY_HANDLE TKzBCryptASymmetricKeyProvider::_ImportPublicKey(const TKzBytes& AKey,
                                                                   TKzCryptASymKeyFormat AFormat)
{
    return Import(caktPublic, AKey, AFormat);
}

BCRYPT_KEY_HANDLE TKzBCryptASymmetricKeyProvider::_ImportPublicKey(const String& APEMData)
{
    return Import(caktPublic, TKzBytes::FromArray(DecodePEMData(APEMData, pemPublicKey)), cakfDER);
}

TKzBytes TKzBCryptASymmetricKeyProvider::Export(BCRYPT_KEY_HANDLE AKeyHandle, const char16_t* ABlobType)
{
    ULONG size = BCryptExportKey(AKeyHandle, nullptr, ABlobType, nullptr, 0, 0);
    TKzBytes blob = TKzBytes::Create(size);
    size = BCryptExportKey(AKeyHandle, nullptr, ABlobType, blob.GetBuffer(), size, 0);
    blob.SetSize(size);
    return blob;
}

TKzBytes TKzBCryptASymmetricKeyProvider::_ToBytes(BCRYPT_KEY_HANDLE AKeyHandle,
                                                  TKzCryptASymKeyType AExportType,
                                                  TKzCryptASymKeyFormat AFormat)
{
    const bool pub = AExportType == caktPublic;
    switch (AFormat) {
    case cakfPEM:
        return TKzBytes::Create(_ToPEM(AKeyHandle, AExportType), true);
    case cakfDER: {
        if (!IsRsa(GetAlgorithm())) Unsupported();
        return RsaCapiBlobToDER(_ToBytes(AKeyHandle, AExportType, cakfCSP), !pub);
    }
    case cakfOpaque:
        return Export(AKeyHandle, u"OpaqueKeyBlob");
    default:
        return Export(AKeyHandle, BlobType(AExportType, AFormat, true));
    }
}

String TKzBCryptASymmetricKeyProvider::_ToPEM(BCRYPT_KEY_HANDLE AKeyHandle, TKzCryptASymKeyType AExportType)
{
    TKzBytes der = _ToBytes(AKeyHandle, AExportType, cakfDER);
    String label = AExportType == caktPublic        ? String(u"PUBLIC")
                   : GetAlgorithm() == calgRSA_SIGN ? String(u"RSA PRIVATE")
                                                    : String(KzCryptAlgorithm[GetAlgorithm()]) + u" PRIVATE";
    return u"-----BEGIN " + label + u" KEY-----\r\n" + PemBodyLines(der) + u"-----END " + label +
           u" KEY-----\r\n";
}

TKzBytes TKzBCryptASymmetricKeyProvider::_ExportKeyPair(BCRYPT_KEY_HANDLE AKeyHandle,
                                                        TKzCryptASymKeyFormat AFormat)
{
    return _ToBytes(AKeyHandle, caktPrivate, AFormat);
}
TKzBytes TKzBCryptASymmetricKeyProvider::_ExportPrivateKey(BCRYPT_KEY_HANDLE AKeyHandle,
                                                           TKzCryptASymKeyFormat AFormat)
{
    return _ToBytes(AKeyHandle, caktPrivate, AFormat);
}
TKzBytes TKzBCryptASymmetricKeyProvider::_ExportPublicKey(BCRYPT_KEY_HANDLE AKeyHandle,
                                                          TKzCryptASymKeyFormat AFormat)
{
    return _ToBytes(AKeyHandle, caktPublic, AFormat);
}
String TKzBCryptASymmetricKeyProvider::_ExportPrivateKeyToPEM(BCRYPT_KEY_HANDLE AKeyHandle)
{
    return _ToPEM(AKeyHandle, caktPrivate);
}
String TKzBCryptASymmetricKeyProvider::_ExportPublicKeyToPEM(BCRYPT_KEY_HANDLE AKeyHandle)
{
    return _ToPEM(AKeyHandle, caktPublic);
}

// ---- key pairs

TKzBCryptKeyPair::TKzBCryptKeyPair(TKzBCryptASymmetricKeyProvider* AProvider, BCRYPT_KEY_HANDLE AKeyHandle)
    : TInterfacedExtend(AProvider, AKeyHandle)
{
}

TKzBCryptASymmetricKeyProvider& TKzBCryptKeyPair::KeyProvider() const
{
    return static_cast<TKzBCryptASymmetricKeyProvider&>(*FProvider);
}

LongWord TKzBCryptKeyPair::GetKeyStrength()
{
    LongWord bits = 0;
    BCryptGetProperty(HandleOfKey(), u"KeyStrength", reinterpret_cast<PUCHAR>(&bits), sizeof bits, 0);
    return bits;
}

TKzBytes TKzBCryptKeyPair::ExportKeyPair(TKzCryptASymKeyFormat AFormat)
{
    return KeyProvider()._ExportKeyPair(HandleOfKey(), AFormat);
}
TKzBytes TKzBCryptKeyPair::ExportPublicKey(TKzCryptASymKeyFormat AFormat)
{
    return KeyProvider()._ExportPublicKey(HandleOfKey(), AFormat);
}
TKzBytes TKzBCryptKeyPair::ExportPrivateKey(TKzCryptASymKeyFormat AFormat)
{
    return KeyProvider()._ExportPrivateKey(HandleOfKey(), AFormat);
}
String TKzBCryptKeyPair::ExportPublicKeyToPEM()
{
    return KeyProvider()._ExportPublicKeyToPEM(HandleOfKey());
}
String TKzBCryptKeyPair::ExportPrivateKeyToPEM()
{
    return KeyProvider()._ExportPrivateKeyToPEM(HandleOfKey());
}
TKzBytes TKzBCryptKeyPair::ToBytes(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat)
{
    return KeyProvider()._ToBytes(HandleOfKey(), AExportType, AFormat);
}
String TKzBCryptKeyPair::ToPEM(TKzCryptASymKeyType AExportType)
{
    return KeyProvider()._ToPEM(HandleOfKey(), AExportType);
}

// ---- RSA keys

TKzBCryptASymKey::TKzBCryptASymKey(TKzBCryptASymmetricKeyProvider* AProvider, BCRYPT_KEY_HANDLE AKeyHandle)
    : TInterfacedExtend(AProvider, AKeyHandle)
{
}

TKzBytes TKzBCryptASymKey::EncryptBuffer(const void* ABuffer, NativeUInt ABufSize)
{
    return KeyProvider().EncryptBuffer(static_cast<IKzBCryptASymKey*>(this), ABuffer, ABufSize, FEmptyIV);
}
TKzBytes TKzBCryptASymKey::EncryptBytes(const TKzBytes& b)
{
    return KeyProvider().EncryptBytes(static_cast<IKzBCryptASymKey*>(this), b, FEmptyIV);
}
void TKzBCryptASymKey::EncryptStream(TStream& ASource, TStream& ADest)
{
    KeyProvider().EncryptStream(static_cast<IKzBCryptASymKey*>(this), ASource, ADest, FEmptyIV);
}
TKzBytes TKzBCryptASymKey::EncryptString(const String& s, bool AUTF8Encode)
{
    return KeyProvider().EncryptString(static_cast<IKzBCryptASymKey*>(this), s, AUTF8Encode, FEmptyIV);
}
TKzBytes TKzBCryptASymKey::DecryptBytes(const TKzBytes& b)
{
    return KeyProvider().DecryptBytes(static_cast<IKzBCryptASymKey*>(this), b, FEmptyIV);
}
void TKzBCryptASymKey::DecryptStream(TStream& ASource, TStream& ADest)
{
    KeyProvider().DecryptStream(static_cast<IKzBCryptASymKey*>(this), ASource, ADest, FEmptyIV);
}
String TKzBCryptASymKey::DecryptString(const TKzBytes& s, bool AUTF8Decode)
{
    return KeyProvider().DecryptString(static_cast<IKzBCryptASymKey*>(this), s, AUTF8Decode, FEmptyIV);
}
String TKzBCryptASymKey::DecryptString(const String& s, TKzBinEncoding AStringEncoding, bool AUTF8Decode)
{
    return KeyProvider().DecryptString(static_cast<IKzBCryptASymKey*>(this), s, AStringEncoding, AUTF8Decode,
                                       FEmptyIV);
}

// ---- the RSA cipher

TKzBCryptASymmetricCipher::TKzBCryptASymmetricCipher(const String& AProvider,
                                                     TKzCryptASymmetricEncryptionAlgorithm ACryptAlgorithm)
    : TInterfacedExtend(AProvider, ACryptAlgorithm)
{
    KZ_ASSERT(ACryptAlgorithm == calgRSA, u"RSA is the only supported asymmetric cipher!");
}

TKzBytes TKzBCryptASymmetricCipher::EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer,
                                                  NativeUInt ABufSize, const TBytes& AIV)
{
    return TKzBCryptBaseCipher::EncryptBuffer(AKey, ABuffer, ABufSize, AIV);
}
TKzBytes TKzBCryptASymmetricCipher::EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV)
{
    return TKzBCryptBaseCipher::EncryptBytes(AKey, b, AIV);
}
void TKzBCryptASymmetricCipher::EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                                              const TBytes& AIV)
{
    TKzBCryptBaseCipher::EncryptStream(AKey, ASource, ADest, AIV);
}
TKzBytes TKzBCryptASymmetricCipher::EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                                                  const TBytes& AIV)
{
    return TKzBCryptBaseCipher::EncryptString(AKey, s, AUTF8Encode, AIV);
}
TKzBytes TKzBCryptASymmetricCipher::DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV)
{
    return TKzBCryptBaseCipher::DecryptBytes(AKey, b, AIV);
}
void TKzBCryptASymmetricCipher::DecryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                                              const TBytes& AIV)
{
    TKzBCryptBaseCipher::DecryptStream(AKey, ASource, ADest, AIV);
}
String TKzBCryptASymmetricCipher::DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& s, bool AUTF8Decode,
                                                const TBytes& AIV)
{
    return TKzBCryptBaseCipher::DecryptString(AKey, s, AUTF8Decode, AIV);
}
String TKzBCryptASymmetricCipher::DecryptString(IKzBCryptBaseKey* AKey, const String& s,
                                                TKzBinEncoding AStringEncoding, bool AUTF8Decode,
                                                const TBytes& AIV)
{
    return TKzBCryptBaseCipher::DecryptString(AKey, s, AStringEncoding, AUTF8Decode, AIV);
}

Ref<IKzBCryptASymKey> TKzBCryptASymmetricCipher::GenerateKeyPair(Word AKeyBitLen)
{
    return Ref<IKzBCryptASymKey>(new TKzBCryptASymKey(this, _GenerateKeyPair(AKeyBitLen)));
}
Ref<IKzBCryptASymPrivKey> TKzBCryptASymmetricCipher::ImportPrivateKey(const TKzBytes& AKey,
                                                                      TKzCryptASymKeyFormat AFormat)
{
    return Ref<IKzBCryptASymPrivKey>(new TKzBCryptASymKey(this, _ImportPrivateKey(AKey, AFormat)));
}
Ref<IKzBCryptASymPrivKey> TKzBCryptASymmetricCipher::ImportPrivateKey(const String& APEMData)
{
    return Ref<IKzBCryptASymPrivKey>(new TKzBCryptASymKey(this, _ImportPrivateKey(APEMData)));
}
Ref<IKzBCryptASymPubKey> TKzBCryptASymmetricCipher::ImportPublicKey(const TKzBytes& AKey,
                                                                    TKzCryptASymKeyFormat AFormat)
{
    return Ref<IKzBCryptASymPubKey>(new TKzBCryptASymKey(this, _ImportPublicKey(AKey, AFormat)));
}
Ref<IKzBCryptASymPubKey> TKzBCryptASymmetricCipher::ImportPublicKey(const String& APEMData)
{
    return Ref<IKzBCryptASymPubKey>(new TKzBCryptASymKey(this, _ImportPublicKey(APEMData)));
}

} // namespace kz::cng
