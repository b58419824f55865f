#pragma once
// The component model: TPersistent, the class registry, one property table per class, and
// TComponent with ownership, names and free notifications.
//
// A streamable class declares its metadata in one static function and answers it virtually:
//
//     class TKzThing : public TComponent {
//     public:
//         explicit TKzThing(TComponent* owner) : TComponent(owner) {}
//         static const TClassInfo& StaticClassInfo();
//         const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
//         ...
//     };
//
//     const TClassInfo& TKzThing::StaticClassInfo()
//     {
//         using C = TKzThing;
//         static const TClassInfo info = TClassInfo::Make<C, TComponent>(u"TKzThing", {
//             IntegerProperty<C>(u"MaxItems", &C::GetMaxItems, &C::SetMaxItems),          // always written
//             BooleanProperty<C>(u"Enabled", &C::GetEnabled, &C::SetEnabled, true),        // default True
//             StringProperty<C>(u"Password", &C::GetPassword, &C::SetPassword).NeverStored(),
//             PersistentProperty<C>(u"Options", &C::GetOptions),
//             ComponentProperty<C>(u"Host", &C::GetHost, &C::SetHost),
//             EventProperty<C>(u"OnChange", &C::GetOnChange, &C::SetOnChange),
//         });
//         return info;
//     }
//
// Getters are any callable on `const C&` (a member function or a data member pointer); setters any
// callable on `C&` and the value, or a data member pointer that is assigned.
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Lists.h>
#include <kz/rtl/Objects.h>
#include <kz/rtl/Sets.h>

#include <any>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace kz {

class TPersistent;
class TComponent;
class TClassInfo;

/// What a streamed property holds; decides its syntax in a form file.
enum class TPropertyKind
{
    pkInteger,     // 32-bit signed
    pkInt64,       // 64-bit signed
    pkBoolean,     // True / False
    pkEnumeration, // one member name
    pkSet,         // [a, b]: bit n for ordinal n
    pkString,      // quoted text
    pkFloat,       // double
    pkPersistent,  // a nested object owned by the instance; its properties are streamed as Name.Sub
    pkComponent,   // a reference to another component, by name
    pkStrings,     // a string list: Name.Strings = ( ... )
    pkBinary,      // bytes: { hex }
    pkEvent,       // a handler, by the name of a method of the root
};

/// The member names of an enumeration by ordinal, from 0.
struct KZ_EXPORT TEnumInfo
{
    String Name;
    std::vector<String> Members;
    /// The ordinal of a member name, ignoring case; -1 when there is none.
    int IndexOf(const String& member) const;
};

/// A method that a root publishes for the events of its form: a std::function of the event's
/// signature, held type-erased.
using TMethodHandler = std::any;

/// An event handler with the name of the method it came from; without a name it is not written.
/// It takes any callable as a std::function would; assigning one drops the name, since the new
/// handler is no longer the named method.
template <class Sig>
struct TEvent
{
    std::function<Sig> Handler;
    String Name;

    TEvent() = default;
    TEvent(std::function<Sig> handler, String name) : Handler(std::move(handler)), Name(std::move(name)) {}
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TEvent> &&
             std::is_constructible_v<std::function<Sig>, F>) TEvent(F&& handler)
        : Handler(std::forward<F>(handler))
    {
    }
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TEvent> &&
             std::is_constructible_v<std::function<Sig>, F>) TEvent&
    operator=(F&& handler)
    {
        Handler = std::forward<F>(handler);
        Name.clear();
        return *this;
    }
    operator const std::function<Sig>&() const { return Handler; }
    explicit operator bool() const { return static_cast<bool>(Handler); }
    template <class... A>
    decltype(auto) operator()(A&&... args) const
    {
        return Handler(std::forward<A>(args)...);
    }
};

/// An event property's value: the method name and the handler (a std::function, or empty).
/// Values compare by name, so an unnamed handler counts as no handler when writing.
struct TMethodValue
{
    String Name;
    TMethodHandler Handler;
    friend bool operator==(const TMethodValue& a, const TMethodValue& b) { return a.Name == b.Name; }
};

