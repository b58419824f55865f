/*
 * Adds typed reading and writing, a read-only mode and code page handling to the memory stream.
 * Multi-byte numbers are stored lowest byte first. TKzStringStream holds its text as bytes in
 * FCodePage and converts on the way in and out. KzStreamToReadBuf gives a stream's content as one
 * contiguous buffer, without copying where the stream already lies in memory.
 */
#include <kz/base/Streams.h>

#include <cstring>

namespace kz {

TKzMemoryStream::TKzMemoryStream(std::size_t capacity)
{
    Reserve(static_cast<Int64>(capacity));
}

// Uses the caller's memory in place, so that memory must stay valid as long as the stream is used.
// The const_cast is needed for SetPointer; Write, SetSize and Reserve refuse to work in this mode.
TKzMemoryStream::TKzMemoryStream(const void* memory, std::size_t size) : FReadOnly(true)
{
    SetPointer(const_cast<void*>(memory), static_cast<Int64>(size));
}

TKzMemoryStream::~TKzMemoryStream()
{
    // Memory given by the caller is not ours to free.
    if (FReadOnly) SetPointer(nullptr, 0);
}

void TKzMemoryStream::Reserve(Int64 capacity)
{
    if (FReadOnly) throw EStreamError(u"Can't write to a read-only memory stream");
    TMemoryStream::Reserve(capacity);
}

Int64 TKzMemoryStream::Write(const void* buffer, Int64 count)
{
    if (FReadOnly) throw EStreamError(u"Can't write to a read-only memory stream");
    return TMemoryStream::Write(buffer, count);
}

void TKzMemoryStream::SetSize(Int64 size)
{
    if (FReadOnly) throw EStreamError(u"Can't write to a read-only memory stream");
    TMemoryStream::SetSize(size);
}

Byte TKzMemoryStream::ReadByte()
{
    Byte b;
    ReadBuffer(&b, 1);
    return b;
}

Word TKzMemoryStream::ReadWord()
{
    Byte b[2];
    ReadBuffer(b, 2);
    // Put together byte by byte, so the result does not depend on the machine: 34 12 reads as 1234
    // hexadecimal.
    return static_cast<Word>(b[0] | b[1] << 8);
}

LongWord TKzMemoryStream::ReadLongWord()
{
    Byte b[4];
    ReadBuffer(b, 4);
    return static_cast<LongWord>(b[0]) | static_cast<LongWord>(b[1]) << 8 |
           static_cast<LongWord>(b[2]) << 16 | static_cast<LongWord>(b[3]) << 24;
}

TBytes TKzMemoryStream::ReadBytes(std::size_t n)
{
    // Checked before the allocation, so a wrong length taken from the data raises a read error
    // instead of requesting a huge block. A position past the end counts as nothing remaining.
    if (static_cast<UInt64>(n) > static_cast<UInt64>(std::max<Int64>(Remaining(), 0)))
        throw EReadError(SReadError);
    TBytes b(n);
    if (n) ReadBuffer(b.data(), static_cast<Int64>(n));
    return b;
}

void TKzMemoryStream::WriteByte(Byte b)
{
    WriteBuffer(&b, 1);
}

void TKzMemoryStream::WriteWord(Word w)
{
    Byte b[2] = {static_cast<Byte>(w), static_cast<Byte>(w >> 8)};
    WriteBuffer(b, 2);
}

void TKzMemoryStream::WriteLongWord(LongWord v)
{
    Byte b[4] = {static_cast<Byte>(v), static_cast<Byte>(v >> 8), static_cast<Byte>(v >> 16),
                 static_cast<Byte>(v >> 24)};
    WriteBuffer(b, 4);
}

void TKzMemoryStream::WriteBytes(const TBytes& b)
{
    WriteBytes(b.data(), b.size());
}

void TKzMemoryStream::WriteBytes(const void* p, std::size_t n)
{
    if (n) WriteBuffer(p, static_cast<Int64>(n));
}

// Looks at the next byte without moving the position; at the end of the stream it throws
// EReadError.
Byte TKzMemoryStream::CurrentByte() const
{
    auto* self = const_cast<TKzMemoryStream*>(this);
    if (self->GetPosition() >= self->GetSize()) throw EReadError(SReadError);
    return Memory()[self->GetPosition()];
}

// ---- text streams

TKzStringStream::TKzStringStream(LongWord codePage, std::size_t capacity)
    : TKzMemoryStream(capacity), FCodePage(codePage)
{
}

TKzStringStream::TKzStringStream(const std::string& text, LongWord codePage)
    : TKzStringStream(codePage, text.size())
{
    WriteAString(text);
    // Writing left the position at the end; going back lets the first read start with the text.
    SetPosition(0);
}

TKzStringStream::TKzStringStream(const String& text, LongWord codePage)
    : TKzStringStream(codePage, text.size())
{
    WriteWString(text);
    SetPosition(0);
}

// Replaces the content with up to count bytes of the source, or with the rest if count is
// negative. Any byte order mark is skipped first and not counted.
void TKzStringStream::LoadFromStream(TStream& source, bool fromStart, bool detectBom, bool convert,
                                     Int64 count)
{
    if (fromStart) source.SetPosition(0);
    LongWord from = FCodePage;
    if (detectBom) {
        LongWord found = KzGetCodePage(source);
        // A mark found in the source outranks the assumption that it uses this stream's code page.
        if (found != 0) from = found;
    }
    Int64 left = source.GetSize() - source.GetPosition();
    Int64 n = count < 0 ? left : std::min(count, left);
    std::string bytes(static_cast<std::size_t>(std::max<Int64>(n, 0)), '\0');
    if (!bytes.empty()) source.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    // Code page 0 is taken as 65001, so that pair needs no conversion.
    auto same = [](LongWord a, LongWord b) { return (a == 0 ? 65001 : a) == (b == 0 ? 65001 : b); };
    // Conversion goes through a wide string. With FCodePage 65001 and the source FF FE 41 00, from
    // becomes 1200 and the single byte 41 is stored. Without convert, the bytes are kept as they
    // are and FCodePage does not change.
    if (convert && !same(from, FCodePage))
        bytes = TKzEncoding::ConvertW(TKzEncoding::ConvertA(bytes, from), FCodePage);
    // Cleared only now, so an exception while reading or converting leaves the old content in
    // place.
    Clear();
    WriteAString(bytes);
    SetPosition(0);
}

// Returns the whole content, wherever the position is.
std::string TKzStringStream::GetAString() const
{
    auto* self = const_cast<TKzStringStream*>(this);
    return std::string(reinterpret_cast<const char*>(Memory()), static_cast<std::size_t>(self->GetSize()));
}

String TKzStringStream::GetWString() const
{
    return TKzEncoding::ConvertA(GetAString(), FCodePage);
}

void TKzStringStream::WriteAString(const std::string& s)
{
    WriteBytes(s.data(), s.size());
}

void TKzStringStream::WriteWString(const String& s)
{
    WriteAString(TKzEncoding::ConvertW(s, FCodePage));
}

// Returns true if the data was copied into buf.Storage. False means that buf.Data points into the
// stream's own memory and holds only while the stream lives and its memory is not changed. Both
// ways give the whole content, but copying moves the stream's position.
bool KzStreamToReadBuf(TStream& s, TKzReadBuffer& buf)
{
    buf.Storage.clear();
    if (auto* m = dynamic_cast<TCustomMemoryStream*>(&s)) {
        buf.Data = static_cast<const Byte*>(m->GetMemory());
        buf.Size = static_cast<std::size_t>(m->GetSize());
        return false;
    }
    s.SetPosition(0);
    Int64 size = s.GetSize();
    buf.Storage.resize(static_cast<std::size_t>(size));
    Int64 got = size > 0 ? s.ReadFully(buf.Storage.data(), size) : 0;
    // Cut to what was really read, in case the stream delivered less than its size.
    buf.Storage.resize(static_cast<std::size_t>(got));
    buf.Data = buf.Storage.data();
    buf.Size = buf.Storage.size();
    return true;
}

} // namespace kz
