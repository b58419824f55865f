#include "../uKzCryptUtils.h"

namespace kz {

namespace {
constexpr Byte kIntegerTag = 2;
}

void ReverseBytes(void* Buffer, LongWord Count)
{
    if (Count == 0) return;
    Byte* p = static_cast<Byte*>(Buffer);
    std::reverse(p, p + Count);
}

void ReverseBytes(TBytes& Bytes)
{
    Bytes = TBytes(Bytes.rbegin(), Bytes.rend());
}

void TDERStream::SkipNulls()
{
    while (Remaining() > 0 && CurrentByte() == 0)
        ReadByte();
}

Word TDERStream::ReadLength()
{
    Byte first = ReadByte();
    Word length = 0;
    if (first < 0x80)
        length = first;
    else if (first == 0x81)
        length = ReadByte();
    else if (first == 0x82) {
        Word high = ReadByte();
        length = static_cast<Word>((high << 8) | ReadByte());
    } else if (first != 0x80)
        throw Exception(u"Invalid Data (too long)");
    // The sign byte and other leading zeros of the content; a zero after the element is not ours.
    while (length > 0 && Remaining() > 0 && CurrentByte() == 0) {
        ReadByte();
        --length;
    }
    return length;
}

TBytes TDERStream::ReadUnsignedInt()
{
    if (ReadByte() != kIntegerTag) throw Exception(u"Integer expected, however a different type was read!");
    Word length = ReadLength();
    if (length > Remaining()) throw Exception(u"Invalid Data (too long)");
    TBytes value = ReadBytes(length);
    ReverseBytes(value);
    return value;
}

void TDERStream::WriteLength(Word ALength)
{
    if (ALength < 128)
        WriteByte(static_cast<Byte>(ALength));
    else if (ALength <= 255) {
        WriteByte(static_cast<Byte>(ALength));
        WriteByte(0x81);
    } else {
        WriteWord(ALength);
        WriteByte(0x82);
    }
}

void TDERStream::WriteUnsignedInt(UInt64 AValue)
{
    Byte bytes[8];
    Integer n = 0;
    do {
        bytes[n++] = static_cast<Byte>(AValue & 0xFF);
        AValue >>= 8;
    } while (AValue != 0);
    WriteIntBuf(bytes, n);
}

void TDERStream::WriteIntBuf(const void* ABuffer, Integer ASize)
{
    KZ_ASSERT(ASize >= 1, SAssertionFailed);
    const Byte* bytes = static_cast<const Byte*>(ABuffer);
    WriteBytes(bytes, static_cast<std::size_t>(ASize));
    Int64 length = ASize;
    if (bytes[ASize - 1] >= 0x80) {
        WriteByte(0);
        ++length;
    }
    if (length <= 0xFFFF) {
        WriteLength(static_cast<Word>(length));
    } else {
        // The long form with as many length bytes as the value needs, backwards.
        Byte count = 0;
        for (UInt64 rest = static_cast<UInt64>(length); rest != 0; rest >>= 8, ++count)
            WriteByte(static_cast<Byte>(rest & 0xFF));
        WriteByte(static_cast<Byte>(0x80 | count));
    }
    WriteByte(kIntegerTag);
}

} // namespace kz
