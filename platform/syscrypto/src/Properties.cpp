// Named properties of algorithm and hash handles. Values come from the algorithm table and the handle
// itself, so a query never starts the engine.

#include "BCrypt.h"
#include "Boundary.h"
#include "KeyOperations.h"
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
    // The constructor copies the bytes at once, so taking the address of a by-value parameter is
    // fine here and in the two functions below.
    static PropertyValue Number(ULONG value) { return PropertyValue(&value, sizeof value); }
    static PropertyValue Handle(void* value) { return PropertyValue(&value, sizeof value); }
    static PropertyValue Lengths(ULONG min, ULONG max, ULONG step)
    {
        const BCRYPT_KEY_LENGTHS_STRUCT lengths{min, max, step};
        return PropertyValue(&lengths, sizeof lengths);
    }
    /// `text` must be zero-terminated just past its end; the terminator is part of the value.
    static PropertyValue Text(std::u16string_view text)
    {
        PropertyValue value;
        // Only the pointer is kept, so the characters must outlive the value. Names from the
        // algorithm table and literals do; a local string would not.
        value.text_ = text.data();
        // The size is in bytes and counts the terminator: "AES" gives (3 + 1) * 2 = 8.
        value.size_ = static_cast<ULONG>((text.size() + 1) * sizeof(char16_t));
        return value;
    }

    // A non-null text_ marks a name. Otherwise the pointer leads into this object's own array, so
    // it is valid only while this PropertyValue lives.
    const void* Data() const { return text_ != nullptr ? static_cast<const void*>(text_) : scalar_.data(); }
    ULONG Size() const { return size_; }

private:
    PropertyValue() = default;
    // The copy is not bounded here: size must not exceed the 16 bytes of scalar_. The largest
    // value stored now is the three-ULONG lengths struct, 12 bytes.
    PropertyValue(const void* bytes, std::size_t size) : size_(static_cast<ULONG>(size))
    {
        std::memcpy(scalar_.data(), bytes, size);
    }

    std::array<unsigned char, 16> scalar_{};
    const char16_t* text_ = nullptr;
    ULONG size_ = 0;
};

/// A property's value for this object, or nothing when the object has no such property.
using Getter = std::optional<PropertyValue> (*)(const Object& object, void* handle);
/// Applies a new value; null for read-only properties.
using Setter = NTSTATUS (*)(Object& object, std::span<const UCHAR> value);

// One supported property. The getter decides for itself whether the object at hand has the
// property, so a row existing does not mean that a query succeeds.
struct PropertyRow
{
    std::u16string_view name;
    Getter get;
    Setter set;
};

// Tests the algorithm's class and not the handle's kind, so it holds for a hash object and for the
// algorithm handle it comes from.
bool IsHash(const Object& object)
{
    return object.Algorithm().algorithmClass == AlgorithmClass::Hash;
}

bool IsAlgorithmOrKey(const Object& object)
{
    return object.Kind() == ObjectKind::Algorithm || object.Kind() == ObjectKind::Key;
}

bool IsCipher(const Object& object)
{
    return IsAlgorithmOrKey(object) && IsSymmetric(object.Algorithm());
}

bool IsAes(const Object& object)
{
    return IsCipher(object) && object.Algorithm().name == std::u16string_view(u"AES");
}

// True for an elliptic curve algorithm handle whose table entry names no curve, which leaves the
// choice to the caller. Keys are excluded, since theirs is already fixed.
bool IsGenericCurve(const Object& object)
{
    const Engine engine = object.Algorithm().engine;
    return object.Kind() == ObjectKind::Algorithm && (engine == Engine::Ecdh || engine == Engine::Ecdsa) &&
           *object.Algorithm().engineName == 0;
}

// Expects a key or an algorithm object; the casts are unchecked, so callers test IsCipher first. A
// key has its own mode, separate from the algorithm handle's.
ChainingMode ModeOf(const Object& object)
{
    if (object.Kind() == ObjectKind::Key) {
        // The const is cast away only to take the key's mutex, which SetMode also holds while it
        // writes the mode.
        auto& key = const_cast<KeyObject&>(static_cast<const KeyObject&>(object));
        std::lock_guard lock(key.Mutex());
        return key.mode;
    }
    return static_cast<const AlgorithmObject&>(object).Mode();
}

