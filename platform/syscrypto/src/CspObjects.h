#pragma once
// The objects behind CryptoAPI handles: provider contexts, keys and hashes, and the provider and
// algorithm tables they are made from.

#include "CryptoApi.h"
#include "DigestEngine.h"
#include "Handles.h"

#include <openssl/types.h>

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kz::capi {

/// Raised inside the library and turned into FALSE and the thread's last error at the boundary.
struct CapiError
{
    DWORD code;
};
[[noreturn]] inline void Fail(DWORD code)
{
    throw CapiError{code};
}

using Bytes = std::vector<BYTE>;

/// Key material: wiped when released.
class Secret
{
public:
    Secret() = default;
    explicit Secret(std::span<const BYTE> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    Secret(const Secret& other) = default;
    Secret& operator=(const Secret& other);
    ~Secret();
    std::span<const BYTE> View() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

private:
    Bytes bytes_;
};

struct ProviderInfo
{
    std::u16string_view name;
    DWORD type;
    bool strong; ///< 128-bit RC2 and RC4 and the triple DES variants
    bool aes;    ///< AES and the SHA-2 digests
};

/// Every provider, in enumeration order.
std::span<const ProviderInfo> AllProviders();
/// The provider of `type` that answers to `name` (case-insensitive), or the type's default for a null
/// name. Fails with the system's code for an unknown name, type, or a name of another type.
const ProviderInfo& FindProvider(const char16_t* name, DWORD type);
const ProviderInfo& DefaultProvider(DWORD type);
/// The name of a provider type, or empty for an unknown one.
std::u16string_view ProviderTypeName(DWORD type);

/// One algorithm as a provider reports it; key lengths in bits.
struct CspAlgorithm
{
    ALG_ID id;
    DWORD defaultLen, minLen, maxLen, protocols;
    const char* shortName;
    const char* longName;
};
std::vector<CspAlgorithm> ProviderAlgorithms(const ProviderInfo& provider);
/// The provider's row for `id`, or null when it does not offer it.
const CspAlgorithm* FindCspAlgorithm(const ProviderInfo& provider, ALG_ID id);
/// The digest row of a hash algorithm the provider offers, or null.
const cng::AlgorithmInfo* DigestOf(const ProviderInfo& provider, ALG_ID id);

/// An RSA key pair, or only its public half. Immutable once made, so shared between key handles.
class RsaKey
{
public:
    RsaKey(EVP_PKEY* key, bool hasPrivate);
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    EVP_PKEY* Get() const { return key_; }
    bool HasPrivate() const { return hasPrivate_; }
    DWORD Bits() const { return bits_; }
    DWORD Bytes() const { return (bits_ + 7) / 8; }

private:
    EVP_PKEY* key_;
    bool hasPrivate_;
    DWORD bits_;
};

/// A key pair of a context: the key and how it may be used.
struct KeyPair
{
    std::shared_ptr<const RsaKey> key;
    ALG_ID algorithm = 0;
    DWORD flags = 0; ///< CRYPT_EXPORTABLE and the like, as given when the pair was made
};

class ProviderObject final : public cng::Object
{
public:
    static constexpr cng::ObjectKind kKind = cng::ObjectKind::CspProvider;

    ProviderObject(const ProviderInfo& info, bool verify, bool machine, std::u16string container)
        : Object(kKind), info_(info), verify_(verify), machine_(machine), container_(std::move(container))
    {
    }

    const ProviderInfo& Info() const { return info_; }
    bool IsVerifyContext() const { return verify_; }
    bool IsMachine() const { return machine_; }
    const std::u16string& Container() const { return container_; }

    /// The pair of AT_KEYEXCHANGE or AT_SIGNATURE; an empty pair when there is none.
    KeyPair Pair(DWORD spec);
    /// Makes `pair` the context's pair of `spec`; a persisted container stores it first.
    void SetPair(DWORD spec, KeyPair pair);
    void LoadPairs(std::vector<std::pair<DWORD, KeyPair>> pairs);

    /// Enumeration cursors of CryptGetProvParam, reset by CRYPT_FIRST.
    std::mutex& EnumMutex() { return enumMutex_; }
    std::size_t algorithmCursor = 0;
    std::size_t containerCursor = 0;
    std::vector<std::string> containerNames;

private:
    const ProviderInfo& info_;
    const bool verify_;
    const bool machine_;
    const std::u16string container_;
    std::mutex pairMutex_;
    KeyPair exchange_;
    KeyPair signature_;
    std::mutex enumMutex_;
};

/// The cipher state of a session key between calls.
struct CipherState
{
    EVP_CIPHER_CTX* context = nullptr;
    bool encrypting = true;
    CipherState() = default;
    CipherState(const CipherState&) = delete;
    CipherState& operator=(const CipherState&) = delete;
    ~CipherState();
};

class KeyObject final : public cng::Object
{
public:
    static constexpr cng::ObjectKind kKind = cng::ObjectKind::CspKey;

    /// A session key of a symmetric algorithm.
    KeyObject(std::shared_ptr<ProviderObject> provider, ALG_ID algorithm, Secret secret, DWORD flags);
    /// A public key or key pair.
    KeyObject(std::shared_ptr<ProviderObject> provider, KeyPair pair);
    ~KeyObject() override;

    const std::shared_ptr<ProviderObject>& Provider() const { return provider_; }
    ALG_ID Algorithm() const { return algorithm_; }
    bool IsRsa() const { return rsa_ != nullptr; }
    const std::shared_ptr<const RsaKey>& Rsa() const { return rsa_; }
    const Secret& SessionKey() const { return secret_; }
    DWORD Flags() const { return flags_; }

    /// Serialises the calls on one key.
    std::mutex& Mutex() { return mutex_; }
    // Guarded by Mutex().
    DWORD permissions;
    DWORD mode = CRYPT_MODE_CBC;
    DWORD modeBits = 8;
    DWORD padding = PKCS5_PADDING;
    DWORD effectiveBits = 0;
    Bytes iv;
    std::unique_ptr<CipherState> state;
    /// Block length in bytes; 0 for a stream cipher or an RSA key.
    DWORD BlockBytes() const;

private:
    const std::shared_ptr<ProviderObject> provider_;
    const ALG_ID algorithm_;
    const Secret secret_;
    const std::shared_ptr<const RsaKey> rsa_;
    const DWORD flags_;
    std::mutex mutex_;
};

class HashObjectCsp final : public cng::Object
{
public:
    static constexpr cng::ObjectKind kKind = cng::ObjectKind::CspHash;

    HashObjectCsp(std::shared_ptr<ProviderObject> provider, ALG_ID algorithm)
        : Object(kKind), provider_(std::move(provider)), algorithm_(algorithm)
    {
    }

    const std::shared_ptr<ProviderObject>& Provider() const { return provider_; }
    ALG_ID Algorithm() const { return algorithm_; }

    std::mutex& Mutex() { return mutex_; }
    // Guarded by Mutex().
    const cng::AlgorithmInfo* digest = nullptr; ///< null for an HMAC that has no HMAC_INFO yet
    std::unique_ptr<cng::DigestEngine> engine;
    Secret hmacKey;
    Bytes value; ///< the finished value; empty while data may still be added

private:
    const std::shared_ptr<ProviderObject> provider_;
    const ALG_ID algorithm_;
    std::mutex mutex_;
};

template <class T>
std::shared_ptr<T> Find(ULONG_PTR handle, DWORD error)
{
    std::shared_ptr<T> object = cng::LookUp<T>(reinterpret_cast<const void*>(handle));
    if (object == nullptr) Fail(error);
    return object;
}

inline ULONG_PTR Register(std::shared_ptr<cng::Object> object)
{
    return reinterpret_cast<ULONG_PTR>(cng::RegisterHandle(std::move(object)));
}

/// Runs the body of an exported function: TRUE when it returns, FALSE with the last error when it fails.
template <class Body>
BOOL Api(Body&& body) noexcept;

void SetError(DWORD code) noexcept;

template <class Body>
BOOL Api(Body&& body) noexcept
{
    try {
        body();
        return TRUE;
    } catch (const CapiError& error) {
        SetError(error.code);
    } catch (const std::bad_alloc&) {
        SetError(NTE_NO_MEMORY);
    } catch (...) {
        SetError(NTE_FAIL);
    }
    return FALSE;
}

/// Copies `size` bytes to a caller's buffer by the system's rule: a null buffer asks for the size, a short
/// one fails with ERROR_MORE_DATA; both report the size.
void CopyOut(const void* data, DWORD size, BYTE* pbData, DWORD* pdwDataLen);

// ---- RSA on the engine (RsaEngine.cpp)

std::shared_ptr<const RsaKey> GenerateRsa(DWORD bits);
/// A PUBLICKEYBLOB or PRIVATEKEYBLOB body after its BLOBHEADER; a damaged one fails with NTE_BAD_DATA.
std::shared_ptr<const RsaKey> RsaFromBlob(std::span<const BYTE> body, bool isPrivate);
/// The blob of a key: BLOBHEADER, RSAPUBKEY and the little-endian numbers.
Bytes RsaToBlob(const RsaKey& key, BYTE blobType, ALG_ID algorithm);
/// PKCS #1 v1.5 or OAEP; the results in the engine's (big-endian) order.
Bytes RsaEncrypt(const RsaKey& key, std::span<const BYTE> data, bool oaep);
Bytes RsaDecrypt(const RsaKey& key, std::span<const BYTE> data, DWORD flags);
/// Signs `payload` as it stands with PKCS #1 v1.5 block type 1.
Bytes RsaSign(const RsaKey& key, std::span<const BYTE> payload);
bool RsaVerify(const RsaKey& key, std::span<const BYTE> payload, std::span<const BYTE> signature);
/// The DigestInfo prefix of a hash algorithm.
std::span<const BYTE> DigestInfoPrefix(ALG_ID algorithm);

// ---- session keys (SessionKeys.cpp)

/// The key bytes that a symmetric algorithm of the provider takes for `bits` (0: the default).
DWORD SessionKeyBytes(const ProviderInfo& provider, ALG_ID algorithm, DWORD bits);
bool IsSessionAlgorithm(ALG_ID algorithm);
/// True when the engine has the algorithm in that cipher mode.
bool ModeSupported(ALG_ID algorithm, DWORD mode);
/// Encrypts or decrypts in place by the system's rules (padding on the final call, state carried until it).
void SessionEncrypt(KeyObject& key, bool final, BYTE* data, DWORD* length, DWORD bufferLength);
void SessionDecrypt(KeyObject& key, bool final, BYTE* data, DWORD* length);
/// Encrypts or decrypts a whole message with a fresh state, as the key stands (blob encryption).
Bytes SessionSeal(KeyObject& key, std::span<const BYTE> data, bool encrypt);

// ---- hashes (CspHashes.cpp)

/// Adds data to a hash handle, as CryptHashData does.
void FeedHash(HCRYPTHASH hHash, const BYTE* data, DWORD length);
/// The hash value, finishing the hash on first use; the caller holds the hash's mutex.
const Bytes& HashValue(HashObjectCsp& hash);
/// A one-shot digest of `data` with a digest row.
Bytes Digest(const cng::AlgorithmInfo& digest, std::span<const BYTE> data);

// ---- containers (Containers.cpp)

struct StoredPair
{
    DWORD spec;
    KeyPair pair;
};
/// Makes an empty container; NTE_EXISTS when there is one.
void CreateContainer(bool machine, const std::u16string& name);
/// The pairs of a container; NTE_BAD_KEYSET when it does not exist, NTE_KEYSET_ENTRY_BAD when damaged.
std::vector<StoredPair> LoadContainer(bool machine, const std::u16string& name);
/// Replaces the pair of `spec`, keeping the others as they are on disk now.
void StorePair(bool machine, const std::u16string& name, DWORD spec, const KeyPair& pair);
void DeleteContainer(bool machine, const std::u16string& name);
std::vector<std::u16string> ListContainers(bool machine);

} // namespace kz::capi
