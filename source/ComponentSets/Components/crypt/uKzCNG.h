#pragma once
// The words in which the CNG objects speak: algorithms, chaining modes, key formats, and the
// interfaces through which hosts reach the CNG objects.
#include "uKzBCryptH.h"
#include "uKzWinCryptH.h"

#include <kz/base/Base.h>

namespace kz {

// ---- algorithms

/// Every CNG algorithm the library knows, stored in one byte. The names are the system's own,
/// including the three spelled with "calc".
enum TKzCryptAlgorithm : Byte
{
    calgDES,
    calgDESX,
    calg3DES,
    calg3DES_112,
    calcRC2,
    calcRC4,
    calgAES,
    calgAES128,
    calgAES192,
    calgAES256,
    calcXTS_AES,
    calgRSA,
    calgSHA1,
    calgSHA256,
    calgSHA384,
    calgSHA512,
    calgMD2,
    calgMD4,
    calgMD5,
    calgAES_GMAC,
    calgAES_CMAC,
    calgDH,
    calgECDH,
    calgECDH_P256,
    calgECDH_P384,
    calgECDH_P521,
    calgRSA_SIGN,
    calgDSA,
    calgECDSA,
    calgECDSA_P256,
    calgECDSA_P384,
    calgECDSA_P521,
    calgRNG,
    calgRNG_FIPS186_DSA,
    calgRNG_DUAL_EC,
    calgSP800108_CTR_HMAC,
    calgSP80056A_CONCAT,
    calgPBKDF2,
    calgCAPI_KDF,
    calgTLS1_1_KDF,
    calgTLS1_2_KDF,
    calgHKDF
};
constexpr int kCryptAlgorithmCount = 42;

/// The identifier that opens a CNG provider for each member. The four AES members share "AES";
/// the key length that a factory attaches tells them apart.
KZ_EXPORT extern const char16_t* const KzCryptAlgorithm[kCryptAlgorithmCount];

/// A range of an enumeration as its own type: a value outside it raises EArgumentOutOfRangeException
/// (and fails to compile in a constant expression).
template <class E, E First, E Last>
class TKzSubrange
{
public:
    constexpr TKzSubrange(E value) : FValue(value)
    {
        if (value < First || value > Last) throw EArgumentOutOfRangeException(u"Range check error");
    }
    constexpr operator E() const { return FValue; }
    static constexpr E Low() { return First; }
    static constexpr E High() { return Last; }

private:
    E FValue;
};

using TKzCryptCipherAlgorithm = TKzSubrange<TKzCryptAlgorithm, calgDES, calgRSA>;
using TKzCryptSymmetricEncryptionAlgorithm = TKzSubrange<TKzCryptAlgorithm, calgDES, calcXTS_AES>;
using TKzCryptASymmetricEncryptionAlgorithm = TKzSubrange<TKzCryptAlgorithm, calgRSA, calgRSA>;
using TKzCryptHashAlgorithm = TKzSubrange<TKzCryptAlgorithm, calgSHA1, calgAES_CMAC>;
using TKzCryptSecretAgreementAlgorithm = TKzSubrange<TKzCryptAlgorithm, calgDH, calgECDH_P521>;
using TKzCryptSignatureAlgorithm = TKzSubrange<TKzCryptAlgorithm, calgRSA_SIGN, calgECDSA_P521>;
using TKzCryptRandomGeneratorAlgorithm = TKzSubrange<TKzCryptAlgorithm, calgRNG, calgRNG_DUAL_EC>;
using TKzCryptKeyDerivationAlgorithm1 = TKzSubrange<TKzCryptAlgorithm, calgSP800108_CTR_HMAC, calgCAPI_KDF>;
using TKzCryptKeyDerivationAlgorithm2 = TKzSubrange<TKzCryptAlgorithm, calgSP800108_CTR_HMAC, calgHKDF>;

// ---- chaining modes

enum TKzBCryptChainingMode : Byte
{
    bccmNA,
    bccmECB,
    bccmCBC,
    bccmCFB,
    bccmGCM
};
constexpr int kChainingModeCount = 5;
/// The values of the provider property "ChainingMode"; bccmNA's entry is never sent.
KZ_EXPORT extern const char16_t* const KzBCryptChainingMode[kChainingModeCount];
/// The modes that the factories of the non-AES ciphers accept.
using TKzBCryptSimpleChainingMode = TKzSubrange<TKzBCryptChainingMode, bccmECB, bccmCFB>;

// ---- asymmetric keys

enum TKzCryptASymKeyFormat : Byte
{
    cakfCNG,
    cakfCSP,
    cakfDER,
    cakfPEM,
    cakfOpaque
};
enum TKzCryptASymKeyType : Byte
{
    caktPrivate,
    caktPublic
};

/// Key lengths in bits, as a provider reports them in "KeyLengths".
struct TKzBCryptKeySize
{
    LongWord MinLength = 0;
    LongWord MaxLength = 0;
    LongWord Increment = 0;
};

/// One algorithm that the system offers.
struct TKzCryptAlgorithmInfo
{
    String Name;
    /// The CNG interface class: 1 cipher, 2 hash, 3 asymmetric encryption, 4 secret agreement,
    /// 5 signature, 6 random number generator, 7 key derivation.
    Byte Identifier = 0;
    std::vector<String> Providers;
};

/// "No data supplied!": the assertion text of every CNG operation given empty input.
KZ_EXPORT extern const char16_t* const SNoData;

/// The text of a hash member's identifier with its terminating zero, and its byte count, as CNG
/// parameter lists and padding records take it.
KZ_EXPORT const char16_t* KzCryptAlgorithmParam(TKzCryptAlgorithm algorithm, ULONG& byteCount);

// ---- interfaces

struct KZ_EXPORT IKzBCryptProvider : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{996872D8-AFE5-4002-9F7B-A4B56AADBDD8}");
    virtual BCRYPT_ALG_HANDLE GetHandle() = 0;
    virtual TKzCryptAlgorithm GetAlgorithm() = 0;

protected:
    ~IKzBCryptProvider() = default;
};

/// Digests data with one algorithm. Every call starts afresh, so an object serves any number of
/// calls. Empty input raises the assertion failure "No data supplied!".
struct KZ_EXPORT IKzBCryptHash : IKzBCryptProvider
{
    using Parent = IKzBCryptProvider;
    static constexpr TGUID IID = TGUID::Parse("{E3AFC4EE-F2F9-49E2-ABAC-85E401AE6086}");
    virtual TKzBytes HashBuffer(const void* ABuffer, NativeUInt ABufSize) = 0;
    virtual TKzBytes HashBytes(const TKzBytes& b) = 0;
    /// UTF-8 bytes of `s` when `AUTF8Encode`, else its UTF-16LE code units.
    virtual TKzBytes HashString(const String& s, bool AUTF8Encode) = 0;
    /// The 8-bit string's bytes as they stand.
    virtual TKzBytes HashString(const std::string& s) = 0;
    /// From the position (or from the start with `AResetStreamPos`) to the end.
    virtual TKzBytes HashStream(TStream& s, bool AResetStreamPos) = 0;

protected:
    ~IKzBCryptHash() = default;
};

/// A CNG key of a cipher, a key pair or half of one.
struct KZ_EXPORT IKzBCryptBaseKey : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{EA9B7C33-DB29-4157-AEA8-C0C8DB6CFB66}");
    virtual TKzCryptAlgorithm GetAlgorithm() = 0;
    /// Raises "The key has been invalidated! ..." once the key is spent.
    virtual BCRYPT_KEY_HANDLE GetKeyHandle() = 0;

