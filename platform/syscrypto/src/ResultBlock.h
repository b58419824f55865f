#pragma once
// The memory of enumeration results: one block per result, holding the records first and the strings they
// point to after them, so that one BCryptFreeBuffer releases everything.

#include "BCrypt.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace kz::cng {

/// Lays out `recordsSize` bytes of records followed by the given strings, each with its terminator.
class ResultLayout
{
public:
    ResultLayout(std::size_t recordsSize, std::span<const std::u16string_view> strings);

    std::size_t Size() const { return size_; }
    /// Copies the strings into `block` (at least Size() bytes), calling `place(i, address)` with where
    /// string i starts.
    template <class Place>
    void WriteStrings(std::byte* block, Place&& place) const
    {
        auto* next = reinterpret_cast<char16_t*>(block + stringsOffset_);
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            place(i, next);
            next = CopyTerminated(strings_[i], next);
        }
    }

private:
    static char16_t* CopyTerminated(std::u16string_view s, char16_t* to);

    std::span<const std::u16string_view> strings_;
    std::size_t stringsOffset_;
    std::size_t size_;
};

/// A zeroed block of `size` bytes that BCryptFreeBuffer will accept, or null when memory is short.
std::byte* AllocateResult(std::size_t size);

/// Frees a block from AllocateResult. Anything else, null included, is ignored.
void FreeResult(void* block);

} // namespace kz::cng