/// A property value: ordinals (Booleans, members, set bits) as Int64, then float, string,
/// string list, bytes, a nested object, a component reference and an event handler.
using TPropertyValue =
    std::variant<Int64, double, String, std::vector<String>, TBytes, TPersistent*, TComponent*, TMethodValue>;

/// One row of a class's property table.
class KZ_EXPORT TPropertyInfo
{
public:
    using Getter = std::function<TPropertyValue(const TPersistent&)>;
    using Setter = std::function<void(TPersistent&, const TPropertyValue&)>;
    using StoredPredicate = std::function<bool(const TPersistent&)>;

    TPropertyInfo(String name, TPropertyKind kind, Getter get, Setter set,
                  std::optional<TPropertyValue> defaultValue = std::nullopt,
                  const TEnumInfo* enumInfo = nullptr);

    const String& Name() const { return FName; }
    TPropertyKind Kind() const { return FKind; }
    /// The member names of an enumeration or set property; null for other kinds.
    const TEnumInfo* Enumeration() const { return FEnum; }
    /// The value that is not written; none means the property is always written.
    const std::optional<TPropertyValue>& DefaultValue() const { return FDefault; }

    TPropertyValue GetValue(const TPersistent& instance) const { return FGet(instance); }
    /// Raises EReadError ("Invalid property value") when the value has the wrong alternative or,
    /// for a component reference, the wrong class.
    void SetValue(TPersistent& instance, const TPropertyValue& value) const;
    /// The stored predicate; true when the row has none.
    bool IsStored(const TPersistent& instance) const { return !FStored || FStored(instance); }
    /// True when the value equals the default. Nested objects are never default: their own rows
    /// decide.
    bool IsDefault(const TPersistent& instance) const;

    /// A copy whose value is written only while `stored` holds.
    TPropertyInfo StoredWhen(StoredPredicate stored) const;
    template <class C>
    TPropertyInfo StoredWhen(bool (C::*stored)() const) const
    {
        return StoredWhen([stored](const TPersistent& o) { return (static_cast<const C&>(o).*stored)(); });
    }
    /// A copy that is read from form files but never written to them.
    TPropertyInfo NeverStored() const;

private:
    String FName;
    TPropertyKind FKind;
    Getter FGet;
    Setter FSet;
    std::optional<TPropertyValue> FDefault;
    const TEnumInfo* FEnum;
    StoredPredicate FStored;
};

/// The metadata of a persistent class: its name, parent, factory and property table. One object
/// per class, made once and never copied; the registry and the form reader keep its address.
class KZ_EXPORT TClassInfo
{
public:
    /// Makes a component owned by `owner` (the owner frees it), or an unowned one for nullptr.
    using Factory = TComponent* (*)(TComponent* owner);

    /// `ownRows` in streaming order. A row named like an inherited one takes its place.
    TClassInfo(String name, const TClassInfo* parent, Factory factory, std::vector<TPropertyInfo> ownRows);
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    /// Metadata of class T derived from Parent. A component class that can be made from an owner
    /// gets a factory; abstract and plain persistent classes get none.
    template <class T, class Parent>
    static TClassInfo Make(String name, std::vector<TPropertyInfo> ownRows)
    {
        static_assert(std::is_base_of_v<Parent, T> && std::is_base_of_v<TPersistent, Parent>);
        Factory factory = nullptr;
        if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                      std::is_constructible_v<T, TComponent*>)
            factory = [](TComponent* owner) -> TComponent* { return new T(owner); };
        return TClassInfo(std::move(name), &Parent::StaticClassInfo(), factory, std::move(ownRows));
    }

    const String& Name() const { return FName; }
    const TClassInfo* Parent() const { return FParent; }
    /// Every row: the inherited ones first, then the class's own.
    const std::vector<TPropertyInfo>& Properties() const { return FRows; }
    /// A row by name, ignoring case; null when there is none.
    const TPropertyInfo* FindProperty(const String& name) const;
    bool InheritsFrom(const TClassInfo& ancestor) const;

    bool CanCreate() const { return FFactory != nullptr; }
    /// A new component owned by `owner`. Raises EInvalidOperation for a class without factory.
    TComponent& CreateComponent(TComponent& owner) const;
    /// A new component without owner.
    std::unique_ptr<TComponent> CreateComponent() const;

