/*
 * Drives the form classes as a program would and checks the outcome both through their own methods
 * and on the Qt widgets beneath them. Each test builds its controls on a fresh form from the
 * fixture: the constructor argument names the owner, which destroys the component, and SetParent
 * or SetPageControl names the place where it is shown. Layout and scrolling are looked at after
 * the event loop had a turn. Calls that block, such as a popup menu or a modal form, are answered
 * by a timer started beforehand.
 */
#include <kz/desktop/QtHost.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kz;
using namespace kz::vcl;

namespace {

class VclTest : public ::testing::Test
{
protected:
    // The application object has to exist before the first form, since widgets cannot be made
    // without it.
    void SetUp() override
    {
        Application();
        RegisterVclClasses();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    // The form goes first, with what it owns, and the messages its end leaves behind are handled
    // before the next test begins.
    void TearDown() override
    {
        form.reset();
        desktop::ProcessMessages();
    }
    // Owner of the components the tests make with new, which is why they are not deleted one by
    // one.
    std::unique_ptr<TForm> form;
};

TEST_F(VclTest, AFormShowsWithAlignedPages)
{
    auto* pages = new TPageControl(form.get());
    pages->SetParent(form.get());
    pages->SetAlign(TAlign::alClient);
    auto* sheet = new TTabSheet(pages);
    sheet->SetPageControl(pages);
    sheet->SetCaption(u"First");
    auto* tree = new TTreeView(form.get());
    tree->SetParent(sheet);
    tree->SetAlign(TAlign::alClient);
    form->SetCaption(u"Pages");
    form->Show();
    // One turn of the loop, so that the layout of the shown form is done before sizes are
    // compared.
    QApplication::processEvents();
    QWidget* w = desktop::NativeWidget(*form);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Pages");
    EXPECT_EQ(desktop::NativeWidget(*pages)->size(), w->size());
    auto* tabs = static_cast<QTabWidget*>(pages->NativeWidget());
    EXPECT_EQ(tabs->tabText(0), "First");
    EXPECT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(pages->GetActivePage(), sheet);
    // The tree fills its page and not the whole form, so it is somewhat narrower than 400; the
    // test leaves that room for the frame of the tabs.
    EXPECT_GT(desktop::NativeWidget(*tree)->width(), 300);
}

TEST_F(VclTest, DestroyingAParentDestroysItsChildren)
{
    auto* pages = new TPageControl(form.get());
    pages->SetParent(form.get());
    auto* sheet = new TTabSheet(pages);
    sheet->SetPageControl(pages);
    auto* tree = new TTreeView(form.get());
    tree->SetParent(sheet);
    // The pages and the tree. The sheet belongs to the page control and does not count here.
    EXPECT_EQ(form->ComponentCount(), 2);
    // The tree is owned by the form but shown on the sheet. It is destroyed with its parent and
    // has to leave the form's list, or the form would destroy it a second time.
    delete sheet;
    EXPECT_EQ(pages->PageCount(), 0);
    EXPECT_EQ(form->ComponentCount(), 1); // the tree went with its parent
    EXPECT_EQ(form->Components(0), pages);
}

TEST_F(VclTest, TreeNodesCountEveryLevelAndExportAsText)
{
    auto* tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    TTreeNodes& nodes = tree->Items();
    // Builds A with C below it and D below C, then B beside A: four nodes, two of them at the top.
    TTreeNode* a = nodes.AddChild(nullptr, u"A");
    TTreeNode* c = nodes.AddChild(a, u"C");
    nodes.AddChild(c, u"D \u00e9");
    nodes.AddChild(nullptr, u"B");
    EXPECT_EQ(nodes.Count(), 4);
    EXPECT_EQ(nodes.TopLevelCount(), 2);
    EXPECT_EQ(c->GetLevel(), 1);
    EXPECT_EQ(c->GetParent(), a);
    EXPECT_EQ(a->GetNextSibling()->GetText(), u"B");
    TMemoryStream out;
    tree->SaveToStream(out);
    std::string text(static_cast<const char*>(out.GetMemory()), static_cast<std::size_t>(out.GetSize()));
    // One tab for each level, CR LF after each line, and the text in UTF-8, where U+00E9 becomes
    // the bytes C3 A9.
    EXPECT_EQ(text, "A\r\n\tC\r\n\t\tD \xc3\xa9\r\nB\r\n");
    // Takes C and D along, so one of the four is left. The pointers a and c must not be used from
    // here on.
    a->Delete();
    EXPECT_EQ(nodes.Count(), 1);
    EXPECT_EQ(nodes.GetFirstNode()->GetText(), u"B");
}

// Put off, the view work of a turn runs once at the next: the selection and OnChange change at once,
// the last scroll asked for wins, and one whose node went in between is dropped.
TEST_F(VclTest, ATreesDeferredViewWorkRunsAtTheNextTurn)
{
    auto* tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetAlign(TAlign::alClient);
    // 200 rows are far more than a form 300 high can show, so a row in view tells where the tree
    // is scrolled to.
    std::vector<TTreeNode*> nodes;
    for (int i = 0; i < 200; ++i)
        nodes.push_back(tree->Items().AddChild(nullptr, u"n" + IntToStr(i)));
    form->Show();
    QApplication::processEvents();
    auto* view = static_cast<QTreeWidget*>(tree->NativeWidget());
    // True when the whole row lies within the viewport; a row cut off at the edge counts as out of
    // view.
    auto inView = [&](TTreeNode* node) {
        return view->viewport()->rect().contains(
            view->visualItemRect(static_cast<QTreeWidgetItem*>(node->NativeItem())));
    };
    ASSERT_TRUE(inView(nodes[0]));
    TTreeNode* changed = nullptr;
    tree->OnChange = [&](TObject*, TTreeNode* node) { changed = node; };

    // Three wishes follow within one turn: the selection of 150, then 120, then 180. The selection
    // and OnChange answer at once, and the view stays at the top until the loop runs.
    tree->DeferViewWork();
    tree->SetSelected(nodes[150]);
    EXPECT_EQ(changed, nodes[150]);
    EXPECT_EQ(tree->GetSelected(), nodes[150]);
    nodes[120]->MakeVisible();
    nodes[180]->MakeVisible();
    EXPECT_TRUE(inView(nodes[0])); // not yet
    QApplication::processEvents();
    EXPECT_TRUE(inView(nodes[180]));
    // Sixty rows above the one that won, too far to be in view with it.
    EXPECT_FALSE(inView(nodes[120]));

    // Without the deferral the tree scrolls at once.
    nodes[10]->MakeVisible();
    EXPECT_TRUE(inView(nodes[10]));

    // The deferral lasted for one turn, so it has to be asked for again.
    tree->DeferViewWork();
    nodes[190]->MakeVisible();
    // The node goes while its scroll is still waiting. The next turn must drop that scroll and not
    // touch the dead node, so the view stays at row 10.
    nodes[190]->Delete();
    QApplication::processEvents();
    EXPECT_TRUE(inView(nodes[10]));
}

TEST_F(VclTest, ARightClickOpensThePopupAndAChoiceRunsItsItem)
{
    auto* tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetAlign(TAlign::alClient);
    auto* menu = new TPopupMenu(form.get());
    auto* first = new TMenuItem(menu);
    first->SetCaption(u"Clear");
    auto* second = new TMenuItem(menu);
    second->SetCaption(u"Save As");
    menu->Items().Add(first);
    menu->Items().Add(second);
    TObject* clicked = nullptr;
    second->OnClick = [&](TObject* s) { clicked = s; };
    tree->SetPopupMenu(menu);
    form->Show();
    QApplication::processEvents();
    // The popup runs its own loop and blocks the click below, so the timer that chooses from it is
    // started first.
    QTimer later; // stops with the test
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->actions().size(), 2);
        // Clicks the middle of the second entry, Save As, whose handler should then name it as the
        // sender.
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(popup->actions()[1]).center());
    });
    later.start(50);
    auto* view = static_cast<QTreeWidget*>(tree->NativeWidget());
    QWindow* window = desktop::NativeWidget(*form)->windowHandle();
    ASSERT_NE(window, nullptr);
    // Sent to the native window and not to the tree, so that Qt itself turns the right click into
    // the request for a menu. The point therefore has to be given in the window's coordinates.
    QTest::mouseClick(window, Qt::RightButton, {}, view->viewport()->mapTo(view->window(), QPoint(10, 10)));
    EXPECT_EQ(clicked, second);
    // The tree must forget a menu that is destroyed before it, or it would keep a dead pointer.
    delete menu;
    EXPECT_EQ(tree->GetPopupMenu(), nullptr);
}

