// Places and sizes of the styled face's controls, the screen's list of forms, and a tree's
// deferred scrolling.
#include <kz/desktop/Fmx.h>
#include <kz/desktop/Messages.h>
#include <kz/rtl/Exceptions.h>

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace kz;
using namespace kz::fmx;

namespace {

/// A control with a plain widget that counts the sizes it is told of.
class TProbe : public TControl
{
public:
    explicit TProbe(TComponent* owner) : TControl(owner) {}
    int Resizes = 0;

protected:
    // Counts calls, not sizes, so a second call for an unchanged size would show up as one too
    // many.
    void Resize() override { ++Resizes; }
};

TEST(FmxControl, PositionsAddUpToTheFormAndEachNewSizeIsToldOnce)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* outer = new TProbe(&form);
    outer->SetParent(&form);
    outer->SetBounds(10, 20, 200, 100);
    auto* inner = new TProbe(&form);
    inner->SetParent(outer);
    inner->SetBounds(5, 7, 50, 40);
    EXPECT_EQ(inner->GetPosition().X, 5);
    EXPECT_EQ(inner->GetPosition().Y, 7);
    // Positions are relative to the parent and add up along the chain: 10 + 5 = 15 and 20 + 7 =
    // 27.
    EXPECT_EQ(inner->GetAbsolutePosition().X, 15);
    EXPECT_EQ(inner->GetAbsolutePosition().Y, 27);
    EXPECT_EQ(outer->Resizes, 1) << "told at once, though the form is hidden";

    // The position changes, then SetBounds repeats the same position and size. Neither may count
    // as a new size, while the inner control moves along: 30 + 5 = 35.
    outer->SetPosition({30, 40});
    outer->SetBounds(30, 40, 200, 100);
    EXPECT_EQ(outer->Resizes, 1) << "a move is no resize";
    EXPECT_EQ(inner->GetAbsolutePosition().X, 35);

    // Counting starts afresh, so that what follows is due to the alignment alone.
    inner->Resizes = 0;
    // Client fills the parent, which takes the width from 50 to 200 before the form is ever shown.
    // Showing the form then brings no new size, and the count stays at 1.
    inner->SetAlign(TAlignLayout::Client);
    EXPECT_EQ(inner->GetWidth(), 200);
    form.Show();
    desktop::ProcessMessages();
    EXPECT_EQ(inner->Resizes, 1) << "the parent's alignment counts, the later event does not";
    // The wider parent passes its 300 on to the aligned child, the second and last size it is told
    // of.
    outer->SetWidth(300);
    desktop::ProcessMessages();
    EXPECT_EQ(inner->GetWidth(), 300);
    EXPECT_EQ(inner->Resizes, 2);
}

TEST(FmxScreen, ListsTheFormsInTheOrderMade)
{
    // Counted relative to what is there already, so forms that exist outside this test do not
    // matter.
    Integer before = Screen().FormCount();
    auto first = std::make_unique<TForm>(nullptr);
    TForm second(nullptr);
    ASSERT_EQ(Screen().FormCount(), before + 2);
    EXPECT_EQ(Screen().Forms(before), first.get());
    EXPECT_EQ(Screen().Forms(before + 1), &second);
    // A destroyed form leaves no gap: the second one moves down to its index.
    first.reset();
    EXPECT_EQ(Screen().Forms(before), &second);
    // Both edges are tried: one below the first index, and the count itself, which is one past the
    // last.
    EXPECT_THROW(Screen().Forms(-1), EListError);
    EXPECT_THROW(Screen().Forms(Screen().FormCount()), EListError);
}

// A scroll put off to the next turn still opens the item's closed parents at once, as the
// scroll itself would: a later scroll that wins must not leave them shut.
TEST(FmxTree, ADeferredScrollOpensTheParentsAtOnce)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    tree->SetAlign(TAlignLayout::Client);
    auto* outer = new TTreeViewItem(tree);
    outer->SetParent(tree);
    auto* inner = new TTreeViewItem(tree);
    inner->SetParent(outer);
    auto* deep = new TTreeViewItem(tree);
    deep->SetParent(inner);
    std::vector<TTreeViewItem*> after;
    // A hundred lines are far more than fit into a form 200 high, so the last one can be in view
    // only after a scroll.
    for (int i = 0; i < 100; ++i) {
        after.push_back(new TTreeViewItem(tree));
        after.back()->SetParent(tree);
        after.back()->SetText(u"line");
    }
    form.Show();
    QApplication::processEvents();
    ASSERT_FALSE(outer->GetIsExpanded());

    // From here to the next turn of the event loop scrolls are put off. The first one is replaced
    // by the second before it runs, yet both parents it passed through have to be open already.
    tree->DeferViewWork();
    tree->ScrollToItem(deep);
    EXPECT_TRUE(outer->GetIsExpanded());
    EXPECT_TRUE(inner->GetIsExpanded());
    tree->ScrollToItem(after.back());
    QApplication::processEvents();
    // The wrapper does not tell what is visible, so the test asks the Qt tree beneath it. The
    // whole row must lie within the viewport.
    auto* view = static_cast<QTreeWidget*>(tree->NativeWidget());
    auto* last = static_cast<QTreeWidgetItem*>(after.back()->NativeItem());
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualItemRect(last)));
    EXPECT_TRUE(outer->GetIsExpanded());
}

} // namespace
