#pragma once
// The key material of the key storage provider: which algorithms it holds, how a key is made, read from and
// written to the system's key blobs, and how it signs. Every failure is reported as a SECURITY_STATUS.

#include "NCrypt.h"

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kz::cng::ksp {

using Bytes = std::vector<uint8_t>;

enum class Family : unsigned char
{
    Rsa,
    Ec,
    Kdf,
    Dh,
    Dsa,
};

struct KeyAlgorithm
{
    std::u16string_view name; ///< the system's spelling; a literal, so zero-terminated
    Family family;
    bool signs;         ///< ECDSA and RSA sign; ECDH does not
    ULONG curveBits;    ///< named curves; 0 when the "Length" property picks the curve
    const char* digest; ///< KDF keys: the engine digest used when the caller names none
};

/// The algorithm called `name` (ignoring case), or null.
const KeyAlgorithm* FindKeyAlgorithm(const char16_t* name);
const KeyAlgorithm* FindKeyAlgorithm(std::u16string_view name);

struct PkeyFree
{
    void operator()(EVP_PKEY* key) const;
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

/// Thrown inside this library only; the exported functions turn it into their status.
struct Failure
{
    SECURITY_STATUS status;
};

/// A key pair (or, for KDF algorithms, a secret). Immutable once made.
class KeyMaterial
{
public:
    /// A new key of `bits` (0: the algorithm's default).
    static KeyMaterial Generate(const KeyAlgorithm& algorithm, ULONG bits);
    /// Reads one of the system's blob types. `algorithm` may be null when the blob names its own.
    static KeyMaterial FromBlob(std::u16string_view blobType, std::span<const uint8_t> blob,
                                const KeyAlgorithm* algorithm);
    /// Reads what Serialize wrote.
    static KeyMaterial Deserialize(const KeyAlgorithm& algorithm, std::span<const uint8_t> data);

    const KeyAlgorithm& Algorithm() const { return *algorithm_; }
    ULONG Bits() const { return bits_; }
    bool HasPrivate() const { return hasPrivate_; }
    /// True when the blob type holds the private key, so that the export policy applies.
    static bool IsPrivateBlob(std::u16string_view blobType);

    Bytes ToBlob(std::u16string_view blobType) const;
    Bytes Serialize() const;

    /// The size of a signature, and a signature of `hash` with the given padding (flags and info).
    ULONG SignatureSize() const;
    Bytes Sign(std::span<const uint8_t> hash, const void* paddingInfo, DWORD flags) const;
    bool Verify(std::span<const uint8_t> hash, std::span<const uint8_t> signature, const void* paddingInfo,
                DWORD flags) const;

    /// KDF keys: the derived bytes for the parameter list; `size` 0 asks for the natural size.
    Bytes Derive(const NCryptBufferDesc* parameters, std::size_t size) const;

    EVP_PKEY* Engine() const { return pkey_.get(); }

private:
    KeyMaterial(const KeyAlgorithm& algorithm, Pkey pkey, bool hasPrivate);
    KeyMaterial(const KeyAlgorithm& algorithm, Bytes secret);

    const KeyAlgorithm* algorithm_;
    std::shared_ptr<EVP_PKEY> pkey_;
    std::shared_ptr<const Bytes> secret_; ///< KDF keys
    bool hasPrivate_ = false;
    ULONG bits_ = 0;
};

/// The material of a finalized key of the provider, for this library's own certificate and message
/// functions; nothing when the handle is no such key.
std::optional<KeyMaterial> KeyMaterialOf(NCRYPT_KEY_HANDLE handle);

// DH and DSA pairs through the primitive layer's code ("DH" or "DSA" as `algorithm`).
Pkey PairFromBlob(std::u16string_view algorithm, std::u16string_view type, std::span<const uint8_t> blob,
                  bool& hasPrivate);
Bytes PairToBlob(std::u16string_view algorithm, EVP_PKEY* pkey, bool hasPrivate, std::u16string_view type);
Pkey GeneratePair(std::u16string_view algorithm, ULONG bits);

/// Random bytes from this library's generator.
Bytes RandomBytes(std::size_t size);

} // namespace kz::cng::ksp