private:
    String FName;
    const TClassInfo* FParent;
    Factory FFactory;
    std::vector<TPropertyInfo> FRows;
};

/// An object with a property table that can be copied into another with Assign.
class KZ_EXPORT TPersistent : public TObject
{
public:
    ~TPersistent() override;
    static const TClassInfo& StaticClassInfo();
    /// The class's metadata; every streamable class overrides it.
    virtual const TClassInfo& ClassInfo() const;
    /// The name from the class's metadata.
    String ClassName() const override;

    /// Copies `source` into this object. The default asks the source (AssignTo); when neither
    /// side knows the other it raises EConvertError "Cannot assign a <source> to a <this>",
    /// with "nil" for a null source.
    virtual void Assign(const TPersistent* source);
    /// The object that owns this one, for names and messages; null by default.
    virtual TPersistent* GetOwner() const;

protected:
    /// Copies this object into `dest`. The default raises the error that Assign describes.
    virtual void AssignTo(TPersistent& dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

/// Registers a class for form streaming, with its ancestors. Registering the same class again does
/// nothing; another class of the same name (ignoring case) in the same class group raises
/// EFilerError "A class named %s already exists". Safe from any thread.
KZ_EXPORT void RegisterClass(const TClassInfo& info);

/// Class groups let two families of classes use the same names (two UI faces each have a TForm).
/// A group is named by its anchor class; a class belongs to the group of its nearest ancestor (or
/// itself) that is an anchor or was grouped with one; classes outside every group share the
/// default group. Set groups up before registering their classes.
KZ_EXPORT void StartClassGroup(const TClassInfo& anchor);
/// Puts `member` and its descendants into the group of `anchor`.
KZ_EXPORT void GroupDescendentsWith(const TClassInfo& member, const TClassInfo& anchor);
/// The anchor of the class's group; null for the default group.
KZ_EXPORT const TClassInfo* ClassGroupOf(const TClassInfo& info);
template <class T>
void RegisterClass()
{
    RegisterClass(T::StaticClassInfo());
}
/// Removes a class from the registry; its ancestors stay.
KZ_EXPORT void UnRegisterClass(const TClassInfo& info);
/// A registered class by name, ignoring case; raises EClassNotFound "Class %s not found".
KZ_EXPORT const TClassInfo& FindClass(const String& name);
/// A registered class by name, ignoring case; null when there is none. Of classes of one name in
/// several groups, the one registered first.
KZ_EXPORT const TClassInfo* GetClass(const String& name);
/// As GetClass, preferring the class of that name in the group of `context`, then one of the
/// default group, then the first registered. The form reader looks up with its root's class.
KZ_EXPORT const TClassInfo* GetClass(const String& name, const TClassInfo& context);

/// A component's state flags.
enum class TComponentStateItem
{
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance,
};
using TComponentState = Set<TComponentStateItem, 16>;

/// What a Notification reports: a component joined an owner, or is going away.
enum class TOperation
{
    opInsert,
    opRemove
};

/// True for an identifier: a letter or '_' first, then letters, digits and '_' (ASCII).
KZ_EXPORT bool IsValidIdent(const String& name);

/// A named object owned by another component. The owner frees what it owns, from the last to the
/// first. Components are not reference counted and are not copied.
///
/// Destruction order: a subclass's destructor runs first, then TComponent's, which marks the
/// component csDestroying, tells every component that asked for a free notification, frees the
/// owned components and leaves the owner. So while an owner frees its components its own
/// overrides no longer run; a subclass that must outlive its components calls DestroyComponents
/// in its destructor.
class KZ_EXPORT TComponent : public TPersistent
{
public:
    /// Joins `owner` (when given), which then frees this component. The owner's Notification
    /// (opInsert) runs during this constructor, before the subclass's.
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TComponent* GetOwner() const override { return FOwner; }
    Integer ComponentCount() const { return static_cast<Integer>(FComponents.size()); }
    /// The owned component at a 0-based index; out of range raises EListError.
    TComponent* Components(Integer index) const;
    /// The owned component of that name, ignoring case; null for none or an empty name.
    TComponent* FindComponent(const String& name) const;

    const String& GetName() const { return FName; }
    /// Raises EComponentError "'%s' is not a valid component name" for a name that is not an
    /// identifier (the empty name is allowed), and "A component named %s already exists" when
    /// another component of the owner has it (ignoring case).
    virtual void SetName(const String& name);
    NativeInt GetTag() const { return FTag; }
    void SetTag(NativeInt tag) { FTag = tag; }
    const TComponentState& GetComponentState() const { return FComponentState; }

    /// Takes over `component` (leaving its previous owner) and tells the owned components.
    void InsertComponent(TComponent& component);
    /// Gives `component` up without freeing it; the caller owns it then.
    void RemoveComponent(TComponent& component);
    /// Frees the owned components from the last to the first.
    void DestroyComponents();
    /// Marks this component and those it owns csDestroying.
    void Destroying();

    /// Asks that `component` hears Notification(this, opRemove) when this component goes. Only
    /// needed across owners: components of one owner hear of each other through the owner.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    /// The form designer's mark, for this component and those it owns.
    void SetDesigning(bool designing, bool setChildren = true);

    /// The components that a form file writes inside this one. The default, for the root, is every
    /// owned component without a parent (HasParent false).
    virtual void GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root);
    /// True when the component sits inside another component of the form rather than at its top.
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    /// Called by the form reader with the object that encloses this one in the form file (the
    /// root for top-level objects). The default ignores it.
    virtual void SetParentComponent(TComponent* parent) {}

    /// Publishes a method under `name` for the event properties of forms that this component
    /// roots; the handler is a std::function of the event's signature. A name taken (ignoring
    /// case) is replaced; an empty handler removes it. Raises EComponentError
    /// "'%s' is not a valid method name" for a name that is not an identifier.
    void RegisterMethod(const String& name, TMethodHandler handler);
    template <class Sig, class F>
    void RegisterMethod(const String& name, F&& method)
    {
        RegisterMethod(name, TMethodHandler(std::function<Sig>(std::forward<F>(method))));
    }
    /// A published method by name, ignoring case; null when there is none.
    const TMethodHandler* FindMethod(const String& name) const;
    /// The published name of a method, as registered, for a name that matches ignoring case.
    String MethodName(const String& name) const;

protected:
    /// Called for every component that joins or leaves this one's owned components, and with
    /// opRemove for a component that goes and asked (FreeNotification). The default forwards to
    /// the owned components; overrides call it.
    virtual void Notification(TComponent* component, TOperation operation);
    /// Called once a form file has been read and every reference is in place. The default clears
    /// csLoading; overrides call it first.
    virtual void Loaded();
    /// Raises the duplicate-name error when `component` of this owner is renamed onto a taken name.
    virtual void ValidateRename(TComponent* component, const String& currentName, const String& newName);

private:
    friend struct TComponentAccess;
    void RemoveNotification(TComponent* component);

    TComponent* FOwner = nullptr;
    String FName;
    NativeInt FTag = 0;
    TComponentState FComponentState;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    std::vector<std::pair<String, TMethodHandler>> FMethods;
};

namespace detail {

template <class C, class F>
using PropertyType = std::remove_cvref_t<std::invoke_result_t<const F&, const C&>>;

template <class C, class F>
decltype(auto) GetProperty(const F& get, const TPersistent& o)
{
    return std::invoke(get, static_cast<const C&>(o));
}

template <class C, class F, class V>
void SetProperty(const F& set, TPersistent& o, V&& value)
{
    if constexpr (std::is_member_object_pointer_v<F>)
        static_cast<C&>(o).*set = std::forward<V>(value);
    else
        std::invoke(set, static_cast<C&>(o), std::forward<V>(value));
}

template <class T>
const T& Deref(const T& v)
{
    return v;
}
template <class T>
const T& Deref(T* v)
{
    return *v;
}
template <class T>
const T& Deref(const std::unique_ptr<T>& v)
{
    return *v;
}

template <class T>
std::optional<TPropertyValue> OrdinalDefault(const std::optional<T>& def)
{
    if (!def) return std::nullopt;
    if constexpr (requires { def->ToBits(); })
        return TPropertyValue(static_cast<Int64>(def->ToBits()));
    else
        return TPropertyValue(static_cast<Int64>(*def));
}

// Integers, Booleans, enumerations and sets share the ordinal representation.
template <class C, class G, class S>
TPropertyInfo OrdinalProperty(String name, TPropertyKind kind, G get, S set,
                              std::optional<TPropertyValue> def, const TEnumInfo* enumInfo)
{
    using V = PropertyType<C, G>;
    return TPropertyInfo(
        std::move(name), kind,
        [get](const TPersistent& o) -> TPropertyValue {
            const V& v = GetProperty<C>(get, o);
            if constexpr (requires { v.ToBits(); })
                return static_cast<Int64>(v.ToBits());
            else
                return static_cast<Int64>(v);
        },
        [set](TPersistent& o, const TPropertyValue& value) {
            Int64 v = std::get<Int64>(value);
            if constexpr (requires { V::FromBits(UInt64()); })
                SetProperty<C>(set, o, V::FromBits(static_cast<UInt64>(v)));
            else if constexpr (std::is_same_v<V, bool>)
                SetProperty<C>(set, o, v != 0);
            else
                SetProperty<C>(set, o, static_cast<V>(v));
        },
        std::move(def), enumInfo);
}

} // namespace detail

/// A 32-bit integer property; without a default it is always written.
template <class C, class G, class S>
TPropertyInfo IntegerProperty(String name, G get, S set, std::optional<Int64> def = std::nullopt)
{
    return detail::OrdinalProperty<C>(std::move(name), TPropertyKind::pkInteger, get, set,
                                      detail::OrdinalDefault(def), nullptr);
}

/// A 64-bit integer property; without a default it is always written.
template <class C, class G, class S>
TPropertyInfo Int64Property(String name, G get, S set, std::optional<Int64> def = std::nullopt)
{
    return detail::OrdinalProperty<C>(std::move(name), TPropertyKind::pkInt64, get, set,
                                      detail::OrdinalDefault(def), nullptr);
}

/// A Boolean property; without a default it is always written.
template <class C, class G, class S>
TPropertyInfo BooleanProperty(String name, G get, S set, std::optional<bool> def = std::nullopt)
{
    return detail::OrdinalProperty<C>(std::move(name), TPropertyKind::pkBoolean, get, set,
                                      detail::OrdinalDefault(def), nullptr);
}

/// An enumeration property written as a member name of `members`; `members` must outlive the row.
template <class C, class G, class S>
TPropertyInfo EnumProperty(String name, G get, S set, const TEnumInfo& members,
                           std::optional<detail::PropertyType<C, G>> def = std::nullopt)
{
    return detail::OrdinalProperty<C>(std::move(name), TPropertyKind::pkEnumeration, get, set,
                                      detail::OrdinalDefault(def), &members);
}

/// A Set<E> property written as [a, b] with the member names of `members`.
template <class C, class G, class S>
TPropertyInfo SetProperty(String name, G get, S set, const TEnumInfo& members,
                          std::optional<detail::PropertyType<C, G>> def = std::nullopt)
{
    return detail::OrdinalProperty<C>(std::move(name), TPropertyKind::pkSet, get, set,
                                      detail::OrdinalDefault(def), &members);
}

/// A string property, written when it is not empty.
template <class C, class G, class S>
TPropertyInfo StringProperty(String name, G get, S set)
{
    return TPropertyInfo(
        std::move(name), TPropertyKind::pkString,
        [get](const TPersistent& o) -> TPropertyValue { return String(detail::GetProperty<C>(get, o)); },
        [set](TPersistent& o, const TPropertyValue& v) {
            detail::SetProperty<C>(set, o, std::get<String>(v));
        },
        TPropertyValue(String()));
}

/// A floating-point property, written when it differs from `def` (0 unless given; nullopt: always).
template <class C, class G, class S>
TPropertyInfo FloatProperty(String name, G get, S set, std::optional<double> def = 0.0)
{
    using V = detail::PropertyType<C, G>;
    return TPropertyInfo(
        std::move(name), TPropertyKind::pkFloat,
        [get](const TPersistent& o) -> TPropertyValue {
            return static_cast<double>(detail::GetProperty<C>(get, o));
        },
        [set](TPersistent& o, const TPropertyValue& v) {
            detail::SetProperty<C>(set, o, static_cast<V>(std::get<double>(v)));
        },
        def ? std::optional<TPropertyValue>(*def) : std::nullopt);
}

/// A nested persistent object that the instance owns: its rows are streamed as Name.Row. The
/// getter gives the object (pointer or reference); setting the property assigns into it.
template <class C, class G>
TPropertyInfo PersistentProperty(String name, G get)
{
    auto object = [get](const TPersistent& o) {
        return const_cast<TPersistent*>(
            static_cast<const TPersistent*>(&detail::Deref(detail::GetProperty<C>(get, o))));
    };
    return TPropertyInfo(
        std::move(name), TPropertyKind::pkPersistent,
        [object](const TPersistent& o) -> TPropertyValue { return object(o); },
        [object](TPersistent& o, const TPropertyValue& v) { object(o)->Assign(std::get<TPersistent*>(v)); });
}

/// A reference to a component of class T (the getter's pointer type), written by name when set.
template <class C, class G, class S>
TPropertyInfo ComponentProperty(String name, G get, S set)
{
    using P = detail::PropertyType<C, G>;
    static_assert(std::is_pointer_v<P>);
    using T = std::remove_cv_t<std::remove_pointer_t<P>>;
    return TPropertyInfo(
        std::move(name), TPropertyKind::pkComponent,
        [get](const TPersistent& o) -> TPropertyValue {
            return static_cast<TComponent*>(const_cast<T*>(detail::GetProperty<C>(get, o)));
        },
        [set](TPersistent& o, const TPropertyValue& v) {
            TComponent* c = std::get<TComponent*>(v);
            T* typed = dynamic_cast<T*>(c);
            if (c && !typed) throw EReadError(u"Invalid property value");
            detail::SetProperty<C>(set, o, typed);
        },
        TPropertyValue(static_cast<TComponent*>(nullptr)));
}

/// A string list (the getter gives a TStringList pointer or reference; the setter takes a
/// const TStringList&), written when it is not empty.
template <class C, class G, class S>
TPropertyInfo StringsProperty(String name, G get, S set)
{
    return TPropertyInfo(
        std::move(name), TPropertyKind::pkStrings,
        [get](const TPersistent& o) -> TPropertyValue {
            return detail::Deref(detail::GetProperty<C>(get, o)).ToVector();
        },
        [set](TPersistent& o, const TPropertyValue& v) {
            TStringList list;
            for (const String& s : std::get<std::vector<String>>(v))
                list.Add(s);
            detail::SetProperty<C>(set, o, static_cast<const TStringList&>(list));
        },
        TPropertyValue(std::vector<String>()));
}

/// Bytes (the getter gives a TBytes, the setter takes one), written when not empty.
template <class C, class G, class S>
TPropertyInfo BinaryProperty(String name, G get, S set)
{
    return TPropertyInfo(
        std::move(name), TPropertyKind::pkBinary,
        [get](const TPersistent& o) -> TPropertyValue { return TBytes(detail::GetProperty<C>(get, o)); },
        [set](TPersistent& o, const TPropertyValue& v) {
            detail::SetProperty<C>(set, o, std::get<TBytes>(v));
        },
        TPropertyValue(TBytes()));
}

/// An event (the getter gives a TEvent<Sig>, the setter takes one), written as the handler's
/// name when it has one. Setting it to a method of another signature raises EReadError
/// "Invalid property value".
template <class C, class G, class S>
TPropertyInfo EventProperty(String name, G get, S set)
{
    using E = detail::PropertyType<C, G>;
    using F = decltype(E::Handler);
    return TPropertyInfo(
        std::move(name), TPropertyKind::pkEvent,
        [get](const TPersistent& o) -> TPropertyValue {
            const E& e = detail::GetProperty<C>(get, o);
            return TMethodValue{e.Name, e.Handler ? TMethodHandler(e.Handler) : TMethodHandler()};
        },
        [set](TPersistent& o, const TPropertyValue& v) {
            const TMethodValue& m = std::get<TMethodValue>(v);
            E e;
            if (m.Handler.has_value()) {
                const F* handler = std::any_cast<F>(&m.Handler);
                if (!handler) throw EReadError(u"Invalid property value");
                e.Handler = *handler;
                e.Name = m.Name;
            }
            detail::SetProperty<C>(set, o, std::move(e));
        },
        TPropertyValue(TMethodValue()));
}

} // namespace kz
