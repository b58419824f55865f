#include "Fixtures.h"

#include <kz/rtl/Strings.h>

#include <gtest/gtest.h>

namespace kz::test {
namespace {

class ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetFixtures(); }
};

TEST_F(ComponentTest, OwnerFreesItsComponentsFromTheLastAndSiblingsHearOfThoseThatAsked)
{
    auto root = std::make_unique<TFixtureItem>(nullptr);
    root->SetName(u"Root");
    TFixtureItem& a = MakeItem(*root, "A");
    TFixtureItem& b = MakeItem(*root, "B");
    TFixtureItem& c = MakeItem(*root, "C");
    a.SetBuddy(&c); // one owner: the watchers hear through it
    b.SetBuddy(&c);
    EXPECT_EQ(root->ComponentCount(), 3);
    EXPECT_EQ(root->Components(1), &b);
    EXPECT_EQ(root->FindComponent(u"c"), &c);
    EXPECT_EQ(a.GetOwner(), root.get());
    EXPECT_THROW(root->Components(3), EListError);

    root.reset();
    // The root's own destructor runs before it frees what it owns.
    EXPECT_EQ(FixtureLog(), (std::vector<std::string>{"Destroy Root", "Removed C from B", "Removed C from A",
                                                      "Destroy C", "Destroy B", "Destroy A"}));
}

TEST_F(ComponentTest, FreeNotificationReachesOtherOwnersUntilRemoved)
{
    TComponent left(nullptr), right(nullptr);
    TFixtureItem& target = MakeItem(left, "Target");
    TFixtureItem& watcher = MakeItem(right, "Watcher");
    TFixtureItem& quiet = MakeItem(right, "Quiet");
    watcher.SetBuddy(&target);
    quiet.SetBuddy(&target);
    target.RemoveFreeNotification(&quiet);

    delete &target;
    EXPECT_EQ(watcher.GetBuddy(), nullptr);
    EXPECT_EQ(quiet.GetBuddy(), &target); // it asked not to hear; the pointer dangles by its choice
    EXPECT_EQ(left.ComponentCount(), 0);

    // A watcher that goes first is forgotten by its target: freeing the target later touches
    // nothing that was freed.
    TFixtureItem& second = MakeItem(left, "Second");
    watcher.SetBuddy(&second);
    delete &watcher;
    delete &second;
    EXPECT_EQ(FixtureLog(), (std::vector<std::string>{"Destroy Target", "Removed Target from Watcher",
                                                      "Destroy Watcher", "Destroy Second"}));
    delete &quiet;
}

TEST_F(ComponentTest, InsertAndRemoveMoveOwnershipAndNotifyTheOwned)
{
    TComponent first(nullptr), second(nullptr);
    TFixtureItem& watcher = MakeItem(second, "Watcher");
    TFixtureItem& moved = MakeItem(first, "Moved");
    watcher.SetBuddy(&moved);

    second.InsertComponent(moved); // leaves `first`
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(moved.GetOwner(), &second);

    second.RemoveComponent(moved); // the owned components hear of it; the caller owns it now
    std::unique_ptr<TFixtureItem> own(&moved);
    EXPECT_EQ(watcher.GetBuddy(), nullptr);
    EXPECT_EQ(moved.GetOwner(), nullptr);
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueInTheirOwnerIgnoringCase)
{
    struct Case
    {
        const char16_t* Name;
        bool Valid;
    };
    const Case cases[] = {{u"Button1", true}, {u"_x", true},   {u"Log__1234_", true}, {u"a_9", true},
                          {u"1abc", false},   {u"a.b", false}, {u"a b", false},       {u"Grüße", false}};
    for (const Case& c : cases) {
        TComponent component(nullptr);
        if (c.Valid) {
            EXPECT_NO_THROW(component.SetName(c.Name)) << ToUtf8(c.Name);
        } else {
            try {
                component.SetName(c.Name);
                ADD_FAILURE() << ToUtf8(c.Name);
            } catch (const EComponentError& e) {
                EXPECT_EQ(e.Message(), u"'" + String(c.Name) + u"' is not a valid component name");
            }
        }
    }

    TComponent owner(nullptr);
    TFixtureItem& a = MakeItem(owner, "Alpha");
    TFixtureItem& b = MakeItem(owner, "Beta");
    try {
        b.SetName(u"ALPHA");
        ADD_FAILURE();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), u"A component named ALPHA already exists");
    }
    EXPECT_EQ(b.GetName(), u"Beta");
    a.SetName(u"ALPHA"); // a change of case only
    EXPECT_EQ(a.GetName(), u"ALPHA");
    new TFixtureItem(&owner); // unnamed components never clash
    new TFixtureItem(&owner);

    TComponent stranger(nullptr);
    TFixtureItem& clash = MakeItem(stranger, "Beta");
    EXPECT_THROW(owner.InsertComponent(clash), EComponentError);
    EXPECT_EQ(clash.GetOwner(), &stranger);
}

TEST_F(ComponentTest, StateFlagsAndDesigningReachTheOwned)
{
    TComponent owner(nullptr);
    TFixtureItem& item = MakeItem(owner, "Item");
    owner.SetDesigning(true);
    EXPECT_TRUE(item.GetComponentState().Contains(TComponentStateItem::csDesigning));
    TFixtureItem& late = MakeItem(owner, "Late");
    EXPECT_TRUE(late.GetComponentState().Contains(TComponentStateItem::csDesigning));
    owner.Destroying();
    EXPECT_TRUE(item.GetComponentState().Contains(TComponentStateItem::csDestroying));
    item.SetTag(-7);
    EXPECT_EQ(item.GetTag(), -7);
}

