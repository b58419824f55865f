/*
 * Collects small helpers for system information, text splitting, distinguished names and pointer
 * halves. Many just forward to the platform layer. TKzDN keeps its name and value pairs in the
 * order they were added: Parse fills the list, the lookups read it, and Text and ToString write it
 * out in two different forms.
 */
#include <kz/base/Utils.h>

#include "VersionOverride.h"

#include <atomic>

namespace kz {

namespace {
constexpr Word kPlatformVersion = 1000;
std::atomic<Word> gVersionOverride{0};
} // namespace

Word KzGetWindowsVersion()
{
    Word v = gVersionOverride.load(std::memory_order_relaxed);
    // An override of 0 means none, so passing 0 to KzSetWindowsVersionOverride brings back the
    // built-in value. Relaxed ordering is enough because no other data depends on this number.
    return v ? v : kPlatformVersion;
}

void KzSetWindowsVersionOverride(Word version)
{
    gVersionOverride.store(version, std::memory_order_relaxed);
}

TDateTime KzFileTimeToDateTime(UInt64 fileTime)
{
    return FileTimeToDateTime(fileTime);
}
TDateTime KzUTCToLocal(TDateTime utc)
{
    return UTCToLocal(utc);
}
String KzGetUserName()
{
    return GetUserName();
}
String KzGetComputerName()
{
    return GetComputerName();
}
LongWord KzGetCurrentThreadId()
{
    return GetCurrentThreadId();
}
bool IsCPU64()
{
    // Tells how the program was built, not what the processor could run.
    return sizeof(void*) == 8;
}
bool KzIsDesignerRunning()
{
    return false;
}

// Each character of delimiters separates on its own. Parts are trimmed and empty ones dropped: "a,
// ,b" split at "," gives a and b.
TStringList KzTokenize(const String& text, const String& delimiters)
{
    TStringList list;
    String part;
    auto flush = [&] {
        String t = Trim(part);
        if (!t.empty()) list.Add(t);
        part.clear();
    };
    for (Char c : text) {
        if (KzCharInSet(c, delimiters))
            flush();
        else
            part += c;
    }
    // The last part has no delimiter behind it and would otherwise be lost.
    flush();
    return list;
}

bool KzCharInSet(Char c, const String& set)
{
    return set.find(c) != String::npos;
}

bool KzSameText(const String& a, const String& b)
{
    return SameText(a, b);
}

String KzStripLiterals(const String& text)
{
    // A lone quote would count as both its opening and closing mark, so text this short is
    // returned unchanged.
    if (text.size() < 2) return text;
    Char q = text.front();
    if ((q != u'\'' && q != u'"') || text.back() != q) return text;
    String out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        // A doubled quote inside counts once: 'it''s' becomes it's. The bound keeps the closing
        // quote from being taken as the second half of a pair.
        if (text[i] == q && i + 2 < text.size() && text[i + 1] == q) ++i;
    }
    return out;
}

// ---- distinguished names

TKzDN TKzDN::Parse(const String& text)
{
    TKzDN dn;
    std::size_t i = 0, n = text.size();
    auto skipBlanks = [&] {
        while (i < n && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
    };
    while (i < n) {
        skipBlanks();
        String name;
        // A part ends at a comma, semicolon or line break. One without an equals sign is kept as a
        // name with an empty value.
        while (i < n && text[i] != u'=' && text[i] != u',' && text[i] != u';' && text[i] != u'\r' &&
               text[i] != u'\n')
            name += text[i++];
        String value;
        if (i < n && text[i] == u'=') {
            ++i;
            skipBlanks();
            if (i < n && text[i] == u'"') {
                ++i;
                while (i < n) {
                    // Inside quotes, separators are ordinary text and a doubled quote stands for
                    // one: CN="A, ""B""" gives the value A, "B". If the closing quote is absent,
                    // the value runs to the end of the text.
                    if (text[i] == u'"') {
                        if (i + 1 < n && text[i + 1] == u'"') {
                            value += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += text[i++];
                }
                // Whatever stands between the closing quote and the next separator is ignored.
                while (i < n && text[i] != u',' && text[i] != u';' && text[i] != u'\r' && text[i] != u'\n')
                    ++i;
            } else {
                while (i < n && text[i] != u',' && text[i] != u';' && text[i] != u'\r' && text[i] != u'\n')
                    value += text[i++];
                value = TrimRight(value);
            }
        }
        name = Trim(name);
        // Parts without a name are dropped, along with any value they had.
        if (!name.empty()) dn.Add(name, value);
        while (i < n && (text[i] == u',' || text[i] == u';' || text[i] == u'\r' || text[i] == u'\n'))
            ++i;
    }
    return dn;
}

void TKzDN::Add(const String& name, const String& value)
{
    FPairs.emplace_back(name, value);
}

const String& TKzDN::Names(Integer i) const
{
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    return FPairs[i].first;
}

const String& TKzDN::Values(Integer i) const
{
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    return FPairs[i].second;
}

// The first match wins when a name occurs more than once. An empty result can mean a missing name
// or an empty value.
String TKzDN::Value(const String& name) const
{
    for (const auto& p : FPairs)
        if (SameText(p.first, name)) return p.second;
    return String();
}

String TKzDN::Text() const
{
    String out;
    for (const auto& p : FPairs)
        out += p.first + u"=" + p.second + u"\r\n";
    return out;
}

String TKzDN::ToString() const
{
    std::vector<String> parts;
    for (const auto& p : FPairs)
        parts.push_back(Trim(p.first) + u"=" + QuotedStr(Trim(p.second), u'"'));
    return JoinStrings(parts, u", ");
}

} // namespace kz

namespace kz {

std::pair<NativeUInt, NativeUInt> KzSplitPtr(const void* address)
{
    // Widened to 64 bits first, because shifting a 32-bit number by 32 is undefined. Address
    // 7F0012345678 hexadecimal splits into low 12345678 and high 7F00; with 32-bit pointers the
    // high half is 0.
    auto value = static_cast<UInt64>(reinterpret_cast<NativeUInt>(address));
    return {static_cast<NativeUInt>(value & 0xFFFFFFFFu), static_cast<NativeUInt>(value >> 32)};
}

void* KzCombinePtr(NativeUInt low, NativeUInt high)
{
    // The mask drops anything in low above 32 bits, so it cannot mix with high.
    UInt64 value = (static_cast<UInt64>(high) << 32) | (static_cast<UInt64>(low) & 0xFFFFFFFFu);
    return reinterpret_cast<void*>(static_cast<NativeUInt>(value));
}

} // namespace kz
