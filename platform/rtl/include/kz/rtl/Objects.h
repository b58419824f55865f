#pragma once
// The root class, GUIDs, reference-counted interfaces and the intrusive Ref<T>.
#include <kz/rtl/Types.h>

#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kz {

/// Root of the class hierarchy: a virtual destructor and the class's name.
class KZ_EXPORT TObject
{
public:
    virtual ~TObject();
    /// The class name used by form files and messages; registered classes override it.
    virtual String ClassName() const;
};

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr)
{
    return hr < 0;
}

/// A 128-bit identifier with the system's field layout.
struct TGUID
{
    LongWord D1 = 0;
    Word D2 = 0;
    Word D3 = 0;
    Byte D4[8] = {};

    /// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time or run time.
    static constexpr TGUID Parse(const char* s)
    {
        auto hex = [](char c) -> unsigned {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
        };
        auto read = [&](int at, int n) {
            UInt64 v = 0;
            for (int i = 0; i < n; ++i)
                v = v * 16 + hex(s[at + i]);
            return v;
        };
        TGUID g;
        g.D1 = static_cast<LongWord>(read(1, 8));
        g.D2 = static_cast<Word>(read(10, 4));
        g.D3 = static_cast<Word>(read(15, 4));
        g.D4[0] = static_cast<Byte>(read(20, 2));
        g.D4[1] = static_cast<Byte>(read(22, 2));
        for (int i = 0; i < 6; ++i)
            g.D4[2 + i] = static_cast<Byte>(read(25 + 2 * i, 2));
        return g;
    }
    constexpr bool operator==(const TGUID& o) const
    {
        if (D1 != o.D1 || D2 != o.D2 || D3 != o.D3) return false;
        for (int i = 0; i < 8; ++i)
            if (D4[i] != o.D4[i]) return false;
        return true;
    }
};
static_assert(sizeof(TGUID) == 16);

KZ_EXPORT String GUIDToString(const TGUID& g);
/// Raises EConvertError for a malformed text.
KZ_EXPORT TGUID StringToGUID(const String& s);
KZ_EXPORT TGUID CreateGUID();

/// The root interface: reference counting and interface queries, in the system's slot order.
struct KZ_EXPORT IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(const TGUID& iid, void** out) = 0;
    virtual LongWord _AddRef() = 0;
    virtual LongWord _Release() = 0;

protected:
    ~IInterface() = default;
};
using IUnknown = IInterface;

/// Intrusive owning reference to an interface or an interfaced object.
template <class T>
class Ref
{
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : FPtr(p)
    {
        if (FPtr) FPtr->_AddRef();
    }
    Ref(const Ref& o) : Ref(o.FPtr) {}
    Ref(Ref&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.Get())) {}
    ~Ref() { Reset(); }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(FPtr, o.FPtr);
        return *this;
    }
    void Reset()
    {
        if (T* p = std::exchange(FPtr, nullptr)) p->_Release();
    }
    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    T& operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    bool operator==(const Ref& o) const { return FPtr == o.FPtr; }
    bool operator==(std::nullptr_t) const { return FPtr == nullptr; }
    /// Takes over a pointer that already carries one reference (an out-parameter's result).
    static Ref Adopt(T* p)
    {
        Ref r;
        r.FPtr = p;
        return r;
    }
    /// Gives the reference away without releasing it.
    T* Detach() { return std::exchange(FPtr, nullptr); }

private:
    T* FPtr = nullptr;
};

namespace detail {
// An interface that shares its published IID with another one declares a `TypeIID` of its own as
// well: a typed query asks by it, so that it answers that very type and never its namesake.
template <class I>
constexpr const TGUID& QueryIID()
{
    if constexpr (requires { I::TypeIID; })
        return I::TypeIID;
    else
        return I::IID;
}
} // namespace detail

/// Asks `from` for interface I; an empty Ref when it has none.
template <class I, class T>
Ref<I> Supports(T* from)
{
    if (!from) return nullptr;
    void* out = nullptr;
    if (from->QueryInterface(detail::QueryIID<I>(), &out) != S_OK || !out) return nullptr;
    return Ref<I>::Adopt(static_cast<I*>(out));
}
template <class I, class T>
Ref<I> Supports(const Ref<T>& from)
{
    return Supports<I>(from.Get());
}

namespace detail {
// Walks an interface and its declared parents (`using Parent = ...;`) for a matching IID.
template <class I>
bool InterfaceMatches(const TGUID& iid)
{
    if (I::IID == iid || QueryIID<I>() == iid) return true;
    if constexpr (requires { typename I::Parent; })
        return InterfaceMatches<typename I::Parent>(iid);
    else
        return false;
}
template <class Self, class I, class... Rest>
void* FindInterface(Self* self, const TGUID& iid)
{
    if (InterfaceMatches<I>(iid)) return static_cast<void*>(static_cast<I*>(self));
    if constexpr (sizeof...(Rest) > 0)
        return FindInterface<Self, Rest...>(self, iid);
    else
        return nullptr;
}
} // namespace detail

/// The reference count of interfaced objects. The object dies with its last reference.
class KZ_EXPORT TInterfacedObject : public TObject
{
public:
    LongWord RefCount() const { return FRefCount.load(std::memory_order_relaxed); }

protected:
    LongWord AddRefCore() { return ++FRefCount; }
    LongWord ReleaseCore();

private:
    std::atomic<LongWord> FRefCount{0};
};

/// Implements IInterface for an object that offers interfaces `Intfs...`.
template <class... Intfs>
class TInterfaced : public TInterfacedObject, public Intfs...
{
public:
    HRESULT QueryInterface(const TGUID& iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = FindOwn(iid);
        if (!*out) return E_NOINTERFACE;
        AddRefCore();
        return S_OK;
    }
    LongWord _AddRef() override { return AddRefCore(); }
    LongWord _Release() override { return ReleaseCore(); }

protected:
    virtual void* FindOwn(const TGUID& iid)
    {
        if (iid == IInterface::IID) return static_cast<void*>(static_cast<First*>(this));
        return detail::FindInterface<TInterfaced, Intfs...>(this, iid);
    }

private:
    using First = std::tuple_element_t<0, std::tuple<Intfs...>>;
};

/// Extends an interfaced class `Base` with further interfaces `Intfs...`.
template <class Base, class... Intfs>
class TInterfacedExtend : public Base, public Intfs...
{
public:
    using Base::Base;
    HRESULT QueryInterface(const TGUID& iid, void** out) override { return Base::QueryInterface(iid, out); }
    LongWord _AddRef() override { return Base::_AddRef(); }
    LongWord _Release() override { return Base::_Release(); }

protected:
    void* FindOwn(const TGUID& iid) override
    {
        if (void* p = detail::FindInterface<TInterfacedExtend, Intfs...>(this, iid)) return p;
        return Base::FindOwn(iid);
    }
};

/// Makes an interfaced object and holds it.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args)
{
    return Ref<T>(new T(std::forward<Args>(args)...));
}

} // namespace kz
