#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Filers.h>
#include <kz/rtl/Strings.h>

#include <cstring>
#include <limits>

namespace kz {

namespace {

constexpr std::size_t kShortStringMax = 255;
const char16_t* const SInvalidPropertyValue = u"Invalid property value";

std::size_t CheckedBufferSize(Integer size)
{
    if (size <= 0) throw EArgumentOutOfRangeException(u"The buffer size must be positive");
    return static_cast<std::size_t>(size);
}

template <class T>
void Put(TWriter& w, T v)
{
    Byte b[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        b[i] = static_cast<Byte>(static_cast<UInt64>(v) >> (8 * i));
    w.Write(b, sizeof b);
}

template <class T>
T Take(TReader& r)
{
    Byte b[sizeof(T)];
    r.Read(b, sizeof b);
    UInt64 v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<UInt64>(b[i]) << (8 * i);
    return static_cast<T>(v);
}

} // namespace

TWriter::TWriter(TStream& stream, Integer bufferSize)
    : FStream(stream), FBuffer(CheckedBufferSize(bufferSize))
{
}

TWriter::~TWriter()
{
    try {
        FlushBuffer();
    } catch (...) {
        // Reported only through an explicit FlushBuffer.
    }
}

void TWriter::Write(const void* buffer, Int64 count)
{
    auto* p = static_cast<const Byte*>(buffer);
    while (count > 0) {
        if (FUsed == FBuffer.size()) FlushBuffer();
        std::size_t n = std::min(static_cast<std::size_t>(count), FBuffer.size() - FUsed);
        std::memcpy(FBuffer.data() + FUsed, p, n);
        FUsed += n;
        p += n;
        count -= static_cast<Int64>(n);
    }
}

void TWriter::FlushBuffer()
{
    std::size_t n = std::exchange(FUsed, 0);
    FStream.WriteBuffer(FBuffer.data(), static_cast<Int64>(n));
}

Int64 TWriter::GetPosition()
{
    return FStream.GetPosition() + static_cast<Int64>(FUsed);
}

void TWriter::WriteValue(TValueType value)
{
    Byte b = static_cast<Byte>(value);
    Write(&b, 1);
}

void TWriter::WriteInteger(Int64 value)
{
    if (value >= INT8_MIN && value <= INT8_MAX) {
        WriteValue(TValueType::vaInt8);
        Put(*this, static_cast<std::int8_t>(value));
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        WriteValue(TValueType::vaInt16);
        Put(*this, static_cast<std::int16_t>(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(TValueType::vaInt32);
        Put(*this, static_cast<std::int32_t>(value));
    } else {
        WriteValue(TValueType::vaInt64);
        Put(*this, value);
    }
}

void TWriter::WriteBoolean(bool value)
{
    WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteString(const String& value)
{
    std::string utf8 = ToUtf8(value);
    bool ascii = utf8.size() == value.size();
    if (ascii && utf8.size() <= kShortStringMax) {
        WriteValue(TValueType::vaString);
        Put(*this, static_cast<Byte>(utf8.size()));
        Write(utf8.data(), static_cast<Int64>(utf8.size()));
    } else if (ascii || utf8.size() < value.size() * 2) {
        WriteValue(ascii ? TValueType::vaLString : TValueType::vaUTF8String);
        Put(*this, static_cast<std::int32_t>(utf8.size()));
        Write(utf8.data(), static_cast<Int64>(utf8.size()));
    } else {
        WriteValue(TValueType::vaWString);
        Put(*this, static_cast<std::int32_t>(value.size()));
        for (Char c : value)
            Put(*this, static_cast<Word>(c));
    }
}

void TWriter::WriteListBegin()
{
    WriteValue(TValueType::vaList);
}

void TWriter::WriteListEnd()
{
    WriteValue(TValueType::vaNull);
}

TReader::TReader(TStream& stream, Integer bufferSize)
    : FStream(stream), FBuffer(CheckedBufferSize(bufferSize))
{
}

TReader::~TReader()
{
    try {
        FlushBuffer();
    } catch (...) {
        // A stream that cannot seek back keeps its position after the buffer.
    }
}

void TReader::Fill()
{
    Int64 n = FStream.Read(FBuffer.data(), static_cast<Int64>(FBuffer.size()));
    if (n <= 0) throw EReadError(SReadError);
    FPos = 0;
    FEnd = static_cast<std::size_t>(n);
}

void TReader::Read(void* buffer, Int64 count)
{
    auto* p = static_cast<Byte*>(buffer);
    while (count > 0) {
        if (FPos == FEnd) Fill();
        std::size_t n = std::min(static_cast<std::size_t>(count), FEnd - FPos);
        std::memcpy(p, FBuffer.data() + FPos, n);
        FPos += n;
        p += n;
        count -= static_cast<Int64>(n);
    }
}

void TReader::FlushBuffer()
{
    std::size_t unread = FEnd - FPos;
    FPos = FEnd = 0;
    if (unread > 0) FStream.Seek(-static_cast<Int64>(unread), TSeekOrigin::soCurrent);
}

Int64 TReader::GetPosition()
{
    return FStream.GetPosition() - static_cast<Int64>(FEnd - FPos);
}

TValueType TReader::ReadValue()
{
    return static_cast<TValueType>(Take<Byte>(*this));
}

TValueType TReader::NextValue()
{
    if (FPos == FEnd) Fill();
    return static_cast<TValueType>(FBuffer[FPos]);
}

void TReader::CheckValue(TValueType expected)
{
    if (ReadValue() != expected) throw EReadError(SInvalidPropertyValue);
}

Integer TReader::ReadInteger()
{
    switch (NextValue()) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
        return static_cast<Integer>(ReadInt64());
    default:
        throw EReadError(SInvalidPropertyValue);
    }
}

Int64 TReader::ReadInt64()
{
    switch (ReadValue()) {
    case TValueType::vaInt8:
        return Take<std::int8_t>(*this);
    case TValueType::vaInt16:
        return Take<std::int16_t>(*this);
    case TValueType::vaInt32:
        return Take<std::int32_t>(*this);
    case TValueType::vaInt64:
        return Take<Int64>(*this);
    default:
        throw EReadError(SInvalidPropertyValue);
    }
}

bool TReader::ReadBoolean()
{
    switch (ReadValue()) {
    case TValueType::vaTrue:
        return true;
    case TValueType::vaFalse:
        return false;
    default:
        throw EReadError(SInvalidPropertyValue);
    }
}

// Reads piece by piece, so that a corrupt length fails at the stream's end instead of
// allocating first.
std::string TReader::ReadText(Int64 length)
{
    if (length < 0) throw EReadError(SInvalidPropertyValue);
    std::string s;
    while (length > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<Int64>(length, static_cast<Int64>(FBuffer.size())));
        std::size_t at = s.size();
        s.resize(at + n);
        Read(s.data() + at, static_cast<Int64>(n));
        length -= static_cast<Int64>(n);
    }
    return s;
}

String TReader::ReadString()
{
    switch (ReadValue()) {
    case TValueType::vaString:
        return FromUtf8(ReadText(Take<Byte>(*this)));
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
        return FromUtf8(ReadText(Take<std::int32_t>(*this)));
    case TValueType::vaWString: {
        std::int32_t units = Take<std::int32_t>(*this);
        if (units < 0) throw EReadError(SInvalidPropertyValue);
        std::string bytes = ReadText(static_cast<Int64>(units) * 2);
        String s(static_cast<std::size_t>(units), u'\0');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] =
                static_cast<Char>(static_cast<Byte>(bytes[2 * i]) | static_cast<Byte>(bytes[2 * i + 1]) << 8);
        return s;
    }
    default:
        throw EReadError(SInvalidPropertyValue);
    }
}

void TReader::ReadListBegin()
{
    CheckValue(TValueType::vaList);
}

bool TReader::EndOfList()
{
    return NextValue() == TValueType::vaNull;
}

void TReader::ReadListEnd()
{
    CheckValue(TValueType::vaNull);
}

} // namespace kz
