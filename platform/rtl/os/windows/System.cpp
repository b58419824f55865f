// The layer's system calls on Windows: libraries from the system folder, the system's last error and
// message texts, names, and the folders where data is kept.

#include "../Os.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <algorithm>
#include <ctime>

// The system's headers come last: their macros would rename the layer's own names.
#include "Windows.h"

namespace kz {

// ---- libraries

namespace {

constexpr DWORD kErrorModNotFound = 126;

bool IsBareName(const String& fileName)
{
    return fileName.find_first_of(u"\\/:") == String::npos;
}

HMODULE LoadFrom(const String& path, DWORD flags)
{
    return reinterpret_cast<HMODULE>(::LoadLibraryExW(os::Wide(path), nullptr, flags));
}

} // namespace

HMODULE ModuleOfAddress(const void* address)
{
    ::HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!::GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module)) return nullptr;
    return reinterpret_cast<HMODULE>(module);
}

String ModuleFileName(const void* address)
{
    ::HMODULE module = static_cast<::HMODULE>(ModuleOfAddress(address));
    if (module == nullptr) return String();
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length == std::size(path)) return String();
    return os::FromWide(path, length);
}

// The system's cryptographic libraries come from the system folder only. Another bare name is found beside
// the library that holds `anchor`, else in the system folder; the working directory and PATH never count.
HMODULE LoadLibraryW(const String& fileName, const void* anchor)
{
    if (os::IsSystemCryptoLibrary(fileName) || !IsBareName(fileName)) {
        const DWORD flags = IsBareName(fileName) ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0;
        return LoadFrom(fileName, flags);
    }
    const String folder = ExtractFilePath(ModuleFileName(anchor));
    // Its own dependencies are looked for beside it and in the system folder, too.
    if (!folder.empty() && FileExists(folder + fileName))
        return LoadFrom(folder + fileName, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE module = LoadFrom(fileName, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && ::GetLastError() == 0) ::SetLastError(kErrorModNotFound);
    return module;
}

void* GetProcAddress(HMODULE module, const std::string& name)
{
    if (!module) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<::HMODULE>(module), name.c_str()));
}

bool FreeLibrary(HMODULE module)
{
    return module && ::FreeLibrary(static_cast<::HMODULE>(module));
}

// ---- last error and messages

LongWord GetLastError()
{
    return ::GetLastError();
}

void SetLastError(LongWord code)
{
    ::SetLastError(code);
}

// The system's message table; line breaks and blanks at the end are dropped, the final full stop kept.
String SysErrorMessage(LongWord code)
{
    wchar_t* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length =
        ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return String();
    String message = os::FromWide(text, length);
    ::LocalFree(text);
    while (!message.empty() && message.back() <= u' ')
        message.pop_back();
    return message;
}

String os::LastErrorText()
{
    return SysErrorMessage(::GetLastError());
}

// ---- process, thread, user

LongWord GetCurrentThreadId()
{
    return ::GetCurrentThreadId();
}

LongWord GetCurrentProcessId()
{
    return ::GetCurrentProcessId();
}

String GetUserName()
{
    wchar_t name[257];
    DWORD size = static_cast<DWORD>(std::size(name));
    if (!::GetUserNameW(name, &size) || size == 0) return GetEnvironmentVariable(u"USERNAME");
    return os::FromWide(name, size - 1); // the size counts the terminating zero
}

String GetComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = static_cast<DWORD>(std::size(name));
    if (!::GetComputerNameW(name, &size)) return String();
    return os::FromWide(name, size);
}

String GetEnvironmentVariable(const String& name)
{
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length =
            ::GetEnvironmentVariableW(os::Wide(name), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return String();
        if (length < value.size()) return os::FromWide(value.data(), length);
        value.resize(length); // the length asked for counts the terminating zero
    }
}

namespace {

String LocaleText(LCTYPE what)
{
    wchar_t buffer[128] = {};
    int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, what, buffer, 128);
    return n > 1 ? os::FromWide(buffer, static_cast<std::size_t>(n - 1)) : String();
}

