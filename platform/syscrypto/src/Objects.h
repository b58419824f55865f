#pragma once
// The objects behind algorithm and hash handles.

#include "DigestEngine.h"
#include "Handles.h"

#include <mutex>

namespace kz::cng {

/// An open algorithm provider. Immutable, so shared freely between threads.
class AlgorithmObject final : public Object
{
public:
    static constexpr ObjectKind kKind = ObjectKind::Algorithm;

    AlgorithmObject(const AlgorithmInfo& algorithm, ULONG openFlags)
        : Object(kKind, algorithm), flags_(openFlags)
    {
    }

    bool IsHmac() const { return (flags_ & BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0; }
    bool MakesReusableHashes() const { return (flags_ & BCRYPT_HASH_REUSABLE_FLAG) != 0; }

private:
    const ULONG flags_;
};

/// A hash or HMAC in progress. Its state lives here, not in the caller's hash object buffer.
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
    std::mutex& Mutex() { return mutex_; }
    /// Guarded by Mutex(). A finished hash that is not reusable takes no more data.
    DigestEngine& Engine() { return *engine_; }
    bool IsFinished() const { return finished_; }
    void MarkFinished() { finished_ = true; }

private:
    void* const providerHandle_;
    const bool reusable_;
    std::mutex mutex_;
    std::unique_ptr<DigestEngine> engine_;
    bool finished_ = false;
};

/// Size reported as "ObjectLength" of hashes. The state lives inside this library, so the caller's buffer
/// of this size is only checked, never used.
constexpr ULONG kHashObjectLength = 64;

} // namespace kz::cng
