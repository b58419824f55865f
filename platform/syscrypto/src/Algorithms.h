#pragma once
// The one table of algorithms this library offers. Everything that names, enumerates, opens or describes an
// algorithm reads it; new algorithms are new rows.

#include "BCrypt.h"

#include <span>
#include <string_view>

namespace kz::cng {

/// The interface class of an algorithm, as the enumerations report it.
enum class AlgorithmClass : ULONG
{
    Cipher = BCRYPT_CIPHER_INTERFACE,
    Hash = BCRYPT_HASH_INTERFACE,
    AsymmetricEncryption = BCRYPT_ASYMMETRIC_ENCRYPTION_INTERFACE,
    SecretAgreement = BCRYPT_SECRET_AGREEMENT_INTERFACE,
    Signature = BCRYPT_SIGNATURE_INTERFACE,
    Random = BCRYPT_RNG_INTERFACE,
    KeyDerivation = BCRYPT_KEY_DERIVATION_INTERFACE,
};

/// Which engine carries out an algorithm.
enum class Engine : unsigned char
{
    OpenSslDigest, ///< an OpenSSL message digest, fetched by `engineName`
    NettleDigest,  ///< a Nettle hash, looked up by `engineName`
    OpenSslRandom, ///< the DRBG of this library's OpenSSL context
    BlockCipher,   ///< an OpenSSL block cipher; `engineName` is the family ("AES", "DES", "DES-EDE3", "RC2");
                   ///< DESX's is "DES"
    StreamCipher,  ///< an OpenSSL stream cipher, fetched by `engineName`
    Rsa,
    Dsa,
    Dh,
    Ecdsa, ///< `engineName` is the curve, or empty when the handle chooses one
    Ecdh,  ///< likewise
    Pbkdf2,
    CapiKdf,
};

struct AlgorithmInfo
{
    std::u16string_view name; ///< the identifier callers open; always a literal, so zero-terminated
    AlgorithmClass algorithmClass;
    ULONG operations; ///< BCRYPT_*_OPERATION bits
    ULONG openFlags;  ///< the flags BCryptOpenAlgorithmProvider accepts for it
    Engine engine;
    const char* engineName;
    ULONG digestLength;   ///< hashes: bytes of a digest
    ULONG blockLength;    ///< hashes: bytes of an input block; ciphers: bytes of a cipher block
    ULONG minKeyBits = 0; ///< ciphers and key pairs: the key lengths offered
    ULONG maxKeyBits = 0;
    ULONG keyBitsStep = 0;
};

/// Every row of the table, offered or not.
std::span<const AlgorithmInfo> AllAlgorithms();

/// The row's position in the table, for per-algorithm state kept elsewhere.
std::size_t AlgorithmIndex(const AlgorithmInfo& info);

/// True when the engine behind the row is present in this process. Rows that are not are neither
/// enumerated nor opened.
bool IsOffered(const AlgorithmInfo& info);

/// The offered algorithm called `name` (case-insensitive), or null.
const AlgorithmInfo* FindAlgorithm(const char16_t* name);

inline bool IsSymmetric(const AlgorithmInfo& info)
{
    return info.engine == Engine::BlockCipher || info.engine == Engine::StreamCipher;
}
inline bool IsKeyPairAlgorithm(const AlgorithmInfo& info)
{
    return info.engine == Engine::Rsa || info.engine == Engine::Dsa || info.engine == Engine::Dh ||
           info.engine == Engine::Ecdsa || info.engine == Engine::Ecdh;
}
inline bool IsKeyDerivation(const AlgorithmInfo& info)
{
    return info.engine == Engine::Pbkdf2 || info.engine == Engine::CapiKdf;
}

/// The one primitive provider, which implements every offered algorithm.
constexpr std::u16string_view kPrimitiveProviderName = u"Microsoft Primitive Provider";

} // namespace kz::cng
