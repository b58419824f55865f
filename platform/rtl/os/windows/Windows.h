#pragma once
// The system's headers, for this folder only, without the macros that would rename the layer's own
// functions of the same names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef DeleteFile
#undef GetComputerName
#undef GetEnvironmentVariable
#undef GetUserName

#include <kz/rtl/Types.h>

namespace kz::os {

/// The system's wide-character form of a layer string, and back; both are UTF-16.
inline const wchar_t* Wide(const String& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline String FromWide(const wchar_t* text, std::size_t length)
{
    return String(reinterpret_cast<const char16_t*>(text), length);
}

/// The system's text for the calling thread's last error.
String LastErrorText();

} // namespace kz::os