protected:
    ~IKzBCryptBaseKey() = default;
};

/// A symmetric key for ECB, CBC, CFB or the provider's own mode. It serves one encryption or one
/// decryption; afterwards only ExportKey works. An empty IV encrypts with the fresh key's zero IV and
/// decrypts with IVSize zero bytes, so the two meet.
struct KZ_EXPORT IKzBCryptKey : IKzBCryptBaseKey
{
    using Parent = IKzBCryptBaseKey;
    static constexpr TGUID IID = TGUID::Parse("{FF9B8B33-5BF5-4C18-81F2-BFB437FEFD6B}");
    /// What Supports asks by, since IKzBCryptGCMKey shares the published IID.
    static constexpr TGUID TypeIID = TGUID::Parse("{BD4BDB7A-1F37-4F42-A38E-2F1D4CEE1274}");
    virtual TKzBytes ExportKey() = 0;
    virtual TKzBytes EncryptBuffer(const void* ABuffer, NativeUInt ABufSize, const TBytes& AIV) = 0;
    virtual TKzBytes EncryptBytes(const TKzBytes& b, const TBytes& AIV) = 0;
    virtual void EncryptStream(TStream& ASource, TStream& ADest, const TBytes& AIV) = 0;
    virtual TKzBytes EncryptString(const String& s, bool AUTF8Encode, const TBytes& AIV) = 0;
    virtual TKzBytes DecryptBytes(const TKzBytes& b, const TBytes& AIV) = 0;
    virtual void DecryptStream(TStream& ASource, TStream& ADest, const TBytes& AIV) = 0;
    virtual String DecryptString(const TKzBytes& s, bool AUTF8Decode, const TBytes& AIV) = 0;
    virtual String DecryptString(const String& s, TKzBinEncoding AStringEncoding, bool AUTF8Decode,
                                 const TBytes& AIV) = 0;

protected:
    ~IKzBCryptKey() = default;
};

/// A key of an AES-GCM cipher. It carries the GUID of IKzBCryptKey, so a query by that GUID alone
/// answers the GCM methods under either name; Supports asks by each type's own TypeIID and answers
/// nil for the GCM interface of another key, and a GCM key's IKzBCryptKey works through its
/// cipher's base methods (decrypting without a tag). The tag covers 16 zero bytes of additional
/// data; an empty nonce is 12 zero bytes. Decryption through these methods always authenticates,
/// with a tag of any of the provider's tag lengths (12 to 16 bytes for AES); a stream whose tag fails
/// has its earlier pieces already written.
struct KZ_EXPORT IKzBCryptGCMKey : IKzBCryptBaseKey
{
    using Parent = IKzBCryptBaseKey;
    static constexpr TGUID IID = IKzBCryptKey::IID;
    static constexpr TGUID TypeIID = TGUID::Parse("{9CCF803E-748D-4AA9-A54D-65F44EA41155}");
    virtual TKzBytes ExportKey() = 0;
    virtual TKzBytes EncryptBuffer(const void* ABuffer, NativeUInt ABufSize, const TBytes& ANonce,
                                   TKzBytes& AuthTag) = 0;
    virtual TKzBytes EncryptBytes(const TKzBytes& b, const TBytes& ANonce, TKzBytes& AuthTag) = 0;
    virtual void EncryptStream(TStream& ASource, TStream& ADest, const TBytes& ANonce, TKzBytes& AuthTag) = 0;
    virtual TKzBytes EncryptString(const String& s, bool AUTF8Encode, const TBytes& ANonce,
                                   TKzBytes& AuthTag) = 0;
    virtual TKzBytes DecryptBytes(const TKzBytes& AAuthTag, const TKzBytes& b, const TBytes& ANonce) = 0;
    virtual void DecryptStream(const TKzBytes& AAuthTag, TStream& ASource, TStream& ADest,
                               const TBytes& ANonce) = 0;
    virtual String DecryptString(const TKzBytes& AAuthTag, const TKzBytes& s, bool AUTF8Decode,
                                 const TBytes& ANonce) = 0;
    virtual String DecryptString(const TKzBytes& AAuthTag, const String& s, TKzBinEncoding AStringEncoding,
                                 bool AUTF8Decode, const TBytes& ANonce) = 0;

protected:
    ~IKzBCryptGCMKey() = default;
};

/// The cipher engine of one provider, working with keys given to it. Every encryption or
/// decryption spends its key. Through this interface a GCM decryption authenticates only when a tag
/// was set (SetAuthTag); without one the plain text comes back unchecked.
struct KZ_EXPORT IKzBCryptBaseCipher : IKzBCryptProvider
{
    using Parent = IKzBCryptProvider;
    static constexpr TGUID IID = TGUID::Parse("{FA307538-9148-40E5-A9F0-605227006A48}");
    virtual TKzBytes EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer, NativeUInt ABufSize,
                                   const TBytes& AIV) = 0;
    virtual TKzBytes EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV) = 0;
    /// From the source's position to its end, in pieces of about 1 MiB.
    virtual void EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                               const TBytes& AIV) = 0;
    virtual TKzBytes EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                                   const TBytes& AIV) = 0;
    virtual TKzBytes DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV) = 0;
    virtual void DecryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                               const TBytes& AIV) = 0;
    virtual String DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& s, bool AUTF8Decode,
                                 const TBytes& AIV) = 0;
    virtual String DecryptString(IKzBCryptBaseKey* AKey, const String& s, TKzBinEncoding AStringEncoding,
                                 bool AUTF8Decode, const TBytes& AIV) = 0;

protected:
    ~IKzBCryptBaseCipher() = default;
};

