/*
 * Sizes and fills single-block results and tracks each block so that only its own can be freed.
 * ResultLayout computes where the strings start and the total size, AllocateResult supplies a
 * zeroed block, and WriteStrings then copies the strings in. One mutex-guarded registry is shared
 * by AllocateResult and FreeResult.
 */
#include "ResultBlock.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace kz::cng {
namespace {

// The blocks handed out and not yet freed, so that a foreign pointer is never passed to free().
class ResultRegistry
{
public:
    std::byte* Allocate(std::size_t size)
    {
        void* block = std::calloc(1, size);
        if (block == nullptr) return nullptr;
        // The insert can throw; the block is then released, as an unregistered one could never be
        // freed later.
        try {
            std::lock_guard lock(mutex_);
            blocks_.insert(block);
        } catch (...) {
            std::free(block);
            return nullptr;
        }
        return static_cast<std::byte*>(block);
    }

    void Free(void* block)
    {
        {
            // Erasing under the lock lets just one of two racing calls for the same block reach
            // free().
            std::lock_guard lock(mutex_);
            if (blocks_.erase(block) == 0) return;
        }
        std::free(block);
    }

private:
    std::mutex mutex_;
    std::unordered_set<void*> blocks_;
};

ResultRegistry& Registry()
{
    static ResultRegistry* registry = new ResultRegistry; // outlives every caller
    return *registry;
}

} // namespace

// Rounds the string offset up to an even address: 13 bytes of records put it at 14. Only the span
// is kept, so the caller's array must outlive the layout.
ResultLayout::ResultLayout(std::size_t recordsSize, std::span<const std::u16string_view> strings)
    : strings_(strings), stringsOffset_((recordsSize + alignof(char16_t) - 1) & ~(alignof(char16_t) - 1))
{
    size_ = stringsOffset_;
    for (std::u16string_view s : strings)
        size_ += (s.size() + 1) * sizeof(char16_t);
}

char16_t* ResultLayout::CopyTerminated(std::u16string_view s, char16_t* to)
{
    std::memcpy(to, s.data(), s.size() * sizeof(char16_t));
    to[s.size()] = 0;
    return to + s.size() + 1;
}

std::byte* AllocateResult(std::size_t size)
{
    return Registry().Allocate(size);
}

void FreeResult(void* block)
{
    if (block != nullptr) Registry().Free(block);
}

} // namespace kz::cng
