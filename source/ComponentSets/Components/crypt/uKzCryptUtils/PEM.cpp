#include "../uKzCryptUtils.h"

namespace kz {

namespace {

const String kDashes = u"-----";

String Armour(const char16_t* word, const char16_t* label)
{
    return kDashes + word + u" " + label + kDashes;
}
String Begin(const char16_t* label)
{
    return Armour(u"BEGIN", label);
}
String End(const char16_t* label)
{
    return Armour(u"END", label);
}

// Characters 0 to 32 off both ends, as armour lines are compared.
String TrimLine(const String& line)
{
    std::size_t first = 0, last = line.size();
    while (first < last && line[first] <= 32)
        ++first;
    while (last > first && line[last - 1] <= 32)
        --last;
    return line.substr(first, last - first);
}

// The stream's bytes from its position as text: a byte-order mark selects UTF-8, UTF-16LE or
// UTF-16BE; text without one is ANSI. Bytes that do not decode become U+FFFD, so that any file reads
// and only its armour and Base64 lines count.
String ReadText(TStream& stream)
{
    const Int64 left = stream.GetSize() - stream.GetPosition();
    TBytes bytes(static_cast<std::size_t>(left > 0 ? left : 0));
    bytes.resize(static_cast<std::size_t>(stream.ReadFully(bytes.data(), static_cast<Int64>(bytes.size()))));
    auto startsWith = [&](std::initializer_list<Byte> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    const bool little = startsWith({0xFF, 0xFE}), big = startsWith({0xFE, 0xFF});
    if (little || big) {
        String text((bytes.size() - 2) / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            const Byte first = bytes[2 + 2 * i], second = bytes[3 + 2 * i];
            text[i] = static_cast<Char>(little ? first | (second << 8) : (first << 8) | second);
        }
        return text;
    }
    const std::size_t skip = startsWith({0xEF, 0xBB, 0xBF}) ? 3 : 0;
    return FromUtf8(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end()));
}

// The text in lines. A line ends at CR LF, CR or LF.
std::vector<String> ReadLines(TStream& stream)
{
    const String all = ReadText(stream);
    std::vector<String> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] != u'\r' && all[i] != u'\n') continue;
        lines.push_back(all.substr(start, i - start));
        if (all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < all.size()) lines.push_back(all.substr(start));
    return lines;
}

bool IsOneOf(const String& line, std::initializer_list<String> armours)
{
    String trimmed = TrimLine(line);
    for (const String& a : armours)
        if (trimmed == a) return true;
    return false;
}

// Reads one DER header (tag and length in any definite form) and checks the tag.
bool ReadHeader(TKzMemoryStream& s, Byte tag, std::size_t& length)
{
    if (s.Remaining() < 2 || s.ReadByte() != tag) return false;
    Byte first = s.ReadByte();
    if (first < 0x80) {
        length = first;
    } else {
        int n = first & 0x7F;
        if (n == 0 || n > 4 || s.Remaining() < n) return false;
        length = 0;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | s.ReadByte();
    }
    return length <= static_cast<std::size_t>(s.Remaining());
}

// The RSAPrivateKey inside a PKCS #8 PrivateKeyInfo: the OCTET STRING after the version and the
// algorithm. Whatever does not have that shape gives nothing.
TBytes PrivateKeyOfPKCS8(const TBytes& info)
{
    TKzMemoryStream s(info.data(), info.size());
    std::size_t length = 0;
    if (!ReadHeader(s, 0x30, length) || !ReadHeader(s, 0x02, length)) return TBytes();
    s.Seek(static_cast<Int64>(length), TSeekOrigin::soCurrent);
    if (!ReadHeader(s, 0x30, length)) return TBytes();
    s.Seek(static_cast<Int64>(length), TSeekOrigin::soCurrent);
    if (!ReadHeader(s, 0x04, length)) return TBytes();
    return s.ReadBytes(length);
}

} // namespace