/// A symmetric cipher that makes keys: each serves one operation.
struct KZ_EXPORT IKzBCryptSymmetricCipher : IKzBCryptBaseCipher
{
    using Parent = IKzBCryptBaseCipher;
    static constexpr TGUID IID = TGUID::Parse("{4D6F87C0-9035-418D-A37C-31E8E1D28B94}");
    virtual TKzBCryptKeySize GetKeySize() = 0;
    virtual Ref<IKzBCryptKey> GenerateKey() = 0;
    /// The text's UTF-8 bytes, cut or padded with zero bytes to the key length.
    virtual Ref<IKzBCryptKey> ImportKey(const String& APassword) = 0;
    /// A key data blob as ExportKey makes it.
    virtual Ref<IKzBCryptKey> ImportKey(const TKzBytes& AKey) = 0;
    virtual Ref<IKzBCryptKey> DeriveKey_CSP(const String& APassword, bool AUTF8Password,
                                            TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptKey> DeriveKey_CSP(const TKzBytes& AInput, TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptKey> DeriveKey_PBKDF2(const String& APassword, Integer AIterationCount,
                                               TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptKey> DeriveKey_PBKDF2(const TKzBytes& AInput, Integer AIterationCount,
                                               TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptKey> DeriveKey_PBKDF2(const String& APassword, const TKzBytes& ASalt,
                                               Integer AIterationCount,
                                               TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptKey> DeriveKey_PBKDF2(const TKzBytes& AInput, const TKzBytes& ASalt,
                                               Integer AIterationCount,
                                               TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptKey> DeriveKey_CAPI(const String& APassword,
                                             TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptKey> DeriveKey_CAPI(const TKzBytes& AInput,
                                             TKzCryptHashAlgorithm AHashAlgorithm) = 0;

protected:
    ~IKzBCryptSymmetricCipher() = default;
};

/// An AES-GCM cipher: its keys, its tag (one per cipher, shared by its keys) and the GCM operations.
struct KZ_EXPORT IKzBCryptSymmetricCipherGCM : IKzBCryptProvider
{
    using Parent = IKzBCryptProvider;
    static constexpr TGUID IID = TGUID::Parse("{E1F8B68F-4DD7-4BD5-8BFA-5A1E5B9DCD08}");
    virtual TKzBytes GetAuthTag() = 0;
    virtual void SetAuthTag(const TKzBytes& Value) = 0;
    virtual TKzBCryptKeySize GetKeySize() = 0;
    virtual Ref<IKzBCryptGCMKey> GenerateKey() = 0;
    virtual Ref<IKzBCryptGCMKey> ImportKey(const String& APassword) = 0;
    virtual Ref<IKzBCryptGCMKey> ImportKey(const TKzBytes& AKey) = 0;
    virtual Ref<IKzBCryptGCMKey> DeriveKey_CSP(const String& APassword, bool AUTF8Password,
                                               TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptGCMKey> DeriveKey_CSP(const TKzBytes& AInput,
                                               TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptGCMKey> DeriveKey_PBKDF2(const String& APassword, Integer AIterationCount,
                                                  TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptGCMKey> DeriveKey_PBKDF2(const TKzBytes& AInput, Integer AIterationCount,
                                                  TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptGCMKey> DeriveKey_PBKDF2(const String& APassword, const TKzBytes& ASalt,
                                                  Integer AIterationCount,
                                                  TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptGCMKey> DeriveKey_PBKDF2(const TKzBytes& AInput, const TKzBytes& ASalt,
                                                  Integer AIterationCount,
                                                  TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptGCMKey> DeriveKey_CAPI(const String& APassword,
                                                TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual Ref<IKzBCryptGCMKey> DeriveKey_CAPI(const TKzBytes& AInput,
                                                TKzCryptHashAlgorithm AHashAlgorithm) = 0;
    virtual TKzBytes EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer, NativeUInt ABufSize,
                                   const TBytes& ANonce, TKzBytes& AuthTag) = 0;
    virtual TKzBytes EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& ANonce,
                                  TKzBytes& AuthTag) = 0;
    virtual void EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& ANonce,
                               TKzBytes& AuthTag) = 0;
    virtual TKzBytes EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                                   const TBytes& ANonce, TKzBytes& AuthTag) = 0;
    virtual TKzBytes DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag, const TKzBytes& b,
                                  const TBytes& ANonce) = 0;
    virtual void DecryptStream(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag, TStream& ASource,
                               TStream& ADest, const TBytes& ANonce) = 0;
    virtual String DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag, const TKzBytes& s,
                                 bool AUTF8Decode, const TBytes& ANonce) = 0;
    virtual String DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag, const String& s,
                                 TKzBinEncoding AStringEncoding, bool AUTF8Decode, const TBytes& ANonce) = 0;

protected:
    ~IKzBCryptSymmetricCipherGCM() = default;
};

/// A key pair (or half of one) with its exports. Exports work on a spent key too.
struct KZ_EXPORT IKzBCryptKeyPair : IKzBCryptBaseKey
{
    using Parent = IKzBCryptBaseKey;
    static constexpr TGUID IID = TGUID::Parse("{F1934D24-8697-4EBD-BEF7-51024CC09DCD}");
    virtual LongWord GetKeyStrength() = 0;
    /// The private half, which carries the whole pair.
    virtual TKzBytes ExportKeyPair(TKzCryptASymKeyFormat AFormat) = 0;
    virtual TKzBytes ExportPublicKey(TKzCryptASymKeyFormat AFormat) = 0;
    virtual TKzBytes ExportPrivateKey(TKzCryptASymKeyFormat AFormat) = 0;
    /// PEM text (RSA keys only) in lines of 64 characters, each ended by CR LF.
    virtual String ExportPublicKeyToPEM() = 0;
    virtual String ExportPrivateKeyToPEM() = 0;
    virtual TKzBytes ToBytes(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat) = 0;
    virtual String ToPEM(TKzCryptASymKeyType AExportType) = 0;

protected:
    ~IKzBCryptKeyPair() = default;
};

/// RSA encryption with PKCS #1 v1.5 padding; the key serves one encryption. No stream form.
struct KZ_EXPORT IKzBCryptASymPubKey : IKzBCryptKeyPair
{
    using Parent = IKzBCryptKeyPair;
    static constexpr TGUID IID = TGUID::Parse("{8D5E2AE2-E14D-4595-9A71-AC453C9E4501}");
    virtual TKzBytes EncryptBuffer(const void* ABuffer, NativeUInt ABufSize) = 0;
    virtual TKzBytes EncryptBytes(const TKzBytes& b) = 0;
    virtual void EncryptStream(TStream& ASource, TStream& ADest) = 0;
    virtual TKzBytes EncryptString(const String& s, bool AUTF8Encode) = 0;

protected:
    ~IKzBCryptASymPubKey() = default;
};

/// RSA decryption; the key serves one decryption. No stream form.
struct KZ_EXPORT IKzBCryptASymPrivKey : IKzBCryptKeyPair
{
    using Parent = IKzBCryptKeyPair;
    static constexpr TGUID IID = TGUID::Parse("{A14DA5F7-AEB0-4631-87AD-90F086DCC17C}");
    virtual TKzBytes DecryptBytes(const TKzBytes& b) = 0;
    virtual void DecryptStream(TStream& ASource, TStream& ADest) = 0;
    virtual String DecryptString(const TKzBytes& s, bool AUTF8Decode) = 0;
    virtual String DecryptString(const String& s, TKzBinEncoding AStringEncoding, bool AUTF8Decode) = 0;

protected:
    ~IKzBCryptASymPrivKey() = default;
};

/// Both halves of an RSA key: the operations of IKzBCryptASymPubKey, then those of
/// IKzBCryptASymPrivKey.
struct KZ_EXPORT IKzBCryptASymKey : IKzBCryptKeyPair
{
    using Parent = IKzBCryptKeyPair;
    static constexpr TGUID IID = TGUID::Parse("{D917CBB5-0890-403D-B47A-503B037C41E2}");
    virtual TKzBytes EncryptBuffer(const void* ABuffer, NativeUInt ABufSize) = 0;
    virtual TKzBytes EncryptBytes(const TKzBytes& b) = 0;
    virtual void EncryptStream(TStream& ASource, TStream& ADest) = 0;
    virtual TKzBytes EncryptString(const String& s, bool AUTF8Encode) = 0;
    virtual TKzBytes DecryptBytes(const TKzBytes& b) = 0;
    virtual void DecryptStream(TStream& ASource, TStream& ADest) = 0;
    virtual String DecryptString(const TKzBytes& s, bool AUTF8Decode) = 0;
    virtual String DecryptString(const String& s, TKzBinEncoding AStringEncoding, bool AUTF8Decode) = 0;

protected:
    ~IKzBCryptASymKey() = default;
};

/// The RSA cipher: key pairs (1024 bits by default) and their import.
struct KZ_EXPORT IKzBCryptASymmetricCipher : IKzBCryptBaseCipher
{
    using Parent = IKzBCryptBaseCipher;
    static constexpr TGUID IID = TGUID::Parse("{810B5B80-E34A-435A-8356-626C66C15BF0}");
    virtual Ref<IKzBCryptASymKey> GenerateKeyPair(Word AKeyBitLen) = 0;
    virtual Ref<IKzBCryptASymPrivKey> ImportPrivateKey(const TKzBytes& AKey,
                                                       TKzCryptASymKeyFormat AFormat) = 0;
    virtual Ref<IKzBCryptASymPrivKey> ImportPrivateKey(const String& APEMData) = 0;
    virtual Ref<IKzBCryptASymPubKey> ImportPublicKey(const TKzBytes& AKey, TKzCryptASymKeyFormat AFormat) = 0;
    virtual Ref<IKzBCryptASymPubKey> ImportPublicKey(const String& APEMData) = 0;

protected:
    ~IKzBCryptASymmetricCipher() = default;
};

/// A key that signs hashes and verifies signatures, any number of times.
struct KZ_EXPORT IKzBCryptSignVerifyKey : IKzBCryptKeyPair
{
    using Parent = IKzBCryptKeyPair;
    static constexpr TGUID IID = TGUID::Parse("{4DF65134-AC65-4363-8E1D-C28CACACF3AF}");
    virtual TKzBytes SignHash(const TKzBytes& AHash) = 0;
    virtual TKzBytes SignHash(const TKzBytes& AHash, TKzCryptHashAlgorithm APaddingInfo,
                              LongWord ASaltLength) = 0;
    virtual bool VerifySignature(const TKzBytes& AHash, const TKzBytes& ASignature) = 0;
    virtual bool VerifySignature(const TKzBytes& AHash, const TKzBytes& ASignature,
                                 TKzCryptHashAlgorithm APaddingInfo, LongWord ASaltLength) = 0;

protected:
    ~IKzBCryptSignVerifyKey() = default;
};

struct KZ_EXPORT IKzBCryptSignPrivKey : IKzBCryptKeyPair
{
    using Parent = IKzBCryptKeyPair;
    static constexpr TGUID IID = TGUID::Parse("{8109121A-E54F-4DE1-A844-6BAC5BB1C80E}");
    virtual TKzBytes SignHash(const TKzBytes& AHash) = 0;
    virtual TKzBytes SignHash(const TKzBytes& AHash, TKzCryptHashAlgorithm APaddingInfo,
                              LongWord ASaltLength) = 0;

protected:
    ~IKzBCryptSignPrivKey() = default;
};

struct KZ_EXPORT IKzBCryptVerifyPubKey : IKzBCryptKeyPair
{
    using Parent = IKzBCryptKeyPair;
    static constexpr TGUID IID = TGUID::Parse("{7F9FF251-7CAF-4E80-922C-5BD1A3E690D6}");
    virtual bool VerifySignature(const TKzBytes& AHash, const TKzBytes& ASignature) = 0;
    virtual bool VerifySignature(const TKzBytes& AHash, const TKzBytes& ASignature,
                                 TKzCryptHashAlgorithm APaddingInfo, LongWord ASaltLength) = 0;

protected:
    ~IKzBCryptVerifyPubKey() = default;
};

/// Signs hash values that the host computed and verifies signatures. A signature that does not
/// match is False, not an exception.
struct KZ_EXPORT IKzBCryptSignature : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{DF829C2B-FF6A-4AC3-99D0-5BAEC8A91925}");
    virtual String GetECCurveName() = 0;
    virtual void SetECCurveName(const String& AName) = 0;
    virtual Ref<IKzBCryptSignVerifyKey> GenerateKeyPair(Word AKeyBitLen) = 0;
    virtual Ref<IKzBCryptSignPrivKey> ImportPrivateKey(const TKzBytes& AKey,
                                                       TKzCryptASymKeyFormat AFormat) = 0;
    virtual Ref<IKzBCryptSignPrivKey> ImportPrivateKey(const String& APEMData) = 0;
    virtual Ref<IKzBCryptVerifyPubKey> ImportPublicKey(const TKzBytes& AKey,
                                                       TKzCryptASymKeyFormat AFormat) = 0;
    virtual Ref<IKzBCryptVerifyPubKey> ImportPublicKey(const String& APEMData) = 0;
    virtual TKzBytes SignHash(IKzBCryptKeyPair* AKey, const TKzBytes& AHash) = 0;
    virtual TKzBytes SignHash(IKzBCryptKeyPair* AKey, const TKzBytes& AHash,
                              TKzCryptHashAlgorithm APaddingInfo, LongWord ASaltLength) = 0;
    virtual bool VerifySignature(IKzBCryptKeyPair* AKey, const TKzBytes& AHash,
                                 const TKzBytes& ASignature) = 0;
    virtual bool VerifySignature(IKzBCryptKeyPair* AKey, const TKzBytes& AHash, const TKzBytes& ASignature,
                                 TKzCryptHashAlgorithm APaddingInfo, LongWord ASaltLength) = 0;

protected:
    ~IKzBCryptSignature() = default;
};

// ---- key storage

/// One persisted key of a key storage provider. A key found by name opens itself on first use.
/// Exports follow the key's export policy: a private export of a key that may not be exported
/// raises EKzNCryptException; public exports always work.
struct KZ_EXPORT IKzNCryptKey : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{CEC79949-45D7-4BDB-9EC5-79124C767330}");
    /// The key handle, opening the key on the first call.
    virtual NativeUInt GetHandle() = 0;
    /// Empty for a key without a name.
    virtual String GetKeyName() = 0;
    /// Raises "There is no emumeration value for %s!" for an algorithm name outside the table.
    virtual TKzCryptAlgorithm GetAlgorithm() = 0;
    virtual Cardinal GetLegacyId() = 0;
    virtual bool GetIsMachineKey() = 0;
    virtual Cardinal GetKeyBitLen() = 0;
    /// The derivation is the one the key was made for; the salt is empty here.
    virtual TKzBytes DeriveKey_PBKDF2(Integer AIterationCount, TKzCryptAlgorithm AHashAlgorithm) = 0;
    virtual TKzBytes DeriveKey_PBKDF2(const TKzBytes& ASalt, Integer AIterationCount,
                                      TKzCryptAlgorithm AHashAlgorithm) = 0;
    virtual TKzBytes DeriveKey_CAPI(TKzCryptAlgorithm ATargetCipher, TKzCryptAlgorithm AHashAlgorithm) = 0;
    /// RSA keys sign with PKCS #1 padding over `AHashAlgorith`; DSA and EC keys give r and s.
    virtual TKzBytes SignHash(const TKzBytes& AHashDigest, TKzCryptAlgorithm AHashAlgorith) = 0;
    /// DER: a PKCS #1 RSAPrivateKey or a SubjectPublicKeyInfo for RSA; for EC keys the CNG private
    /// blob or a SubjectPublicKeyInfo on the named curve. PEM: the DER bytes armoured as ToPEM.
    virtual TKzBytes ToBytes(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat) = 0;
    /// Labels "PUBLIC KEY", or the algorithm's name and " PRIVATE KEY"; lines of 64, ended by CR LF.
    virtual String ToPEM(TKzCryptASymKeyType AExportType) = 0;

protected:
    ~IKzNCryptKey() = default;
};

/// One key storage provider, for the user's or the machine's keys. Keys it makes stay in the
/// provider after their objects go; nothing here deletes them.
struct KZ_EXPORT IKzNCryptKeyStore : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{8D052B3F-2333-481E-8C3C-0F637AD8B0E4}");
    virtual NativeUInt GetHandle() = 0;
    /// The key of that name, ignoring case; nil when there is none.
    virtual Ref<IKzNCryptKey> FindKey(const String& AKeyName) = 0;
    /// As FindKey, but raises "Key not found!".
    virtual Ref<IKzNCryptKey> OpenKey(const String& AKeyName) = 0;
    /// Wraps the handle; the key owns it from now on.
    virtual Ref<IKzNCryptKey> OpenKey(NativeUInt AKeyHandle) = 0;
    /// The provider's own transport form; the key gets no name and may be exported.
    virtual Ref<IKzNCryptKey> ImportOpaqueKey(const TKzBytes& AKeyData) = 0;
    /// Persists the key under a new generated name; it may be exported. PEM data is always taken
    /// as an RSA private key, whatever `AAlgorithm` says.
    virtual Ref<IKzNCryptKey> ImportKey(TKzCryptAlgorithm AAlgorithm, TKzCryptASymKeyFormat AKeyDataFormat,
                                        const TKzBytes& AKeyData) = 0;
    /// Persists a new key under a generated name. The length is ignored for the named curves.
    virtual Ref<IKzNCryptKey> GenerateKey(TKzCryptAlgorithm AAlgorithm, Cardinal AKeyBitLen,
                                          bool AExportable) = 0;

protected:
    ~IKzNCryptKeyStore() = default;
};

// ---- certificates and certificate stores

/// The version field of a certificate: 0, 1 or 2.
enum TKzCertificateVersion : Byte
{
    V1,
    V2,
    V3
};
enum TKzCertificateExportType : Byte
{
    expCert,
    expPublicKey,
    expPrivateKey
};
enum TKzCertificateEncoding : Byte
{
    cePEM,
    ceDER
};

struct TKzCertificateUsage
{
    std::string OID;
    String Name;
};
using TKzCertificateUsages = std::vector<TKzCertificateUsage>;

struct TKzCertificateExtension
{
    std::string ObjectID;
    String Name;
    bool Critical = false;
    /// The encoded extension value.
    TKzBytes Value;
    /// "ASN Encoded", or the text of a first general name of context tag 1 (an e-mail address).
    String StrValue;
};
using TKzCertificateExtensions = std::vector<TKzCertificateExtension>;

enum TKzCertStoreType : Byte
{
    cstUser,
    cstLocalMachine,
    cstMemory,
    cstPFX
};

enum TKzCertVerificationResult : Byte
{
    vrRevoked,
    vrInvalidSignature,
    vrExpired
};
using TKzCertVerificationResults = Set<TKzCertVerificationResult>;

/// The fields of a decoded certificate, or of the issuer and serial number of a message recipient.
struct KZ_EXPORT IKzCertificateInfo : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{61036984-DB7D-4F83-8709-B22B0045BDE8}");
    virtual TKzCertificateVersion GetVersion() = 0;
    /// Most significant byte first.
    virtual TKzBytes GetSerialNumber() = 0;
    virtual TKzDN GetIssuer() = 0;
    virtual TKzDN GetSubject() = 0;
    /// Local time.
    virtual TDateTime GetValidFrom() = 0;
    virtual TDateTime GetValidTill() = 0;
    /// The display name of the algorithm; empty when the identifier is unknown.
    virtual String GetSignatureAlgName() = 0;
    virtual TKzBytes GetSignatureAlgParams() = 0;
    virtual String GetSubjectPublicKeyAlgName() = 0;
    /// The public key as a CryptoAPI public-key blob. An elliptic-curve key has no such blob: the
    /// export raises EKzBCryptException.
    virtual TKzBytes GetSubjectPublicKey() = 0;
    /// The modulus length in bytes: the size of GetSubjectPublicKey less its 20 header bytes.
    virtual Integer GetPublicKeyByteLen() = 0;
    virtual TKzBytes GetIssuerUniqueId() = 0;
    virtual TKzBytes GetSubjectUniqueId() = 0;
    /// Fills `AExtensions` in the certificate's order; returns their number.
    virtual Integer GetExtensions(TKzCertificateExtensions& AExtensions) = 0;

protected:
    ~IKzCertificateInfo() = default;
};

struct KZ_EXPORT IKzCertificate : IKzCertificateInfo
{
    using Parent = IKzCertificateInfo;
    static constexpr TGUID IID = TGUID::Parse("{026BEB83-9937-40FD-B41C-E2BE0C0E8098}");
    virtual String GetFriendlyName() = 0;
    /// The SHA-1 fingerprint.
    virtual TKzBytes GetThumbPrint() = 0;
    virtual TKzBytes GetSignature() = 0;
    virtual void SetFriendlyName(const String& AValue) = 0;
    /// False, without raising, when no key can be reached.
    virtual bool HasAssociatedPrivateKey() = 0;
    /// The certificate's key in key storage, looked up once and then kept. A key held by the old
    /// provider is copied into "Microsoft Software Key Storage Provider" under a new name. Nil when
    /// none is found and not `ARaiseWhenNotFound`.
    virtual Ref<IKzNCryptKey> GetPrivKey(bool ARaiseWhenNotFound) = 0;
    virtual TKzBytes GetFingerprint(TKzCryptAlgorithm AHashAlgorithm) = 0;
    /// Base64 forms (encodings 0 and 2) lose their trailing "=" characters.
    virtual String GetFingerprint(TKzCryptAlgorithm AHashAlgorithm, TKzBinEncoding AEncoding) = 0;
    /// The certificate's own context, or with `ADuplicate` a new reference that the caller frees.
    virtual PCCERT_CONTEXT CertContext(bool ADuplicate) = 0;
    /// expCert the DER certificate, expPublicKey GetSubjectPublicKey, expPrivateKey the key's CNG
    /// private blob.
    virtual TKzBytes ToBytes(TKzCertificateExportType AExportType) = 0;
    /// PEM in lines of 64 ended by CR LF. "PUBLIC KEY" armours the CryptoAPI public-key blob, as it
    /// always did, not a SubjectPublicKeyInfo: other programs cannot read that block.
    virtual String ToPEM(TKzCertificateExportType AExportType) = 0;
    /// The file is written only once its bytes are ready: a failure leaves an existing file as it was.
    virtual void SaveToFile(const String& AFileName, TKzCertificateEncoding AEncoding) = 0;
    virtual void SaveToStream(TStream& AStream, TKzCertificateEncoding AEncoding) = 0;
    /// -1 with the one usage "<All>" when the certificate is good for every usage.
    virtual Integer GetUsages(TKzCertificateUsages& AUsages) = 0;
    /// The usage names joined by ",".
    virtual String Usages() = 0;

protected:
    ~IKzCertificate() = default;
};

/// Walks a store's certificates. MoveNext after the last one answers False; the next MoveNext
/// starts again at the first.
struct KZ_EXPORT IKzCertificateEnumerator : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{4F0E4B0B-5F8E-4B69-9B5A-2E1C6F1D7A31}");
    virtual Ref<IKzCertificate> GetCurrent() = 0;
    virtual bool MoveNext() = 0;
    virtual void Reset() = 0;

protected:
    ~IKzCertificateEnumerator() = default;
};

struct KZ_EXPORT IKzCertificates : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{37E8FB76-6B2B-4726-9AC2-2D0D468E2FF6}");
    virtual Ref<IKzCertificate> GetCurrent() = 0;
    /// True when no certificate is current (named Eof: EOF is the C library's macro).
    virtual bool Eof() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;

protected:
    ~IKzCertificates() = default;
};

/// A certificate request in DER with the key whose public half it carries.
struct KZ_EXPORT TKzCertificateRequest
{
    TKzBytes FData;
    Ref<IKzNCryptKey> FKey;
    TKzCertificateRequest() = default;
    TKzCertificateRequest(const TKzBytes& AData, const Ref<IKzNCryptKey>& AKey) : FData(AData), FKey(AKey) {}
    /// "CERTIFICATE REQUEST" armour, lines of 64 ended by CR LF.
    String ExportToPEM() const;
};

/// One open certificate store with its operations. Keys that the store makes or imports go into
/// "Microsoft Software Key Storage Provider" under generated names and stay there.
///
/// Kept as it always was: requests are signed with SHA-1, and certificates whose RSA key has 1024
/// bits or fewer with SHA-1 too; roots carry no basic constraints (so chain checkers such as
/// openssl's refuse them as issuers); a root or issuer with an ECDSA key signs with the identifier
/// "1.2.840.10045.4.3" and names the hash in its parameters, which some programs cannot verify;
/// message verification checks the signature, not whether the signer is trusted.
struct KZ_EXPORT IKzCertStore : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{518D2CD2-027E-4853-9983-4C5AB81CCF88}");
    virtual TKzCertStoreType GetStoreType() = 0;
    virtual Ref<IKzCertificateEnumerator> GetEnumerator() = 0;
    /// True when the store holds a certificate; the enumerator stands on the first.
    virtual bool GetCertificates(Ref<IKzCertificates>& Certificates) = 0;
    /// A key length of 256, 384 or 521 makes an ECDSA key on that curve, any other an RSA key.
    /// The times are taken as UTC.
    virtual Ref<IKzCertificate> CreateSelfSignedCertificate(const TKzDN& ASubjectDN, TDateTime AValidFrom,
                                                            TDateTime AValidTo, Integer AKeyBitLen) = 0;
    /// `ADNSNames`: entries separated by ";"; an IPv4 address becomes an IP entry, anything else a
    /// DNS name.
    virtual Ref<IKzCertificate> CreateSelfSignedCertificate(const TKzDN& ASubjectDN, const String& ADNSNames,
                                                            TDateTime AValidFrom, TDateTime AValidTo,
                                                            Integer AKeyBitLen) = 0;
    virtual Ref<IKzCertificate> CreateRootCertificate(Int64 ASerialNumber, const TKzDN& ASubjectDN,
                                                      TDateTime ValidFrom, TDateTime ValidTo,
                                                      Integer AKeyBitLen) = 0;
    virtual Ref<IKzCertificate> CreateRootCertificate(Int64 ASerialNumber, const TKzDN& ASubjectDN,
                                                      TDateTime ValidFrom, TDateTime ValidTo,
                                                      const Ref<IKzNCryptKey>& AKey) = 0;
    /// Always an RSA key of that length.
    virtual TKzCertificateRequest CreateCertificateRequest(const TKzDN& ASubjectDN, Integer AKeyBitLen) = 0;
    virtual TKzCertificateRequest CreateCertificateRequest(const TKzDN& ASubjectDN,
                                                           const Ref<IKzNCryptKey>& AKey) = 0;
    /// Signed with the root's private key; the issuer is the root's subject as encoded.
    virtual Ref<IKzCertificate> CreateCertificate(const Ref<IKzCertificate>& ARootCert, Int64 ASerialNumber,
                                                  const TKzDN& ASubjectDN, TDateTime ValidFrom,
                                                  TDateTime ValidTo, Integer AKeyBitLen,
                                                  const String& AAlternateNames) = 0;
    virtual Ref<IKzCertificate> CreateCertificate(const Ref<IKzCertificate>& ARootCert, Int64 ASerialNumber,
                                                  const TKzDN& ASubjectDN, TDateTime ValidFrom,
                                                  TDateTime ValidTo, const Ref<IKzNCryptKey>& AKey,
                                                  const String& AAlternateNames) = 0;
    /// Signature, time and revocation against the issuer; the set of checks that failed. Without
    /// revocation information of the issuer vrRevoked is in the set.
    virtual TKzCertVerificationResults VerifyCertificate(const Ref<IKzCertificate>& ARootCert,
                                                         const Ref<IKzCertificate>& ACert) = 0;
    virtual bool VerifyCertificate(const Ref<IKzCertificate>& ARootCert, const Ref<IKzCertificate>& ACert,
                                   bool ACheckRevokation, bool ACheckSignature, bool ACheckValidity) = 0;
    virtual void DeleteCertificate(Ref<IKzCertificate>& ACertificate) = 0;
    /// PEM (with an optional private-key block) or DER. A key goes into the user's or, for a
    /// local-machine store, the machine's key set; it may be exported only with `AExportableKey`.
    virtual Ref<IKzCertificate> AddCertificate(const String& ACertData) = 0;
    virtual Ref<IKzCertificate> AddCertificate(const String& ACertData, const String& APrivKeyData,
                                               bool AExportableKey) = 0;
    virtual Ref<IKzCertificate> AddCertificate(const String& AFileName, Word Mode, bool AExportableKey) = 0;
    virtual Ref<IKzCertificate> AddCertificate(TStream& AStream, bool AExportableKey) = 0;
    /// Every certificate of the PFX must carry a private key, as it always had to.
    virtual void ImportPFX(TStream& APFXData, const String& APassword) = 0;
    virtual void ImportPFX(const String& APFXFileName, Word AMode, const String& APassword) = 0;
    /// `AKeyEncryptAlg`: the dotted identifier of the key-transport algorithm.
    virtual TKzBytes EncryptMessage(const TKzBytes& ASource, TKzCryptAlgorithm AMsgEncryptAlg,
                                    const std::vector<Ref<IKzCertificate>>& ACertArray,
                                    const char* AKeyEncryptAlg) = 0;
    virtual TKzBytes EncryptMessage(const TKzBytes& ASource, TKzCryptAlgorithm AMsgEncryptAlg,
                                    const std::vector<Ref<IKzCertificate>>& ACertArray) = 0;
    virtual TKzBytes DecryptMessage(const TKzBytes& ASource) = 0;
    virtual TKzBytes DecryptMessage(const TKzBytes& ASource, Ref<IKzCertificate>& ACertificate) = 0;
    /// Decrypts from the source's position as the bytes arrive, 1 MiB at a time; returns the
    /// recipient certificate whose key opened the message.
    virtual Ref<IKzCertificate> DecryptMessage(TStream& ASource, TStream& ADest) = 0;
    virtual TKzBytes SignMessage(const TKzBytes& ASource, const Ref<IKzCertificate>& ACert,
                                 TKzCryptAlgorithm AHashAlgorithm, bool ADetachedSignature) = 0;
    /// The signed content. Raises "The verification failed. Please check if the source is valid!"
    /// for what is no signed message.
    virtual TKzBytes VerifyMessage(const TKzBytes& ASource) = 0;
    virtual TKzBytes VerifyMessage(const TKzBytes& ASource, std::vector<Ref<IKzCertificate>>& ACertArray) = 0;
    /// False, never an exception, for a signature that does not match or cannot be read.
    virtual bool VerifyDetachedMessageSignature(const TKzBytes& ASource, const TKzBytes& ASignature) = 0;
    virtual bool VerifyDetachedMessageSignature(const TKzBytes& ASource, const TKzBytes& ASignature,
                                                std::vector<Ref<IKzCertificate>>& ACertArray) = 0;
    /// The signing time in UTC; 0 when there is none.
    virtual TDateTime VerifyMessageTimeStamp(const TKzBytes& ASource) = 0;
    virtual TKzBytes CreateSignature(const TKzBytes& ASource, const Ref<IKzCertificate>& ACertificate,
                                     TKzCryptAlgorithm AHashAlgorithm) = 0;
    virtual bool VerifySignature(const TKzBytes& ASource, const TKzBytes& ASignature,
                                 const Ref<IKzCertificate>& ACertificate,
                                 TKzCryptAlgorithm AHashAlgorithm) = 0;
    virtual TKzBytes SignMessageWithKey(const TKzBytes& ASource, const Ref<IKzCertificate>& ACert,
                                        TKzCryptAlgorithm AHashAlgorithm) = 0;
    virtual TKzBytes SignAndEncryptMessage(const TKzBytes& ASource, const Ref<IKzCertificate>& ASigningCert,
                                           TKzCryptAlgorithm AHashAlgorithm, TKzCryptAlgorithm AEncryptAlg,
                                           const std::vector<Ref<IKzCertificate>>& ACertArray) = 0;

protected:
    ~IKzCertStore() = default;
};

