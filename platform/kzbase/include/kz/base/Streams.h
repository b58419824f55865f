#pragma once
// Memory and text streams of the base library.
#include <kz/base/Encoding.h>

namespace kz {

/// A memory stream with little-endian reads and writes of bytes, words and long words. It
/// grows as it is written, or stands over memory that the caller keeps alive (read-only then).
class KZ_EXPORT TKzMemoryStream : public TMemoryStream
{
public:
    TKzMemoryStream() = default;
    /// An empty stream with room for `capacity` bytes.
    explicit TKzMemoryStream(std::size_t capacity);
    /// A read-only stream over `size` bytes at `memory`.
    TKzMemoryStream(const void* memory, std::size_t size);
    ~TKzMemoryStream() override;

    Int64 Write(const void* buffer, Int64 count) override;
    void SetSize(Int64 size) override;

    /// Each raises EReadError when fewer bytes are left than it needs.
    Byte ReadByte();
    Word ReadWord();
    LongWord ReadLongWord();
    TBytes ReadBytes(std::size_t n);
    void WriteByte(Byte b);
    void WriteWord(Word w);
    void WriteLongWord(LongWord v);
    void WriteBytes(const TBytes& b);
    void WriteBytes(const void* p, std::size_t n);

    /// The byte at the position, without moving; raises EReadError at the end.
    Byte CurrentByte() const;
    Byte* Memory() const { return static_cast<Byte*>(GetMemory()); }
    Int64 Remaining() { return GetSize() - GetPosition(); }

protected:
    void Reserve(Int64 capacity) override;

private:
    bool FReadOnly = false;
};

/// Text held as bytes of one code page (0 ANSI, which is UTF-8 here; 65001; 1200 UTF-16LE).
class KZ_EXPORT TKzStringStream : public TKzMemoryStream
{
public:
    explicit TKzStringStream(LongWord codePage = 0, std::size_t capacity = 16);
    /// The bytes of an 8-bit text as they stand.
    TKzStringStream(const std::string& text, LongWord codePage = 0);
    /// `text` converted to the code page.
    TKzStringStream(const String& text, LongWord codePage);

    LongWord CodePage() const { return FCodePage; }
    /// Reads `count` bytes (-1: the rest) of `source` (from its start when `fromStart`). With
    /// `detectBom` a leading byte-order mark names the source's code page and is dropped; with
    /// `convert` the text is converted from that code page to this stream's. The bytes replace the
    /// content and the position is 0 afterwards.
    void LoadFromStream(TStream& source, bool fromStart, bool detectBom, bool convert, Int64 count);
    /// The content as 8-bit text, its bytes as they stand.
    std::string GetAString() const;
    /// The content decoded from the code page.
    String GetWString() const;
    void WriteAString(const std::string& s);
    void WriteWString(const String& s);

private:
    LongWord FCodePage;
};

/// A readable view of a whole stream, from its start. For a memory stream it points at the
/// stream's own memory; for any other the bytes are read into `Storage`.
struct KZ_EXPORT TKzReadBuffer
{
    const Byte* Data = nullptr;
    std::size_t Size = 0;
    std::vector<Byte> Storage;
};

/// Fills `buf` with the whole stream; True when the bytes were copied (and `buf` owns them),
/// False when `buf` points into the stream, which must then outlive it.
KZ_EXPORT bool KzStreamToReadBuf(TStream& s, TKzReadBuffer& buf);

} // namespace kz
