/*
 * Expands Delphi-style format strings against a vector of variant arguments. The main loop copies
 * literal text and reads each specifier into a small struct of flags, width, precision and type.
 * That struct and the next argument go to a dispatcher, which picks an integer, float, string or
 * pointer conversion and then pads the result. One argument cursor is shared by values, by
 * explicit indexes and by '*' widths and precisions, so the order of reading matters. A malformed
 * specifier or an argument of the wrong type ends in EConvertError.
 */
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <algorithm>
#include <cstdio>

namespace kz {

FormatArg::FormatArg(std::string_view v) : FValue(FromUtf8(v)) {}

namespace {

[[noreturn]] void Invalid(const String& fmt)
{
    throw EConvertError(u"Format '" + fmt + u"' invalid or incompatible with argument");
}

// Width and precision use -1 for "not given", which the converters replace with defaults of their
// own.
struct Spec
{
    bool left = false;
    int width = -1;
    int precision = -1;
    Char type = 0;
};

// Width is a minimum: a longer string passes through uncut. The '-' flag puts the fill after the
// text instead of before it.
String Pad(String s, const Spec& sp)
{
    if (sp.width > 0 && static_cast<int>(s.size()) < sp.width) {
        String fill(sp.width - s.size(), u' ');
        s = sp.left ? s + fill : fill + s;
    }
    return s;
}

String FormatInteger(const FormatArg::Value& v, const Spec& sp, const String& fmt)
{
    bool isSigned = std::holds_alternative<Int64>(v);
    if (!isSigned && !std::holds_alternative<UInt64>(v)) Invalid(fmt);
    UInt64 u = isSigned ? static_cast<UInt64>(std::get<Int64>(v)) : std::get<UInt64>(v);
    char buf[128];
    Char t = sp.type;
    if (t == u'x') {
        // Hexadecimal shows the two's complement of a negative 32-bit value in 8 digits.
        if (isSigned && std::get<Int64>(v) < 0 && std::get<Int64>(v) >= INT32_MIN) u &= 0xFFFFFFFFu;
        // Precision is the minimum digit count, filled with zeros. An absent precision of -1
        // clamps to 1.
        std::snprintf(buf, sizeof buf, "%0*llX", std::clamp(sp.precision, 1, 64),
                      static_cast<unsigned long long>(u));
    } else if (t == u'u' || !isSigned) {
        // As with hex, a negative value in the 32-bit range wraps at 32 bits: -1 prints
        // 4294967295.
        if (t == u'u' && isSigned && std::get<Int64>(v) < 0 && std::get<Int64>(v) >= INT32_MIN)
            u &= 0xFFFFFFFFu;
        std::snprintf(buf, sizeof buf, "%0*llu", std::clamp(sp.precision, 1, 64),
                      static_cast<unsigned long long>(u));
    } else {
        long long s = std::get<Int64>(v);
        // The sign is written apart so that it doesn't count as a digit: -42 with precision 5
        // gives -00042. Negating in unsigned arithmetic keeps the lowest Int64 from overflowing.
        std::snprintf(
            buf, sizeof buf, "%s%0*llu", s < 0 ? "-" : "", std::clamp(sp.precision, 1, 64),
            static_cast<unsigned long long>(s < 0 ? 0 - static_cast<UInt64>(s) : static_cast<UInt64>(s)));
    }
    return FromUtf8(buf);
}

// Accepts doubles and signed integers; anything else, UInt64 included, is rejected.
String FormatFloat(const FormatArg::Value& v, const Spec& sp, const String& fmt)
{
    double d;
    if (std::holds_alternative<double>(v))
        d = std::get<double>(v);
    else if (std::holds_alternative<Int64>(v))
        d = static_cast<double>(std::get<Int64>(v));
    else
        Invalid(fmt);
    char buf[512];
    int prec = sp.precision;
    switch (sp.type) {
    case u'f':
        std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : prec, d);
        break;
    case u'e':
        // Precision counts significant digits here, and one stands before the point, so 3 asks for
        // two decimals: 1234.5 gives 1.23E+03.
        std::snprintf(buf, sizeof buf, "%.*E", prec < 0 ? 15 : std::max(prec - 1, 0), d);
        break;
    case u'g':
        std::snprintf(buf, sizeof buf, "%.*G", prec < 0 ? 15 : prec, d);
        break;
    default: { // n: thousands separated
        std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : prec, d);
        std::string s = buf, out;
        auto dot = s.find('.');
        std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot);
        bool neg = !whole.empty() && whole[0] == '-';
        // Without removing the sign first, -123456 would come out as -,123,456.
        if (neg) whole.erase(0, 1);
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one
            // at i = 1 and i = 4, giving 1,234,567.
            if (i && (whole.size() - i) % 3 == 0) out += ',';
            out += whole[i];
        }
        return FromUtf8((neg ? "-" : "") + out + frac);
    }
    }
    return FromUtf8(buf);
}

