/*
 * Converts serial numbers, subject parts and alternate names between text and the values that
 * certificate encoding needs. The functions share no state and can be called in any order.
 * ParseAlternateNames leans on ParseIPv4 to tell addresses from DNS names, and SubjectText passes
 * each value through Quoted.
 */
#include "CertFields.h"

#include <kz/base/Utils.h>

namespace kz::certcommon {

TBytes SerialNumberBytes(Int64 ASerialNumber)
{
    String digits = IntToHex(static_cast<UInt64>(ASerialNumber), 2);
    if (digits.size() % 2) digits.insert(digits.begin(), u'0');
    TBytes bytes;
    // Walks the digit pairs from the end, which puts the lowest byte first: 0x180 gives "180",
    // then "0180", then the bytes 80 01.
    for (std::size_t i = digits.size(); i >= 2; i -= 2)
        bytes.push_back(static_cast<Byte>(StrToInt(u"$" + digits.substr(i - 2, 2))));
    // The last byte is the most significant one, so the zero goes at the end: 128 becomes 80 00.
    if (ASerialNumber > 0 && (bytes.back() & 0x80)) bytes.push_back(0);
    return bytes;
}

namespace {

String Quoted(const String& AValue)
{
    String text = u"\"";
    for (Char c : AValue) {
        if (c == u'"') text += u'"';
        text += c;
    }
    return text + u"\"";
}

} // namespace

String SubjectText(const std::vector<TNamePart>& AParts, bool AUniqueIdentifierAsOID)
{
    String text;
    for (const TNamePart& part : AParts) {
        const bool uniqueId = AUniqueIdentifierAsOID && SameText(part.first, u"X500UniqueIdentifier");
        text +=
            u", " + (uniqueId ? String(u"2.5.4.45") : Trim(part.first)) + u"=" + Quoted(Trim(part.second));
    }
    // Every part was added with ", " in front, so the first two characters are cut off; without
    // parts the text is empty.
    return text.size() >= 2 ? text.substr(2) : text;
}

bool ParseIPv4(const String& AText, std::array<Byte, 4>& AAddress)
{
    std::size_t start = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        // The fourth part takes all the remaining text, so "1.2.3.4.5" fails on the piece "4.5".
        std::size_t dot = part < 3 ? AText.find(u'.', start) : String::npos;
        if (part < 3 && dot == String::npos) return false;
        String piece = AText.substr(start, dot == String::npos ? String::npos : dot - start);
        Int64 value = 0;
        if (!TryStrToInt64(piece, value) || value < 0 || value > 255) return false;
        // Parts are stored as they are read, so AAddress may be partly overwritten when the result
        // is false.
        AAddress[part] = static_cast<Byte>(value);
        // In the last round dot is npos and the sum wraps to 0, but start is not read again.
        start = dot + 1;
    }
    return true;
}

std::vector<TAlternateName> ParseAlternateNames(const String& AText)
{
    std::vector<TAlternateName> names;
    TStringList entries = KzTokenize(AText, u";");
    for (Integer i = 0; i < entries.Count(); ++i) {
        const String entry = entries[i];
        TAlternateName name;
        // The digit test comes first because the integer conversion also reads forms such as a
        // leading "$". "10.example.com" passes it, fails in ParseIPv4 at "example" and becomes a
        // DNS name; Address then has no meaning.
        name.IsAddress =
            !entry.empty() && entry[0] >= u'0' && entry[0] <= u'9' && ParseIPv4(entry, name.Address);
        if (!name.IsAddress) name.DnsName = entry;
        names.push_back(name);
    }
    return names;
}

} // namespace kz::certcommon
