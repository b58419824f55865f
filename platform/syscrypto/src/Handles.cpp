#include "Handles.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace kz::cng {

// A slot holds one object at a time. Its state word packs the generation of the handle that names the
// object, whether that handle is live, and how many calls have the object pinned. A lookup pins with one
// compare-and-swap on that word; the last pin to go after the handle is closed frees the slot, whose next
// object gets the next generation and so a handle value never given out before.
struct HandleSlot
{
    std::atomic<std::uint64_t> state{0};
    std::uint32_t index = 0;        // fixed when the slot's chunk is made
    std::shared_ptr<Object> object; // set before the handle goes live; cleared after the last pin goes
};

namespace {

static_assert(sizeof(std::uintptr_t) == 8, "handle values pack a slot index and a generation");

// Handle values look like aligned addresses but point nowhere: the table is the only way in.
constexpr std::uintptr_t kFirstHandle = 0x10000;
constexpr std::uintptr_t kHandleStep = 0x10;

constexpr unsigned kIndexBits = 20; // at most a million handles open at once
constexpr unsigned kChunkBits = 10;
constexpr std::uint32_t kSlotCount = 1u << kIndexBits;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunkCount = kSlotCount / kChunkSize;
constexpr std::uint64_t kMaxGeneration = 0xFFFFFFFFu; // a slot that reaches it is retired, never reused

constexpr unsigned kGenerationShift = 32;
constexpr std::uint64_t kLive = std::uint64_t{1} << 31;
constexpr std::uint64_t kPinMask = kLive - 1;

std::uint64_t GenerationOf(std::uint64_t state)
{
    return state >> kGenerationShift;
}

struct Decoded
{
    std::uint32_t index;
    std::uint64_t generation;
};

void* Encode(std::uint32_t index, std::uint64_t generation)
{
    const std::uintptr_t code = (generation << kIndexBits) | index;
    return reinterpret_cast<void*>(kFirstHandle + code * kHandleStep);
}

bool Decode(const void* handle, Decoded& out)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < kFirstHandle || (value - kFirstHandle) % kHandleStep != 0) return false;
    const std::uintptr_t code = (value - kFirstHandle) / kHandleStep;
    out.index = static_cast<std::uint32_t>(code & (kSlotCount - 1));
    out.generation = code >> kIndexBits;
    return out.generation <= kMaxGeneration;
}

class HandleTable
{
public:
    void* Register(std::shared_ptr<Object> object)
    {
        auto [index, slot] = TakeSlot();
        const std::uint64_t generation = GenerationOf(slot->state.load(std::memory_order_relaxed));
        slot->object = std::move(object);
        // Nobody else touches a slot that is neither live nor pinned, so a plain store publishes it.
        slot->state.store((generation << kGenerationShift) | kLive, std::memory_order_release);
        return Encode(index, generation);
    }

    HandleSlot* Find(const void* handle) const
    {
        Decoded decoded{};
        if (!Decode(handle, decoded)) return nullptr;
        HandleSlot* chunk = chunks_[decoded.index >> kChunkBits].load(std::memory_order_acquire);
        if (chunk == nullptr) return nullptr;
        HandleSlot* slot = &chunk[decoded.index & (kChunkSize - 1)];
        std::uint64_t state = slot->state.load(std::memory_order_acquire);
        for (;;) {
            if (GenerationOf(state) != decoded.generation || (state & kLive) == 0) return nullptr;
            if ((state & kPinMask) == kPinMask) return nullptr; // cannot happen with real thread counts
            if (slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                                  std::memory_order_acquire)) {
                return slot;
            }
        }
    }

    /// Closes `handle` if it is live and of `kind`; `taken` gets the object's share when asked for.
    bool Close(const void* handle, ObjectKind kind, std::shared_ptr<Object>* taken)
    {
        HandleSlot* slot = Find(handle);
        if (slot == nullptr) return false;
        const bool closed = slot->object->Kind() == kind && ClearLive(*slot);
        if (closed && taken != nullptr) *taken = slot->object;
        Unpin(*slot);
        return closed;
    }

    void Unpin(HandleSlot& slot)
    {
        const std::uint64_t state = slot.state.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if ((state & (kLive | kPinMask)) == 0) Reclaim(slot, GenerationOf(state));
    }

private:
    // Takes the live mark off a slot the caller has pinned; false when another thread closed it first. The
    // generation cannot change while the pin is held.
    static bool ClearLive(HandleSlot& slot)
    {
        std::uint64_t state = slot.state.load(std::memory_order_relaxed);
        for (;;) {
            if ((state & kLive) == 0) return false;
            if (slot.state.compare_exchange_weak(state, state & ~kLive, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed)) {
                return true;
            }
        }
    }

    std::pair<std::uint32_t, HandleSlot*> TakeSlot()
    {
        std::lock_guard lock(mutex_);
        std::uint32_t index = 0;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (used_ == kSlotCount) throw std::bad_alloc();
            index = used_;
            std::atomic<HandleSlot*>& chunk = chunks_[index >> kChunkBits];
            if (chunk.load(std::memory_order_relaxed) == nullptr)
                chunk.store(MakeChunk(index), std::memory_order_release);
            ++used_;
        }
        return {index,
                &chunks_[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSize - 1)]};
    }

    // The handle is closed and nobody has the object pinned: it goes, and the slot waits for its next one.
    void Reclaim(HandleSlot& slot, std::uint64_t generation)
    {
        std::shared_ptr<Object> object = std::move(slot.object);
        if (generation == kMaxGeneration) return;
        slot.state.store((generation + 1) << kGenerationShift, std::memory_order_release);
        std::lock_guard lock(mutex_);
        free_.push_back(slot.index);
        // `object` is released after the lock, so that a destructor may use the table.
    }

    static HandleSlot* MakeChunk(std::uint32_t firstIndex)
    {
        auto* chunk = new HandleSlot[kChunkSize];
        for (std::uint32_t i = 0; i < kChunkSize; ++i)
            chunk[i].index = firstIndex + i;
        return chunk;
    }

    std::atomic<HandleSlot*> chunks_[kChunkCount] = {};
    std::mutex mutex_; // guards free_ and used_
    std::vector<std::uint32_t> free_;
    std::uint32_t used_ = 0;
};

HandleTable& Table()
{
    // Never destroyed, so that handles stay valid while the process exits.
    static HandleTable* table = new HandleTable;
    return *table;
}

} // namespace

std::shared_ptr<Object> PinnedObject::Share() const
{
    return slot_ != nullptr ? slot_->object : nullptr;
}

void PinnedObject::Release() noexcept
{
    if (slot_ == nullptr) return;
    Table().Unpin(*slot_);
    slot_ = nullptr;
    object_ = nullptr;
}

PinnedObject PinHandle(const void* handle)
{
    HandleSlot* slot = Table().Find(handle);
    return slot != nullptr ? PinnedObject(slot, slot->object.get()) : PinnedObject();
}

void* RegisterHandle(std::shared_ptr<Object> object)
{
    return Table().Register(std::move(object));
}

std::shared_ptr<Object> LookUpHandle(const void* handle)
{
    return PinHandle(handle).Share();
}

std::shared_ptr<Object> UnregisterHandle(const void* handle, ObjectKind kind)
{
    std::shared_ptr<Object> object;
    return Table().Close(handle, kind, &object) ? object : nullptr;
}

bool CloseHandle(const void* handle, ObjectKind kind)
{
    return Table().Close(handle, kind, nullptr);
}

} // namespace kz::cng