String FormatOne(const FormatArg::Value& v, const Spec& sp, const String& fmt)
{
    switch (sp.type) {
    case u'd':
    case u'u':
    case u'x':
        return Pad(FormatInteger(v, sp, fmt), sp);
    case u'e':
    case u'f':
    case u'g':
    case u'n':
        return Pad(FormatFloat(v, sp, fmt), sp);
    case u's': {
        if (!std::holds_alternative<String>(v)) Invalid(fmt);
        String s = std::get<String>(v);
        // For strings, precision is a maximum length: 3 cuts "abcdef" to "abc".
        if (sp.precision >= 0 && static_cast<int>(s.size()) > sp.precision) s.resize(sp.precision);
        return Pad(s, sp);
    }
    case u'p': {
        if (!std::holds_alternative<const void*>(v)) Invalid(fmt);
        char buf[32];
        std::snprintf(
            buf, sizeof buf, "%0*llX", static_cast<int>(sizeof(void*) * 2),
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(std::get<const void*>(v))));
        return Pad(FromUtf8(buf), sp);
    }
    default:
        Invalid(fmt);
    }
}

// Reads a width or precision at i and moves i past it. A '*' takes the value from the next
// argument, which must be an Int64, so "%*d" with 5 and 42 pads 42 to width 5. Returns -1 if there
// are no digits.
int ReadNumber(const String& fmt, std::size_t& i, const std::vector<FormatArg>& args, std::size_t& next)
{
    if (i < fmt.size() && fmt[i] == u'*') {
        ++i;
        if (next >= args.size() || !std::holds_alternative<Int64>(args[next].Get())) Invalid(fmt);
        return static_cast<int>(std::get<Int64>(args[next++].Get()));
    }
    int n = -1;
    while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9')
        n = (n < 0 ? 0 : n * 10) + (fmt[i++] - u'0');
    return n;
}

} // namespace

String Format(const String& fmt, const std::vector<FormatArg>& args)
{
    String out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size();) {
        Char c = fmt[i++];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i < fmt.size() && fmt[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        Spec sp;
        // Leading digits may be an argument index or a width, and only a following ':' tells
        // which. In "%5d" there is none, so i goes back and ReadNumber reads the 5 as width.
        std::size_t save = i;
        int n = -1;
        while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9')
            n = (n < 0 ? 0 : n * 10) + (fmt[i++] - u'0');
        if (n >= 0 && i < fmt.size() && fmt[i] == u':') { // argument index
            // The index moves the shared cursor, so later specifiers go on from there: "%1:s %s"
            // uses arguments 1 and 2.
            next = static_cast<std::size_t>(n);
            ++i;
        } else {
            i = save;
        }
        if (i < fmt.size() && fmt[i] == u'-') {
            sp.left = true;
            ++i;
        }
        sp.width = ReadNumber(fmt, i, args, next);
        if (i < fmt.size() && fmt[i] == u'.') {
            ++i;
            sp.precision = ReadNumber(fmt, i, args, next);
            // A bare '.' means precision 0, not the default.
            if (sp.precision < 0) sp.precision = 0;
        }
        // Also catches an explicit index past the last argument.
        if (i >= fmt.size() || next >= args.size()) Invalid(fmt);
        Char t = fmt[i++];
        // Type letters are case-insensitive; %x and %X both give uppercase hex.
        sp.type = t >= u'A' && t <= u'Z' ? static_cast<Char>(t + 32) : t;
        out += FormatOne(args[next++].Get(), sp, fmt);
    }
    return out;
}

String Format(const String& fmt, std::initializer_list<FormatArg> args)
{
    return Format(fmt, std::vector<FormatArg>(args));
}

} // namespace kz