// The system's time picture (H, h, m, s, t; text in single quotes) as FormatDateTime's letters.
String TimeFormatOf(const String& picture)
{
    String out;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        Char c = picture[i];
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        switch (c) {
        case u'H':
        case u'h':
            out += run >= 2 ? u"hh" : u"h";
            break;
        case u'm':
            out += run >= 2 ? u"nn" : u"n";
            break;
        case u's':
            out += run >= 2 ? u"ss" : u"s";
            break;
        case u't':
            out += u"AMPM";
            break;
        case u'\'': {
            std::size_t end = picture.find(u'\'', i + 1);
            if (end == String::npos) end = picture.size();
            out += u"\"" + picture.substr(i + 1, end - i - 1) + u"\"";
            i = end;
            continue;
        }
        default:
            out += picture.substr(i, run);
        }
        i += run - 1;
    }
    return out;
}

} // namespace

os::TLocaleTime os::LocaleTime()
{
    TLocaleTime time{TimeFormatOf(LocaleText(LOCALE_STIMEFORMAT)), LocaleText(LOCALE_S1159),
                     LocaleText(LOCALE_S2359)};
    if (time.LongTimeFormat.empty()) time.LongTimeFormat = u"hh:nn:ss";
    return time;
}

Int64 os::LocalUtcOffset(Int64 unixSeconds)
{
    const auto t = static_cast<__time64_t>(unixSeconds);
    std::tm local{};
    if (::_localtime64_s(&local, &t) != 0) return 0;
    return static_cast<Int64>(::_mkgmtime64(&local) - t);
}

UInt64 GetTickCount64()
{
    return ::GetTickCount64();
}

void Sleep(LongWord ms)
{
    ::Sleep(ms);
}

// ---- folders

namespace {

bool IsDelimiter(Char c)
{
    return c == u'\\' || c == u'/';
}

std::size_t LastDelimiter(const String& path)
{
    return path.find_last_of(u"\\/:");
}

} // namespace

String IncludeTrailingPathDelimiter(const String& path)
{
    return !path.empty() && IsDelimiter(path.back()) ? path : path + u"\\";
}

String ExtractFilePath(const String& path)
{
    auto p = LastDelimiter(path);
    return p == String::npos ? String() : path.substr(0, p + 1);
}

String ExtractFileName(const String& path)
{
    auto p = LastDelimiter(path);
    return p == String::npos ? path : path.substr(p + 1);
}

bool DirectoryExists(const String& path)
{
    const DWORD attributes = ::GetFileAttributesW(os::Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DeleteFile(const String& path)
{
    return ::DeleteFileW(os::Wide(path)) != 0;
}

// Folders below the user's profile are the user's own already; `ownerOnly` asks for nothing more here.
void ForceDirectories(const String& path, bool ownerOnly)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && !IsDelimiter(path[i])) continue;
        const String part = path.substr(0, i);
        if (part.back() == u':' || DirectoryExists(part)) continue; // a drive, or there already
        if (!::CreateDirectoryW(os::Wide(part), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            const DWORD code = ::GetLastError();
            throw EOSError(Format(u"Cannot create folder \"%s\". %s", {part, SysErrorMessage(code)}), code);
        }
    }
}

std::vector<String> ListFiles(const String& folder)
{
    std::vector<String> names;
    WIN32_FIND_DATAW found{};
    const String pattern = IncludeTrailingPathDelimiter(folder) + u"*";
    HANDLE search = ::FindFirstFileW(os::Wide(pattern), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const String name = os::FromWide(found.cFileName, std::wcslen(found.cFileName));
        if (name != u"." && name != u"..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

String GetTempFolder()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(std::size(path)), path);
    if (length == 0 || length > MAX_PATH) return u"C:\\Windows\\Temp\\";
    return IncludeTrailingPathDelimiter(os::FromWide(path, length));
}

// The user's data lives in the local application data folder, the machine's in the common one.
String UserDataFolder()
{
    return os::DataFolder(u"KZ_HOME",
                          IncludeTrailingPathDelimiter(GetEnvironmentVariable(u"LOCALAPPDATA")) + u"kz");
}

String MachineDataFolder()
{
    return os::DataFolder(u"KZ_MACHINE_HOME",
                          IncludeTrailingPathDelimiter(GetEnvironmentVariable(u"ProgramData")) + u"kz");
}

} // namespace kz
