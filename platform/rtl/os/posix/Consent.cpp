// System memory for results, and asking the user for consent on the terminal.

#include "../Os.h"

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kz {
namespace {

constexpr LongWord kZeroInit = 0x40;

} // namespace

// Never on redirected input.
bool os::AskOnTerminal(const String& prompt, const String& description)
{
    if (!::isatty(STDIN_FILENO)) return false;
    // The controlling terminal is opened directly, so the question shows even when standard output
    // is redirected.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return false;
    const std::string question =
        ToUtf8(prompt) + (description.empty() ? "" : " (" + ToUtf8(description) + ")") + " Allow? [y/N] ";
    bool allowed = false;
    if (::write(tty, question.data(), question.size()) == static_cast<ssize_t>(question.size())) {
        char answer[16] = {};
        const ssize_t n = ::read(tty, answer, sizeof answer - 1);
        // Only the first character counts: "yes" allows, while an empty line, " y", end of input
        // or a read error all refuse.
        allowed = n > 0 && (answer[0] == 'y' || answer[0] == 'Y');
    }
    ::close(tty);
    return allowed;
}

void* LocalAlloc(LongWord flags, std::size_t bytes)
{
    // malloc(0) may return null, which a caller would take for a failure, so an empty request
    // still gets one byte.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr && (flags & kZeroInit) != 0) std::memset(block, 0, bytes);
    return block;
}

void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}

} // namespace kz
