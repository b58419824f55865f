#pragma once
// Text helpers over the UTF-16 String.
#include <kz/rtl/Types.h>

#include <string_view>

namespace kz {

/// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
KZ_EXPORT std::string ToUtf8(std::u16string_view s);
/// UTF-8 to UTF-16. Malformed sequences become U+FFFD.
KZ_EXPORT String FromUtf8(std::string_view s);
/// Strict UTF-8 to UTF-16: raises EEncodingError on a malformed sequence.
KZ_EXPORT String FromUtf8Strict(std::string_view s);
/// ASCII or UTF-8 literal to String, for code that builds texts.
inline String S(std::string_view s)
{
    return FromUtf8(s);
}

KZ_EXPORT String IntToStr(Int64 v);
KZ_EXPORT String UIntToStr(UInt64 v);
/// Upper-case hexadecimal, at least `digits` digits.
KZ_EXPORT String IntToHex(UInt64 v, int digits);
/// Raises EConvertError when `s` is not a decimal (or $hex / 0x hex) integer.
KZ_EXPORT Int64 StrToInt64(const String& s);
KZ_EXPORT Integer StrToInt(const String& s);
KZ_EXPORT Int64 StrToInt64Def(const String& s, Int64 def);
KZ_EXPORT bool TryStrToInt64(const String& s, Int64& out);

/// Case mapping of ASCII letters only, as the frameworks' plain functions do.
KZ_EXPORT String UpperCase(const String& s);
KZ_EXPORT String LowerCase(const String& s);
/// Case-insensitive comparison over full Unicode simple case folding of the BMP.
KZ_EXPORT int CompareText(const String& a, const String& b);
KZ_EXPORT bool SameText(const String& a, const String& b);
KZ_EXPORT int CompareStr(const String& a, const String& b);

KZ_EXPORT String Trim(const String& s);
KZ_EXPORT String TrimLeft(const String& s);
KZ_EXPORT String TrimRight(const String& s);
/// 1-based position of `sub` in `s`, 0 when absent.
KZ_EXPORT int Pos(const String& sub, const String& s);
KZ_EXPORT bool StartsText(const String& prefix, const String& s);
KZ_EXPORT bool EndsText(const String& suffix, const String& s);
KZ_EXPORT String StringReplaceAll(const String& s, const String& from, const String& to,
                                  bool ignoreCase = false);
/// Splits at each `sep`; an empty text gives one empty part.
KZ_EXPORT std::vector<String> SplitString(const String& s, Char sep);
KZ_EXPORT String JoinStrings(const std::vector<String>& parts, const String& sep);
/// Quotes `s` with `quote`, doubling any quote inside.
KZ_EXPORT String QuotedStr(const String& s, Char quote = u'\'');

/// Floating-point text with '.' as the separator, shortest form that reads back.
KZ_EXPORT String FloatToStr(double v);
KZ_EXPORT double StrToFloat(const String& s);

} // namespace kz
