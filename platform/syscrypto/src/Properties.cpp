// Named properties of algorithm and hash handles. Values come from the algorithm table and the handle
// itself, so a query never starts the engine.

#include "BCrypt.h"
#include "Boundary.h"
#include "Objects.h"
#include "Text.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>

namespace kz::cng {
namespace {

/// A property's bytes: a number or handle kept here, or a zero-terminated name from the algorithm table.
class PropertyValue
{
public:
    static PropertyValue Number(ULONG value) { return PropertyValue(&value, sizeof value); }
    static PropertyValue Handle(void* value) { return PropertyValue(&value, sizeof value); }
    /// `text` must be zero-terminated just past its end; the terminator is part of the value.
    static PropertyValue Text(std::u16string_view text)
    {
        PropertyValue value;
        value.text_ = text.data();
        value.size_ = static_cast<ULONG>((text.size() + 1) * sizeof(char16_t));
        return value;
    }

    const void* Data() const { return text_ != nullptr ? static_cast<const void*>(text_) : scalar_.data(); }
    ULONG Size() const { return size_; }

private:
    PropertyValue() = default;
    PropertyValue(const void* bytes, std::size_t size) : size_(static_cast<ULONG>(size))
    {
        std::memcpy(scalar_.data(), bytes, size);
    }

    std::array<unsigned char, sizeof(void*) < 8 ? 8 : sizeof(void*)> scalar_{};
    const char16_t* text_ = nullptr;
    ULONG size_ = 0;
};

/// A property's value for this object, or nothing when the object has no such property.
using Getter = std::optional<PropertyValue> (*)(const Object& object, void* handle);
/// Applies a new value; null for read-only properties.
using Setter = NTSTATUS (*)(Object& object, std::span<const UCHAR> value);

struct PropertyRow
{
    std::u16string_view name;
    Getter get;
    Setter set;
};

bool IsHash(const Object& object)
{
    return object.Algorithm().algorithmClass == AlgorithmClass::Hash;
}

constexpr PropertyRow kProperties[] = {
    {BCRYPT_OBJECT_LENGTH,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         if (!IsHash(object)) return std::nullopt;
         return PropertyValue::Number(kHashObjectLength);
     },
     nullptr},
    {BCRYPT_HASH_LENGTH,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         if (!IsHash(object)) return std::nullopt;
         return PropertyValue::Number(object.Algorithm().digestLength);
     },
     nullptr},
    {BCRYPT_HASH_BLOCK_LENGTH,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         if (!IsHash(object)) return std::nullopt;
         return PropertyValue::Number(object.Algorithm().blockLength);
     },
     nullptr},
    {BCRYPT_ALGORITHM_NAME,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         return PropertyValue::Text(object.Algorithm().name);
     },
     nullptr},
    // An algorithm handle is its own provider; a hash answers the handle it was made from.
    {BCRYPT_PROVIDER_HANDLE,
     [](const Object& object, void* handle) -> std::optional<PropertyValue> {
         if (object.Kind() == ObjectKind::Hash) {
             return PropertyValue::Handle(static_cast<const HashObject&>(object).ProviderHandle());
         }
         return PropertyValue::Handle(handle);
     },
     nullptr},
};

const PropertyRow* FindProperty(LPCWSTR name)
{
    for (const PropertyRow& row : kProperties) {
        if (SameText(name, row.name)) return &row;
    }
    return nullptr;
}

NTSTATUS GetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput, ULONG cbOutput,
                     ULONG* pcbResult)
{
    std::shared_ptr<Object> object = LookUpHandle(hObject);
    if (object == nullptr) return STATUS_INVALID_HANDLE;
    const PropertyRow* row = FindProperty(pszProperty);
    const std::optional<PropertyValue> value = row != nullptr ? row->get(*object, hObject) : std::nullopt;
    if (!value) return STATUS_NOT_SUPPORTED;
    *pcbResult = value->Size();
    if (pbOutput == nullptr) return STATUS_SUCCESS; // a size query
    if (cbOutput < value->Size()) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(pbOutput, value->Data(), value->Size());
    return STATUS_SUCCESS;
}

} // namespace

extern "C" {

NTSTATUS KZ_WINAPI BCryptGetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput,
                                     ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags)
{
    if (pszProperty == nullptr || pcbResult == nullptr || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] { return GetProperty(hObject, pszProperty, pbOutput, cbOutput, pcbResult); });
}

NTSTATUS KZ_WINAPI BCryptSetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbInput,
                                     ULONG cbInput, ULONG dwFlags)
{
    if (pszProperty == nullptr || (pbInput == nullptr && cbInput != 0) || dwFlags != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    return Guarded([&] {
        std::shared_ptr<Object> object = LookUpHandle(hObject);
        if (object == nullptr) return STATUS_INVALID_HANDLE;
        const PropertyRow* row = FindProperty(pszProperty);
        if (row == nullptr || row->set == nullptr) return STATUS_NOT_SUPPORTED;
        return row->set(*object, std::span<const UCHAR>(pbInput, cbInput));
    });
}

} // extern "C"

} // namespace kz::cng
