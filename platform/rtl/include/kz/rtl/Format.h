#pragma once
// Format: the frameworks' format strings (%s %d %u %x %f %e %g %n %p, with index, width,
// precision and %%) over a list of typed arguments.
#include <kz/rtl/Types.h>

#include <initializer_list>
#include <string_view>
#include <variant>

namespace kz {

/// One argument of Format. Built implicitly from integers, floats, text and pointers.
class KZ_EXPORT FormatArg
{
public:
    template <class T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, bool>) FormatArg(T v)
        : FValue(static_cast<Int64>(v))
    {
    }
    template <class T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, char16_t>) FormatArg(T v)
        : FValue(static_cast<UInt64>(v))
    {
    }
    FormatArg(bool v) : FValue(static_cast<Int64>(v)) {}
    FormatArg(double v) : FValue(v) {}
    FormatArg(const String& v) : FValue(v) {}
    FormatArg(const char16_t* v) : FValue(String(v ? v : u"")) {}
    FormatArg(std::string_view v);
    FormatArg(const char* v) : FormatArg(std::string_view(v ? v : "")) {}
    FormatArg(const void* v) : FValue(v) {}

    using Value = std::variant<Int64, UInt64, double, String, const void*>;
    const Value& Get() const { return FValue; }

private:
    Value FValue;
};

/// Raises EConvertError ("Format '%s' invalid or incompatible with argument") on a mismatch.
KZ_EXPORT String Format(const String& fmt, std::initializer_list<FormatArg> args);
KZ_EXPORT String Format(const String& fmt, const std::vector<FormatArg>& args);

} // namespace kz
