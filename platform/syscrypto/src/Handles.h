#pragma once
// Every handle this library gives out is a key into one table. A handle is looked up before anything is
// read through it, so a stale, foreign or wrongly-typed handle is refused, never followed.

#include "Algorithms.h"

#include <memory>

namespace kz::cng {

enum class ObjectKind : unsigned char
{
    Algorithm = 1,
    Hash,
    Key,
    Secret,
    // CryptoAPI objects: provider contexts, keys and hashes.
    CspProvider = 0x40,
    CspKey,
    CspHash,
};

/// What a handle stands for. Objects are shared: a call that found one keeps it alive to its end, even if
/// another thread closes the handle meanwhile.
class Object
{
public:
    Object(ObjectKind kind, const AlgorithmInfo& algorithm) : kind_(kind), algorithm_(&algorithm) {}
    /// An object that stands for no row of the algorithm table; Algorithm() must not be called.
    explicit Object(ObjectKind kind) : kind_(kind), algorithm_(nullptr) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectKind Kind() const { return kind_; }
    const AlgorithmInfo& Algorithm() const { return *algorithm_; }

private:
    const ObjectKind kind_;
    const AlgorithmInfo* const algorithm_;
};

/// Registers `object` and returns its new handle. Handle values are never reused within a process.
void* RegisterHandle(std::shared_ptr<Object> object);

/// The object behind `handle`, or null when the handle is not live.
std::shared_ptr<Object> LookUpHandle(const void* handle);

/// Unregisters `handle` if it is live and of `kind`, and returns its object (null otherwise). The object
/// dies when its last user lets go.
std::shared_ptr<Object> UnregisterHandle(const void* handle, ObjectKind kind);

/// The object behind `handle` as a `T`, or null when the handle is not live or stands for another kind.
template <class T>
std::shared_ptr<T> LookUp(const void* handle)
{
    std::shared_ptr<Object> object = LookUpHandle(handle);
    if (object == nullptr || object->Kind() != T::kKind) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

} // namespace kz::cng
