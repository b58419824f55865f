// X.500 names as text: the keys, quoting and separators of the system's name strings.

#include "CertInfo.h"
#include "Der.h"

#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kz::cng::cert {
namespace {

struct NameKey
{
    std::u16string_view key;
    const char* oid;
};

// The first key of an identifier is the one written; the others are read as well.
constexpr std::array kKeys{
    NameKey{u"CN", "2.5.4.3"},
    NameKey{u"L", "2.5.4.7"},
    NameKey{u"O", "2.5.4.10"},
    NameKey{u"OU", "2.5.4.11"},
    NameKey{u"E", "1.2.840.113549.1.9.1"},
    NameKey{u"Email", "1.2.840.113549.1.9.1"},
    NameKey{u"C", "2.5.4.6"},
    NameKey{u"S", "2.5.4.8"},
    NameKey{u"ST", "2.5.4.8"},
    NameKey{u"STREET", "2.5.4.9"},
    NameKey{u"T", "2.5.4.12"},
    NameKey{u"Title", "2.5.4.12"},
    NameKey{u"G", "2.5.4.42"},
    NameKey{u"GivenName", "2.5.4.42"},
    NameKey{u"I", "2.5.4.43"},
    NameKey{u"Initials", "2.5.4.43"},
    NameKey{u"SN", "2.5.4.4"},
    NameKey{u"DC", "0.9.2342.19200300.100.1.25"},
    NameKey{u"SERIALNUMBER", "2.5.4.5"},
    NameKey{u"Description", "2.5.4.13"},
    NameKey{u"PostalCode", "2.5.4.17"},
    NameKey{u"POBox", "2.5.4.18"},
    NameKey{u"Phone", "2.5.4.20"},
    NameKey{u"X21Address", "2.5.4.24"},
    NameKey{u"dnQualifier", "2.5.4.46"},
    NameKey{u"UnstructuredName", "1.2.840.113549.1.9.2"},
};

char16_t Upper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

bool SameKey(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return Upper(x) == Upper(y); });
}

