#include "Names.h"

#include "CertRecords.h"

#include <kz/base/Utils.h>

#include <array>

namespace kz::certcommon {

namespace {

inline const char* const kAlternateNameType = reinterpret_cast<const char*>(X509_ALTERNATE_NAME);

TBytes BytesOf(const Ref<IKzMemoryBuffer>& b)
{
    if (!b) return {};
    const auto* p = static_cast<const Byte*>(b->GetMemory());
    return TBytes(p, p + b->GetSize());
}

/// Digits only, 0 to 255.
bool ParseOctet(const String& text, Byte& out)
{
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    if (value > 255) return false;
    out = static_cast<Byte>(value);
    return true;
}

/// Cut at the first three dots into four parts; a missing dot leaves a part empty and the fourth
/// part is the rest.
bool ParseIPv4(const String& text, Byte (&address)[4])
{
    String rest = text;
    for (int part = 0; part < 3; ++part) {
        const std::size_t dot = rest.find(u'.');
        const String piece = dot == String::npos ? rest : rest.substr(0, dot);
        rest = dot == String::npos ? String() : rest.substr(dot + 1);
        if (!ParseOctet(piece, address[part])) return false;
    }
    return ParseOctet(rest, address[3]);
}

} // namespace

TBytes SerialNumberBytes(Int64 ASerialNumber)
{
    std::string hex;
    for (auto v = static_cast<UInt64>(ASerialNumber); v != 0; v >>= 4)
        hex.insert(hex.begin(), "0123456789ABCDEF"[v & 0xF]);
    while (hex.size() < 2)
        hex.insert(hex.begin(), '0');
    if (hex.size() % 2) hex.insert(hex.begin(), '0');
    TBytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<Byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // A positive number whose top bit is set needs a zero in front, or it would read as negative.
    if (ASerialNumber > 0 && (bytes.front() & 0x80)) bytes.insert(bytes.begin(), 0);
    return TBytes(bytes.rbegin(), bytes.rend());
}

TBytes EncodeAlternateNames(const String& ANames)
{
    const TStringList entries = KzTokenize(ANames, u";");
    std::vector<String> texts;
    std::vector<std::array<Byte, 4>> addresses;
    texts.reserve(entries.Count());
    addresses.reserve(entries.Count());
    std::vector<TCERT_ALT_NAME_ENTRY> list;
    for (Integer i = 0; i < entries.Count(); ++i) {
        const String& entry = entries[i];
        if (entry.empty()) continue; // a name may not be empty
        Byte address[4] = {};
        TCERT_ALT_NAME_ENTRY e{};
        if (!entry.empty() && entry[0] >= u'0' && entry[0] <= u'9' && ParseIPv4(entry, address)) {
            addresses.push_back({address[0], address[1], address[2], address[3]});
            e.dwAltNameChoice = CERT_ALT_NAME_IP_ADDRESS;
            e.IPAddress = {4, addresses.back().data()};
        } else {
            texts.push_back(entry);
            e.dwAltNameChoice = CERT_ALT_NAME_DNS_NAME;
            e.pwszDNSName = texts.back().data();
        }
        list.push_back(e);
    }
    // An extension without a name is not allowed: none at all is the answer then.
    if (list.empty()) return {};
    TCERT_ALT_NAME_INFO info{static_cast<DWORD>(list.size()), list.data()};
    return BytesOf(CryptEncodeObjectEx(X509_ASN_ENCODING, kAlternateNameType, &info, 0, nullptr));
}

namespace {

/// The value between double quotes, each of its own double quotes doubled.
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
    return text.size() >= 2 ? text.substr(2) : text;
}

} // namespace kz::certcommon
