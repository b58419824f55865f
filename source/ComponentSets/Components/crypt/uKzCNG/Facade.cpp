#include "../uKzBCrypt.h"
#include "../uKzBCrypt/Pieces.h"

namespace kz {

using namespace cng;

namespace {

constexpr ULONG kAllOperations = 0x7F;
constexpr ULONG KDF_HASH_ALGORITHM = 0;
constexpr ULONG KDF_HMAC_KEY = 3;

/// A key-pair engine for one call of the facade.
class _TKzBCryptASymmetricKeyProvider : public TKzBCryptASymmetricKeyProvider
{
public:
    using TKzBCryptASymmetricKeyProvider::TKzBCryptASymmetricKeyProvider;
};

String ProviderOrDefault(const String& provider)
{
    return provider.empty() ? String(MS_PRIMITIVE_PROVIDER) : provider;
}

struct TScopedKey
{
    BCRYPT_KEY_HANDLE Handle = nullptr;
    ~TScopedKey()
    {
        try {
            if (Handle) BCryptDestroyKey(Handle);
        } catch (const std::exception&) {
        }
    }
};

struct TScopedSecret
{
    BCRYPT_SECRET_HANDLE Handle = nullptr;
    ~TScopedSecret()
    {
        try {
            if (Handle) BCryptDestroySecret(Handle);
        } catch (const std::exception&) {
        }
    }
};

/// Agrees a secret between the private key and the peer's public key and derives from it.
TKzBytes Agree(const String& provider, TKzCryptAlgorithm algorithm, const TKzBytes& privateKey,
               const TKzBytes& publicKey, TKzCryptASymKeyFormat format, const char16_t* kdf,
               TBCryptBufferDesc* parameters)
{
    Ref<_TKzBCryptASymmetricKeyProvider> engine(new _TKzBCryptASymmetricKeyProvider(provider, algorithm));
    TScopedKey pub, priv;
    TScopedSecret secret;
    pub.Handle = engine->_ImportPublicKey(publicKey, format);
    priv.Handle = engine->_ImportPrivateKey(privateKey, format);
    secret.Handle = BCryptSecretAgreement(priv.Handle, pub.Handle, 0);
    ULONG size = BCryptDeriveKey(secret.Handle, kdf, parameters, nullptr, 0, 0);
    TKzBytes result = TKzBytes::Create(size);
    size = BCryptDeriveKey(secret.Handle, kdf, parameters, result.GetBuffer(), size, 0);
    result.SetSize(size);
    return result;
}

std::vector<String> NamesOfProviders(const String& algorithm)
{
    std::vector<String> names;
    ULONG count = 0;
    PBCRYPT_PROVIDER_NAME list = nullptr;
    if (!BCryptEnumProviders(algorithm, count, list)) return names;
    for (ULONG i = 0; i < count; ++i)
        names.push_back(list[i].pszProviderName);
    BCryptFreeBuffer(list);
    return names;
}

} // namespace

// ---- TKzBCrypt

std::vector<String> TKzBCrypt::Providers()
{
    std::vector<String> names;
    PCRYPT_PROVIDERS list = nullptr;
    if (!BCryptEnumRegisteredProviders(list)) return names;
    for (ULONG i = 0; i < list->cProviders; ++i)
        names.push_back(list->rgpszProviders[i]);
    BCryptFreeBuffer(list);
    return names;
}

std::vector<TKzCryptAlgorithmInfo> TKzBCrypt::Algorithms()
{
    std::vector<TKzCryptAlgorithmInfo> result;
    ULONG count = 0;
    PBCRYPT_ALGORITHM_IDENTIFIER list = nullptr;
    if (!BCryptEnumAlgorithms(kAllOperations, count, list)) return result;
    for (ULONG i = 0; i < count; ++i) {
        TKzCryptAlgorithmInfo info;
        info.Name = list[i].pszName;
        info.Identifier = static_cast<Byte>(list[i].dwClass & 0xFF);
        info.Providers = NamesOfProviders(info.Name);
        result.push_back(std::move(info));
    }
    BCryptFreeBuffer(list);
    return result;
}

std::vector<String> TKzBCrypt::Contexts()
{
    std::vector<String> names;
    PCRYPT_CONTEXTS list = nullptr;
    if (!BCryptEnumContexts(list)) return names;
    for (ULONG i = 0; i < list->cContexts; ++i)
        names.push_back(list->rgpszContexts[i]);
    BCryptFreeBuffer(list);
    return names;
}

bool TKzBCrypt::Supports(TKzCryptAlgorithm AAlgorithm)
{
    return !NamesOfProviders(KzCryptAlgorithm[AAlgorithm]).empty();
}

TKzBytes TKzBCrypt::Random(Integer ALength)
{
    RequireData(ALength <= 0, __FILE__, __LINE__);
    TKzBytes bytes = TKzBytes::Create(static_cast<std::size_t>(ALength));
    Random(bytes);
    return bytes;
}

void TKzBCrypt::Random(TKzBytes& ABytes)
{
    RequireData(ABytes.IsEmpty(), __FILE__, __LINE__);
    InPieces(ABytes.GetSize(), [&](UInt64 at, ULONG n) {
        BCryptGenRandom(nullptr, ABytes.GetBuffer() + at, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    });
}

TKzBCryptHashProvider TKzBCrypt::Hash()
{
    return TKzBCryptHashProvider(MS_PRIMITIVE_PROVIDER);
}
TKzBCryptKeyDerivationProvider TKzBCrypt::KeyDerivation()
{
    return TKzBCryptKeyDerivationProvider(MS_PRIMITIVE_PROVIDER);
}
TKzBCryptCipherProvider TKzBCrypt::Cipher()
{
    return TKzBCryptCipherProvider(MS_PRIMITIVE_PROVIDER);
}
TKzBCryptSignatureProvider TKzBCrypt::Signature()
{
    return TKzBCryptSignatureProvider(MS_PRIMITIVE_PROVIDER);
}

// ---- hashes

Ref<IKzBCryptHash> TKzBCryptHashProvider::Hash(TKzCryptHashAlgorithm AHashAlgorithm, const String& AProvider)
{
    return Ref<IKzBCryptHash>(new TKzBCryptHash(AProvider, AHashAlgorithm));
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::SHA1() const
{
    return Hash(calgSHA1, FProvider);
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::SHA256() const
{
    return Hash(calgSHA256, FProvider);
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::SHA384() const
{
    return Hash(calgSHA384, FProvider);
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::SHA512() const
{
    return Hash(calgSHA512, FProvider);
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::MD2() const
{
    return Hash(calgMD2, FProvider);
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::MD4() const
{
    return Hash(calgMD4, FProvider);
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::MD5() const
{
    return Hash(calgMD5, FProvider);
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::HMAC(TKzCryptHashAlgorithm AHashAlgorithm,
                                               const TKzBytes& AKey) const
{
    return Ref<IKzBCryptHash>(new TKzBCryptHMAC(FProvider, AHashAlgorithm, AKey));
}
Ref<IKzBCryptHash> TKzBCryptHashProvider::HMAC(TKzCryptHashAlgorithm AHashAlgorithm,
                                               const String& APassword) const
{
    return Ref<IKzBCryptHash>(new TKzBCryptHMAC(FProvider, AHashAlgorithm, APassword));
}

// ---- key derivation and agreement

TKzBytes TKzBCryptKeyDerivationProvider::PBKDF2(const String& APassword, const TKzBytes& ASalt, Word AKeyLen,
                                                Int64 AIterationCount, TKzCryptHashAlgorithm AHashAlgorithm)
{
    KZ_ASSERT(AKeyLen != 0, SAssertionFailed);
    TKzBytes result = TKzBytes::Create(AKeyLen);
    FProvider = ProviderOrDefault(FProvider);
    BCRYPT_ALG_HANDLE prf = BCryptOpenAlgorithmProvider(KzCryptAlgorithm[AHashAlgorithm], FProvider.c_str(),
                                                        BCRYPT_ALG_HANDLE_HMAC_FLAG);
    struct TClose
    {
        BCRYPT_ALG_HANDLE& Handle;
        ~TClose()
        {
            try {
                BCryptCloseAlgorithmProvider(Handle, 0);
            } catch (const std::exception&) {
            }
        }
    } close{prf};
    TKzBytes password = TKzBytes::Create(APassword, true);
    BCryptDeriveKeyPBKDF2(prf, password.GetBuffer(), WholeLength(password.GetSize()),
                          const_cast<PUCHAR>(ASalt.GetBuffer()), WholeLength(ASalt.GetSize()),
                          static_cast<ULONGLONG>(AIterationCount), result.GetBuffer(), AKeyLen, 0);
    return result;
}

Ref<IKzBCryptKeyPair>
TKzBCryptKeyDerivationProvider::GenerateKeyPair(TKzCryptSecretAgreementAlgorithm AAlgorithm, Word AKeyBitLen,
                                                TKzCryptASymKeyFormat)
{
    Ref<_TKzBCryptASymmetricKeyProvider> engine(new _TKzBCryptASymmetricKeyProvider(FProvider, AAlgorithm));
    BCRYPT_KEY_HANDLE key = engine->_GenerateKeyPair(AKeyBitLen);
    return Ref<IKzBCryptKeyPair>(static_cast<IKzBCryptASymKey*>(new TKzBCryptASymKey(engine.Get(), key)));
}

TKzBytes TKzBCryptKeyDerivationProvider::Raw(TKzCryptSecretAgreementAlgorithm AAlgorithm,
                                             const TKzBytes& APrivKey, const TKzBytes& APubKey,
                                             TKzCryptASymKeyFormat AKeyFormat)
{
    return Agree(FProvider, AAlgorithm, APrivKey, APubKey, AKeyFormat, u"TRUNCATE", nullptr);
}

TKzBytes TKzBCryptKeyDerivationProvider::Hash(TKzCryptSecretAgreementAlgorithm AAlgorithm,
                                              TKzCryptHashAlgorithm AHashAlgorithm, const TKzBytes& APrivKey,
                                              const TKzBytes& APubKey, TKzCryptASymKeyFormat AKeyFormat)
{
    ULONG nameBytes = 0;
    const char16_t* name = KzCryptAlgorithmParam(AHashAlgorithm, nameBytes);
    TBCryptBuffer buffers[] = {{nameBytes, KDF_HASH_ALGORITHM, const_cast<char16_t*>(name)}};
    TBCryptBufferDesc list{0, 1, buffers};
    return Agree(FProvider, AAlgorithm, APrivKey, APubKey, AKeyFormat, u"HASH", &list);
}

TKzBytes TKzBCryptKeyDerivationProvider::HMAC(TKzCryptSecretAgreementAlgorithm AAlgorithm,
                                              TKzCryptHashAlgorithm AHashAlgorithm, const TKzBytes& AHMACKey,
                                              const TKzBytes& APrivKey, const TKzBytes& APubKey,
                                              TKzCryptASymKeyFormat AKeyFormat)
{
    ULONG nameBytes = 0;
    const char16_t* name = KzCryptAlgorithmParam(AHashAlgorithm, nameBytes);
    TBCryptBuffer buffers[] = {
        {nameBytes, KDF_HASH_ALGORITHM, const_cast<char16_t*>(name)},
        {WholeLength(AHMACKey.GetSize()), KDF_HMAC_KEY, const_cast<Byte*>(AHMACKey.GetBuffer())}};
    TBCryptBufferDesc list{0, 2, buffers};
    return Agree(FProvider, AAlgorithm, APrivKey, APubKey, AKeyFormat, u"HMAC", &list);
}

// ---- ciphers

Ref<IKzBCryptSymmetricCipher>
TKzBCryptCipherProvider::Cipher(TKzCryptSymmetricEncryptionAlgorithm ACipherAlgorithm,
                                TKzBCryptChainingMode AChainingMode, const String& AProvider)
{
    return Ref<IKzBCryptSymmetricCipher>(
        new TKzBCryptSymmetricCipherXXX(AProvider, ACipherAlgorithm, AChainingMode, 0));
}

namespace {
Ref<IKzBCryptSymmetricCipher> Symmetric(const String& provider, TKzCryptAlgorithm algorithm,
                                        TKzBCryptChainingMode mode, LongWord keyBytes)
{
    return Ref<IKzBCryptSymmetricCipher>(
        new TKzBCryptSymmetricCipherXXX(provider, algorithm, mode, keyBytes));
}
Ref<IKzBCryptSymmetricCipherGCM> Gcm(const String& provider, TKzCryptAlgorithm algorithm, LongWord keyBytes)
{
    return Ref<IKzBCryptSymmetricCipherGCM>(
        new TKzBCryptSymmetricCipherGCM(provider, algorithm, bccmGCM, keyBytes));
}
Ref<IKzBCryptSignature> Signer(const String& provider, TKzCryptAlgorithm algorithm)
{
    return Ref<IKzBCryptSignature>(new TKzBCryptSignature(provider, algorithm));
}
} // namespace

Ref<IKzBCryptSymmetricCipher> TKzBCryptCipherProvider::DES(TKzBCryptSimpleChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calgDES, AChainingMode, 0);
}
Ref<IKzBCryptSymmetricCipher> TKzBCryptCipherProvider::DESX(TKzBCryptSimpleChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calgDESX, AChainingMode, 0);
}
Ref<IKzBCryptSymmetricCipher> TKzBCryptCipherProvider::TDES(TKzBCryptSimpleChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calg3DES, AChainingMode, 0);
}
Ref<IKzBCryptSymmetricCipher>
TKzBCryptCipherProvider::TDES_112(TKzBCryptSimpleChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calg3DES_112, AChainingMode, 0);
}
Ref<IKzBCryptSymmetricCipher> TKzBCryptCipherProvider::RC2(TKzBCryptSimpleChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calcRC2, AChainingMode, 0);
}
Ref<IKzBCryptSymmetricCipher> TKzBCryptCipherProvider::RC4(TKzBCryptSimpleChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calcRC4, AChainingMode, 0);
}
Ref<IKzBCryptSymmetricCipher> TKzBCryptCipherProvider::AES128(TKzBCryptChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calgAES128, AChainingMode, 16);
}
Ref<IKzBCryptSymmetricCipher> TKzBCryptCipherProvider::AES192(TKzBCryptChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calgAES192, AChainingMode, 24);
}
Ref<IKzBCryptSymmetricCipher> TKzBCryptCipherProvider::AES256(TKzBCryptChainingMode AChainingMode) const
{
    return Symmetric(FProvider, calgAES256, AChainingMode, 32);
}
Ref<IKzBCryptSymmetricCipherGCM> TKzBCryptCipherProvider::AES128_GMAC() const
{
    return Gcm(FProvider, calgAES128, 16);
}
Ref<IKzBCryptSymmetricCipherGCM> TKzBCryptCipherProvider::AES192_GMAC() const
{
    return Gcm(FProvider, calgAES192, 24);
}
Ref<IKzBCryptSymmetricCipherGCM> TKzBCryptCipherProvider::AES256_GMAC() const
{
    return Gcm(FProvider, calgAES256, 32);
}
Ref<IKzBCryptASymmetricCipher> TKzBCryptCipherProvider::RSA() const
{
    return Ref<IKzBCryptASymmetricCipher>(new TKzBCryptASymmetricCipher(FProvider, calgRSA));
}

// ---- signatures

Ref<IKzBCryptSignature> TKzBCryptSignatureProvider::Signature(TKzCryptSignatureAlgorithm ASignatureAlgorithm,
                                                              const String& AProvider)
{
    return Signer(AProvider, ASignatureAlgorithm);
}
Ref<IKzBCryptSignature> TKzBCryptSignatureProvider::DSA() const
{
    return Signer(FProvider, calgDSA);
}
Ref<IKzBCryptSignature> TKzBCryptSignatureProvider::RSA_SIGN() const
{
    return Signer(FProvider, calgRSA_SIGN);
}
Ref<IKzBCryptSignature> TKzBCryptSignatureProvider::ECDSA() const
{
    return Signer(FProvider, calgECDSA);
}
Ref<IKzBCryptSignature> TKzBCryptSignatureProvider::ECDSA_P256() const
{
    return Signer(FProvider, calgECDSA_P256);
}
Ref<IKzBCryptSignature> TKzBCryptSignatureProvider::ECDSA_P384() const
{
    return Signer(FProvider, calgECDSA_P384);
}
Ref<IKzBCryptSignature> TKzBCryptSignatureProvider::ECDSA_P521() const
{
    return Signer(FProvider, calgECDSA_P521);
}

} // namespace kz