struct ModeName
{
    ChainingMode mode;
    const char16_t* name;
};
constexpr ModeName kModeNames[] = {{ChainingMode::NotApplicable, BCRYPT_CHAIN_MODE_NA},
                                   {ChainingMode::Ecb, BCRYPT_CHAIN_MODE_ECB},
                                   {ChainingMode::Cbc, BCRYPT_CHAIN_MODE_CBC},
                                   {ChainingMode::Cfb, BCRYPT_CHAIN_MODE_CFB},
                                   {ChainingMode::Gcm, BCRYPT_CHAIN_MODE_GCM}};

std::optional<PropertyValue> GetMode(const Object& object, void*)
{
    if (!IsCipher(object)) return std::nullopt;
    for (const ModeName& m : kModeNames)
        if (m.mode == ModeOf(object)) return PropertyValue::Text(m.name);
    return std::nullopt;
}

/// A stream cipher takes any mode and keeps none; GCM is AES's only.
NTSTATUS SetMode(Object& object, std::span<const UCHAR> value)
{
    if (!IsCipher(object)) return STATUS_NOT_SUPPORTED;
    // The input length is in bytes, so half of it is the count of UTF-16 units; an odd last byte
    // is ignored.
    std::u16string name(reinterpret_cast<const char16_t*>(value.data()), value.size() / 2);
    // Callers may count the terminator or not. "ChainingModeCBC" passed as 32 bytes makes 16
    // units, and dropping the zero leaves the 15 that the table comparison needs.
    while (!name.empty() && name.back() == 0)
        name.pop_back();
    const ModeName* found = nullptr;
    for (const ModeName& m : kModeNames)
        if (name == m.name) found = &m;
    if (found == nullptr) return STATUS_NOT_SUPPORTED;
    // This comes after the name lookup, so even a stream cipher refuses a name that is not in the
    // table, and before the mode rules, which do not concern it.
    if (object.Algorithm().engine == Engine::StreamCipher) return STATUS_SUCCESS;
    if (found->mode == ChainingMode::NotApplicable || (found->mode == ChainingMode::Gcm && !IsAes(object)))
        return STATUS_NOT_SUPPORTED;
    if (object.Kind() == ObjectKind::Key) {
        auto& key = static_cast<KeyObject&>(object);
        std::lock_guard lock(key.Mutex());
        key.mode = found->mode;
        // Chain state built up so far belongs to the earlier setting, so it goes under the same
        // lock as the mode change. Setting the same mode again drops it too.
        key.gcmChain.reset();
    } else {
        static_cast<AlgorithmObject&>(object).SetMode(found->mode);
    }
    return STATUS_SUCCESS;
}

// The caller must have checked that the object is a key. A symmetric key is measured from its
// secret, so 32 bytes give 256; a key pair reports its stored bit count.
ULONG KeyBits(const Object& object)
{
    const auto& key = static_cast<const KeyObject&>(object);
    return IsSymmetric(key.Algorithm()) ? static_cast<ULONG>(key.secret.size() * 8) : key.bits;
}

std::optional<PropertyValue> GetCurve(const Object& object, void*)
{
    // Pairs the engine's curve names with those that callers of the API see. Both sides are
    // literals, so PropertyValue::Text may point at them.
    static constexpr std::pair<const char*, const char16_t*> kNames[] = {
        {"P-256", u"nistP256"}, {"P-384", u"nistP384"}, {"P-521", u"nistP521"}};
    const Engine engine = object.Algorithm().engine;
    if (engine != Engine::Ecdh && engine != Engine::Ecdsa) return std::nullopt;
    // A key answers with its own curve, then comes a curve fixed by the algorithm table, and last
    // the one chosen on the handle. An empty name or one outside kNames ends as an unsupported
    // property.
    std::string curve = object.Kind() == ObjectKind::Key ? static_cast<const KeyObject&>(object).curve
                        : *object.Algorithm().engineName != 0
                            ? object.Algorithm().engineName
                            : static_cast<const AlgorithmObject&>(object).Curve();
    for (const auto& [engineName, systemName] : kNames)
        if (curve == engineName) return PropertyValue::Text(systemName);
    return std::nullopt;
}

