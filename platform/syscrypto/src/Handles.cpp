#include "Handles.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace kz::cng {

// A slot holds one object at a time. Its state word packs the generation of the handle that names the
// object, whether that handle is live, and how many calls have the object pinned. A lookup pins with one
// compare-and-swap on that word; the last pin to go after the handle is closed frees the slot, whose next
// object gets the next generation and so a handle value never given out before.
struct HandleSlot
{
    std::atomic<std::uint64_t> state{0};
    std::uint32_t index = 0;        // fixed when the slot's chunk is made
    std::uint32_t nextFree = 0;     // the free list's link, guarded by the table's mutex
    std::shared_ptr<Object> object; // set before the handle goes live; cleared after the last pin goes
};

namespace {

// Handle values look like aligned addresses but point nowhere: the table is the only way in. A value packs a
// slot index and that slot's generation; 32-bit values have room for fewer of both.
constexpr std::uintptr_t kFirstHandle = 0x10000;
#if UINTPTR_MAX == UINT64_MAX
constexpr std::uintptr_t kHandleStep = 0x10;
constexpr unsigned kIndexBits = 24; // at most 16 million handles open at once
constexpr unsigned kChunkBits = 12;
// A slot whose generation reaches the last is retired, never reused: even so, the table runs out only after
// 2^56 handles.
constexpr std::uint64_t kMaxGeneration = 0xFFFFFFFFu;
#elif UINTPTR_MAX == UINT32_MAX
constexpr std::uintptr_t kHandleStep = 0x4;
constexpr unsigned kIndexBits = 18; // at most 262,144 handles open at once
constexpr unsigned kChunkBits = 10;
// The last generation whose values still fit: 30 bits of code are left above the first handle, less its
// offset. Retired slots make the table run out after about 2^30 handles.
constexpr std::uint64_t kMaxGeneration = ((UINTPTR_MAX - kFirstHandle) / kHandleStep >> kIndexBits) - 1;
#else
#error "handle values need 32- or 64-bit pointers"
#endif
constexpr std::uint32_t kSlotCount = 1u << kIndexBits;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunkCount = kSlotCount / kChunkSize;
constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
static_assert(kFirstHandle + ((kMaxGeneration << kIndexBits) | (kSlotCount - 1)) * kHandleStep <= UINTPTR_MAX,
              "the last handle value fits a pointer");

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
    const auto code = static_cast<std::uintptr_t>((generation << kIndexBits) | index);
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

class HandleTable;
HandleTable& Table();

/// Free slots kept by the thread that freed them, so that a thread that makes and closes handles in turn
/// takes no lock for it. Plain data, so that it stays readable while the thread's objects are destroyed;
/// the cleaner gives what is kept back to the table when the thread ends.
struct SpareSlots
{
    static constexpr std::size_t kSize = 16;
    bool armed = false;
    bool gone = false;
    std::size_t count = 0;
    std::uint32_t indexes[kSize] = {};

    /// A free slot's index, or kNoSlot when the thread keeps none.
    static std::uint32_t Take();
    /// Keeps a free slot; false when the caller must give it back to the table.
    static bool Give(std::uint32_t index);
};

constinit thread_local SpareSlots tSpareSlots;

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
        std::uint32_t index = SpareSlots::Take();
        if (index == kNoSlot) index = TakeSharedSlot();
        return {index, &Slot(index)};
    }

    std::uint32_t TakeSharedSlot()
    {
        std::lock_guard lock(mutex_);
        if (freeHead_ != kNoSlot) {
            const std::uint32_t index = freeHead_;
            freeHead_ = Slot(index).nextFree;
            return index;
        }
        if (used_ == kSlotCount) throw std::bad_alloc();
        std::atomic<HandleSlot*>& chunk = chunks_[used_ >> kChunkBits];
        if (chunk.load(std::memory_order_relaxed) == nullptr)
            chunk.store(MakeChunk(used_), std::memory_order_release);
        return used_++;
    }

    // The handle is closed and nobody has the object pinned: it goes, and the slot waits for its next one.
    void Reclaim(HandleSlot& slot, std::uint64_t generation)
    {
        std::shared_ptr<Object> object = std::move(slot.object);
        if (generation == kMaxGeneration) return; // retired
        slot.state.store((generation + 1) << kGenerationShift, std::memory_order_release);
        if (!SpareSlots::Give(slot.index)) GiveBack(slot.index);
        // `object` goes last, so that its destructor may use the table.
    }

public:
    void GiveBack(std::uint32_t index)
    {
        std::lock_guard lock(mutex_);
        Slot(index).nextFree = freeHead_;
        freeHead_ = index;
    }

private:
    HandleSlot& Slot(std::uint32_t index) const
    {
        return chunks_[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkSize - 1)];
    }

    static HandleSlot* MakeChunk(std::uint32_t firstIndex)
    {
        auto* chunk = new HandleSlot[kChunkSize];
        for (std::uint32_t i = 0; i < kChunkSize; ++i)
            chunk[i].index = firstIndex + i;
        return chunk;
    }

    std::atomic<HandleSlot*> chunks_[kChunkCount] = {};
    std::mutex mutex_; // guards the free list, the slots' nextFree and used_
    std::uint32_t freeHead_ = kNoSlot;
    std::uint32_t used_ = 0;
};

struct SpareSlotsCleaner
{
    ~SpareSlotsCleaner()
    {
        SpareSlots& spare = tSpareSlots;
        spare.gone = true;
        while (spare.count > 0)
            Table().GiveBack(spare.indexes[--spare.count]);
    }
};

std::uint32_t SpareSlots::Take()
{
    SpareSlots& spare = tSpareSlots;
    return spare.count > 0 ? spare.indexes[--spare.count] : kNoSlot;
}

bool SpareSlots::Give(std::uint32_t index)
{
    SpareSlots& spare = tSpareSlots;
    if (spare.gone || spare.count == kSize) return false;
    if (!spare.armed) {
        thread_local SpareSlotsCleaner cleaner;
        (void)cleaner;
        spare.armed = true;
    }
    spare.indexes[spare.count++] = index;
    return true;
}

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