struct KZ_EXPORT IKzSystemCertStore : IKzCertStore
{
    using Parent = IKzCertStore;
    static constexpr TGUID IID = TGUID::Parse("{EF2E18A8-C8BF-497A-BD3A-A0942D9D8665}");

protected:
    ~IKzSystemCertStore() = default;
};

struct KZ_EXPORT IKzMemoryCertStore : IKzCertStore
{
    using Parent = IKzCertStore;
    static constexpr TGUID IID = TGUID::Parse("{D9C8F4D9-5421-4D2F-9E9B-03491C7E41B2}");
    /// The file is written only once the PFX is made: a failure leaves an existing file as it was.
    virtual void ExportToPFX(const String& AFilename, const String& APassword, bool AExportPrivateKeys) = 0;
    virtual void ExportToPFX(TStream& AStream, const String& APassword, bool AExportPrivateKeys) = 0;

protected:
    ~IKzMemoryCertStore() = default;
};

// ---- the facade

/// Makes hash and HMAC objects on one provider.
struct KZ_EXPORT TKzBCryptHashProvider
{
    String FProvider;
    explicit TKzBCryptHashProvider(const String& AProvider) : FProvider(AProvider) {}
    static Ref<IKzBCryptHash> Hash(TKzCryptHashAlgorithm AHashAlgorithm, const String& AProvider);
    Ref<IKzBCryptHash> SHA1() const;
    Ref<IKzBCryptHash> SHA256() const;
    Ref<IKzBCryptHash> SHA384() const;
    Ref<IKzBCryptHash> SHA512() const;
    Ref<IKzBCryptHash> MD2() const;
    Ref<IKzBCryptHash> MD4() const;
    Ref<IKzBCryptHash> MD5() const;
    Ref<IKzBCryptHash> HMAC(TKzCryptHashAlgorithm AHashAlgorithm, const TKzBytes& AKey) const;
    /// The password's UTF-8 bytes are the key.
    Ref<IKzBCryptHash> HMAC(TKzCryptHashAlgorithm AHashAlgorithm, const String& APassword) const;
};

