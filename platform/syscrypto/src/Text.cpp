/*
 * Matches a zero-terminated UTF-16 string against a view of known length through one shared loop,
 * which applies the chosen folding to both sides.
 */
#include "Text.h"

#include <cstddef>

namespace kz::cng {
namespace {

char16_t FoldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

template <class Fold>
bool Compare(const char16_t* given, std::u16string_view known, Fold fold)
{
    std::size_t i = 0;
    for (; i < known.size(); ++i) {
        // The zero test comes first, so a shorter `given` is not read past its terminator.
        if (given[i] == 0 || fold(given[i]) != fold(known[i])) return false;
    }
    // Rejects a longer `given` that merely starts with `known`.
    return given[i] == 0;
}

} // namespace

bool SameName(const char16_t* given, std::u16string_view known)
{
    return Compare(given, known, FoldAscii);
}

bool SameText(const char16_t* given, std::u16string_view known)
{
    return Compare(given, known, [](char16_t c) { return c; });
}

} // namespace kz::cng
