/*
 * Keeps one automation value as a std::variant alternative plus a type tag. The constructors
 * convert implicitly and pick both parts: types that share an alternative are told apart by the
 * tag alone. IsEmpty, IsNull and IsArray look at the stored alternative and ignore the tag.
 */
#pragma once
// Variant: a value of one of the automation types, with conversions that raise on a mismatch.
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Objects.h>

#include <variant>

namespace kz {

enum class TVarType : Word
{
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varDouble = 0x0005,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varBoolean = 0x000B,
    varUnknown = 0x000D,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varString = 0x0100,
    varByteArray = 0x2011,
};

/// Raised for a conversion that the variant's type does not allow.
class KZ_EXPORT EVariantError : public Exception
{
public:
    using Exception::Exception;
};

class KZ_EXPORT Variant
{
public:
    struct Null
    {
        bool operator==(const Null&) const = default;
    };
    struct Date
    {
        double Value;
    };

    Variant() = default;
    Variant(Null) : FValue(Null{}) {}
    Variant(bool v) : FValue(v) {}
    Variant(Integer v) : FValue(static_cast<Int64>(v)), FType(TVarType::varInteger) {}
    Variant(Int64 v) : FValue(v), FType(TVarType::varInt64) {}
    // Keeps the bit pattern in the signed alternative, so 2^64-1 is stored as -1. Only the
    // varUInt64 tag shows that the value is unsigned.
    Variant(UInt64 v) : FValue(static_cast<Int64>(v)), FType(TVarType::varUInt64) {}
    Variant(double v) : FValue(v) {}
    Variant(Date d) : FValue(d.Value), FType(TVarType::varDate) {}
    Variant(const String& v) : FValue(v) {}
    // Without this overload a char16_t pointer would convert to bool in preference to String. The
    // pointer must not be null.
    Variant(const char16_t* v) : FValue(String(v)) {}
    Variant(const TBytes& v) : FValue(v) {}
    Variant(const Ref<IInterface>& v) : FValue(v) {}

    TVarType VarType() const;
    bool IsEmpty() const { return FValue.index() == 0; }
    bool IsNull() const { return std::holds_alternative<Null>(FValue); }
    bool IsArray() const { return std::holds_alternative<TBytes>(FValue); }

    bool AsBoolean() const;
    Int64 AsInt64() const;
    Integer AsInteger() const { return static_cast<Integer>(AsInt64()); }
    double AsDouble() const;
    String AsString() const;
    const TBytes& AsBytes() const;
    Ref<IInterface> AsInterface() const;

    bool operator==(const Variant& o) const;

private:
    // std::monostate must stay first: a default Variant starts there and IsEmpty tests for index
    // 0.
    std::variant<std::monostate, Null, bool, Int64, double, String, TBytes, Ref<IInterface>> FValue;
    // Set only for integers and dates. It stays varEmpty for text, bool, plain double and the
    // rest, so varEmpty here does not mean that the variant is empty.
    TVarType FType = TVarType::varEmpty;
};

} // namespace kz
