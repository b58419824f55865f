#include "../uKzCryptUtils.h"

#include <cstring>

namespace kz {

namespace {

constexpr Byte kPublicKeyBlob = 6;
constexpr Byte kPrivateKeyBlob = 7;
constexpr Byte kBlobVersion = 2;
constexpr LongWord kKeyExchangeAlgorithm = 0x0000A400;
constexpr LongWord kRSA1 = 0x31415352;
constexpr LongWord kRSA2 = 0x32415352;
constexpr LongWord kPVKMagic = 0xB0B5F11E;
constexpr LongWord kPVKKeyType = 2;
constexpr std::size_t kPublicBlobHeader = 20;
constexpr std::size_t kPVKHeader = 24;

/// The widths of a private key blob's components for a bit length: the modulus and the private
/// exponent take its bytes, the five others half of them, each rounded up.
struct TPrivateWidths
{
    std::size_t Full, Half;
    explicit TPrivateWidths(std::size_t bits) : Full((bits + 7) / 8), Half((bits + 15) / 16) {}
    std::size_t Blob() const { return kPublicBlobHeader + 2 * Full + 5 * Half; }
};

// The algorithm of a SubjectPublicKeyInfo of RSA, in normal order.
constexpr Byte kRSAAlgorithm[15] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                    0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

// A number of `size` bytes (least significant first) without its most significant zero bytes,
// at least one byte, so that its INTEGER is minimal.
Integer MinimalSize(const Byte* bytes, std::size_t size)
{
    while (size > 1 && bytes[size - 1] == 0)
        --size;
    return static_cast<Integer>(size);
}

void WriteMinimal(TDERStream& s, const TBytes& number)
{
    s.WriteIntBuf(number.data(), MinimalSize(number.data(), number.size()));
}

// Closes a constructed element whose content is everything written so far.
void Close(TDERStream& s, Byte tag)
{
    KZ_ASSERT(s.GetSize() <= 0xFFFF, SAssertionFailed);
    s.WriteLength(static_cast<Word>(s.GetSize()));
    s.WriteByte(tag);
}

void Finish(TDERStream& s)
{
    ReverseBytes(s.Memory(), static_cast<LongWord>(s.GetSize()));
    s.Seek(0, TSeekOrigin::soEnd);
}

class EFormat : public Exception
{
public:
    using Exception::Exception;
};

void Expect(TKzMemoryStream& s, Byte expected, const char16_t* message)
{
    Byte found = s.ReadByte();
    if (found != expected) throw EFormat(Format(message, {Integer(expected), Integer(found)}));
}

// A long-form length: 81 to 84 and that many bytes, most significant first.
LongWord ReadLongFormLength(TKzMemoryStream& s)
{
    Byte first = s.ReadByte();
    if (first < 0x81 || first > 0x84) throw EFormat(u"Invalid PEM Data");
    LongWord length = 0;
    for (int i = 0; i < first - 0x80; ++i)
        length = (length << 8) | s.ReadByte();
    return length;
}

// `bytes` widened with zero bytes at the most significant end to `width`; longer raises.
void WritePadded(TKzMemoryStream& out, const TBytes& bytes, std::size_t width)
{
    if (bytes.size() > width) throw Exception(u"Invalid KeyLength");
    out.WriteBytes(bytes);
    for (std::size_t i = bytes.size(); i < width; ++i)
        out.WriteByte(0);
}

TBytes PUBBlobConversion(TDERStream& s)
{
    Expect(s, 0x30, u"Invalid data. %d expected, %d returned.");
    ReadLongFormLength(s);
    for (std::size_t i = 0; i < sizeof kRSAAlgorithm; ++i)
        Expect(s, kRSAAlgorithm[i], u"Invalid data. %d expected, %d returned.");
    Expect(s, 0x03, u"Invalid data. %d expected, %d returned.");
    ReadLongFormLength(s);
    Expect(s, 0x00, u"Invalid data. %d expected, %d returned.");
    Expect(s, 0x30, u"Invalid data. %d expected, %d returned.");
    ReadLongFormLength(s);
    Expect(s, 0x02, u"Invalid data. %d expected, %d returned.");
    LongWord modulusLength = ReadLongFormLength(s);
    // Past the end of the data: not a format the caller may ask to be quiet about.
    if (modulusLength > s.Remaining()) throw Exception(u"Invalid KeyLength");
    if (modulusLength > 0 && s.ReadByte() == 0)
        --modulusLength;
    else if (modulusLength > 0)
        s.Seek(-1, TSeekOrigin::soCurrent);
    TBytes modulus = s.ReadBytes(modulusLength);
    ReverseBytes(modulus);
    Expect(s, 0x02, u"Invalid data. %d expected, %d returned.");
    Byte exponentLength = s.ReadByte();
    if (exponentLength > 4) throw EFormat(u"Invalid PEM Data");
    LongWord exponent = 0;
    for (int i = 0; i < exponentLength; ++i)
        exponent = (exponent << 8) | s.ReadByte();

    TKzMemoryStream blob(kPublicBlobHeader + modulus.size());
    blob.WriteByte(kPublicKeyBlob);
    blob.WriteByte(kBlobVersion);
    blob.WriteWord(0);
    blob.WriteLongWord(kKeyExchangeAlgorithm);
    blob.WriteLongWord(kRSA1);
    blob.WriteLongWord(static_cast<LongWord>(modulus.size() * 8));
    blob.WriteLongWord(exponent);
    blob.WriteBytes(modulus);
    return TBytes(blob.Memory(), blob.Memory() + blob.GetSize());
}

} // namespace

std::unique_ptr<TDERStream> PUBBlobToDER(const TBytes& Blob)
{
    if (Blob.size() < kPublicBlobHeader + 4) throw Exception(u"Invalid KeyLength");
    auto s = std::make_unique<TDERStream>();
    LongWord exponent = 0;
    std::memcpy(&exponent, Blob.data() + 16, 4);
    s->WriteUnsignedInt(exponent);
    const Byte* modulus = Blob.data() + kPublicBlobHeader;
    s->WriteIntBuf(modulus, MinimalSize(modulus, Blob.size() - kPublicBlobHeader));
    Close(*s, 0x30);
    s->WriteByte(0);
    Close(*s, 0x03);
    for (std::size_t i = sizeof kRSAAlgorithm; i-- > 0;)
        s->WriteByte(kRSAAlgorithm[i]);
    Close(*s, 0x30);
    Finish(*s);
    return s;
}

TBytes DERToPUBBlob(TDERStream& Stream, bool ARaiseError)
{
    try {
        return PUBBlobConversion(Stream);
    } catch (const EFormat& e) {
        if (ARaiseError) throw Exception(e.Message());
        return TBytes();
    }
}

TBytes DERToPUBBlob(const TBytes& Bytes, bool ARaiseError)
{
    if (Bytes.empty()) throw Exception(u"Invalid KeyLength");
    TDERStream s(Bytes.size());
    s.WriteBytes(Bytes);
    s.SetPosition(0);
    return DERToPUBBlob(s, ARaiseError);
}

namespace {

/// Skips a PVK header where the magic says there is one; whether it did.
bool SkipPVKHeader(TKzMemoryStream& Stream)
{
    Int64 start = Stream.GetPosition();
    if (Stream.Remaining() >= 4 && Stream.ReadLongWord() == kPVKMagic) {
        Stream.Seek(static_cast<Int64>(kPVKHeader - 4), TSeekOrigin::soCurrent);
        return true;
    }
    Stream.SetPosition(start);
    return false;
}

} // namespace

std::unique_ptr<TDERStream> PrivKeyToDER(TKzMemoryStream& Stream)
{
    SkipPVKHeader(Stream);
    Byte type = Stream.ReadByte();
    if (type != kPrivateKeyBlob)
        throw Exception(Format(u"Invalid PEM Data. %d expected, %d returned.",
                               {Integer(kPrivateKeyBlob), Integer(type)}));
    Stream.ReadByte();
    Stream.ReadWord();
    Stream.ReadLongWord();
    if (Stream.ReadLongWord() != kRSA2) throw Exception(u"Not a RSA2 Private Key");
    std::size_t bits = Stream.ReadLongWord();
    TBytes exponent = Stream.ReadBytes(4);
    while (!exponent.empty() && exponent.back() == 0)
        exponent.pop_back();
    const TPrivateWidths widths(bits);
    const std::size_t full = widths.Full, half = widths.Half;
    if (static_cast<UInt64>(Stream.Remaining()) < 2 * full + 5 * half) throw Exception(u"Invalid KeyLength");
    TBytes modulus = Stream.ReadBytes(full), prime1 = Stream.ReadBytes(half), prime2 = Stream.ReadBytes(half),
           exponent1 = Stream.ReadBytes(half), exponent2 = Stream.ReadBytes(half),
           coefficient = Stream.ReadBytes(half), privateExponent = Stream.ReadBytes(full);

    auto s = std::make_unique<TDERStream>();
    for (const TBytes* part : {&coefficient, &exponent2, &exponent1, &prime2, &prime1, &privateExponent})
        WriteMinimal(*s, *part);
    s->WriteIntBuf(exponent.data(), static_cast<Integer>(exponent.size()));
    WriteMinimal(*s, modulus);
    const Byte version[3] = {0x00, 0x01, 0x02};
    s->WriteBytes(version, 3);
    Close(*s, 0x30);
    Finish(*s);
    for (TBytes* part : {&modulus, &prime1, &prime2, &exponent1, &exponent2, &coefficient, &privateExponent})
        KzWipeMemory(part->data(), part->size());
    return s;
}

std::unique_ptr<TDERStream> PrivKeyToDER(const TBytes& Blob)
{
    if (Blob.empty()) throw Exception(u"Invalid KeyLength");
    TKzMemoryStream s(Blob.data(), Blob.size());
    // The whole array is one key: its length must be what the header says.
    const std::size_t header = SkipPVKHeader(s) ? kPVKHeader : 0;
    LongWord bits = 0;
    if (Blob.size() >= header + 16) std::memcpy(&bits, Blob.data() + header + 12, 4);
    if (Blob.size() != header + TPrivateWidths(bits).Blob()) throw Exception(u"Invalid KeyLength");
    s.SetPosition(0);
    return PrivKeyToDER(s);
}

TBytes DERToPrivKey(TDERStream& Stream, TKzPrivKeyFormat Format)
{
    Expect(Stream, 0x30, u"Invalid data. %d expected, %d returned.");
    Word length = Stream.ReadLength();
    if (length < 24 || length > Stream.Remaining()) throw Exception(u"Invalid KeyLength");
    for (Byte b : {Byte(0x02), Byte(0x01), Byte(0x00)})
        Expect(Stream, b, u"Invalid data. %d expected, %d returned.");
    TBytes parts[8];
    for (TBytes& part : parts)
        part = Stream.ReadUnsignedInt();
    const TBytes &modulus = parts[0], &exponent = parts[1], &privateExponent = parts[2];
    const TPrivateWidths widths(modulus.size() * 8);
    const std::size_t full = widths.Full, half = widths.Half;
    if (exponent.size() > 4) throw Exception(u"Invalid KeyLength");

    TKzMemoryStream out(kPVKHeader + widths.Blob());
    if (Format == pkfPVK) {
        for (LongWord field : {kPVKMagic, LongWord(0), kPVKKeyType, LongWord(0), LongWord(0),
                               static_cast<LongWord>(widths.Blob())})
            out.WriteLongWord(field);
    }
    out.WriteByte(kPrivateKeyBlob);
    out.WriteByte(kBlobVersion);
    out.WriteWord(0);
    out.WriteLongWord(kKeyExchangeAlgorithm);
    out.WriteLongWord(kRSA2);
    out.WriteLongWord(static_cast<LongWord>(full * 8));
    WritePadded(out, exponent, 4);
    WritePadded(out, modulus, full);
    for (int i = 3; i < 8; ++i)
        WritePadded(out, parts[i], half);
    WritePadded(out, privateExponent, full);
    TBytes result(out.Memory(), out.Memory() + out.GetSize());
    KzWipeMemory(out.Memory(), static_cast<std::size_t>(out.GetSize()));
    for (TBytes& part : parts)
        KzWipeMemory(part.data(), part.size());
    return result;
}

TBytes DERToPrivKey(const TBytes& Bytes, TKzPrivKeyFormat Format)
{
    if (Bytes.empty()) throw Exception(u"Invalid KeyLength");
    TDERStream s(Bytes.size());
    s.WriteBytes(Bytes);
    s.SetPosition(0);
    TBytes result = DERToPrivKey(s, Format);
    KzWipeMemory(s.Memory(), static_cast<std::size_t>(s.GetSize()));
    return result;
}

} // namespace kz
