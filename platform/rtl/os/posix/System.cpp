/*
 * Supplies the Windows-style calls of the layer through POSIX: shared libraries, a last-error
 * code, message texts, identity, clocks, folders and folder locks. Loading a library by bare name
 * looks beside the module that holds an anchor address first, and a failure is recorded in a
 * per-thread code that the message table can turn into text. Paths are UTF-16 strings outside and
 * become UTF-8 for the system calls. The first lock that a process takes on a folder also clears
 * temporaries of ended writers from it.
 */
#include "../Os.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace kz {

// ---- libraries

namespace {
const char* const kLayerCryptoLibrary = "libkzsyscrypto.so";
} // namespace

HMODULE ModuleOfAddress(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0) return nullptr;
    // This is the load address, not a handle from dlopen, so it serves to identify a module rather
    // than as an argument for GetProcAddress or FreeLibrary.
    return info.dli_fbase;
}

String ModuleFileName(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return String();
    return FromUtf8(info.dli_fname);
}

HMODULE LoadLibraryW(const String& fileName, const void* anchor)
{
    std::string path;
    int flags = RTLD_NOW | RTLD_LOCAL;
    if (os::IsSystemCryptoLibrary(fileName)) {
        // The layer's own library stands in for a system cryptographic one and is taken only from
        // beside the anchor's module; no other place is tried.
        String folder = ExtractFilePath(ModuleFileName(anchor));
        if (folder.empty()) {
            SetLastError(126); // ERROR_MOD_NOT_FOUND
            return nullptr;
        }
        path = ToUtf8(folder) + kLayerCryptoLibrary;
        // NODELETE keeps it mapped after the last FreeLibrary, so pointers into it stay valid.
        flags |= RTLD_NODELETE;
    } else {
        path = ToUtf8(fileName);
        if (path.find('/') == std::string::npos) {
            // Bare names never resolve against the working directory.
            String folder = ExtractFilePath(ModuleFileName(anchor));
            // When it is not found there, the bare name goes to dlopen as it is and the loader's
            // own search decides.
            if (!folder.empty() && FileExists(folder + fileName)) path = ToUtf8(folder + fileName);
        }
    }
    void* h = dlopen(path.c_str(), flags);
    if (!h) SetLastError(126);
    return h;
}

void* GetProcAddress(HMODULE module, const std::string& name)
{
    if (!module) return nullptr;
    return dlsym(module, name.c_str());
}

bool FreeLibrary(HMODULE module)
{
    return module && dlclose(module) == 0;
}

// ---- last error and messages

extern const unsigned char kSystemMessages[];
extern const std::size_t kSystemMessagesSize;

namespace {
// Per thread, so a failure in one thread cannot overwrite the code another is about to read.
thread_local LongWord tLastError = 0;

const std::unordered_map<LongWord, String>& MessageTable()
{
    static const std::unordered_map<LongWord, String> table = [] {
        std::unordered_map<LongWord, String> t;
        std::string_view all(reinterpret_cast<const char*>(kSystemMessages), kSystemMessagesSize);
        std::size_t i = 0;
        while (i < all.size()) {
            std::size_t eol = all.find('\n', i);
            if (eol == std::string_view::npos) eol = all.size();
            std::string_view line = all.substr(i, eol - i);
            // Ten characters of hexadecimal code, one separator, then the text: a line starting
            // 0x0000007E would be stored under 126. Lines without text are skipped, and emplace
            // keeps the first of two equal codes.
            if (line.size() > 11)
                t.emplace(
                    static_cast<LongWord>(std::strtoul(std::string(line.substr(0, 10)).c_str(), nullptr, 16)),
                    FromUtf8(line.substr(11)));
            i = eol + 1;
        }
        return t;
    }();
    return table;
}
} // namespace

LongWord GetLastError()
{
    return tLastError;
}
void SetLastError(LongWord code)
{
    tLastError = code;
}

String SysErrorMessage(LongWord code)
{
    const auto& t = MessageTable();
    auto it = t.find(code);
    return it == t.end() ? String() : it->second;
}

// ---- process, thread, user

LongWord GetCurrentThreadId()
{
    return static_cast<LongWord>(::syscall(SYS_gettid));
}
LongWord GetCurrentProcessId()
{
    return static_cast<LongWord>(::getpid());
}

