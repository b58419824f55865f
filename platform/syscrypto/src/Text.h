#pragma once
// Comparison of the caller's zero-terminated UTF-16 names with the names this library knows.

#include <string_view>

namespace kz::cng {

/// True when `given` (zero-terminated) equals `known`, ignoring the case of ASCII letters, as the system
/// compares algorithm, provider and context names. Reads no further than the first difference.
bool SameName(const char16_t* given, std::u16string_view known);

/// True when `given` (zero-terminated) equals `known` exactly, as property names are compared.
bool SameText(const char16_t* given, std::u16string_view known);

} // namespace kz::cng
