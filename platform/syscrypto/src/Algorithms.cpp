#include "Algorithms.h"

#include "LibraryContext.h"
#include "Text.h"

#include <array>

namespace kz::cng {
namespace {

constexpr ULONG kHashOpenFlags =
    BCRYPT_PROV_DISPATCH | BCRYPT_ALG_HANDLE_HMAC_FLAG | BCRYPT_HASH_REUSABLE_FLAG;

constexpr AlgorithmInfo HashRow(std::u16string_view name, Engine engine, const char* engineName,
                                ULONG digestLength, ULONG blockLength)
{
    return {.name = name,
            .algorithmClass = AlgorithmClass::Hash,
            .operations = BCRYPT_HASH_OPERATION,
            .openFlags = kHashOpenFlags,
            .engine = engine,
            .engineName = engineName,
            .digestLength = digestLength,
            .blockLength = blockLength};
}

constexpr AlgorithmInfo CipherRow(std::u16string_view name, Engine engine, const char* engineName,
                                  ULONG block, ULONG minBits, ULONG maxBits, ULONG step)
{
    return {.name = name,
            .algorithmClass = AlgorithmClass::Cipher,
            .operations = BCRYPT_CIPHER_OPERATION,
            .openFlags = BCRYPT_PROV_DISPATCH,
            .engine = engine,
            .engineName = engineName,
            .digestLength = 0,
            .blockLength = block,
            .minKeyBits = minBits,
            .maxKeyBits = maxBits,
            .keyBitsStep = step};
}

constexpr AlgorithmInfo KeyPairRow(std::u16string_view name, AlgorithmClass algorithmClass, ULONG operations,
                                   Engine engine, const char* curve, ULONG minBits, ULONG maxBits, ULONG step)
{
    return {.name = name,
            .algorithmClass = algorithmClass,
            .operations = operations,
            .openFlags = BCRYPT_PROV_DISPATCH,
            .engine = engine,
            .engineName = curve,
            .digestLength = 0,
            .blockLength = 0,
            .minKeyBits = minBits,
            .maxKeyBits = maxBits,
            .keyBitsStep = step};
}

constexpr AlgorithmInfo KdfRow(std::u16string_view name, Engine engine)
{
    return {.name = name,
            .algorithmClass = AlgorithmClass::KeyDerivation,
            .operations = BCRYPT_KEY_DERIVATION_OPERATION,
            .openFlags = BCRYPT_PROV_DISPATCH,
            .engine = engine,
            .engineName = "",
            .digestLength = 0,
            .blockLength = 0};
}

constexpr AlgorithmClass kAgreement = AlgorithmClass::SecretAgreement;
constexpr AlgorithmClass kSignature = AlgorithmClass::Signature;
constexpr ULONG kAgreementOps = BCRYPT_SECRET_AGREEMENT_OPERATION;
constexpr ULONG kSignatureOps = BCRYPT_SIGNATURE_OPERATION;

constexpr std::array kAlgorithms{
    HashRow(u"SHA1", Engine::OpenSslDigest, "SHA1", 20, 64),
    HashRow(u"SHA256", Engine::OpenSslDigest, "SHA2-256", 32, 64),
    HashRow(u"SHA384", Engine::OpenSslDigest, "SHA2-384", 48, 128),
    HashRow(u"SHA512", Engine::OpenSslDigest, "SHA2-512", 64, 128),
    HashRow(u"MD2", Engine::NettleDigest, "md2", 16, 16),
    HashRow(u"MD4", Engine::OpenSslDigest, "MD4", 16, 64),
    HashRow(u"MD5", Engine::OpenSslDigest, "MD5", 16, 64),
    AlgorithmInfo{.name = u"RNG",
                  .algorithmClass = AlgorithmClass::Random,
                  .operations = BCRYPT_RNG_OPERATION,
                  .openFlags = BCRYPT_PROV_DISPATCH,
                  .engine = Engine::OpenSslRandom,
                  .engineName = "",
                  .digestLength = 0,
                  .blockLength = 0},
    // Key lengths are given as callers pass key bytes: DES keys with their parity bits.
    CipherRow(u"AES", Engine::BlockCipher, "AES", 16, 128, 256, 64),
    CipherRow(u"DES", Engine::BlockCipher, "DES", 8, 64, 64, 0),
    CipherRow(u"DESX", Engine::BlockCipher, "DES", 8, 192, 192, 0),
    CipherRow(u"3DES", Engine::BlockCipher, "DES-EDE3", 8, 192, 192, 0),
    CipherRow(u"3DES_112", Engine::BlockCipher, "DES-EDE3", 8, 128, 128, 0),
    CipherRow(u"RC2", Engine::BlockCipher, "RC2", 8, 16, 128, 8),
    CipherRow(u"RC4", Engine::StreamCipher, "RC4", 1, 8, 512, 8),
    KeyPairRow(u"RSA", AlgorithmClass::AsymmetricEncryption,
               BCRYPT_ASYMMETRIC_ENCRYPTION_OPERATION | BCRYPT_SIGNATURE_OPERATION, Engine::Rsa, "", 512,
               16384, 64),
    KeyPairRow(u"RSA_SIGN", kSignature, kSignatureOps, Engine::Rsa, "", 512, 16384, 64),
    KeyPairRow(u"DSA", kSignature, kSignatureOps, Engine::Dsa, "", 512, 3072, 64),
    KeyPairRow(u"DH", kAgreement, kAgreementOps, Engine::Dh, "", 512, 4096, 64),
    KeyPairRow(u"ECDH", kAgreement, kAgreementOps, Engine::Ecdh, "", 256, 521, 0),
    KeyPairRow(u"ECDH_P256", kAgreement, kAgreementOps, Engine::Ecdh, "P-256", 256, 256, 0),
    KeyPairRow(u"ECDH_P384", kAgreement, kAgreementOps, Engine::Ecdh, "P-384", 384, 384, 0),
    KeyPairRow(u"ECDH_P521", kAgreement, kAgreementOps, Engine::Ecdh, "P-521", 521, 521, 0),
    KeyPairRow(u"ECDSA", kSignature, kSignatureOps, Engine::Ecdsa, "", 256, 521, 0),
    KeyPairRow(u"ECDSA_P256", kSignature, kSignatureOps, Engine::Ecdsa, "P-256", 256, 256, 0),
    KeyPairRow(u"ECDSA_P384", kSignature, kSignatureOps, Engine::Ecdsa, "P-384", 384, 384, 0),
    KeyPairRow(u"ECDSA_P521", kSignature, kSignatureOps, Engine::Ecdsa, "P-521", 521, 521, 0),
    KdfRow(u"PBKDF2", Engine::Pbkdf2),
    KdfRow(u"CAPI_KDF", Engine::CapiKdf),
};

} // namespace

std::span<const AlgorithmInfo> AllAlgorithms()
{
    return kAlgorithms;
}

std::size_t AlgorithmIndex(const AlgorithmInfo& info)
{
    return static_cast<std::size_t>(&info - kAlgorithms.data());
}

bool IsOffered(const AlgorithmInfo& info)
{
    return LibraryContext::Instance().Engines(info).offered;
}

const AlgorithmInfo* FindAlgorithm(const char16_t* name)
{
    for (const AlgorithmInfo& info : kAlgorithms) {
        if (SameName(name, info.name)) return IsOffered(info) ? &info : nullptr;
    }
    return nullptr;
}

} // namespace kz::cng
