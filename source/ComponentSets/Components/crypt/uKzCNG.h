#pragma once
// The words in which the CNG objects speak: algorithms, chaining modes, key formats, and the
// interfaces through which hosts reach the CNG objects.
#include "uKzBCryptH.h"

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

} // namespace kz
