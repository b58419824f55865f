// The parts of the system layer that are the same on every system.

#include "Os.h"

#include <kz/rtl/Streams.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <mutex>

namespace kz {

namespace os {

// Compares the whole text, so a name with a folder in front does not match.
bool IsSystemCryptoLibrary(const String& fileName)
{
    static const char16_t* const kNames[] = {u"bcrypt.dll",   u"ncrypt.dll",  u"crypt32.dll",
                                             u"advapi32.dll", u"softpub.dll", u"mssign32.dll"};
    for (const char16_t* n : kNames)
        if (SameText(fileName, n)) return true;
    return false;
}

String DataFolder(const String& variable, const String& fallback)
{
    String folder = GetEnvironmentVariable(variable);
    // An empty value counts as no setting and selects the fallback.
    if (folder.empty()) folder = fallback;
    folder = IncludeTrailingPathDelimiter(folder);
    ForceDirectories(folder, true);
    return folder;
}

} // namespace os

String ExtractFileExt(const String& path)
{
    // The search covers only the file name, so a dot in a folder name is not taken for an
    // extension. The result keeps its dot: "a.tar.gz" gives ".gz".
    String name = ExtractFileName(path);
    auto p = name.find_last_of(u'.');
    return p == String::npos ? String() : name.substr(p);
}

String EscapeFileName(const String& name)
{
    String out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        Char c = name[i];
        // '%' is not in the plain set, so it is escaped too and UnescapeFileName can tell it from
        // an escape: "50%" becomes "50%0025". Escaping a leading dot turns ".." into "%002E.",
        // which no longer names the parent folder.
        bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                     c == u'-' || c == u'_' || (c == u'.' && i > 0);
        if (plain)
            out += c;
        else
            out += u"%" + IntToHex(c, 4);
    }
    // An empty name still needs a usable file name; UnescapeFileName turns this marker back into
    // empty text.
    return out.empty() ? String(u"%0000") : out;
}

String UnescapeFileName(const String& fileName)
{
    if (fileName == u"%0000") return String();
    String out;
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        Int64 v = 0;
        // The bound makes sure that four characters follow the '%': "%0041" has size 5, so i = 0
        // passes and gives 'A'. A '%' without a valid number after it is copied as it stands.
        if (fileName[i] == u'%' && i + 4 < fileName.size() &&
            TryStrToInt64(u"$" + fileName.substr(i + 1, 4), v)) {
            out += static_cast<Char>(v);
            // Skips the four digits; the loop's own increment steps past the '%'.
            i += 4;
        } else {
            out += fileName[i];
        }
    }
    return out;
}

TBytes ReadFileBytes(const String& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    Int64 size = f.GetSize();
    TBytes b(static_cast<std::size_t>(size));
    // ReadBuffer raises if the file has become shorter since its size was taken. An empty file
    // gives an empty array without a read.
    if (size > 0) f.ReadBuffer(b.data(), size);
    return b;
}

// ---- asking the user for consent

namespace {

std::mutex& PromptMutex()
{
    // Allocated once and not deleted, so it stays usable while static objects are being destroyed
    // at exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}

TUserConsentPrompt& Prompt()
{
    static auto* prompt = new TUserConsentPrompt;
    return *prompt;
}

} // namespace

void SetUserConsentPrompt(TUserConsentPrompt prompt)
{
    std::lock_guard lock(PromptMutex());
    Prompt() = std::move(prompt);
}

bool AskUserConsent(const String& prompt, const String& description)
{
    // The routine is copied under the lock and called after its release. A slow prompt then blocks
    // no other thread, and a routine that calls SetUserConsentPrompt does not deadlock on this
    // non-recursive mutex.
    TUserConsentPrompt routine;
    {
        std::lock_guard lock(PromptMutex());
        routine = Prompt();
    }
    if (routine) return routine(prompt, description);
    return os::AskOnTerminal(prompt, description);
}

} // namespace kz
