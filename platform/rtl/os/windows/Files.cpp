// File streams, whole files and folder locks on Windows.

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Streams.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

// The system's headers come last: their macros would rename the layer's own names.
#include "Windows.h"

namespace kz {

// ---- file streams: the C run-time's descriptors, in binary mode, shared like POSIX files

namespace {

String ErrnoText()
{
    return FromUtf8(std::strerror(errno));
}

// Binary mode stops the run-time from translating line ends, and _O_NOINHERIT keeps the descriptor
// from child processes. The permission bits matter only when the call creates the file. On failure
// errno holds the cause, which callers must read with ErrnoText at once.
int OpenFile(const String& fileName, int flags)
{
    int fd = -1;
    if (::_wsopen_s(&fd, os::Wide(fileName), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                    _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return fd;
}

// 1 GiB fits the int that _read and _write return and the DWORD of WriteFile; a longer request is
// cut to it.
constexpr Int64 kMaxTransfer = 1 << 30;

} // namespace

TFileStream::TFileStream(const String& fileName, LongWord mode) : FFileName(fileName)
{
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
        FHandle = OpenFile(fileName, _O_RDWR | _O_CREAT | _O_TRUNC);
        if (FHandle < 0)
            throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {fileName, ErrnoText()}));
        return;
    }
    int flags = (mode & 3) == fmOpenWrite ? _O_WRONLY : (mode & 3) == fmOpenReadWrite ? _O_RDWR : _O_RDONLY;
    FHandle = OpenFile(fileName, flags);
    if (FHandle < 0) throw EFOpenError(Format(u"Cannot open file \"%s\". %s", {fileName, ErrnoText()}));
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0) ::_close(FHandle);
}

Int64 TFileStream::Read(void* buffer, Int64 count)
{
    if (count <= 0) return 0;
    // May deliver fewer bytes than asked, for a 3 GiB request at most 1 GiB; 0 means end of file.
    const int n = ::_read(FHandle, buffer, static_cast<unsigned>(std::min(count, kMaxTransfer)));
    if (n < 0) throw EReadError(Format(u"%s: %s", {SReadError, ErrnoText()}));
    return n;
}

Int64 TFileStream::Write(const void* buffer, Int64 count)
{
    if (count <= 0) return 0;
    const int n = ::_write(FHandle, buffer, static_cast<unsigned>(std::min(count, kMaxTransfer)));
    if (n < 0) throw EWriteError(Format(u"%s: %s", {SWriteError, ErrnoText()}));
    return n;
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin)
{
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    const Int64 r = ::_lseeki64(FHandle, offset, whence);
    if (r < 0) throw EStreamError(Format(u"Invalid stream position: %s", {ErrnoText()}));
    return r;
}

void TFileStream::SetSize(Int64 size)
{
    if (::_chsize_s(FHandle, size) != 0)
        throw EStreamError(Format(u"Cannot resize file \"%s\". %s", {FFileName, ErrnoText()}));
    if (GetPosition() > size) SetPosition(size);
}

void TFileStream::Sync()
{
    if (::_commit(FHandle) != 0)
        throw EWriteError(Format(u"Cannot flush file \"%s\". %s", {FFileName, ErrnoText()}));
}

// ---- whole files

