#include <kz/rtl/Classes.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace kz {

int TEnumInfo::IndexOf(const String& member) const
{
    for (std::size_t i = 0; i < Members.size(); ++i)
        if (SameText(Members[i], member)) return static_cast<int>(i);
    return -1;
}

TPropertyInfo::TPropertyInfo(String name, TPropertyKind kind, Getter get, Setter set,
                             std::optional<TPropertyValue> defaultValue, const TEnumInfo* enumInfo)
    : FName(std::move(name)), FKind(kind), FGet(std::move(get)), FSet(std::move(set)),
      FDefault(std::move(defaultValue)), FEnum(enumInfo)
{
}

void TPropertyInfo::SetValue(TPersistent& instance, const TPropertyValue& value) const
{
    try {
        FSet(instance, value);
    } catch (const std::bad_variant_access&) {
        throw EReadError(u"Invalid property value");
    }
}

bool TPropertyInfo::IsDefault(const TPersistent& instance) const
{
    return FKind != TPropertyKind::pkPersistent && FDefault && GetValue(instance) == *FDefault;
}

TPropertyInfo TPropertyInfo::StoredWhen(StoredPredicate stored) const
{
    TPropertyInfo copy = *this;
    copy.FStored = std::move(stored);
    return copy;
}

TPropertyInfo TPropertyInfo::NeverStored() const
{
    return StoredWhen([](const TPersistent&) { return false; });
}

TClassInfo::TClassInfo(String name, const TClassInfo* parent, Factory factory,
                       std::vector<TPropertyInfo> ownRows)
    : FName(std::move(name)), FParent(parent), FFactory(factory)
{
    if (parent) FRows = parent->FRows;
    for (TPropertyInfo& row : ownRows) {
        auto same = [&](const TPropertyInfo& r) { return SameText(r.Name(), row.Name()); };
        auto it = std::find_if(FRows.begin(), FRows.end(), same);
        if (it != FRows.end())
            *it = std::move(row);
        else
            FRows.push_back(std::move(row));
    }
}

const TPropertyInfo* TClassInfo::FindProperty(const String& name) const
{
    for (const TPropertyInfo& row : FRows)
        if (SameText(row.Name(), name)) return &row;
    return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const
{
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (c == &ancestor) return true;
    return false;
}

TComponent& TClassInfo::CreateComponent(TComponent& owner) const
{
    if (!FFactory) throw EInvalidOperation(Format(u"Cannot create an instance of class %s", {FName}));
    return *FFactory(&owner);
}

std::unique_ptr<TComponent> TClassInfo::CreateComponent() const
{
    if (!FFactory) throw EInvalidOperation(Format(u"Cannot create an instance of class %s", {FName}));
    return std::unique_ptr<TComponent>(FFactory(nullptr));
}

TPersistent::~TPersistent() = default;

const TClassInfo& TPersistent::StaticClassInfo()
{
    static const TClassInfo info(u"TPersistent", nullptr, nullptr, {});
    return info;
}

const TClassInfo& TPersistent::ClassInfo() const
{
    return StaticClassInfo();
}

String TPersistent::ClassName() const
{
    return ClassInfo().Name();
}

void TPersistent::Assign(const TPersistent* source)
{
    if (!source) AssignError(nullptr);
    source->AssignTo(*this);
}

TPersistent* TPersistent::GetOwner() const
{
    return nullptr;
}

void TPersistent::AssignTo(TPersistent& dest) const
{
    dest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const
{
    String sourceName = source ? source->ClassName() : String(u"nil");
    throw EConvertError(Format(u"Cannot assign a %s to a %s", {sourceName, ClassName()}));
}

namespace {

// The registry, keyed by the upper-cased class name; one name may hold a class of each group.
struct Registry
{
    std::mutex Lock;
    std::map<String, std::vector<const TClassInfo*>> Classes;
    std::vector<const TClassInfo*> Anchors;
    std::map<const TClassInfo*, const TClassInfo*> Grouped; // member -> anchor

    static Registry& Instance()
    {
        static Registry registry;
        return registry;
    }

    const TClassInfo* GroupOf(const TClassInfo& info) const
    {
        for (const TClassInfo* c = &info; c; c = c->Parent()) {
            if (auto it = Grouped.find(c); it != Grouped.end()) return it->second;
            if (std::find(Anchors.begin(), Anchors.end(), c) != Anchors.end()) return c;
        }
        return nullptr;
    }
};

} // namespace

void RegisterClass(const TClassInfo& info)
{
    Registry& r = Registry::Instance();
    std::lock_guard<std::mutex> hold(r.Lock);
    for (const TClassInfo* c = &info; c; c = c->Parent()) {
        auto& list = r.Classes[UpperCase(c->Name())];
        if (std::find(list.begin(), list.end(), c) != list.end()) continue;
        const TClassInfo* group = r.GroupOf(*c);
        for (const TClassInfo* other : list)
            if (r.GroupOf(*other) == group)
                throw EFilerError(Format(u"A class named %s already exists", {c->Name()}));
        list.push_back(c);
    }
}

void UnRegisterClass(const TClassInfo& info)
{
    Registry& r = Registry::Instance();
    std::lock_guard<std::mutex> hold(r.Lock);
    auto it = r.Classes.find(UpperCase(info.Name()));
    if (it == r.Classes.end()) return;
    std::erase(it->second, &info);
    if (it->second.empty()) r.Classes.erase(it);
}

void StartClassGroup(const TClassInfo& anchor)
{
    Registry& r = Registry::Instance();
    std::lock_guard<std::mutex> hold(r.Lock);
    if (std::find(r.Anchors.begin(), r.Anchors.end(), &anchor) == r.Anchors.end())
        r.Anchors.push_back(&anchor);
}

void GroupDescendentsWith(const TClassInfo& member, const TClassInfo& anchor)
{
    Registry& r = Registry::Instance();
    std::lock_guard<std::mutex> hold(r.Lock);
    r.Grouped[&member] = &anchor;
}

const TClassInfo* ClassGroupOf(const TClassInfo& info)
{
    Registry& r = Registry::Instance();
    std::lock_guard<std::mutex> hold(r.Lock);
    return r.GroupOf(info);
}

const TClassInfo* GetClass(const String& name)
{
    Registry& r = Registry::Instance();
    std::lock_guard<std::mutex> hold(r.Lock);
    auto it = r.Classes.find(UpperCase(name));
    return it == r.Classes.end() ? nullptr : it->second.front();
}

const TClassInfo* GetClass(const String& name, const TClassInfo& context)
{
    Registry& r = Registry::Instance();
    std::lock_guard<std::mutex> hold(r.Lock);
    auto it = r.Classes.find(UpperCase(name));
    if (it == r.Classes.end()) return nullptr;
    const TClassInfo* group = r.GroupOf(context);
    for (const TClassInfo* wanted : {group, static_cast<const TClassInfo*>(nullptr)})
        for (const TClassInfo* c : it->second)
            if (r.GroupOf(*c) == wanted) return c;
    return it->second.front();
}

const TClassInfo& FindClass(const String& name)
{
    if (const TClassInfo* c = GetClass(name)) return *c;
    throw EClassNotFound(Format(u"Class %s not found", {name}));
}

bool IsValidIdent(const String& name)
{
    auto letter = [](Char c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](Char c) { return letter(c) || (c >= u'0' && c <= u'9'); });
}

} // namespace kz