/// PBKDF2 and key agreement (DH, ECDH) on one provider.
struct KZ_EXPORT TKzBCryptKeyDerivationProvider
{
    String FProvider;
    explicit TKzBCryptKeyDerivationProvider(const String& AProvider) : FProvider(AProvider) {}
    /// PBKDF2 with HMAC over the hash; the password's UTF-8 bytes, an empty one as zero bytes.
    TKzBytes PBKDF2(const String& APassword, const TKzBytes& ASalt, Word AKeyLen, Int64 AIterationCount,
                    TKzCryptHashAlgorithm AHashAlgorithm);
    /// `AFormat` does not influence the result.
    Ref<IKzBCryptKeyPair> GenerateKeyPair(TKzCryptSecretAgreementAlgorithm AAlgorithm, Word AKeyBitLen,
                                          TKzCryptASymKeyFormat AFormat);
    /// The agreed secret, least significant byte first.
    TKzBytes Raw(TKzCryptSecretAgreementAlgorithm AAlgorithm, const TKzBytes& APrivKey,
                 const TKzBytes& APubKey, TKzCryptASymKeyFormat AKeyFormat);
    TKzBytes Hash(TKzCryptSecretAgreementAlgorithm AAlgorithm, TKzCryptHashAlgorithm AHashAlgorithm,
                  const TKzBytes& APrivKey, const TKzBytes& APubKey, TKzCryptASymKeyFormat AKeyFormat);
    TKzBytes HMAC(TKzCryptSecretAgreementAlgorithm AAlgorithm, TKzCryptHashAlgorithm AHashAlgorithm,
                  const TKzBytes& AHMACKey, const TKzBytes& APrivKey, const TKzBytes& APubKey,
                  TKzCryptASymKeyFormat AKeyFormat);
};

