#include "ComponentAccess.h"

#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kz {

namespace {

// A string runs for this many characters on one line before it continues with " +".
constexpr std::size_t kStringLineLength = 64;
// Bytes of binary data per line; shorter data stays on the property's line.
constexpr std::size_t kBinaryLineBytes = 32;
// Floats are written in fixed notation with this many decimals while their digits fit.
constexpr int kFloatDecimals = 18;
constexpr int kFloatFixedMaxExponent = 15;
const String kLineBreak = u"\r\n";

[[noreturn]] void InvalidValue(const TPropertyInfo& row)
{
    throw EWriteError(Format(u"Invalid value of property %s", {row.Name()}));
}

// The shortest decimal that reads back as `v`, laid out as the frameworks lay out floats:
// 1.500000000000000000, and scientific (1.5E20) where fixed notation would lose digits.
String FloatText(double v)
{
    if (!std::isfinite(v)) throw EWriteError(u"A float property is not a finite number");
    char buf[64];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    // buf: [-]d.ddddde[+-]xx
    std::string s = buf;
    bool negative = s[0] == '-';
    std::size_t e = s.find('e');
    std::string mantissa = s.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int lastDigit = exponent - static_cast<int>(digits.size()) + 1; // power of ten of the last digit
    std::string out = negative ? "-" : "";
    if (exponent < kFloatFixedMaxExponent && lastDigit >= -kFloatDecimals) {
        std::string whole, fraction;
        for (int p = std::max(exponent, 0); p >= -kFloatDecimals; --p) {
            int index = exponent - p;
            char c = index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
            (p >= 0 ? whole : fraction) += c;
        }
        out += whole + "." + fraction;
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return FromUtf8(out);
}

bool Printable(Char c)
{
    return c >= u' ' && c != u'\'' && c <= 127;
}

class TextWriter
{
public:
    explicit TextWriter(TComponent& root) : FRoot(root) {}

    String Run()
    {
        WriteObject(FRoot, 0);
        return std::move(FOut);
    }

private:
    void Indent(int level) { FOut.append(static_cast<std::size_t>(level) * 2, u' '); }
    void NewLine(int level)
    {
        FOut += kLineBreak;
        Indent(level);
    }

    void WriteObject(TComponent& c, int level)
    {
        TComponentState& state = TComponentAccess::State(c);
        state.Include(TComponentStateItem::csWriting);
        struct Clear
        {
            TComponentState& S;
            ~Clear() { S.Exclude(TComponentStateItem::csWriting); }
        } clear{state};

        Indent(level);
        FOut += u"object ";
        if (!c.GetName().empty()) FOut += c.GetName() + u": ";
        FOut += c.ClassName() + kLineBreak;
        WriteProperties(c, String(), level + 1);
        c.GetChildren([&](TComponent& child) { WriteObject(child, level + 1); }, FRoot);
        Indent(level);
        FOut += u"end" + kLineBreak;
    }

    void WriteProperties(const TPersistent& o, const String& prefix, int level)
    {
        for (const TPropertyInfo& row : o.ClassInfo().Properties()) {
            if (!row.IsStored(o)) continue;
            TPropertyValue value = row.GetValue(o);
            if (row.Kind() == TPropertyKind::pkPersistent) {
                if (TPersistent* nested = std::get<TPersistent*>(value))
                    WriteProperties(*nested, prefix + row.Name() + u".", level);
                continue;
            }
            if (row.IsDefault(o)) continue;
            String reference;
            if (row.Kind() == TPropertyKind::pkComponent) {
                reference = ReferenceName(std::get<TComponent*>(value));
                if (reference.empty()) continue;
            } else if (row.Kind() == TPropertyKind::pkEvent) {
                reference = std::get<TMethodValue>(value).Name;
                if (!IsValidIdent(reference)) InvalidValue(row);
            }
            Indent(level);
            FOut += prefix + row.Name();
            if (row.Kind() == TPropertyKind::pkStrings) FOut += u".Strings";
            FOut += u" = ";
            if (row.Kind() == TPropertyKind::pkComponent || row.Kind() == TPropertyKind::pkEvent)
                FOut += reference;
            else
                WriteValue(row, value, level);
            FOut += kLineBreak;
        }
    }

    void WriteValue(const TPropertyInfo& row, const TPropertyValue& value, int level)
    {
        switch (row.Kind()) {
        case TPropertyKind::pkInteger:
        case TPropertyKind::pkInt64:
            FOut += IntToStr(std::get<Int64>(value));
            break;
        case TPropertyKind::pkBoolean:
            FOut += std::get<Int64>(value) ? u"True" : u"False";
            break;
        case TPropertyKind::pkEnumeration:
            FOut += MemberName(row, std::get<Int64>(value));
            break;
        case TPropertyKind::pkSet:
            WriteSet(row, static_cast<UInt64>(std::get<Int64>(value)));
            break;
        case TPropertyKind::pkString:
            WriteString(std::get<String>(value), level);
            break;
        case TPropertyKind::pkFloat:
            FOut += FloatText(std::get<double>(value));
            break;
        case TPropertyKind::pkStrings:
            FOut += u"(";
            for (const String& item : std::get<std::vector<String>>(value)) {
                NewLine(level + 1);
                WriteString(item, level + 1);
            }
            FOut += u")";
            break;
        case TPropertyKind::pkBinary:
            WriteBinary(std::get<TBytes>(value), level);
            break;
        case TPropertyKind::pkPersistent:
        case TPropertyKind::pkComponent:
        case TPropertyKind::pkEvent:
            break;
        }
    }

    static const String& MemberName(const TPropertyInfo& row, Int64 ordinal)
    {
        const TEnumInfo* e = row.Enumeration();
        if (!e || ordinal < 0 || ordinal >= static_cast<Int64>(e->Members.size())) InvalidValue(row);
        return e->Members[static_cast<std::size_t>(ordinal)];
    }

    void WriteSet(const TPropertyInfo& row, UInt64 bits)
    {
        FOut += u"[";
        bool first = true;
        for (int i = 0; i < 64; ++i) {
            if (!(bits & (UInt64(1) << i))) continue;
            if (!first) FOut += u", ";
            FOut += MemberName(row, i);
            first = false;
        }
        FOut += u"]";
    }

    // Runs of printable ASCII in quotes, every other character as #nnn; after 64 characters the
    // string continues on the next line, one level deeper, after " +".
    void WriteString(const String& s, int level)
    {
        if (s.empty()) {
            FOut += u"''";
            return;
        }
        ++level;
        if (s.size() > kStringLineLength) NewLine(level);
        std::size_t i = 0, lineStart = 0;
        while (i < s.size()) {
            bool lineFull = false;
            if (Printable(s[i])) {
                std::size_t from = i;
                do
                    ++i;
                while (i < s.size() && Printable(s[i]) && i - lineStart < kStringLineLength);
                lineFull = i - lineStart >= kStringLineLength;
                FOut += u"'" + s.substr(from, i - from) + u"'";
            } else {
                FOut += u"#" + IntToStr(s[i]);
                ++i;
                lineFull = i - lineStart >= kStringLineLength;
            }
            if (lineFull && i < s.size()) {
                FOut += u" +";
                NewLine(level);
                lineStart = i;
            }
        }
    }

    void WriteBinary(const TBytes& bytes, int level)
    {
        static const char16_t* kHex = u"0123456789ABCDEF";
        bool multiLine = bytes.size() >= kBinaryLineBytes;
        FOut += u"{";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (multiLine && i % kBinaryLineBytes == 0) NewLine(level + 1);
            FOut += kHex[bytes[i] >> 4];
            FOut += kHex[bytes[i] & 0xF];
        }
        FOut += u"}";
    }

    // Components of the root by their name, the root's own by its name, others as Owner.Name.
    String ReferenceName(const TComponent* c) const
    {
        if (!c || c->GetName().empty()) return String();
        const TComponent* owner = c->GetOwner();
        if (c == &FRoot || owner == &FRoot || !owner || owner->GetName().empty()) return c->GetName();
        return owner->GetName() + u"." + c->GetName();
    }

    TComponent& FRoot;
    String FOut;
};

} // namespace

String WriteComponentText(TComponent& root)
{
    return TextWriter(root).Run();
}

void WriteComponentText(TStream& stream, TComponent& root)
{
    std::string text = ToUtf8(WriteComponentText(root));
    stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

} // namespace kz
