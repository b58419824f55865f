#pragma once
// Key material between the system's published blob layouts and OpenSSL keys. Readers check every length
// against the bytes given and read nothing beyond them.

#include "BCrypt.h"

#include <openssl/crypto.h>
#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kz::cng {

/// Memory that is wiped when released.
template <class T>
struct WipingAllocator
{
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&)
    {
    }
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n)
    {
        OPENSSL_cleanse(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    bool operator==(const WipingAllocator&) const { return true; }
};
using SecureBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

/// Wipes the stack that the calls just made from the caller's frame used, where engines that keep their
/// state in the caller's memory leave key-derived temporaries behind: this function's frame starts where
/// theirs started and is 2 KiB deep, twice what the HMAC key setups and the AES-GCM calls use.
void WipeStackBelow();
/// Clears the processor's vector registers, where AES and digest code leave round keys and keyed states
/// when they return: the next code that saves the registers to memory (the resolver of a lazily bound
/// symbol, a signal) would otherwise write them to the stack.
void ClearVectorRegisters();

struct PkeyFree
{
    void operator()(EVP_PKEY* key) const;
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

/// Big-endian bytes of a big number of the key, padded at the top to `width` (0: its own size).
bool KeyNumber(const EVP_PKEY* key, const char* name, std::size_t width, SecureBytes& out);

/// An RSA key from big-endian parts; the private parts may be empty for a public key. The CRT parts may
/// be empty too, and are then computed.
PkeyPtr RsaFromParts(std::span<const uint8_t> modulus, std::span<const uint8_t> exponent,
                     std::span<const uint8_t> prime1, std::span<const uint8_t> prime2);

/// An RSA private key from all eight big-endian parts, in the order of PKCS #1: n, e, d, p, q, d mod
/// (p-1), d mod (q-1), q^-1 mod p.
PkeyPtr RsaFromAllParts(std::span<const SecureBytes> parts);

/// The PKCS #1 RSAPrivateKey of a CryptoAPI PRIVATEKEYBLOB; false when the blob is not one.
bool EncodeCapiRsaPrivateKey(const uint8_t* blob, SecureBytes& der);

/// Collects the parts of a key and makes it. Numbers are given big-endian.
class KeyBuilder
{
public:
    KeyBuilder();
    ~KeyBuilder();
    KeyBuilder(const KeyBuilder&) = delete;
    KeyBuilder& operator=(const KeyBuilder&) = delete;

    /// False (and the builder spent) when the engine refuses a part; a zero number is refused.
    bool Number(const char* name, std::span<const uint8_t> bigEndian, bool allowZero = false);
    bool Text(const char* name, const char* value);
    bool Octets(const char* name, std::span<const uint8_t> bytes);
    bool Integer(const char* name, int value);
    /// The key of `type` ("RSA", "EC", "DH", "DSA"), or null when the parts do not make one.
    PkeyPtr Build(const char* type, int selection);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Little-endian to big-endian and back.
SecureBytes Reversed(std::span<const uint8_t> bytes);

} // namespace kz::cng
