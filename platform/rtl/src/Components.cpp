#include <kz/rtl/Classes.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <algorithm>

namespace kz {

namespace {

void Erase(std::vector<TComponent*>& list, TComponent* c)
{
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
}

} // namespace

TComponent::TComponent(TComponent* owner)
{
    if (owner) owner->InsertComponent(*this);
}

TComponent::~TComponent()
{
    Destroying();
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        other->RemoveNotification(this);
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(*this);
}

const TClassInfo& TComponent::StaticClassInfo()
{
    using C = TComponent;
    static const TClassInfo info = TClassInfo::Make<C, TPersistent>(
        u"TComponent", {
                           // The name is written in the object's header line, not as a property.
                           StringProperty<C>(u"Name", &C::GetName, &C::SetName).NeverStored(),
                           Int64Property<C>(u"Tag", &C::GetTag, &C::SetTag, 0),
                       });
    return info;
}

TComponent* TComponent::Components(Integer index) const
{
    if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
    return FComponents[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const String& name) const
{
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, name)) return c;
    return nullptr;
}

void TComponent::SetName(const String& name)
{
    if (name == FName) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(Format(u"'%s' is not a valid component name", {name}));
    if (FOwner)
        FOwner->ValidateRename(this, FName, name);
    else
        ValidateRename(nullptr, FName, name);
    FName = name;
}

void TComponent::ValidateRename(TComponent* component, const String& currentName, const String& newName)
{
    if (component && component->FOwner == this && !SameText(currentName, newName)) {
        TComponent* holder = FindComponent(newName);
        if (holder && holder != component)
            throw EComponentError(Format(u"A component named %s already exists", {newName}));
    }
}

void TComponent::InsertComponent(TComponent& component)
{
    if (component.FOwner == this) return;
    if (FindComponent(component.FName))
        throw EComponentError(Format(u"A component named %s already exists", {component.FName}));
    if (component.FOwner) component.FOwner->RemoveComponent(component);
    FComponents.push_back(&component);
    component.FOwner = this;
    if (FComponentState.Contains(TComponentStateItem::csDesigning)) component.SetDesigning(true);
    try {
        Notification(&component, TOperation::opInsert);
    } catch (...) {
        Erase(FComponents, &component);
        component.FOwner = nullptr;
        throw;
    }
}

void TComponent::RemoveComponent(TComponent& component)
{
    if (component.FOwner != this) return;
    Notification(&component, TOperation::opRemove);
    Erase(FComponents, &component);
    component.FOwner = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        // Siblings hear of a component only when one of them asked for it.
        if (c->FComponentState.Contains(TComponentStateItem::csFreeNotification)) {
            RemoveComponent(*c);
        } else {
            FComponents.pop_back();
            c->FOwner = nullptr;
        }
        delete c;
    }
}

void TComponent::Destroying()
{
    if (FComponentState.Contains(TComponentStateItem::csDestroying)) return;
    FComponentState.Include(TComponentStateItem::csDestroying);
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component) return;
    if (!FOwner || component->FOwner != FOwner) {
        if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
            FFreeNotifies.push_back(component);
            component->FreeNotification(this);
        }
    }
    FComponentState.Include(TComponentStateItem::csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component) return;
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component)
{
    Erase(FFreeNotifies, component);
}

void TComponent::SetDesigning(bool designing, bool setChildren)
{
    if (designing)
        FComponentState.Include(TComponentStateItem::csDesigning);
    else
        FComponentState.Exclude(TComponentStateItem::csDesigning);
    if (setChildren)
        for (TComponent* c : FComponents)
            c->SetDesigning(designing, true);
}

void TComponent::GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root)
{
    if (&root != this) return;
    // A copy: a callback may add or free components.
    std::vector<TComponent*> owned = FComponents;
    for (TComponent* c : owned)
        if (!c->HasParent()) proc(*c);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
    // From the last to the first; a notified component may free others.
    for (std::size_t i = FComponents.size(); i-- > 0;) {
        if (i >= FComponents.size()) continue;
        FComponents[i]->Notification(component, operation);
    }
}

void TComponent::Loaded()
{
    FComponentState.Exclude(TComponentStateItem::csLoading);
}

namespace {

template <class Methods>
auto FindMethodEntry(Methods& methods, const String& name)
{
    return std::find_if(methods.begin(), methods.end(),
                        [&](const auto& m) { return SameText(m.first, name); });
}

} // namespace

void TComponent::RegisterMethod(const String& name, TMethodHandler handler)
{
    if (!IsValidIdent(name)) throw EComponentError(Format(u"'%s' is not a valid method name", {name}));
    auto it = FindMethodEntry(FMethods, name);
    if (!handler.has_value()) {
        if (it != FMethods.end()) FMethods.erase(it);
    } else if (it != FMethods.end()) {
        *it = {name, std::move(handler)};
    } else {
        FMethods.emplace_back(name, std::move(handler));
    }
}

const TMethodHandler* TComponent::FindMethod(const String& name) const
{
    auto it = FindMethodEntry(FMethods, name);
    return it == FMethods.end() ? nullptr : &it->second;
}

String TComponent::MethodName(const String& name) const
{
    auto it = FindMethodEntry(FMethods, name);
    return it == FMethods.end() ? String() : it->first;
}

} // namespace kz
