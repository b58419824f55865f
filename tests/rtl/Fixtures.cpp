/*
 * Implements streamable test components whose StaticClassInfo tables tell the form reader and
 * writer which properties exist, how to reach them and when to store them. Loading, removal of a
 * buddy and destruction leave entries in one shared log, and SetCount keeps the component state it
 * ran in, so tests can check the order of events. Tests call ResetFixtures first, which makes the
 * classes known by name and drops entries of earlier tests.
 */
#include "Fixtures.h"

#include <kz/rtl/Strings.h>

namespace kz::test {

namespace {

// The names stand in the order of the enumerators, so a value and its name share an index.
const TEnumInfo kModeNames{u"TFixtureMode", {u"fmOff", u"fmSlow", u"fmFast"}};
const TEnumInfo kFlagNames{u"TFixtureFlag", {u"ffRed", u"ffGreen", u"ffBlue"}};

} // namespace

std::vector<std::string>& FixtureLog()
{
    static std::vector<std::string> log;
    return log;
}

std::string StateText(const TComponentState& state)
{
    // The order must match the numeric values of TComponentStateItem, since the loop casts the
    // index. Flags 0 and 1 give "csLoading|csReading"; an empty state gives an empty text.
    static const char* kNames[] = {"csLoading", "csReading", "csWriting", "csDestroying", "csDesigning"};
    std::string s;
    for (int i = 0; i < 5; ++i)
        if (state.Contains(static_cast<TComponentStateItem>(i)))
            s += (s.empty() ? "" : "|") + std::string(kNames[i]);
    return s;
}

const TClassInfo& TFixtureOptions::StaticClassInfo()
{
    using C = TFixtureOptions;
    static const TClassInfo info = TClassInfo::Make<C, TPersistent>(
        u"TFixtureOptions", {
                                BooleanProperty<C>(u"Persist", &C::GetPersist, &C::SetPersist),
                                IntegerProperty<C>(u"Level", &C::GetLevel, &C::SetLevel, 3),
                                BooleanProperty<C>(u"Silent", &C::Silent, &C::Silent, false),
                            });
    return info;
}

// Copies the three option values but not FOwner, so the target stays with its own component. A
// null source or one of another class fails the cast and goes to the base class.
void TFixtureOptions::Assign(const TPersistent* source)
{
    if (auto* o = dynamic_cast<const TFixtureOptions*>(source)) {
        FPersist = o->FPersist;
        FLevel = o->FLevel;
        Silent = o->Silent;
        return;
    }
    TPersistent::Assign(source);
}

TFixtureItem::~TFixtureItem()
{
    FixtureLog().push_back("Destroy " + ToUtf8(GetName()));
}

const TClassInfo& TFixtureItem::StaticClassInfo()
{
    using C = TFixtureItem;
    // Table order is the order in the form text. Count and Ratio differ from their neighbours in
    // passing no default here. Options goes through a lambda because GetOptions is overloaded,
    // which leaves a plain member pointer ambiguous.
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TFixtureItem",
        {
            IntegerProperty<C>(u"Count", &C::GetCount, &C::SetCount),
            Int64Property<C>(u"Big", &C::GetBig, &C::SetBig, 0),
            BooleanProperty<C>(u"Enabled", &C::GetEnabled, &C::SetEnabled, true),
            EnumProperty<C>(u"Mode", &C::GetMode, &C::SetMode, kModeNames, TFixtureMode::fmSlow),
            SetProperty<C>(u"Flags", &C::GetFlags, &C::SetFlags, kFlagNames,
                           TFixtureFlags{TFixtureFlag::ffRed}),
            StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption),
            StringProperty<C>(u"Password", &C::GetPassword, &C::SetPassword).NeverStored(),
            StringProperty<C>(u"Note", &C::GetNote, &C::SetNote).StoredWhen(&C::IsNoteStored),
            FloatProperty<C>(u"Ratio", &C::GetRatio, &C::SetRatio),
            PersistentProperty<C>(u"Options",
                                  [](const C& c) -> const TFixtureOptions& { return c.GetOptions(); }),
            ComponentProperty<C>(u"Buddy", &C::GetBuddy, &C::SetBuddy),
            StringsProperty<C>(u"Lines", &C::GetLines, &C::SetLines),
            BinaryProperty<C>(u"Data", &C::GetData, &C::SetData),
        });
    return info;
}

void TFixtureItem::SetCount(Integer v)
{
    // Checked before anything is stored, so a rejected value leaves FCount and StateAtSetCount as
    // they were.
    if (v < 0) throw EArgumentOutOfRangeException(u"Count must not be negative");
    StateAtSetCount = GetComponentState();
    FCount = v;
}

void TFixtureItem::SetBuddy(TFixtureItem* v)
{
    FBuddy = v;
    // Without this request the item might not hear of the buddy's destruction, and FBuddy would
    // dangle. Null simply clears the reference.
    if (v) v->FreeNotification(this);
}

void TFixtureItem::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FBuddy) {
        FixtureLog().push_back("Removed " + ToUtf8(component->GetName()) + " from " + ToUtf8(GetName()));
        FBuddy = nullptr;
    }
}

void TFixtureItem::Loaded()
{
    // Logged ahead of the base call, so the text shows the flags as they are on entry.
    FixtureLog().push_back("Loaded " + ToUtf8(GetName()) + " " + StateText(GetComponentState()) +
                           (FBuddy ? " buddy " + ToUtf8(FBuddy->GetName()) : ""));
    TComponent::Loaded();
}

bool TFixtureItem::HasParent() const
{
    return FParent != nullptr;
}

TComponent* TFixtureItem::GetParentComponent() const
{
    return FParent;
}

void TFixtureItem::SetParentComponent(TComponent* parent)
{
    // A parent that is not a panel, such as a plain root item, becomes null, and the item then
    // counts as having no parent.
    FParent = dynamic_cast<TFixturePanel*>(parent);
}

const TClassInfo& TFixturePanel::StaticClassInfo()
{
    using C = TFixturePanel;
    static const TClassInfo info = TClassInfo::Make<C, TFixtureItem>(
        u"TFixturePanel", {IntegerProperty<C>(u"Columns", &C::GetColumns, &C::SetColumns, 1)});
    return info;
}

void TFixturePanel::GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root)
{
    // Walks the root's components rather than the panel's own, because a child is owned by the
    // root and merely points to the panel as its parent.
    for (Integer i = 0; i < root.ComponentCount(); ++i)
        if (root.Components(i)->GetParentComponent() == this) proc(*root.Components(i));
}

const TClassInfo& TFixtureButton::StaticClassInfo()
{
    using C = TFixtureButton;
    static const TClassInfo info = TClassInfo::Make<C, TFixtureItem>(
        u"TFixtureButton", {
                               EventProperty<C>(u"OnClick", &C::GetOnClick, &C::SetOnClick),
                               EventProperty<C>(u"OnCheck", &C::OnCheck, &C::OnCheck),
                           });
    return info;
}

void ResetFixtures()
{
    RegisterClass<TFixtureItem>();
    RegisterClass<TFixturePanel>();
    RegisterClass<TFixtureButton>();
    FixtureLog().clear();
}

TFixtureItem& MakeItem(TComponent& owner, const char* name)
{
    // The owner frees the item; callers get a reference and must not delete it.
    auto* item = new TFixtureItem(&owner);
    item->SetName(FromUtf8(name));
    return *item;
}

} // namespace kz::test