namespace {

/// A file handle of the system, closed when it goes.
class TSystemFile
{
public:
    explicit TSystemFile(HANDLE handle) : FHandle(handle) {}
    ~TSystemFile()
    {
        if (FHandle != INVALID_HANDLE_VALUE) ::CloseHandle(FHandle);
    }
    // A copy would close the same handle a second time.
    TSystemFile(const TSystemFile&) = delete;
    TSystemFile& operator=(const TSystemFile&) = delete;
    HANDLE Get() const { return FHandle; }
    bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE FHandle;
};

/// False, with the system's last error set, when the data could not all be written.
bool WriteAll(HANDLE file, const void* data, std::size_t size)
{
    auto* p = static_cast<const Byte*>(data);
    while (size > 0) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so a large block goes out in pieces: 2.5 GiB takes writes
        // of 1, 1 and 0.5 GiB when each is complete. Size 0 writes nothing and succeeds.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, kMaxTransfer));
        if (!::WriteFile(file, p, chunk, &written, nullptr)) return false;
        // Success without progress would loop forever; the error is set because the caller takes
        // its message from there.
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

String TemporaryName(const String& fileName)
{
    // Process 4711 with tick count 1000 on thread 8 yields data.bin.tmp4711.992, as 1000 xor 8 is
    // 992. Staying in the target's folder keeps the later move on one volume.
    return fileName + u".tmp" + IntToStr(static_cast<Int64>(::GetCurrentProcessId())) + u"." +
           IntToStr(static_cast<Int64>(::GetTickCount64() ^ ::GetCurrentThreadId()));
}

} // namespace

void WriteFileAtomic(const String& fileName, const void* data, std::size_t size)
{
    // Order matters: write, flush, close, then move over the target. Until the move the old file
    // is untouched, and a failure after creation deletes the temporary.
    const String tmp = TemporaryName(fileName);
    const char16_t* failed = nullptr;
    String reason;
    {
        // CREATE_NEW refuses a name that exists, and share mode 0 shuts others out while writing.
        // The block ends before the file is moved or deleted, because the open handle would
        // prevent both.
        TSystemFile file(::CreateFileW(os::Wide(tmp), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsOpen())
            throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {fileName, os::LastErrorText()}));
        if (!WriteAll(file.Get(), data, size))
            failed = u"Cannot write file";
        else if (!::FlushFileBuffers(file.Get()))
            failed = u"Cannot flush file";
        // Read before the handle closes, since CloseHandle and DeleteFileW may change the last
        // error.
        if (failed != nullptr) reason = os::LastErrorText();
    }
    if (failed != nullptr) {
        ::DeleteFileW(os::Wide(tmp));
        throw EWriteError(Format(u"%s \"%s\". %s", {failed, fileName, reason}));
    }
    // The rename reaches the disk before it returns.
    if (!::MoveFileExW(os::Wide(tmp), os::Wide(fileName),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const String reason = os::LastErrorText();
        ::DeleteFileW(os::Wide(tmp));
        throw EWriteError(Format(u"Cannot replace file \"%s\". %s", {fileName, reason}));
    }
}

bool FileExists(const String& fileName)
{
    const DWORD attributes = ::GetFileAttributesW(os::Wide(fileName));
    // Whatever exists and is not a directory counts as a file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// ---- folder locks: an exclusive byte-range lock on the folder's lock file

TFolderLock::TFolderLock(const String& folder)
{
    const String path = IncludeTrailingPathDelimiter(folder) + u".lock";
    FHandle = OpenFile(path, _O_RDWR | _O_CREAT);
    if (FHandle < 0)
        throw EOSError(Format(u"Cannot lock folder \"%s\". %s", {folder, ErrnoText()}),
                       static_cast<LongWord>(errno));
    OVERLAPPED whole{};
    auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(FHandle));
    // The zeroed structure starts the range at offset 0. A lock may reach past the end of the
    // file, so an empty lock file serves. Without the fail-immediately flag the call waits until
    // the present holder lets go.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        // Saved before _close can change it. The destructor does not run when a constructor
        // throws, so the descriptor has to be closed here.
        const DWORD code = ::GetLastError();
        ::_close(FHandle);
        FHandle = -1;
        throw EOSError(Format(u"Cannot lock folder \"%s\". %s", {folder, SysErrorMessage(code)}), code);
    }
}

TFolderLock::~TFolderLock()
{
    if (FHandle < 0) return;
    // Unlocking must name the same range as locking. _close also closes the underlying system
    // handle, so no CloseHandle follows.
    OVERLAPPED whole{};
    ::UnlockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(FHandle)), 0, MAXDWORD, MAXDWORD, &whole);
    ::_close(FHandle);
}

} // namespace kz
