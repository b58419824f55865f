#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Streams.h>
#include <kz/rtl/Strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kz {

// ---- file streams

namespace {
String ErrnoText()
{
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
    if (GetPosition() > size) SetPosition(size);
}

void TFileStream::Sync()
{
    if (::fsync(FHandle) != 0)
        throw EWriteError(Format(u"Cannot flush file \"%s\". %s", {FFileName, ErrnoText()}));
}

// ---- whole files

void WriteFileAtomic(const String& fileName, const void* data, std::size_t size)
{
    std::string path = ToUtf8(fileName);
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(std::rand());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {fileName, ErrnoText()}));
    auto fail = [&](const char16_t* what) {
        String reason = ErrnoText();
        ::close(fd);
        ::unlink(tmp.c_str());
        throw EWriteError(Format(u"%s \"%s\". %s", {what, fileName, reason}));
    };
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    auto* p = static_cast<const Byte*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(u"Cannot write file");
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(u"Cannot flush file");
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        String reason = ErrnoText();
        ::unlink(tmp.c_str());
        throw EWriteError(Format(u"Cannot replace file \"%s\". %s", {fileName, reason}));
    }
    // Make the rename itself durable.
    auto slash = path.find_last_of('/');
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
    return ::stat(ToUtf8(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace kz
