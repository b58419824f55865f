/*
 * Turns bytes into Base64 or hexadecimal text and back, and converts strings between code pages.
 * The TKzNetEncoder methods for strings and streams are wrappers that prepare the bytes and then
 * call the two virtual functions, EncodeBytesToString and DecodeStringToBytes, which the concrete
 * encoders supply. TKzNetEncoding hands out references to shared constant encoder objects, so
 * callers own nothing. The functions at the end handle code pages and byte order marks.
 */
#include <kz/base/Encoding.h>

namespace kz {

const Byte cKzUTF8[3] = {0xEF, 0xBB, 0xBF};

TKzNetEncoder::~TKzNetEncoder() = default;

String TKzNetEncoder::Encode(const String& text) const
{
    std::string u = ToUtf8(text);
    return EncodeBytesToString(u.data(), u.size());
}

// The decoded bytes must form valid UTF-8, because the strict conversion is used. DecodeA returns
// the raw bytes instead and suits binary data.
String TKzNetEncoder::Decode(const String& text) const
{
    TBytes b = DecodeStringToBytes(text);
    return FromUtf8Strict(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::string TKzNetEncoder::EncodeA(const std::string& data) const
{
    return ToUtf8(EncodeBytesToString(data.data(), data.size()));
}

std::string TKzNetEncoder::DecodeA(const std::string& text) const
{
    TBytes b = DecodeStringToBytes(FromUtf8(text));
    return std::string(b.begin(), b.end());
}

// Works from the current position to the end of the source, holding that whole part in memory, and
// returns the number of bytes written to dest.
Int64 TKzNetEncoder::Encode(TStream& source, TStream& dest) const
{
    Int64 left = source.GetSize() - source.GetPosition();
    // A position beyond the end gives a negative count, which would turn into a huge size when
    // cast; it is treated as nothing to read.
    TBytes in(static_cast<std::size_t>(std::max<Int64>(left, 0)));
    if (!in.empty()) source.ReadBuffer(in.data(), static_cast<Int64>(in.size()));
    std::string out = ToUtf8(EncodeBytesToString(in.data(), in.size()));
    dest.WriteBuffer(out.data(), static_cast<Int64>(out.size()));
    return static_cast<Int64>(out.size());
}

Int64 TKzNetEncoder::Decode(TStream& source, TStream& dest) const
{
    Int64 left = source.GetSize() - source.GetPosition();
    std::string in(static_cast<std::size_t>(std::max<Int64>(left, 0)), '\0');
    if (!in.empty()) source.ReadBuffer(in.data(), static_cast<Int64>(in.size()));
    TBytes out = DecodeStringToBytes(FromUtf8(in));
    if (!out.empty()) dest.WriteBuffer(out.data(), static_cast<Int64>(out.size()));
    return static_cast<Int64>(out.size());
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class TBase64Encoder final : public TKzNetEncoder
{
public:
    explicit TBase64Encoder(std::size_t lineLength) : FLineLength(lineLength) {}

    String EncodeBytesToString(const void* data, std::size_t size) const override
    {
        auto* p = static_cast<const Byte*>(data);
        String out;
        out.reserve((size + 2) / 3 * 4 + (FLineLength ? size / 38 : 0));
        std::size_t column = 0;
        for (std::size_t i = 0; i < size; i += 3) {
            // Three bytes are packed into 24 bits and cut into four groups of six. With only 4D 61
            // left, v is 4D6100, the groups are 19, 22 and 4, and the fourth place is padding:
            // "TWE=".
            LongWord v = p[i] << 16;
            if (i + 1 < size) v |= p[i + 1] << 8;
            if (i + 2 < size) v |= p[i + 2];
            Char quad[4] = {static_cast<Char>(kAlphabet[(v >> 18) & 63]),
                            static_cast<Char>(kAlphabet[(v >> 12) & 63]),
                            i + 1 < size ? static_cast<Char>(kAlphabet[(v >> 6) & 63]) : u'=',
                            i + 2 < size ? static_cast<Char>(kAlphabet[v & 63]) : u'='};
            // The break is written before the next group, not after a full line, so the text never
            // ends with a line break: with lines of 76, 57 bytes give one bare line and the 58th
            // byte starts a second. Since column moves in steps of four, a line length that is not
            // a multiple of four would never match.
            if (FLineLength && column == FLineLength) {
                out += u"\r\n";
                column = 0;
            }
            out.append(quad, 4);
            column += 4;
        }
        return out;
    }

    TBytes DecodeStringToBytes(const String& text) const override
    {
        TBytes out;
        out.reserve(text.size() * 3 / 4);
        LongWord acc = 0;
        int bits = 0, pad = 0;
        for (Char c : text) {
            if (c == u'\r' || c == u'\n' || c == u' ' || c == u'\t') continue;
            if (c == u'=') {
                ++pad;
                continue;
            }
            int v = Value(c);
            // Once a padding sign has been seen, only blanks, line breaks and more padding may
            // follow.
            if (v < 0 || pad > 0) throw EKzEncodingError(u"Invalid character in Base64 text");
            // Old bits are shifted out at the top of acc; just the lowest "bits" bits are still
            // waiting. For "TWE=", T and W give 12 bits, so 4D is written and 4 stay; E makes 10,
            // so 61 is written and 2 stay.
            acc = (acc << 6) | static_cast<LongWord>(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out.push_back(static_cast<Byte>(acc >> bits));
            }
        }
        // Six bits left over mean a last group of one character, which cannot hold a byte. Two or
        // four left over are the unused tail of a short group and are dropped; the padding itself
        // may be absent.
        if (pad > 2 || bits >= 6) throw EKzEncodingError(u"Invalid length of Base64 text");
        return out;
    }

private:
    static int Value(Char c)
    {
        if (c >= u'A' && c <= u'Z') return c - u'A';
        if (c >= u'a' && c <= u'z') return c - u'a' + 26;
        if (c >= u'0' && c <= u'9') return c - u'0' + 52;
        return c == u'+' ? 62 : c == u'/' ? 63 : -1;
    }
    std::size_t FLineLength;
};

class THexEncoder final : public TKzNetEncoder
{
public:
    String EncodeBytesToString(const void* data, std::size_t size) const override
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        auto* p = static_cast<const Byte*>(data);
        String out(size * 2, u'0');
        for (std::size_t i = 0; i < size; ++i) {
            out[2 * i] = static_cast<Char>(kDigits[p[i] >> 4]);
            out[2 * i + 1] = static_cast<Char>(kDigits[p[i] & 15]);
        }
        return out;
    }

    TBytes DecodeStringToBytes(const String& text) const override
    {
        TBytes out;
        out.reserve(text.size() / 2);
        // Holds the first digit of a pair, or -1 when a new pair is due. Blanks are skipped even
        // inside a pair, so "4 A" reads as the byte 4A.
        int high = -1;
        for (Char c : text) {
            if (c == u' ' || c == u'\r' || c == u'\n' || c == u'\t') continue;
            int v = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : -1;
            if (v < 0) throw EKzEncodingError(u"Invalid character in hexadecimal text");
            if (high < 0) {
                high = v;
            } else {
                out.push_back(static_cast<Byte>(high << 4 | v));
                high = -1;
            }
        }
        if (high >= 0) throw EKzEncodingError(u"Hexadecimal text has an odd number of digits");
        return out;
    }
};

const TBase64Encoder kBase64(0);
const TBase64Encoder kBase64Lines(76);
const THexEncoder kHex;

} // namespace

const TKzNetEncoder& TKzNetEncoding::GetEncoding(TKzBinEncoding encoding)
{
    switch (encoding) {
    case TKzBinEncoding::beHex:
        return kHex;
    case TKzBinEncoding::beBase64Lines:
        return kBase64Lines;
    case TKzBinEncoding::beBase64:
        return kBase64;
    }
    // Reached only by a value outside the cases above, such as a number cast to the enumeration.
    throw EArgumentOutOfRangeException(u"Unknown binary encoding");
}

const TKzNetEncoder& TKzNetEncoding::Base64Ex()
{
    return kBase64;
}
const TKzNetEncoder& TKzNetEncoding::Hex()
{
    return kHex;
}

std::string TKzEncoding::ConvertW(const String& text, LongWord codePage)
{
    TBytes b = EncodeText(text, codePage);
    return std::string(b.begin(), b.end());
}

String TKzEncoding::ConvertA(const std::string& text, LongWord codePage)
{
    try {
        return DecodeText(text.data(), text.size(), codePage);
    } catch (const EEncodingError& e) {
        // The decoding error is passed on under this library's own exception type with its message
        // kept; KzUTF8Decode does the same.
        throw EKzEncodingError(e.Message());
    }
}

String KzUTF8Decode(const std::string& text)
{
    std::string_view v = text;
    // Drops one leading UTF-8 byte order mark, which would otherwise stay in the result as a
    // character.
    if (v.size() >= 3 && static_cast<Byte>(v[0]) == 0xEF && static_cast<Byte>(v[1]) == 0xBB &&
        static_cast<Byte>(v[2]) == 0xBF)
        v.remove_prefix(3);
    try {
        return FromUtf8Strict(v);
    } catch (const EEncodingError& e) {
        throw EKzEncodingError(e.Message());
    }
}

// Looks for a byte order mark at the current position. If one is found, the stream is left just
// behind it; otherwise the position is restored and 0 is returned.
LongWord KzGetCodePage(TStream& s)
{
    Int64 start = s.GetPosition();
    Byte mark[3] = {};
    Int64 n = s.ReadFully(mark, 3);
    // The count is tested first because a short stream fills only part of mark.
    if (n >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        s.SetPosition(start + 3);
        return 65001;
    }
    if (n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        // Three bytes were read but this mark has two, so the position is set explicitly. For FF
        // FE 41, reading goes on at 41.
        s.SetPosition(start + 2);
        return 1200;
    }
    s.SetPosition(start);
    return 0;
}

} // namespace kz
