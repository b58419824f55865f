/*
 * Wraps POSIX descriptors as file streams whose failures surface as exceptions carrying the
 * system's error text, and replaces whole files so that a reader meets either the old content or
 * the new. A replacement is written to a temporary file beside the target, flushed, and renamed
 * over it. The temporary's name holds the writer's process number, which the clean-up parses back
 * to find leftovers of writers that have ended.
 */
#include "../Os.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Streams.h>
#include <kz/rtl/Strings.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kz {

// ---- file streams

namespace {
String ErrnoText()
{
    // Reads errno, so it has to run before another system call can change it.
    return FromUtf8(std::strerror(errno));
}
} // namespace

TFileStream::TFileStream(const String& fileName, LongWord mode) : FFileName(fileName)
{
    std::string path = ToUtf8(fileName);
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
        FHandle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (FHandle < 0)
            throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {fileName, ErrnoText()}));
        return;
    }
    // The two low bits pick the access; a value that is neither write nor read-write opens
    // read-only, and nothing here creates a missing file.
    int flags = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    FHandle = ::open(path.c_str(), flags | O_CLOEXEC);
    if (FHandle < 0) throw EFOpenError(Format(u"Cannot open file \"%s\". %s", {fileName, ErrnoText()}));
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0) ::close(FHandle);
}

Int64 TFileStream::Read(void* buffer, Int64 count)
{
    if (count <= 0) return 0;
    for (;;) {
        // One call moves at most 1 GiB and may return less than asked, so callers must go by the
        // result; 0 means end of file.
        ssize_t n = ::read(FHandle, buffer, static_cast<std::size_t>(std::min<Int64>(count, 1 << 30)));
        if (n >= 0) return n;
        if (errno != EINTR) throw EReadError(Format(u"%s: %s", {SReadError, ErrnoText()}));
    }
}

Int64 TFileStream::Write(const void* buffer, Int64 count)
{
    if (count <= 0) return 0;
    for (;;) {
        ssize_t n = ::write(FHandle, buffer, static_cast<std::size_t>(std::min<Int64>(count, 1 << 30)));
        if (n >= 0) return n;
        if (errno != EINTR) throw EWriteError(Format(u"%s: %s", {SWriteError, ErrnoText()}));
    }
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin)
{
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (r < 0) throw EStreamError(Format(u"Invalid stream position: %s", {ErrnoText()}));
    return r;
}

void TFileStream::SetSize(Int64 size)
{
    if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
        throw EStreamError(Format(u"Cannot resize file \"%s\". %s", {FFileName, ErrnoText()}));
    // ftruncate leaves the position where it was; after shrinking to 40 bytes from position 100 it
    // is moved to 40, or the next write would leave a gap.
    if (GetPosition() > size) SetPosition(size);
}

void TFileStream::Sync()
{
    if (::fsync(FHandle) != 0)
        throw EWriteError(Format(u"Cannot flush file \"%s\". %s", {FFileName, ErrnoText()}));
}

// ---- whole files

namespace {

constexpr char kTemporaryMark[] = ".tmp";
constexpr int kNameAttempts = 16;

/// Sixteen hexadecimal digits from the system's random source, which no process shares with another.
std::string RandomDigits()
{
    std::uint64_t value = 0;
    auto* at = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(at + got, sizeof value - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EFCreateError(Format(u"No random source for a temporary name. %s", {ErrnoText()}));
        got += static_cast<std::size_t>(n);
    }
    char text[17] = {};
    // Padding keeps the length fixed: 255 becomes 00000000000000ff, sixteen digits plus the
    // terminator in 17 bytes.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

/// The process that a temporary name `<file>.tmp<pid>.<digits>` was made by; 0 when it is no such name.
pid_t WriterOfTemporary(const std::string& name)
{
    // Traced on data.bin.tmp4711.00ff: the mark is at 8, the number starts at 12, the dot is at
    // 16, and 4711 is returned. The last mark counts, so a target whose own name contains .tmp
    // still parses.
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) return 0;
    std::size_t at = mark + sizeof kTemporaryMark - 1;
    const std::size_t dot = name.find('.', at);
    if (dot == std::string::npos || dot == at || dot + 1 >= name.size()) return 0;
    pid_t pid = 0;
    for (; at < dot; ++at) {
        // The bound is tested before the multiplication: the largest result is 100000000 * 10 + 9,
        // which fits a 32-bit pid_t.
        if (name[at] < '0' || name[at] > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (name[at] - '0');
    }
    for (at = dot + 1; at < name.size(); ++at)
        if (!std::isxdigit(static_cast<unsigned char>(name[at]))) return 0;
    return pid;
}

} // namespace

namespace os {

void RemoveStaleTemporaries(const String& folder)
{
    const std::string path = ToUtf8(folder);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = WriterOfTemporary(entry->d_name);
        if (writer == 0) continue;
        // Signal 0 only probes. ESRCH alone proves another writer gone; EPERM means that it runs
        // under another user, and its file must stay.
        const bool gone = writer == self || (::kill(writer, 0) != 0 && errno == ESRCH);
        if (gone) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace os

void WriteFileAtomic(const String& fileName, const void* data, std::size_t size)
{
    std::string path = ToUtf8(fileName);
    // A name that no other writer can make, whatever its process number: a killed writer's leftover
    // never stands in the way.
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
        tmp = path + kTemporaryMark + std::to_string(::getpid()) + "." + RandomDigits();
        // O_EXCL refuses a name already taken, and only that error earns another draw. Mode 0600
        // keeps the content private until the target's own mode is copied.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {fileName, ErrnoText()}));
    auto fail = [&](const char16_t* what) {
        // Saved first, since close and unlink may overwrite errno.
        String reason = ErrnoText();
        ::close(fd);
        ::unlink(tmp.c_str());
        throw EWriteError(Format(u"%s \"%s\". %s", {what, fileName, reason}));
    };
    struct stat st
    {
    };
    // An existing target passes its permission bits on; a new file stays at 0600.
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    auto* p = static_cast<const Byte*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(u"Cannot write file");
        done += static_cast<std::size_t>(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(fd) != 0) fail(u"Cannot flush file");
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        String reason = ErrnoText();
        ::unlink(tmp.c_str());
        throw EWriteError(Format(u"Cannot replace file \"%s\". %s", {fileName, reason}));
    }
    // Make the rename itself durable.
    auto slash = path.find_last_of('/');
    // The folder is "." for "f", "/" for "/f" and "/a" for "/a/f".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

bool FileExists(const String& fileName)
{
    struct stat st
    {
    };
    // Follows symbolic links; a folder, or a path that cannot be examined, counts as absent.
    return ::stat(ToUtf8(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace kz
