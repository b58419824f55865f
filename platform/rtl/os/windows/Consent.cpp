// System memory for results, and asking the user for consent on the console.

#include "../Os.h"

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

// The system's headers come last: their macros would rename the layer's own names.
#include "Windows.h"

namespace kz {

// The system's own local heap: blocks that the system's functions hand out are released here too.
void* LocalAlloc(LongWord flags, std::size_t bytes)
{
    return ::LocalAlloc(flags, bytes);
}

void* LocalFree(void* block)
{
    return ::LocalFree(block);
}

// Only on a console of the process's own; a program without one is never asked.
bool os::AskOnTerminal(const String& prompt, const String& description)
{
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || in == nullptr || !::GetConsoleMode(in, &mode)) return false;
    const String question =
        prompt + (description.empty() ? String() : u" (" + description + u")") + u" Allow? [y/N] ";
    DWORD done = 0;
    if (!::WriteConsoleW(out, Wide(question), static_cast<DWORD>(question.size()), &done, nullptr))
        return false;
    wchar_t answer[16] = {};
    if (!::ReadConsoleW(in, answer, static_cast<DWORD>(std::size(answer) - 1), &done, nullptr)) return false;
    return done > 0 && (answer[0] == L'y' || answer[0] == L'Y');
}

} // namespace kz
