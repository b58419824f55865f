/*
 * Provides stream helpers built on the basic Read, Write and Seek calls, memory-backed streams,
 * and conversion between text and bytes by code page. The base class loops over partial transfers
 * and turns short ones into exceptions, so derived streams may move fewer bytes than asked. Memory
 * streams share a pointer, a size and a position; the growing kind manages its own heap block,
 * while the pointer kind only borrows one. The string stream keeps encoded bytes and decodes them
 * on request.
 */
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Streams.h>
#include <kz/rtl/Strings.h>

#include <cstdlib>
#include <cstring>

namespace kz {

TStream::~TStream() = default;

// Measures by seeking to the end and then restores the position, which is why it can't be const.
Int64 TStream::GetSize()
{
    Int64 pos = Seek(0, TSeekOrigin::soCurrent);
    Int64 size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(Int64)
{
    throw EStreamError(u"Stream cannot be resized");
}

// Read may deliver less than asked, so this repeats until count is reached or Read returns 0 or
// less. A result below count means the data ran out.
Int64 TStream::ReadFully(void* buffer, Int64 count)
{
    auto* p = static_cast<Byte*>(buffer);
    Int64 done = 0;
    while (done < count) {
        Int64 n = Read(p + done, count - done);
        if (n <= 0) break;
        done += n;
    }
    return done;
}

void TStream::ReadBuffer(void* buffer, Int64 count)
{
    if (count < 0 || ReadFully(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, Int64 count)
{
    auto* p = static_cast<const Byte*>(buffer);
    Int64 done = 0;
    while (done < count) {
        Int64 n = Write(p + done, count - done);
        // Treating no progress as an error also keeps the loop from running forever.
        if (n <= 0) throw EWriteError(SWriteError);
        done += n;
    }
}

TBytes TStream::ReadBytesExact(Int64 count)
{
    Int64 left = GetSize() - GetPosition();
    // The count is compared with what is left before the buffer is allocated, so a wrong length
    // can't cause a huge allocation.
    if (count < 0 || count > left) throw EReadError(SReadError);
    TBytes b(static_cast<std::size_t>(count));
    ReadBuffer(b.data(), count);
    return b;
}

Int64 TStream::CopyFrom(TStream& source, Int64 count)
{
    // Zero means the whole source from its start; any other count is copied from the source's
    // current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    constexpr Int64 kPiece = 1 << 20;
    std::vector<Byte> buf(static_cast<std::size_t>(std::min(count, kPiece)));
    Int64 left = count;
    while (left > 0) {
        // Copies in pieces of at most 1 MiB: 2.5 MiB goes as 1, 1 and 0.5, so memory use stays
        // bounded.
        Int64 n = std::min(left, kPiece);
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

// ---- memory streams

Int64 TCustomMemoryStream::Read(void* buffer, Int64 count)
{
    // Seek allows a position past the end; reading there gives 0 bytes.
    if (count <= 0 || FPosition >= FSize) return 0;
    Int64 n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, static_cast<Byte*>(FMemory) + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

Int64 TCustomMemoryStream::Seek(Int64 offset, TSeekOrigin origin)
{
    Int64 base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? FPosition
                                                    : FSize;
    Int64 pos = base + offset;
    // Thrown before FPosition is assigned, so a failed seek doesn't move the stream.
    if (pos < 0) throw EStreamError(u"Invalid stream position");
    FPosition = pos;
    return FPosition;
}

// Only records the block; the previous one is not freed here, so ownership stays with the derived
// class.
void TCustomMemoryStream::SetPointer(void* memory, Int64 size)
{
    FMemory = memory;
    FSize = size;
}

void TCustomMemoryStream::SaveToStream(TStream& dest)
{
    if (FSize > 0) dest.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const String& fileName)
{
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

TMemoryStream::TMemoryStream() = default;

TMemoryStream::~TMemoryStream()
{
    // Matches the realloc in Reserve; free accepts the null pointer of a stream that never grew.
    std::free(GetMemory());
}

void TMemoryStream::Reserve(Int64 capacity)
{
    if (capacity <= FCapacity) return;
    // Grows by at least half to keep repeated small writes cheap, then rounds up to 4096 bytes:
    // from 4096, a request for 5000 becomes 6144 and then 8192.
    Int64 grown = std::max<Int64>(capacity, FCapacity + FCapacity / 2);
    grown = (grown + 0xFFF) & ~Int64(0xFFF);
    void* p = std::realloc(GetMemory(), static_cast<std::size_t>(grown));
    // A failed realloc leaves the old block valid, and pointer and capacity haven't been changed
    // yet.
    if (!p) throw EOutOfMemory(u"Out of memory while expanding memory stream");
    FCapacity = grown;
    SetPointer(p, GetSize());
}

// New bytes are zeroed. Shrinking keeps the allocation, since Reserve never reduces it, and pulls
// the position back to the new end.
void TMemoryStream::SetSize(Int64 size)
{
    if (size < 0) throw EStreamError(u"Invalid stream size");
    Int64 old = GetSize();
    Reserve(size);
    if (size > old)
        std::memset(static_cast<Byte*>(GetMemory()) + old, 0, static_cast<std::size_t>(size - old));
    SetPointer(GetMemory(), size);
    if (FPosition > size) FPosition = size;
}

Int64 TMemoryStream::Write(const void* buffer, Int64 count)
{
    if (count <= 0) return 0;
    Int64 end = FPosition + count;
    if (end > GetSize()) {
        Reserve(end);
        Int64 old = GetSize();
        // After a seek past the end the gap is filled with zeros: with size 4 and position 10,
        // writing 2 bytes clears 4 to 9 and makes the size 12.
        if (FPosition > old)
            std::memset(static_cast<Byte*>(GetMemory()) + old, 0, static_cast<std::size_t>(FPosition - old));
        SetPointer(GetMemory(), end);
    }
    // The pointer is fetched again here because Reserve may have moved the block.
    std::memcpy(static_cast<Byte*>(GetMemory()) + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition = end;
    return count;
}

void TMemoryStream::Clear()
{
    SetSize(0);
    FPosition = 0;
}

// Replaces the contents with the whole source, wherever the source stood, and rewinds this stream.
void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    Int64 size = source.GetSize();
    SetSize(size);
    if (size > 0) source.ReadBuffer(GetMemory(), size);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f);
}

TBytesStream::TBytesStream(const TBytes& bytes)
{
    if (!bytes.empty()) WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    // Writing left the position at the end; readers expect to begin at the first byte.
    SetPosition(0);
}

TBytes TBytesStream::Bytes() const
{
    auto* p = static_cast<const Byte*>(GetMemory());
    return TBytes(p, p + const_cast<TBytesStream*>(this)->GetSize());
}

TPointerStream::TPointerStream(const void* memory, Int64 size)
{
    // The memory is not copied, so it must outlive the stream. Casting away const is acceptable
    // because Write throws.
    SetPointer(const_cast<void*>(memory), size);
}

Int64 TPointerStream::Write(const void*, Int64)
{
    throw EStreamError(u"Can't write to a read-only memory stream");
}

// ---- text

TBytes EncodeText(const String& text, LongWord codePage)
{
    // UTF-16 with the low byte first: U+20AC becomes AC 20. Code page 1201 below stores 20 AC.
    if (codePage == 1200) {
        TBytes b(text.size() * 2);
        for (std::size_t i = 0; i < text.size(); ++i) {
            b[2 * i] = static_cast<Byte>(text[i] & 0xFF);
            b[2 * i + 1] = static_cast<Byte>(text[i] >> 8);
        }
        return b;
    }
    if (codePage == 1201) {
        TBytes b(text.size() * 2);
        for (std::size_t i = 0; i < text.size(); ++i) {
            b[2 * i] = static_cast<Byte>(text[i] >> 8);
            b[2 * i + 1] = static_cast<Byte>(text[i] & 0xFF);
        }
        return b;
    }
    // ASCII and Latin-1 hold one byte per character; whatever lies above their range becomes '?'.
    if (codePage == 20127 || codePage == 28591) {
        TBytes b;
        b.reserve(text.size());
        for (Char c : text)
            b.push_back(c < (codePage == 20127 ? 0x80 : 0x100) ? static_cast<Byte>(c) : Byte('?'));
        return b;
    }
    // Any other code page, 0 included, is written as UTF-8.
    std::string u = ToUtf8(text);
    return TBytes(u.begin(), u.end());
}

String DecodeText(const void* data, std::size_t size, LongWord codePage)
{
    auto* p = static_cast<const Byte*>(data);
    if (codePage == 1200 || codePage == 1201) {
        // UTF-16 needs two bytes per unit, so an odd size means a broken or cut-off text.
        if (size % 2 != 0)
            throw EEncodingError(
                u"No mapping for the Unicode character exists in the target multi-byte code page.");
        String s(size / 2, u'\0');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = codePage == 1200 ? static_cast<Char>(p[2 * i] | (p[2 * i + 1] << 8))
                                    : static_cast<Char>((p[2 * i] << 8) | p[2 * i + 1]);
        return s;
    }
    if (codePage == 20127 || codePage == 28591) {
        String s;
        for (std::size_t i = 0; i < size; ++i)
            s += static_cast<Char>(p[i]);
        return s;
    }
    return FromUtf8Strict(std::string_view(reinterpret_cast<const char*>(p), size));
}

TStringStream::TStringStream(const String& text, LongWord codePage)
    : FCodePage(codePage == 0 ? 65001 : codePage)
{
    // Encodes with FCodePage, which the initializer has already set; the rewind lets reading start
    // at the beginning.
    WriteString(text);
    SetPosition(0);
}

// Decodes the whole buffer whatever the position is.
String TStringStream::DataString() const
{
    return DecodeText(GetMemory(), static_cast<std::size_t>(const_cast<TStringStream*>(this)->GetSize()),
                      FCodePage);
}

// Writes at the current position, so after a rewind it overwrites existing bytes instead of
// appending.
void TStringStream::WriteString(const String& text)
{
    TBytes b = EncodeText(text, FCodePage);
    if (!b.empty()) WriteBuffer(b.data(), static_cast<Int64>(b.size()));
}

} // namespace kz
