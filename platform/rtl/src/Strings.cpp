#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

namespace kz {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(String& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<Char>(c);
    } else {
        c -= 0x10000;
        out += static_cast<Char>(0xD800 + (c >> 10));
        out += static_cast<Char>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at `i`; returns false for a malformed one (and skips one byte).
bool NextUtf8(std::string_view s, std::size_t& i, char32_t& c)
{
    auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n == 0) {
        c = b;
        ++i;
        return true;
    }
    if (n < 0 || i + n >= s.size()) {
        ++i;
        return false;
    }
    char32_t v = b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        v = (v << 6) | (cb & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        ++i;
        return false;
    }
    c = v;
    i += n + 1;
    return true;
}

String DecodeUtf8(std::string_view s, bool strict)
{
    String out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t c;
        if (!NextUtf8(s, i, c)) {
            if (strict)
                throw EEncodingError(
                    u"No mapping for the Unicode character exists in the target multi-byte code page.");
            c = kReplacement;
        }
        AppendUtf16(out, c);
    }
    return out;
}

Char FoldCase(Char c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c;
    return static_cast<Char>(std::towupper(static_cast<wint_t>(c)));
}

} // namespace

std::string ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

String FromUtf8(std::string_view s)
{
    return DecodeUtf8(s, false);
}
String FromUtf8Strict(std::string_view s)
{
    return DecodeUtf8(s, true);
}

String IntToStr(Int64 v)
{
    return FromUtf8(std::to_string(v));
}
String UIntToStr(UInt64 v)
{
    return FromUtf8(std::to_string(v));
}

String IntToHex(UInt64 v, int digits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
    return FromUtf8(buf);
}

bool TryStrToInt64(const String& s, Int64& out)
{
    std::string t = ToUtf8(Trim(s));
    if (t.empty()) return false;
    bool neg = false;
    std::size_t i = 0;
    if (t[0] == '-' || t[0] == '+') {
        neg = t[0] == '-';
        i = 1;
    }
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return false;
    UInt64 v = 0;
    for (; i < t.size(); ++i) {
        int d = std::isdigit(static_cast<unsigned char>(t[i])) ? t[i] - '0'
                : base == 16 && std::isxdigit(static_cast<unsigned char>(t[i]))
                    ? std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 10
                    : -1;
        if (d < 0) return false;
        if (v > (UINT64_MAX - d) / base) return false;
        v = v * base + d;
    }
    if (base == 10 && v > static_cast<UInt64>(INT64_MAX) + (neg ? 1 : 0)) return false;
    out = neg ? static_cast<Int64>(0 - v) : static_cast<Int64>(v);
    return true;
}

Int64 StrToInt64(const String& s)
{
    Int64 v;
    if (!TryStrToInt64(s, v)) throw EConvertError(u"'" + s + u"' is not a valid integer value");
    return v;
}

Integer StrToInt(const String& s)
{
    Int64 v = StrToInt64(s);
    if (v < INT32_MIN || v > static_cast<Int64>(UINT32_MAX))
        throw EConvertError(u"'" + s + u"' is not a valid integer value");
    return static_cast<Integer>(v);
}

Int64 StrToInt64Def(const String& s, Int64 def)
{
    Int64 v;
    return TryStrToInt64(s, v) ? v : def;
}

String UpperCase(const String& s)
{
    String r = s;
    for (auto& c : r)
        if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
    return r;
}

String LowerCase(const String& s)
{
    String r = s;
    for (auto& c : r)
        if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
    return r;
}

int CompareText(const String& a, const String& b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        Char x = FoldCase(a[i]), y = FoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool SameText(const String& a, const String& b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(const String& a, const String& b)
{
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

String TrimLeft(const String& s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] <= u' ')
        ++i;
    return s.substr(i);
}

String TrimRight(const String& s)
{
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] <= u' ')
        --n;
    return s.substr(0, n);
}

String Trim(const String& s)
{
    return TrimLeft(TrimRight(s));
}

int Pos(const String& sub, const String& s)
{
    auto p = s.find(sub);
    return p == String::npos ? 0 : static_cast<int>(p) + 1;
}

bool StartsText(const String& prefix, const String& s)
{
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(const String& suffix, const String& s)
{
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

String StringReplaceAll(const String& s, const String& from, const String& to, bool ignoreCase)
{
    if (from.empty()) return s;
    String out;
    std::size_t i = 0;
    while (i < s.size()) {
        bool match = i + from.size() <= s.size() && (ignoreCase ? SameText(s.substr(i, from.size()), from)
                                                                : s.compare(i, from.size(), from) == 0);
        if (match) {
            out += to;
            i += from.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::vector<String> SplitString(const String& s, Char sep)
{
    std::vector<String> parts;
    std::size_t start = 0;
    for (;;) {
        auto p = s.find(sep, start);
        parts.push_back(s.substr(start, p == String::npos ? String::npos : p - start));
        if (p == String::npos) return parts;
        start = p + 1;
    }
}

String JoinStrings(const std::vector<String>& parts, const String& sep)
{
    String out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

String QuotedStr(const String& s, Char quote)
{
    String out(1, quote);
    for (Char c : s) {
        out += c;
        if (c == quote) out += c;
    }
    out += quote;
    return out;
}

String FloatToStr(double v)
{
    char buf[64];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return FromUtf8(buf);
}

double StrToFloat(const String& s)
{
    std::string t = ToUtf8(Trim(s));
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end != '\0') throw EConvertError(u"'" + s + u"' is not a valid floating point value");
    return v;
}

} // namespace kz