TEST_F(VclTest, ImageListsKeepTheirPicturesThroughTheirStrip)
{
    TImageList list(nullptr);
    // Three pictures of 16 x 16 side by side: one PNG of 48 x 16 is cut into 48 / 16 = 3 images.
    QImage strip(48, 16, QImage::Format_ARGB32);
    strip.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    strip.save(&buffer, "PNG");
    // Answers the index of the first picture added, 0 in an empty list, and not their number.
    EXPECT_EQ(list.AddPng(TBytes(png.begin(), png.end())), 0);
    EXPECT_EQ(list.Count(), 3);
    TImageList copy(nullptr);
    copy.SetBitmap(list.GetBitmap());
    EXPECT_EQ(copy.Count(), 3);
    // Bytes that are no picture raise instead of adding an empty image.
    EXPECT_THROW(list.AddPng(TBytes{1, 2, 3}), EInvalidOperation);
}

TEST_F(VclTest, FormTextReadsBackWithPagesAndParents)
{
    auto* pages = new TPageControl(form.get());
    pages->SetName(u"Pages1");
    pages->SetParent(form.get());
    pages->SetAlign(TAlign::alClient);
    // Owned by the form but shown in the page control, so the text has to carry the parent as well
    // as the owner.
    auto* sheet = new TTabSheet(form.get());
    sheet->SetName(u"Sheet1");
    sheet->SetPageControl(pages);
    sheet->SetCaption(u"Log");
    form->SetName(u"Form1");
    form->SetCaption(u"Viewer");
    String text = WriteComponentText(*form);
    TForm copy(nullptr);
    ReadComponentText(text, copy);
    // Writing the copy again must give the same text, which covers each property written without
    // naming it here. The checks below look at what equal texts could hide: real objects and their
    // parents.
    EXPECT_EQ(WriteComponentText(copy), text);
    auto* readPages = dynamic_cast<TPageControl*>(copy.FindComponent(u"Pages1"));
    ASSERT_NE(readPages, nullptr);
    ASSERT_EQ(readPages->PageCount(), 1);
    EXPECT_EQ(readPages->Pages(0)->GetCaption(), u"Log");
    EXPECT_EQ(readPages->GetParent(), &copy);
}

TEST_F(VclTest, ClipboardAndScreenCursor)
{
    // The euro sign lies outside Latin-1, so a clipboard that narrowed the text would lose it.
    Clipboard().SetAsText(u"copied \u20ac");
    EXPECT_EQ(Clipboard().GetAsText(), u"copied \u20ac");
    Screen().SetCursor(crHourGlass);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Going back to the default removes Qt's override cursor altogether and does not put an arrow
    // in its place.
    Screen().SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_GT(Screen().GetWidth(), 0);
}

TEST_F(VclTest, ModalFormsAnswerTheirResult)
{
    // ShowModal blocks, so the answer comes from a timer that fires in its loop; setting a result
    // ends it.
    QTimer::singleShot(50, [this] { form->SetModalResult(mrOk); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    // The same form shown a second time and just closed: it has to answer mrCancel, not the mrOk
    // left from before.
    QTimer::singleShot(50, [this] { form->Close(); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

} // namespace
