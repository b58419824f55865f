#pragma once
// The frameworks' binary value encoding, as their component writer and reader use it: each value
// is a value-type byte and its data, little-endian, read and written through a buffer.
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Streams.h>

namespace kz {

/// The value-type bytes, in the frameworks' published numbering.
enum class TValueType : Byte
{
    vaNull = 0, // the end of a list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6, // length byte, 8-bit text
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12, // 32-bit length, 8-bit text
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18, // 32-bit length in code units, UTF-16LE
    vaInt64 = 19,
    vaUTF8String = 20, // 32-bit length in bytes, UTF-8
    vaDouble = 21,
};

/// Writes values into a buffer and the buffer into the stream when it fills, on FlushBuffer and
/// on destruction. Call FlushBuffer to see a write error; the destructor cannot report one.
class KZ_EXPORT TWriter
{
public:
    static constexpr Integer DefaultBufferSize = 1024;

    explicit TWriter(TStream& stream, Integer bufferSize = DefaultBufferSize);
    ~TWriter();
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    void Write(const void* buffer, Int64 count);
    void WriteValue(TValueType value);
    /// The smallest of vaInt8, vaInt16, vaInt32 and vaInt64 that holds the value.
    void WriteInteger(Int64 value);
    void WriteBoolean(bool value);
    /// ASCII text as vaString (up to 255 characters) or vaLString; other text as vaUTF8String
    /// when that is shorter than UTF-16, else vaWString.
    void WriteString(const String& value);
    void WriteListBegin();
    void WriteListEnd();
    /// Writes what the buffer holds to the stream.
    void FlushBuffer();
    /// The stream position that the next value will have.
    Int64 GetPosition();

private:
    TStream& FStream;
    std::vector<Byte> FBuffer;
    std::size_t FUsed = 0;
};

/// Reads values through a buffer that it fills from the stream. A truncated or malformed value
/// raises EReadError ("Stream read error" at an early end, "Invalid property value" for an
/// unexpected value type); nothing is read past the stream's end. FlushBuffer, also run on
/// destruction, moves the stream back over the part of the buffer that was not used, so that it
/// stands right after the last value read.
class KZ_EXPORT TReader
{
public:
    static constexpr Integer DefaultBufferSize = 1024;

    explicit TReader(TStream& stream, Integer bufferSize = DefaultBufferSize);
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    void Read(void* buffer, Int64 count);
    TValueType ReadValue();
    /// The next value type, without reading it.
    TValueType NextValue();
    /// vaInt8, vaInt16 or vaInt32.
    Integer ReadInteger();
    /// Any of the integer value types.
    Int64 ReadInt64();
    bool ReadBoolean();
    /// vaString, vaLString, vaUTF8String or vaWString.
    String ReadString();
    void ReadListBegin();
    /// True when the next value is the end of a list.
    bool EndOfList();
    void ReadListEnd();
    void FlushBuffer();
    /// The stream position of the next value.
    Int64 GetPosition();

private:
    void Fill();
    void CheckValue(TValueType expected);
    std::string ReadText(Int64 length);

    TStream& FStream;
    std::vector<Byte> FBuffer;
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
};

} // namespace kz
