#pragma once
// Small helpers of the base library: SHA-1, system names and versions, text helpers, and
// distinguished names.
#include <kz/base/Streams.h>

namespace kz {

/// The SHA-1 digest of a buffer, as text in `encoding`.
KZ_EXPORT String KzHashBuffer(const void* buffer, std::size_t size, TKzBinEncoding encoding);
/// The 20-byte SHA-1 digest of a buffer.
KZ_EXPORT TBytes KzSHA1(const void* buffer, std::size_t size);

/// The system's version as major * 100 + minor: 1000 on this platform.
KZ_EXPORT Word KzGetWindowsVersion();

/// A system file time (100 ns since 1601, UTC) as a date-time, still UTC.
KZ_EXPORT TDateTime KzFileTimeToDateTime(UInt64 fileTime);
KZ_EXPORT TDateTime KzUTCToLocal(TDateTime utc);
KZ_EXPORT String KzGetUserName();
KZ_EXPORT String KzGetComputerName();
KZ_EXPORT LongWord KzGetCurrentThreadId();
/// True when the process runs at 64 bits.
KZ_EXPORT bool IsCPU64();
/// True only inside a form designer, which this platform does not have.
KZ_EXPORT bool KzIsDesignerRunning();

/// An address as two halves, low first, so that it travels in two 32-bit message values; and back.
KZ_EXPORT std::pair<NativeUInt, NativeUInt> KzSplitPtr(const void* address);
KZ_EXPORT void* KzCombinePtr(NativeUInt low, NativeUInt high);

/// Splits `text` at any of `delimiters`; entries are trimmed and empty ones dropped.
KZ_EXPORT TStringList KzTokenize(const String& text, const String& delimiters);
KZ_EXPORT bool KzCharInSet(Char c, const String& set);
template <class T>
T KzIf(bool condition, const T& whenTrue, const T& whenFalse)
{
    return condition ? whenTrue : whenFalse;
}
KZ_EXPORT bool KzSameText(const String& a, const String& b);
/// Removes one pair of surrounding quotes (' or ") and undoubles the quote inside.
KZ_EXPORT String KzStripLiterals(const String& text);

/// A distinguished name as ordered name=value pairs (CN=host, O=Org).
class KZ_EXPORT TKzDN
{
public:
    TKzDN() = default;
    /// Reads "CN=host, O=\"Org, Inc\"": pairs separated by ',' or ';' or line breaks; values may be
    /// quoted with '"', a doubled quote standing for one.
    static TKzDN Parse(const String& text);
    void Add(const String& name, const String& value);
    Integer Count() const { return static_cast<Integer>(FPairs.size()); }
    const String& Names(Integer i) const;
    const String& Values(Integer i) const;
    /// The first value of `name` (case-insensitive), empty when absent.
    String Value(const String& name) const;
    bool IsEmpty() const { return FPairs.empty(); }
    void Clear() { FPairs.clear(); }
    /// One "Name=Value" line per pair, CR LF separated.
    String Text() const;
    /// "Name=\"Value\", ..." with quotes doubled inside values.
    String ToString() const;

private:
    std::vector<std::pair<String, String>> FPairs;
};

} // namespace kz