/// Makes symmetric, GCM and RSA ciphers on one provider.
struct KZ_EXPORT TKzBCryptCipherProvider
{
    String FProvider;
    explicit TKzBCryptCipherProvider(const String& AProvider) : FProvider(AProvider) {}
    /// Keys of the provider's largest length.
    static Ref<IKzBCryptSymmetricCipher> Cipher(TKzCryptSymmetricEncryptionAlgorithm ACipherAlgorithm,
                                                TKzBCryptChainingMode AChainingMode, const String& AProvider);
    Ref<IKzBCryptSymmetricCipher> DES(TKzBCryptSimpleChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipher> DESX(TKzBCryptSimpleChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipher> TDES(TKzBCryptSimpleChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipher> TDES_112(TKzBCryptSimpleChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipher> RC2(TKzBCryptSimpleChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipher> RC4(TKzBCryptSimpleChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipher> AES128(TKzBCryptChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipher> AES192(TKzBCryptChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipher> AES256(TKzBCryptChainingMode AChainingMode) const;
    Ref<IKzBCryptSymmetricCipherGCM> AES128_GMAC() const;
    Ref<IKzBCryptSymmetricCipherGCM> AES192_GMAC() const;
    Ref<IKzBCryptSymmetricCipherGCM> AES256_GMAC() const;
    Ref<IKzBCryptASymmetricCipher> RSA() const;
};

/// Makes signature objects on one provider.
struct KZ_EXPORT TKzBCryptSignatureProvider
{
    String FProvider;
    explicit TKzBCryptSignatureProvider(const String& AProvider) : FProvider(AProvider) {}
    static Ref<IKzBCryptSignature> Signature(TKzCryptSignatureAlgorithm ASignatureAlgorithm,
                                             const String& AProvider);
    Ref<IKzBCryptSignature> DSA() const;
    Ref<IKzBCryptSignature> RSA_SIGN() const;
    Ref<IKzBCryptSignature> ECDSA() const;
    Ref<IKzBCryptSignature> ECDSA_P256() const;
    Ref<IKzBCryptSignature> ECDSA_P384() const;
    Ref<IKzBCryptSignature> ECDSA_P521() const;
};

/// The one entry point to the CNG primitives. A typical call:
///     TKzBCrypt::Cipher().AES256(bccmCBC)->DeriveKey_PBKDF2(u"secret", salt, 10000, calgSHA256)
///         ->EncryptString(u"text", true, iv)
struct KZ_EXPORT TKzBCrypt
{
    static std::vector<String> Providers();
    static std::vector<TKzCryptAlgorithmInfo> Algorithms();
    static std::vector<String> Contexts();
    static bool Supports(TKzCryptAlgorithm AAlgorithm);
    static TKzBytes Random(Integer ALength);
    static void Random(TKzBytes& ABytes);
    static TKzBCryptHashProvider Hash();
    static TKzBCryptKeyDerivationProvider KeyDerivation();
    static TKzBCryptCipherProvider Cipher();
    static TKzBCryptSignatureProvider Signature();
};

// ---- system store locations

/// The system's store locations, each the location number shifted left by 16 (KzCertStoreLocationID).
enum TKzCertStoreLocationID : Byte
{
    cslidCurrentUser,
    cslidLocalMachine,
    cslidCurrentService,
    cslidServices,
    cslidUsers,
    cslidCurrentuserGrpPolicy,
    cslidLocalMachineGrpPolicy,
    cslidLocalMachineEnterprise
};

/// The location value of each TKzCertStoreLocationID member, in member order.
KZ_EXPORT extern const Cardinal KzCertStoreLocationID[8];

/// One store location as the system reports it; its store names are read on first use and kept.
struct KZ_EXPORT TKzCertStoreLocation
{
    String FName;
    std::vector<String> FStores;
    Cardinal FID = 0;

    TKzCertStoreLocation() = default;
    TKzCertStoreLocation(const String& AName, Cardinal AID) : FName(AName), FID(AID) {}
    Integer StoreCount();
    /// Raises EListError "There is no location with the requested index!" outside 0 .. StoreCount - 1.
    String GetStore(Integer AIndex);
    /// The system store of that name in this location; the caller closes it with CertCloseStore.
    HCERTSTORE OpenStore(const String& AStoreName) const;
};

/// The system's store locations, read on first use and kept.
struct KZ_EXPORT TKzCertStoreLocations
{
    std::vector<TKzCertStoreLocation> FLocations;

    Integer Count();
    /// A copy of the location. Raises EListError "There is no location with the requested index!"
    /// outside 0 .. Count - 1.
    TKzCertStoreLocation GetItem(Integer AIndex);
    /// The first location of that name, ignoring case.
    bool FindLocation(const String& ALocationName, TKzCertStoreLocation& ALocation);
    bool FindLocation(TKzCertStoreLocationID ALocationID, TKzCertStoreLocation& ALocation);
};

// ---- decoded messages

/// A decoded CryptoAPI message handle.
struct KZ_EXPORT IKzCryptMsg : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{2FF0D966-892F-41F5-8A84-AEDDF9A43EA3}");
    virtual HCRYPTMSG GetCryptMsg() = 0;

protected:
    ~IKzCryptMsg() = default;
};

/// Owns a message handle decoded from a whole PKCS #7 message, and closes it when it goes.
class KZ_EXPORT TKzCryptMessageHandle : public TInterfaced<IKzCryptMsg>
{
public:
    /// Decodes all of `ASource`; a malformed message raises the system's error.
    explicit TKzCryptMessageHandle(const TKzBytes& ASource);
    ~TKzCryptMessageHandle() override;
    HCRYPTMSG GetCryptMsg() override { return FCRYPTMSG; }

private:
    HCRYPTMSG FCRYPTMSG = nullptr;
};

/// A decoded message; copies share its handle, which stays open until the last copy goes.
struct KZ_EXPORT TKzCryptMessage
{
    Ref<IKzCryptMsg> FCRYPTMSG;

    TKzCryptMessage() = default;
    explicit TKzCryptMessage(const TKzBytes& ASource);
    /// The message type, 1 (data) to 6 (encrypted); 3 is enveloped.
    Integer GetMessageType() const;
    /// The number of recipients of an enveloped message.
    Integer RecipientCount() const;
    /// The issuer and serial number of a recipient; raises "Not an enveloped message" for a message
    /// of another type.
    Ref<IKzCertificateInfo> GetRecipientCertInfo(Integer AIndex) const;
};

// ---- data protection

/// Protects bytes for the current user or for the machine, optionally bound to a password (extra
/// entropy that decryption must give again). Empty input gives empty output without a system call.
/// The dialog forms ask the user (on the terminal, or through the routine that the host installs);
/// a user who cancels, or no way to ask, gives False and empty bytes. Any other failure raises.
struct KZ_EXPORT TKzDataProtection
{
    static TKzBytes Encrypt(const TKzBytes& ASource, bool ALocalMachine);
    /// An empty password is no password.
    static TKzBytes Encrypt(const TKzBytes& ASource, const TKzBytes& APassword, bool ALocalMachine);
    static bool EncryptDlg(const TKzBytes& ASource, TKzBytes& AEncrypted, const String& ACaption,
                           const String& ADescription, HWND AParentWindowHandle, bool ALocalMachine);
    static TKzBytes Decrypt(const TKzBytes& ASource);
    static TKzBytes Decrypt(const TKzBytes& ASource, const TKzBytes& APassword);
    /// `ALocalMachine` has no effect: the protected data tells its scope.
    static bool DecryptDlg(const TKzBytes& ASource, TKzBytes& ADecrypted, const String& ACaption,
                           HWND AParentWindowHandle, bool ALocalMachine);
};

/// The way in to key storage.
struct KZ_EXPORT TKzNCrypt
{
    /// The number of system store locations; `Locations` starts afresh.
    static Integer GetCertStoreLocations(TKzCertStoreLocations& Locations);
    /// Adds the location's store names to `AStoreNames` in order; the number added, 0 for a location
    /// the system does not report.
    static Integer GetCertStoreNames(const String& ALocationName, TStringList& AStoreNames);
    static Integer GetCertStoreNames(TKzCertStoreLocationID ALocationID, TStringList& AStoreNames);
    /// Decodes a whole message; returns its recipient count.
    static Integer GetCryptMessage(const TKzBytes& ASource, TKzCryptMessage& CryptMessage);
    /// An empty name opens "Microsoft Software Key Storage Provider".
    static Ref<IKzNCryptKeyStore> OpenKeyStore(const String& AKeyStoreName, bool AIsMachineKeyStore);
    /// A new empty memory store.
    static Ref<IKzMemoryCertStore> OpenCertStore();
    /// A system store of a location, of type cstUser for the current user's location and
    /// cstLocalMachine for any other. An unknown location raises "There is no location %s!".
    static Ref<IKzSystemCertStore> OpenCertStore(const String& ALocationName, const String& AStoreName);
    /// As above; an unknown location raises "There is no location %d!" with the member's ordinal.
    static Ref<IKzSystemCertStore> OpenCertStore(TKzCertStoreLocationID ALocationID,
                                                 const String& AStoreName);
    /// The certificates of PFX data, with their keys as temporary key-storage keys that may be
    /// exported. A wrong password raises and opens nothing.
    static Ref<IKzMemoryCertStore> OpenPFX(TStream& APFXData, const String& APassword);
    static Ref<IKzMemoryCertStore> OpenPFX(const String& APFXFileName, Word AMode, const String& APassword);
    /// The digest of `ASource` signed with the certificate's private key.
    static TKzBytes CreateSignature(const TKzBytes& ASource, TKzCryptAlgorithm AHashAlgorithm,
                                    const Ref<IKzCertificate>& ACertificate);
};

} // namespace kz