TEST_F(ComponentTest, AssignCopiesKnownClassesAndRefusesOthers)
{
    TFixtureItem a(nullptr), b(nullptr);
    a.GetOptions().SetLevel(9);
    a.GetOptions().Silent = true;
    b.GetOptions().Assign(&a.GetOptions());
    EXPECT_EQ(b.GetOptions().GetLevel(), 9);
    EXPECT_TRUE(b.GetOptions().Silent);
    EXPECT_EQ(b.GetOptions().GetOwner(), &b);

    auto message = [](auto&& f) {
        try {
            f();
        } catch (const EConvertError& e) {
            return ToUtf8(e.Message());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { b.GetOptions().Assign(&a); }),
              "Cannot assign a TFixtureItem to a TFixtureOptions");
    EXPECT_EQ(message([&] { b.GetOptions().Assign(nullptr); }), "Cannot assign a nil to a TFixtureOptions");
    EXPECT_EQ(message([&] { a.Assign(&b); }), "Cannot assign a TFixtureItem to a TFixtureItem");
}

TEST_F(ComponentTest, RegistryFindsClassesAndTheirAncestorsByNameIgnoringCase)
{
    EXPECT_EQ(GetClass(u"tfixturepanel"), &TFixturePanel::StaticClassInfo());
    EXPECT_EQ(GetClass(u"TComponent"), &TComponent::StaticClassInfo());
    EXPECT_EQ(GetClass(u"TNoSuchThing"), nullptr);
    try {
        FindClass(u"TNoSuchThing");
        ADD_FAILURE();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), u"Class TNoSuchThing not found");
    }
    static const TClassInfo impostor(u"TFixtureItem", &TComponent::StaticClassInfo(), nullptr, {});
    EXPECT_THROW(RegisterClass(impostor), EFilerError);
    EXPECT_NO_THROW(ResetFixtures());

    std::unique_ptr<TComponent> made = FindClass(u"TFixturePanel").CreateComponent();
    EXPECT_NE(dynamic_cast<TFixturePanel*>(made.get()), nullptr);
    EXPECT_EQ(made->ClassName(), u"TFixturePanel");
    EXPECT_FALSE(TPersistent::StaticClassInfo().CanCreate());
}

// Two families of classes (two UI faces) may use one name, each in its group; within a group the
// name stays unique. A lookup with a context prefers the context's group.
TEST_F(ComponentTest, ClassGroupsKeepNamesApart)
{
    static const TClassInfo anchorA(u"TGroupAnchorA", &TComponent::StaticClassInfo(), nullptr, {});
    static const TClassInfo anchorB(u"TGroupAnchorB", &TComponent::StaticClassInfo(), nullptr, {});
    static const TClassInfo loose(u"TGroupLoose", &TComponent::StaticClassInfo(), nullptr, {});
    static const TClassInfo formA(u"TGroupForm", &anchorA, nullptr, {});
    static const TClassInfo formB(u"TGroupForm", &anchorB, nullptr, {});
    static const TClassInfo twinA(u"TGroupForm", &anchorA, nullptr, {});
    static const TClassInfo menuB(u"TGroupMenu", &TComponent::StaticClassInfo(), nullptr, {});
    StartClassGroup(anchorA);
    StartClassGroup(anchorB);
    GroupDescendentsWith(menuB, anchorB);
    RegisterClass(formA);
    RegisterClass(formB);
    RegisterClass(menuB);
    RegisterClass(loose);
    EXPECT_THROW(RegisterClass(twinA), EFilerError);
    EXPECT_EQ(ClassGroupOf(formB), &anchorB);
    EXPECT_EQ(ClassGroupOf(menuB), &anchorB);
    EXPECT_EQ(ClassGroupOf(loose), nullptr);
    EXPECT_EQ(GetClass(u"tgroupform", formB), &formB);
    EXPECT_EQ(GetClass(u"TGroupForm", anchorA), &formA);
    EXPECT_EQ(GetClass(u"TGroupForm", loose), &formA) << "no class of the default group: the first";
    EXPECT_EQ(GetClass(u"TGroupLoose", formB), &loose) << "the default group serves every context";
    EXPECT_EQ(GetClass(u"TGroupForm"), &formA);
    UnRegisterClass(formA);
    EXPECT_EQ(GetClass(u"TGroupForm"), &formB);
    for (const TClassInfo* c : {&formB, &menuB, &loose, &anchorA, &anchorB})
        UnRegisterClass(*c);
    EXPECT_EQ(GetClass(u"TGroupForm"), nullptr);
}

TEST_F(ComponentTest, PropertyTableListsInheritedRowsFirst)
{
    std::vector<std::string> names;
    for (const TPropertyInfo& row : TFixturePanel::StaticClassInfo().Properties())
        names.push_back(ToUtf8(row.Name()));
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Count", "Big", "Enabled", "Mode", "Flags",
                                               "Caption", "Password", "Note", "Ratio", "Options", "Buddy",
                                               "Lines", "Data", "Columns"}));
    EXPECT_TRUE(TFixturePanel::StaticClassInfo().InheritsFrom(TComponent::StaticClassInfo()));
    EXPECT_EQ(TFixturePanel::StaticClassInfo().FindProperty(u"options")->Kind(), TPropertyKind::pkPersistent);
}

} // namespace
} // namespace kz::test