bool GetPEMBlock(TStream& Stream, TPEMBlockType BlockType, String& Block)
{
    Block.clear();
    std::vector<String> lines = ReadLines(Stream);
    std::vector<String> open, close;
    switch (BlockType) {
    case pemPublicKey:
        open = {Begin(u"PUBLIC KEY")};
        close = {End(u"PUBLIC KEY")};
        break;
    case pemPrivateKey:
        open = {Begin(u"RSA PRIVATE KEY"), Begin(u"PRIVATE KEY")};
        close = {End(u"RSA PRIVATE KEY"), End(u"PRIVATE KEY")};
        break;
    case pemCertificate:
        open = {Begin(u"CERTIFICATE")};
        close = {End(u"CERTIFICATE")};
        break;
    default:
        throw Exception(u"An invalid PEMBlockType was specified!");
    }
    auto matches = [](const String& line, const std::vector<String>& armours) {
        String trimmed = TrimLine(line);
        return std::find(armours.begin(), armours.end(), trimmed) != armours.end();
    };
    // The first block only: from its opening line to the first closing line after it.
    std::size_t first = 0;
    while (first < lines.size() && !matches(lines[first], open))
        ++first;
    std::size_t last = first;
    while (last < lines.size() && !matches(lines[last], close))
        ++last;
    if (last == lines.size()) return false;
    ++last;
    for (std::size_t i = first; i < last; ++i)
        Block += lines[i] + u"\r\n";
    return !Block.empty();
}

TBytes DecodePEMData(TStream& Stream, TPEMBlockType BlockType, String& BlockLabel)
{
    BlockLabel.clear();
    bool pkcs8 = false, bodyPkcs8 = false, inBlock = false;
    String body;
    TBytes result;
    // Each block is decoded by itself, so that the padding of one does not end the Base64 of all.
    auto finishBlock = [&] {
        if (body.empty()) return;
        TBytes block = TKzNetEncoding::Base64Ex().DecodeStringToBytes(body);
        if (bodyPkcs8) block = PrivateKeyOfPKCS8(block);
        result.insert(result.end(), block.begin(), block.end());
        KzWipeMemory(block.data(), block.size());
        body.clear();
    };
    const char16_t* const curves[] = {u"ECDSA_P256 PRIVATE KEY", u"ECDSA_P384 PRIVATE KEY",
                                      u"ECDSA_P521 PRIVATE KEY"};
    for (const String& line : ReadLines(Stream)) {
        bool armour = true;
        if (BlockType == pemCertificate && IsOneOf(line, {Begin(u"CERTIFICATE")})) {
            BlockLabel = u"CERTIFICATE";
            inBlock = true;
        } else if (BlockType == pemCertificate && IsOneOf(line, {End(u"CERTIFICATE")})) {
            inBlock = false;
        } else if (BlockType == pemPublicKey && IsOneOf(line, {Begin(u"PUBLIC KEY")})) {
            BlockLabel = u"RSA PUBLIC KEY";
            inBlock = true;
        } else if (BlockType == pemPublicKey && IsOneOf(line, {End(u"PUBLIC KEY")})) {
            inBlock = false;
        } else if (BlockType == pemPrivateKey &&
                   IsOneOf(line, {Begin(u"RSA PRIVATE KEY"), Begin(u"PRIVATE KEY")})) {
            BlockLabel = u"RSA PRIVATE KEY";
            inBlock = true;
            pkcs8 = IsOneOf(line, {Begin(u"PRIVATE KEY")});
        } else if (BlockType == pemPrivateKey &&
                   IsOneOf(line, {End(u"RSA PRIVATE KEY"), End(u"PRIVATE KEY")})) {
            inBlock = false;
        } else {
            armour = false;
            if (BlockType == pemPrivateKey)
                for (const char16_t* curve : curves) {
                    if (IsOneOf(line, {Begin(curve)})) {
                        BlockLabel = curve;
                        inBlock = armour = true;
                        pkcs8 = false;
                    } else if (IsOneOf(line, {End(curve)})) {
                        inBlock = false;
                        armour = true;
                    }
                }
        }
        if (armour) {
            finishBlock();
        } else if (inBlock) {
            body += line;
            bodyPkcs8 = pkcs8;
        }
    }
    finishBlock();
    return result;
}

TBytes DecodePEMData(TStream& Stream, TPEMBlockType BlockType)
{
    String label;
    return DecodePEMData(Stream, BlockType, label);
}

TBytes DecodePEMData(const String& Text, TPEMBlockType BlockType)
{
    // The ANSI code page is UTF-8 here, so the text goes through without loss.
    TKzStringStream stream(Text, 0);
    stream.SetPosition(0);
    return DecodePEMData(stream, BlockType);
}

} // namespace kz
