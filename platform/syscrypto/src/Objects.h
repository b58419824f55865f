#pragma once
// The objects behind algorithm, hash, key and secret handles.

#include "DigestEngine.h"
#include "Handles.h"
#include "KeyMaterial.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace kz::cng {

enum class ChainingMode : unsigned char
{
    NotApplicable,
    Ecb,
    Cbc,
    Cfb, ///< 8-bit feedback
    Gcm,
};

/// The mode a cipher row starts with: CBC for block ciphers, none for the others.
ChainingMode DefaultMode(const AlgorithmInfo& info);

/// An open algorithm provider. Its settings (chaining mode, curve) are copied into each key made from it;
/// they are guarded, so the handle is shared freely between threads.
class AlgorithmObject final : public Object
{
public:
    static constexpr ObjectKind kKind = ObjectKind::Algorithm;

    AlgorithmObject(const AlgorithmInfo& algorithm, ULONG openFlags)
        : Object(kKind, algorithm), flags_(openFlags), mode_(DefaultMode(algorithm))
    {
    }

    bool IsHmac() const { return (flags_ & BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0; }
    bool MakesReusableHashes() const { return (flags_ & BCRYPT_HASH_REUSABLE_FLAG) != 0; }

    // Read by every key made from the provider, so it is one atomic word rather than behind the lock.
    ChainingMode Mode() const { return mode_.load(std::memory_order_acquire); }
    void SetMode(ChainingMode mode) { mode_.store(mode, std::memory_order_release); }
    /// The engine's name of the curve chosen for generic elliptic-curve keys; empty before one is set.
    std::string Curve() const
    {
        std::lock_guard lock(mutex_);
        return curve_;
    }
    void SetCurve(std::string curve)
    {
        std::lock_guard lock(mutex_);
        curve_ = std::move(curve);
    }

private:
    const ULONG flags_;
    mutable std::mutex mutex_; // guards curve_
    std::atomic<ChainingMode> mode_;
    std::string curve_;
};

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const;
};
using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

/// The bytes of a symmetric or derivation key. Keys of the block and stream ciphers fit inside the key
/// object itself, so making one takes no memory of its own; a longer derivation secret goes to the heap.
/// Wiped when replaced and when the key goes.
class KeySecret
{
public:
    static constexpr std::size_t kInline = 32;

    KeySecret() = default;
    KeySecret(const KeySecret&) = delete;
    KeySecret& operator=(const KeySecret&) = delete;
    ~KeySecret() { Clear(); }

    void assign(std::span<const uint8_t> bytes)
    {
        Clear();
        if (bytes.size() <= kInline) {
            if (!bytes.empty()) std::memcpy(inline_, bytes.data(), bytes.size());
        } else {
            heap_.assign(bytes.begin(), bytes.end());
        }
        size_ = bytes.size();
    }
    const uint8_t* data() const { return size_ <= kInline ? inline_ : heap_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }

private:
    void Clear()
    {
        if (size_ <= kInline) {
            if (size_ > 0) OPENSSL_cleanse(inline_, size_);
        } else {
            SecureBytes().swap(heap_); // the allocator wipes what it gives back
        }
        size_ = 0;
    }

    uint8_t inline_[kInline];
    SecureBytes heap_;
    std::size_t size_ = 0;
};

/// A key: symmetric key bytes, a key pair (or half of one), or the secret of a key derivation. Calls on one
/// key are serialised by its mutex; material is wiped when the key goes.
class KeyObject final : public Object
{
public:
    static constexpr ObjectKind kKind = ObjectKind::Key;

    KeyObject(const AlgorithmInfo& algorithm, void* providerHandle)
        : Object(kKind, algorithm), providerHandle_(providerHandle)
    {
    }

    void* ProviderHandle() const { return providerHandle_; }
    std::mutex& Mutex() { return mutex_; }

    // Guarded by Mutex().
    KeySecret secret; ///< symmetric and derivation keys: the key bytes as given
    ChainingMode mode = ChainingMode::NotApplicable;
    CipherContextPtr context; ///< symmetric: reused from call to call
    const EVP_CIPHER* contextCipher = nullptr;
    bool contextEncrypting = false;
    CipherContextPtr stream;   ///< RC4: the running key stream
    CipherContextPtr gcmChain; ///< GCM: the operation in progress between chained calls
    const void* gcmMacContext = nullptr;
    bool gcmEncrypting = false;

    PkeyPtr pkey; ///< key pairs: null until finalised
    bool hasPrivate = false;
    ULONG bits = 0;
    std::string curve; ///< elliptic-curve keys: the engine's curve name

private:
    void* const providerHandle_;
    std::mutex mutex_;
};

/// An agreed secret: the shared value, most significant byte first. Immutable.
class SecretObject final : public Object
{
public:
    static constexpr ObjectKind kKind = ObjectKind::Secret;

    SecretObject(const AlgorithmInfo& algorithm, SecureBytes value)
        : Object(kKind, algorithm), value_(std::move(value))
    {
    }
    const SecureBytes& Value() const { return value_; }

private:
    const SecureBytes value_;
};

/// Size reported as "ObjectLength" of symmetric keys; the caller's buffer is checked, never used.
constexpr ULONG kKeyObjectLength = 64;

/// A hash or HMAC in progress. Its state lives here, not in the caller's hash object buffer.
/// A lock for calls that are short and, used as intended, never contended: taking and giving it back is one
/// atomic exchange and one store, where a mutex costs two calls into the thread library.
class CallLock
{
public:
    void lock()
    {
        while (taken_.exchange(true, std::memory_order_acquire))
            while (taken_.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken_{false};
};

class HashObject final : public Object
{
public:
    static constexpr ObjectKind kKind = ObjectKind::Hash;

    HashObject(const AlgorithmInfo& algorithm, void* providerHandle, bool reusable,
               std::unique_ptr<DigestEngine> engine)
        : Object(kKind, algorithm), providerHandle_(providerHandle), reusable_(reusable),
          engine_(std::move(engine))
    {
    }

    /// The algorithm handle this hash was made from, as the caller knows it.
    void* ProviderHandle() const { return providerHandle_; }
    bool IsReusable() const { return reusable_; }

    /// Serialises calls on one hash, so that a caller's race cannot corrupt the engine.
    CallLock& Mutex() { return mutex_; }
    /// Guarded by Mutex(). A finished hash that is not reusable takes no more data.
    DigestEngine& Engine() { return *engine_; }
    bool IsFinished() const { return finished_; }
    void MarkFinished() { finished_ = true; }

private:
    void* const providerHandle_;
    const bool reusable_;
    CallLock mutex_;
    std::unique_ptr<DigestEngine> engine_;
    bool finished_ = false;
};

/// Size reported as "ObjectLength" of hashes. The state lives inside this library, so the caller's buffer
/// of this size is only checked, never used.
constexpr ULONG kHashObjectLength = 64;

} // namespace kz::cng
