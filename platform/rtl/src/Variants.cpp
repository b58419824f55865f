#include <kz/rtl/Strings.h>
#include <kz/rtl/Variants.h>

namespace kz {

namespace {
[[noreturn]] void CannotConvert(const char16_t* to)
{
    throw EVariantError(String(u"Could not convert variant to type (") + to + u")");
}
} // namespace

TVarType Variant::VarType() const
{
    switch (FValue.index()) {
    case 0:
        return TVarType::varEmpty;
    case 1:
        return TVarType::varNull;
    case 2:
        return TVarType::varBoolean;
    case 3:
        return FType;
    case 4:
        return FType == TVarType::varDate ? TVarType::varDate : TVarType::varDouble;
    case 5:
        return TVarType::varOleStr;
    case 6:
        return TVarType::varByteArray;
    default:
        return TVarType::varUnknown;
    }
}

bool Variant::AsBoolean() const
{
    if (auto* b = std::get_if<bool>(&FValue)) return *b;
    if (auto* i = std::get_if<Int64>(&FValue)) return *i != 0;
    if (auto* s = std::get_if<String>(&FValue)) {
        if (SameText(*s, u"True")) return true;
        if (SameText(*s, u"False")) return false;
        return StrToInt64(*s) != 0;
    }
    CannotConvert(u"Boolean");
}

Int64 Variant::AsInt64() const
{
    if (auto* i = std::get_if<Int64>(&FValue)) return *i;
    if (auto* b = std::get_if<bool>(&FValue)) return *b ? -1 : 0;
    if (auto* d = std::get_if<double>(&FValue)) return static_cast<Int64>(*d);
    if (auto* s = std::get_if<String>(&FValue)) return StrToInt64(*s);
    CannotConvert(u"Int64");
}

double Variant::AsDouble() const
{
    if (auto* d = std::get_if<double>(&FValue)) return *d;
    if (auto* i = std::get_if<Int64>(&FValue)) return static_cast<double>(*i);
    if (auto* s = std::get_if<String>(&FValue)) return StrToFloat(*s);
    CannotConvert(u"Double");
}

String Variant::AsString() const
{
    switch (FValue.index()) {
    case 0:
    case 1:
        return String();
    case 2:
        return std::get<bool>(FValue) ? u"True" : u"False";
    case 3:
        return FType == TVarType::varUInt64 ? UIntToStr(static_cast<UInt64>(std::get<Int64>(FValue)))
                                            : IntToStr(std::get<Int64>(FValue));
    case 4:
        return FloatToStr(std::get<double>(FValue));
    case 5:
        return std::get<String>(FValue);
    default:
        CannotConvert(u"String");
    }
}

const TBytes& Variant::AsBytes() const
{
    if (auto* b = std::get_if<TBytes>(&FValue)) return *b;
    CannotConvert(u"Array of Byte");
}

Ref<IInterface> Variant::AsInterface() const
{
    if (auto* r = std::get_if<Ref<IInterface>>(&FValue)) return *r;
    if (FValue.index() == 0) return nullptr;
    CannotConvert(u"Unknown");
}

bool Variant::operator==(const Variant& o) const
{
    return FValue == o.FValue;
}

} // namespace kz
