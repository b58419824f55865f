#pragma once
// Streams: a 64-bit position and size, reads that may be short, and exact reads that raise.
#include <kz/rtl/Objects.h>

#include <memory>

namespace kz {

enum class TSeekOrigin
{
    soBeginning,
    soCurrent,
    soEnd
};

class KZ_EXPORT TStream : public TObject
{
public:
    ~TStream() override;
    /// Reads at most `count` bytes; fewer means the end or a short read, 0 the end.
    virtual Int64 Read(void* buffer, Int64 count) = 0;
    /// Writes at most `count` bytes and returns how many were written.
    virtual Int64 Write(const void* buffer, Int64 count) = 0;
    virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;

    Int64 GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(Int64 pos) { Seek(pos, TSeekOrigin::soBeginning); }
    virtual Int64 GetSize();
    /// Raises EStreamError where the stream cannot be resized.
    virtual void SetSize(Int64 size);

    /// Reads exactly `count` bytes, continuing short reads; raises EReadError at an early end.
    void ReadBuffer(void* buffer, Int64 count);
    /// Writes exactly `count` bytes; raises EWriteError when the stream takes fewer.
    void WriteBuffer(const void* buffer, Int64 count);
    /// Copies `count` bytes from `source` (0: all of it from its start); returns the count.
    Int64 CopyFrom(TStream& source, Int64 count);
    /// Fills `buffer` as far as the stream allows, continuing short reads; returns the count.
    Int64 ReadFully(void* buffer, Int64 count);

    TBytes ReadBytesExact(Int64 count);
};

/// A stream over one block of memory. The memory belongs to the subclass.
class KZ_EXPORT TCustomMemoryStream : public TStream
{
public:
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 GetSize() override { return FSize; }
    void* GetMemory() const { return FMemory; }
    /// Writes the whole content to `dest`.
    void SaveToStream(TStream& dest);
    void SaveToFile(const String& fileName);

protected:
    void SetPointer(void* memory, Int64 size);
    Int64 FPosition = 0;

private:
    void* FMemory = nullptr;
    Int64 FSize = 0;
};

/// A growing memory stream.
class KZ_EXPORT TMemoryStream : public TCustomMemoryStream
{
public:
    TMemoryStream();
    ~TMemoryStream() override;
    Int64 Write(const void* buffer, Int64 count) override;
    void SetSize(Int64 size) override;
    void Clear();
    void LoadFromStream(TStream& source);
    void LoadFromFile(const String& fileName);

protected:
    /// Grows the block to hold at least `capacity` bytes.
    virtual void Reserve(Int64 capacity);

private:
    Int64 FCapacity = 0;
};

/// A memory stream over a byte array that it owns.
class KZ_EXPORT TBytesStream : public TMemoryStream
{
public:
    TBytesStream() = default;
    explicit TBytesStream(const TBytes& bytes);
    TBytes Bytes() const;
};

/// A read-only stream over memory that the caller keeps alive.
class KZ_EXPORT TPointerStream : public TCustomMemoryStream
{
public:
    TPointerStream(const void* memory, Int64 size);
    Int64 Write(const void* buffer, Int64 count) override;
};

enum TFileMode : LongWord
{
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

/// A stream over a file. fmCreate makes or truncates it; the others open an existing file.
/// Raises EFCreateError or EFOpenError with the file name and the system's reason.
class KZ_EXPORT TFileStream : public TStream
{
public:
    TFileStream(const String& fileName, LongWord mode);
    ~TFileStream() override;
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    void SetSize(Int64 size) override;
    const String& FileName() const { return FFileName; }
    /// Flushes the file's data to the disk.
    void Sync();

private:
    String FFileName;
    int FHandle = -1;
};

/// A stream of text held as bytes in one code page (65001 UTF-8, 1200 UTF-16LE, 0 ANSI = UTF-8).
class KZ_EXPORT TStringStream : public TBytesStream
{
public:
    explicit TStringStream(const String& text = String(), LongWord codePage = 65001);
    /// The whole content decoded in the stream's code page.
    String DataString() const;
    void WriteString(const String& text);
    LongWord CodePage() const { return FCodePage; }

private:
    LongWord FCodePage;
};

/// Bytes of text in a code page, and back. Code page 0 (ANSI) is UTF-8 here.
KZ_EXPORT TBytes EncodeText(const String& text, LongWord codePage);
/// Raises EEncodingError when the bytes are not valid in the code page.
KZ_EXPORT String DecodeText(const void* data, std::size_t size, LongWord codePage);

/// Writes `data` to `fileName` safely: a temporary file in the same folder, synced, then renamed
/// over the target. A failure leaves any earlier file untouched.
KZ_EXPORT void WriteFileAtomic(const String& fileName, const void* data, std::size_t size);
KZ_EXPORT TBytes ReadFileBytes(const String& fileName);
KZ_EXPORT bool FileExists(const String& fileName);

} // namespace kz