String GetUserName()
{
    struct passwd pw
    {
    };
    struct passwd* found = nullptr;
    char buf[4096];
    // The record's strings lie in buf, so the name is converted before returning. The effective
    // user counts, not the real one.
    if (getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found) return FromUtf8(found->pw_name);
    return GetEnvironmentVariable(u"USER");
}

String GetComputerName()
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return String();
    return FromUtf8(buf);
}

String GetEnvironmentVariable(const String& name)
{
    const char* v = std::getenv(ToUtf8(name).c_str());
    return v ? FromUtf8(v) : String();
}

Int64 os::LocalUtcOffset(Int64 unixSeconds)
{
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    // Seconds east of UTC in force at that moment, daylight saving included: 3600 for a zone one
    // hour ahead.
    return local.tm_gmtoff;
}

UInt64 GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<UInt64>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(LongWord ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- folders and files

String IncludeTrailingPathDelimiter(const String& path)
{
    return !path.empty() && path.back() == u'/' ? path : path + u"/";
}

String ExtractFilePath(const String& path)
{
    auto p = path.find_last_of(u'/');
    // The slash is kept, so a file name can be appended directly: "/a/b.txt" gives "/a/", and a
    // bare name gives an empty string.
    return p == String::npos ? String() : path.substr(0, p + 1);
}

String ExtractFileName(const String& path)
{
    auto p = path.find_last_of(u'/');
    return p == String::npos ? path : path.substr(p + 1);
}

bool DirectoryExists(const String& path)
{
    struct stat st
    {
    };
    return ::stat(ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const String& path)
{
    return ::unlink(ToUtf8(path).c_str()) == 0;
}

void ForceDirectories(const String& path, bool ownerOnly)
{
    std::string p = ToUtf8(path);
    for (std::size_t i = 1; i <= p.size(); ++i) {
        // Each prefix that ends before a slash is made in turn: "/a/b" yields "/a" at 2 and "/a/b"
        // at 4. Starting at 1 skips the empty prefix before a leading slash.
        if (i != p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        if (::mkdir(part.c_str(), ownerOnly ? 0700 : 0755) != 0 && errno != EEXIST)
            throw EOSError(
                Format(u"Cannot create folder \"%s\". %s", {FromUtf8(part), FromUtf8(std::strerror(errno))}),
                static_cast<LongWord>(errno));
    }
}

std::vector<String> ListFiles(const String& folder)
{
    std::vector<String> names;
    DIR* d = ::opendir(ToUtf8(folder).c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.push_back(FromUtf8(e->d_name));
    }
    ::closedir(d);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

String GetTempFolder()
{
    String t = GetEnvironmentVariable(u"TMPDIR");
    return IncludeTrailingPathDelimiter(t.empty() ? String(u"/tmp") : t);
}

String UserDataFolder()
{
    String xdg = GetEnvironmentVariable(u"XDG_DATA_HOME");
    if (xdg.empty()) xdg = IncludeTrailingPathDelimiter(GetEnvironmentVariable(u"HOME")) + u".local/share";
    return os::DataFolder(u"KZ_HOME", IncludeTrailingPathDelimiter(xdg) + u"kz");
}

String MachineDataFolder()
{
    return os::DataFolder(u"KZ_MACHINE_HOME", u"/var/lib/kz");
}

TFolderLock::TFolderLock(const String& folder)
{
    std::string path = ToUtf8(IncludeTrailingPathDelimiter(folder)) + ".lock";
    FHandle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FHandle < 0)
        throw EOSError(Format(u"Cannot lock folder \"%s\". %s", {folder, FromUtf8(std::strerror(errno))}),
                       static_cast<LongWord>(errno));
    // flock ties the lock to this open descriptor, so a second lock on the same folder waits even
    // within one process; a thread that takes it twice blocks itself.
    while (::flock(FHandle, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Once a process, each folder it locks loses what writers that were ended midway left in it.
    static std::mutex sweptLock;
    static std::set<std::string> swept;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(sweptLock);
        // The insertion reports true just for the first appearance of this path; the sweep then
        // runs after the mutex is released but before the folder lock is.
        first = swept.insert(path).second;
    }
    if (first) os::RemoveStaleTemporaries(folder);
}

TFolderLock::~TFolderLock()
{
    if (FHandle >= 0) {
        ::flock(FHandle, LOCK_UN);
        ::close(FHandle);
    }
}

} // namespace kz
