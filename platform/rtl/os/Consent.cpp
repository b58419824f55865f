// System memory for results, and asking the user for consent.

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace kz {
namespace {

constexpr LongWord kZeroInit = 0x40;

std::mutex& PromptMutex()
{
    // Deliberately has no destructor call at exit, so late callers can still lock it.
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Access only with PromptMutex held.
TUserConsentPrompt& Prompt()
{
    static auto* prompt = new TUserConsentPrompt;
    return *prompt;
}

/// Asks on the controlling terminal, never on redirected input; false when there is none.
bool AskOnTerminal(const String& prompt, const String& description)
{
    // With standard input redirected the answer is no, even if the process still has a controlling
    // terminal.
    if (!::isatty(STDIN_FILENO)) return false;
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return false;
    const std::string question =
        ToUtf8(prompt) + (description.empty() ? "" : " (" + ToUtf8(description) + ")") + " Allow? [y/N] ";
    bool allowed = false;
    // A question that was not written in full counts as declined, since the user may not have seen
    // what is being asked.
    if (::write(tty, question.data(), question.size()) == static_cast<ssize_t>(question.size())) {
        char answer[16] = {};
        const ssize_t n = ::read(tty, answer, sizeof answer - 1);
        // Only the first character decides: "yes" allows, while an empty line, a leading space,
        // end of input or a read error declines.
        allowed = n > 0 && (answer[0] == 'y' || answer[0] == 'Y');
    }
    ::close(tty);
    return allowed;
}

} // namespace

void* LocalAlloc(LongWord flags, std::size_t bytes)
{
    // malloc(0) may return nullptr, so one byte is requested instead and nullptr means only that
    // memory ran out.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr && (flags & kZeroInit) != 0) std::memset(block, 0, bytes);
    return block;
}

void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}

void SetUserConsentPrompt(TUserConsentPrompt prompt)
{
    std::lock_guard lock(PromptMutex());
    Prompt() = std::move(prompt);
}

bool AskUserConsent(const String& prompt, const String& description)
{
    TUserConsentPrompt routine;
    {
        std::lock_guard lock(PromptMutex());
        routine = Prompt();
    }
    // The routine's answer is final: a refusal does not lead to a second question on the terminal.
    if (routine) return routine(prompt, description);
    return AskOnTerminal(prompt, description);
}

} // namespace kz