std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string Narrow(std::u16string_view s)
{
    std::string out;
    for (char16_t c : s) {
        if (c > 0x7F) return {};
        out.push_back(static_cast<char>(c));
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

std::u16string FromUtf8(std::span<const uint8_t> s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const uint8_t b = s[i];
        const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            out.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        char32_t c = n == 1 ? b : (b & (0x7F >> n));
        for (int k = 1; k < n; ++k)
            c = (c << 6) | (s[i + k] & 0x3F);
        AppendUtf16(out, c);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

const char16_t kHex[] = u"0123456789ABCDEF";

/// The text of an attribute value; values that are not strings are written as # and the hex of their DER.
std::u16string ValueText(const der::Tlv& value)
{
    std::u16string out;
    switch (value.tag) {
    case der::kUtf8String:
        return FromUtf8(value.content);
    case der::kBmpString:
        for (std::size_t i = 0; i + 1 < value.content.size(); i += 2)
            out.push_back(static_cast<char16_t>(value.content[i] << 8 | value.content[i + 1]));
        return out;
    case 0x1C: // UniversalString
        for (std::size_t i = 0; i + 3 < value.content.size(); i += 4)
            AppendUtf16(out, static_cast<char32_t>(value.content[i] << 24 | value.content[i + 1] << 16 |
                                                   value.content[i + 2] << 8 | value.content[i + 3]));
        return out;
    case der::kPrintableString:
    case der::kIa5String:
    case der::kT61String:
    case 0x12: // NumericString
    case 0x1A: // VisibleString
        for (uint8_t b : value.content)
            out.push_back(b);
        return out;
    default:
        out.push_back(u'#');
        for (uint8_t b : value.whole) {
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
        return out;
    }
}

bool NeedsQuotes(std::u16string_view v)
{
    if (v.empty() || v.front() == u' ' || v.back() == u' ') return true;
    return v.find_first_of(u",+=\"\n<>#;\r") != std::u16string_view::npos;
}

std::u16string Quoted(std::u16string_view v)
{
    std::u16string out = u"\"";
    for (char16_t c : v) {
        if (c == u'"') out.push_back(u'"'); // a quote inside quotes is doubled
        out.push_back(c);
    }
    out.push_back(u'"');
    return out;
}

std::u16string KeyOf(const std::string& oid, DWORD type)
{
    if (type == CERT_X500_NAME_STR) {
        for (const NameKey& k : kKeys) {
            if (oid == k.oid) return std::u16string(k.key);
        }
        return u"OID." + Widen(oid);
    }
    return Widen(oid);
}

struct Attribute
{
    std::string oid;
    der::Tlv value;
};

std::vector<std::vector<Attribute>> ReadName(std::span<const uint8_t> name)
{
    std::optional<der::Tlv> whole = der::Whole(name);
    Require(whole && whole->tag == der::kSequence, CRYPT_E_ASN1_BADTAG);
    std::vector<std::vector<Attribute>> rdns;
    for (der::Reader r(whole->content); r.More();) {
        const der::Tlv set = r.Next();
        Require(set.tag == der::kSet, CRYPT_E_ASN1_BADTAG);
        std::vector<Attribute>& rdn = rdns.emplace_back();
        for (der::Reader s(set.content); s.More();) {
            const der::Tlv atv = s.Next();
            der::Reader a(atv.content);
            std::optional<der::Tlv> oid = a.NextIf(der::kOid);
            const der::Tlv value = a.Next();
            Require(atv.tag == der::kSequence && oid && a.Ok() && s.Ok(), CRYPT_E_ASN1_BADTAG);
            rdn.push_back({der::OidToText(oid->content), value});
        }
        Require(r.Ok(), CRYPT_E_ASN1_BADTAG);
    }
    return rdns;
}

bool IsPrintable(std::u16string_view v)
{
    for (char16_t c : v) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        std::u16string_view(u" '()+,-./:=?").find(c) != std::u16string_view::npos;
        if (!ok) return false;
    }
    return true;
}

der::Bytes EncodeValue(const std::string& oid, std::u16string_view v)
{
    const bool ia5 = oid == "1.2.840.113549.1.9.1" || oid == "0.9.2342.19200300.100.1.25";
    const std::string ascii = Narrow(v);
    if (ascii.size() == v.size() && (ia5 || IsPrintable(v))) {
        return der::Wrap(ia5 ? der::kIa5String : der::kPrintableString,
                         std::span(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()));
    }
    std::string bytes;
    for (std::size_t i = 0; i < v.size(); ++i) {
        char32_t c = v[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < v.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (v[++i] - 0xDC00);
        AppendUtf8(bytes, c);
    }
    return der::Wrap(der::kUtf8String,
                     std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string OidOfKey(std::u16string_view key)
{
    if (key.size() > 4 && SameKey(key.substr(0, 4), u"OID.")) key.remove_prefix(4);
    if (!key.empty() && key[0] >= u'0' && key[0] <= u'9') {
        const std::string oid = Narrow(key);
        return der::EncodeOid(oid).empty() ? std::string() : oid;
    }
    for (const NameKey& k : kKeys) {
        if (SameKey(key, k.key)) return k.oid;
    }
    return {};
}

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() &&
           (s.front() == u' ' || s.front() == u'\t' || s.front() == u'\r' || s.front() == u'\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::u16string NameToString(std::span<const uint8_t> name, DWORD strType)
{
    const DWORD type = strType & 0xFFFF;
    std::vector<std::vector<Attribute>> rdns = ReadName(name);
    if (strType & CERT_NAME_STR_REVERSE_FLAG) std::reverse(rdns.begin(), rdns.end());
    std::u16string separator = u", ";
    if (strType & CERT_NAME_STR_SEMICOLON_FLAG) separator = u"; ";
    if (strType & CERT_NAME_STR_CRLF_FLAG) separator = u"\r\n";
    const std::u16string plus = (strType & CERT_NAME_STR_NO_PLUS_FLAG) ? separator : u" + ";
    const bool quote = (strType & CERT_NAME_STR_NO_QUOTING_FLAG) == 0;
    std::u16string out;
    for (std::size_t i = 0; i < rdns.size(); ++i) {
        for (std::size_t j = 0; j < rdns[i].size(); ++j) {
            if (i + j != 0) out += j == 0 ? separator : plus;
            if (type != CERT_SIMPLE_NAME_STR) out += KeyOf(rdns[i][j].oid, type) + u"=";
            const std::u16string value = ValueText(rdns[i][j].value);
            out += quote && NeedsQuotes(value) ? Quoted(value) : value;
        }
    }
    return out;
}

bool SameName(const CERT_NAME_BLOB& a, const CERT_NAME_BLOB& b)
{
    if (a.cbData == b.cbData && (a.cbData == 0 || std::memcmp(a.pbData, b.pbData, a.cbData) == 0))
        return true;
    const unsigned char* pa = a.pbData;
    const unsigned char* pb = b.pbData;
    ::X509_NAME* na = a.cbData != 0 ? d2i_X509_NAME(nullptr, &pa, static_cast<long>(a.cbData)) : nullptr;
    ::X509_NAME* nb = b.cbData != 0 ? d2i_X509_NAME(nullptr, &pb, static_cast<long>(b.cbData)) : nullptr;
    // The engine compares the canonical forms of the names, the RFC's rules.
    const bool same = na != nullptr && nb != nullptr && X509_NAME_cmp(na, nb) == 0;
    X509_NAME_free(na);
    X509_NAME_free(nb);
    return same;
}

std::u16string NameAttribute(std::span<const uint8_t> name, const char* oid)
{
    for (const auto& rdn : ReadName(name)) {
        for (const Attribute& a : rdn) {
            if (a.oid == oid) return ValueText(a.value);
        }
    }
    return {};
}

Bytes StringToName(std::u16string_view text, DWORD strType, std::size_t& errorAt)
{
    std::u16string separators = u",;";
    if (strType & CERT_NAME_STR_SEMICOLON_FLAG) separators = u";";
    if (strType & CERT_NAME_STR_COMMA_FLAG) separators = u",";
    if (strType & CERT_NAME_STR_CRLF_FLAG) separators = u"\r\n";
    const bool plus = (strType & CERT_NAME_STR_NO_PLUS_FLAG) == 0;
    std::vector<der::Bytes> rdns;
    der::Bytes rdn;
    std::size_t at = 0;
    auto fail = [&](std::size_t where) {
        errorAt = where;
        Fail(CRYPT_E_INVALID_X500_STRING);
    };
    while (at < text.size()) {
        const std::size_t equals = text.find(u'=', at);
        if (equals == std::u16string_view::npos) fail(at);
        const std::string oid = OidOfKey(Trim(text.substr(at, equals - at)));
        if (oid.empty()) fail(at);
        std::size_t p = equals + 1;
        while (p < text.size() && text[p] == u' ')
            ++p;
        std::u16string value;
        if (p < text.size() && text[p] == u'"') {
            for (++p;; ++p) {
                if (p >= text.size()) fail(equals + 1);
                if (text[p] == u'"') {
                    if (p + 1 < text.size() && text[p + 1] == u'"') {
                        value.push_back(u'"');
                        ++p;
                        continue;
                    }
                    ++p;
                    break;
                }
                value.push_back(text[p]);
            }
            while (p < text.size() && text[p] == u' ')
                ++p;
        } else {
            const std::size_t start = p;
            while (p < text.size() && separators.find(text[p]) == std::u16string::npos &&
                   !(plus && text[p] == u'+'))
                ++p;
            value = std::u16string(Trim(text.substr(start, p - start)));
        }
        const der::Bytes oidDer = der::EncodeOid(oid);
        der::Bytes atv = oidDer;
        const der::Bytes encodedValue = EncodeValue(oid, value);
        atv.insert(atv.end(), encodedValue.begin(), encodedValue.end());
        const der::Bytes wrapped = der::Wrap(der::kSequence, atv);
        rdn.insert(rdn.end(), wrapped.begin(), wrapped.end());
        const bool joins = plus && p < text.size() && text[p] == u'+';
        if (p < text.size() && !joins && separators.find(text[p]) == std::u16string::npos) fail(p);
        if (!joins) {
            rdns.push_back(der::Wrap(der::kSet, rdn));
            rdn.clear();
        }
        at = p < text.size() ? p + 1 : p;
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\r' || text[at] == u'\n'))
            ++at;
    }
    if (!rdn.empty()) rdns.push_back(der::Wrap(der::kSet, rdn));
    if (strType & CERT_NAME_STR_REVERSE_FLAG) std::reverse(rdns.begin(), rdns.end());
    der::Bytes content;
    for (const der::Bytes& r : rdns)
        content.insert(content.end(), r.begin(), r.end());
    return der::Wrap(der::kSequence, content);
}

} // namespace kz::cng::cert