// FindProperty returns the first row whose name matches, so names must stay unique. A new property
// needs only a row here; a null last member makes it read-only.
constexpr PropertyRow kProperties[] = {
    {BCRYPT_OBJECT_LENGTH,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         if (IsHash(object)) return PropertyValue::Number(kHashObjectLength);
         // Ciphers and key derivation answer on the algorithm handle only, because the caller asks
         // before it has a key. A key handle gets nothing.
         if (object.Kind() == ObjectKind::Algorithm &&
             (IsSymmetric(object.Algorithm()) || IsKeyDerivation(object.Algorithm())))
             return PropertyValue::Number(kKeyObjectLength);
         return std::nullopt;
     },
     nullptr},
    {BCRYPT_BLOCK_LENGTH,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         if (!IsCipher(object)) return std::nullopt;
         return PropertyValue::Number(object.Algorithm().blockLength);
     },
     nullptr},
    {BCRYPT_CHAINING_MODE, GetMode, SetMode},
    {BCRYPT_KEY_LENGTHS,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         const AlgorithmInfo& info = object.Algorithm();
         if (object.Kind() != ObjectKind::Algorithm || (!IsSymmetric(info) && !IsKeyPairAlgorithm(info)))
             return std::nullopt;
         return PropertyValue::Lengths(info.minKeyBits, info.maxKeyBits, info.keyBitsStep);
     },
     nullptr},
    {BCRYPT_KEY_LENGTH,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         if (object.Kind() != ObjectKind::Key || IsKeyDerivation(object.Algorithm())) return std::nullopt;
         return PropertyValue::Number(KeyBits(object));
     },
     nullptr},
    {BCRYPT_KEY_STRENGTH,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         if (object.Kind() != ObjectKind::Key || IsKeyDerivation(object.Algorithm())) return std::nullopt;
         // Strength is reported as the same number as the key length, also for key pairs.
         return PropertyValue::Number(KeyBits(object));
     },
     nullptr},
    {BCRYPT_AUTH_TAG_LENGTH,
     [](const Object& object, void*) -> std::optional<PropertyValue> {
         if (!IsAes(object)) return std::nullopt;
         // Tag lengths are in bytes: 12 to 16 in steps of 1. The answer does not depend on the
         // chaining mode now set.
         return PropertyValue::Lengths(12, 16, 1);
     },
     nullptr},
    {BCRYPT_ECC_CURVE_NAME, GetCurve,
     [](Object& object, std::span<const UCHAR> value) -> NTSTATUS {
         // This test also protects the cast below, as it admits algorithm objects only.
         if (!IsGenericCurve(object)) return STATUS_NOT_SUPPORTED;
         return ChooseCurve(static_cast<AlgorithmObject&>(object), value) ? STATUS_SUCCESS
                                                                          : STATUS_NOT_SUPPORTED;
     }},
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
         if (object.Kind() == ObjectKind::Key) {
             return PropertyValue::Handle(static_cast<const KeyObject&>(object).ProviderHandle());
         }
         // The object does not know its own handle value, which is why each getter is passed the
         // handle the caller used.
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
    // The shared pointer keeps the object alive until the call ends, even if another thread closes
    // the handle meanwhile.
    std::shared_ptr<Object> object = LookUpHandle(hObject);
    if (object == nullptr) return STATUS_INVALID_HANDLE;
    const PropertyRow* row = FindProperty(pszProperty);
    // An unknown name and a property this object lacks both become an empty value, and so the same
    // status.
    const std::optional<PropertyValue> value = row != nullptr ? row->get(*object, hObject) : std::nullopt;
    if (!value) return STATUS_NOT_SUPPORTED;
    *pcbResult = value->Size();
    if (pbOutput == nullptr) return STATUS_SUCCESS; // a size query
    // The needed size has been written by now, so a caller with too small a buffer can retry with
    // the right one. Nothing is copied in part.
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
    // A null input is accepted with length zero and reaches the setter as an empty span; SetMode
    // then finds no matching name and refuses it.
    if (pszProperty == nullptr || (pbInput == nullptr && cbInput != 0) || dwFlags != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    return Guarded([&] {
        std::shared_ptr<Object> object = LookUpHandle(hObject);
        if (object == nullptr) return STATUS_INVALID_HANDLE;
        const PropertyRow* row = FindProperty(pszProperty);
        // Unknown and read-only properties are not told apart in the status.
        if (row == nullptr || row->set == nullptr) return STATUS_NOT_SUPPORTED;
        return row->set(*object, std::span<const UCHAR>(pbInput, cbInput));
    });
}

} // extern "C"

} // namespace kz::cng
