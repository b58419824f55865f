#pragma once
// Every handle this library gives out is a key into one table. A handle is looked up before anything is
// read through it, so a stale, foreign or wrongly-typed handle is refused, never followed.

#include "Algorithms.h"

#include <memory>
#include <utility>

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
    // Low-level messages being encoded or decoded.
    Message = 0x50,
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

/// Registers `object` and returns its new handle. Handle values are never reused within a process. Throws
/// std::bad_alloc when the table is full: with 32-bit handles after about 2^30 handles in all, or 262,144
/// open at once.
void* RegisterHandle(std::shared_ptr<Object> object);

/// The object behind `handle`, or null when the handle is not live.
std::shared_ptr<Object> LookUpHandle(const void* handle);

/// Unregisters `handle` if it is live and of `kind`, and returns its object (null otherwise). The object
/// dies when its last user lets go.
std::shared_ptr<Object> UnregisterHandle(const void* handle, ObjectKind kind);

/// Unregisters `handle` if it is live and of `kind`, and says whether it was. Unlike UnregisterHandle it
/// hands nothing back: the object dies here, or when the last call that pinned it ends.
bool CloseHandle(const void* handle, ObjectKind kind);

struct HandleSlot;

/// Keeps the object behind a live handle alive without taking a share of it: pinning and letting go are one
/// atomic step each, with no lock and no allocation. Pin for the length of one call; the object outlives
/// the pin even if another thread closes the handle meanwhile.
class PinnedObject
{
public:
    PinnedObject() = default;
    PinnedObject(HandleSlot* slot, Object* object) : slot_(slot), object_(object) {}
    PinnedObject(PinnedObject&& other) noexcept
        : slot_(std::exchange(other.slot_, nullptr)), object_(std::exchange(other.object_, nullptr))
    {
    }
    PinnedObject& operator=(PinnedObject&& other) noexcept
    {
        std::swap(slot_, other.slot_);
        std::swap(object_, other.object_);
        return *this;
    }
    ~PinnedObject() { Release(); }

    Object* Get() const { return object_; }
    /// The object's share, for a caller that must keep it past the pin.
    std::shared_ptr<Object> Share() const;
    /// Lets go early; the pin is empty afterwards.
    void Release() noexcept;

private:
    HandleSlot* slot_ = nullptr;
    Object* object_ = nullptr;
};

/// Pins the object behind `handle`; the pin is empty when the handle is not live.
PinnedObject PinHandle(const void* handle);

/// A pinned object known to be a `T`.
template <class T>
class Pinned
{
public:
    explicit Pinned(PinnedObject pin) : pin_(std::move(pin)) {}
    T* operator->() const { return static_cast<T*>(pin_.Get()); }
    T& operator*() const { return *static_cast<T*>(pin_.Get()); }
    explicit operator bool() const { return pin_.Get() != nullptr; }
    bool operator==(std::nullptr_t) const { return pin_.Get() == nullptr; }

private:
    PinnedObject pin_;
};

/// Pins the object behind `handle` as a `T`; empty when the handle is not live or stands for another kind.
template <class T>
Pinned<T> Pin(const void* handle)
{
    PinnedObject pin = PinHandle(handle);
    if (pin.Get() != nullptr && pin.Get()->Kind() != T::kKind) pin.Release();
    return Pinned<T>(std::move(pin));
}

/// The object behind `handle` as a `T`, or null when the handle is not live or stands for another kind.
template <class T>
std::shared_ptr<T> LookUp(const void* handle)
{
    std::shared_ptr<Object> object = LookUpHandle(handle);
    if (object == nullptr || object->Kind() != T::kKind) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

} // namespace kz::cng
