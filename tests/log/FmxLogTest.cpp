#include "BothFaces.h"
#include "FMX.uKzLogViewer.h"
#include "Support.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace kz;
using namespace kz::fmx;

namespace {

class FmxLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application().OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 600, 400);
        tabs = new TTabControl(form.get());
        form->AddObject(tabs);
        tabs->SetAlign(TAlignLayout::Client);
        viewer = new TKzLogViewer(form.get());
        viewer->SetViewerHost(tabs);
    }
    void TearDown() override
    {
        form.reset();
        desktop::ProcessMessages();
        Application().OnException = nullptr;
    }
    void Write(const String& logger, TKzLogLevel level, const String& message, TKzLogIndent indent = liNone,
               const TKzLogValue* value = nullptr)
    {
        viewer->Write(String(), logger, level, message, value, indent);
    }
    static void Pump()
    {
        test::WaitFor([] { return desktop::QueuedMessageCount() == 0; });
    }
    static QImage IconImage(const TTreeViewItem& item)
    {
        return static_cast<QTreeWidgetItem*>(item.NativeItem())->icon(0).pixmap(16, 16).toImage();
    }
    static QImage PngImage(const TBytes& png)
    {
        QImage image;
        image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    std::unique_ptr<TForm> form;
    TTabControl* tabs = nullptr;
    TKzLogViewer* viewer = nullptr;
    std::vector<std::string> errors;
};

TEST_F(FmxLogTest, EachThreadsRecordsArriveInOrderOnTabs)
{
    viewer->SetOptions({oNewViewerPerThread});
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                Logger().Info(u"n" + IntToStr(i));
        });
    for (auto& w : workers)
        w.join();
    ASSERT_TRUE(test::WaitFor([&] { return viewer->Count() == 8 && viewer->LogTrees(7)->Count() == 100; }));
    EXPECT_EQ(tabs->TabCount(), 8);
    for (Integer t = 0; t < 8; ++t) {
        TKzLogTreeView* tree = viewer->LogTrees(t);
        EXPECT_EQ(tree->GetParent(), tabs->Tabs(t)); // a tab owned by the tab control still finds its form
        for (Integer i = 0; i < 100; ++i)
            EXPECT_EQ(static_cast<TKzLogTreeNode*>(tree->Items(i))->GetText(), u"n" + IntToStr(i));
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(FmxLogTest, ItemsTakeTheirPicturesFromTheMergedStyles)
{
    Write(u"Kz", llWarning, u"w");
    Write(u"Kz", llError, u"e");
    Write(u"Kz", llInfo, u"");
    Pump();
    TStyleBook* book = form->GetStyleBook();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetOwner(), form.get());
    TKzLogTreeView* tree = viewer->LogTrees(0);
    const char16_t* styles[] = {u"logTreeViewItemWarn", u"logTreeViewItemError", u"logtreeviewitemall"};
    for (Integer i = 0; i < 3; ++i) {
        EXPECT_EQ(tree->Items(i)->GetStyleLookup(), styles[i]);
        EXPECT_EQ(IconImage(*tree->Items(i)), PngImage(book->StylePicture(styles[i]))) << i;
    }
    EXPECT_NE(PngImage(book->StylePicture(u"LOGTREEVIEWITEMWARN")),
              PngImage(book->StylePicture(u"logtreeviewitemall")));

    // A second viewer on the same form finds the styles there and leaves the book alone.
    TStringList before = book->GetResource();
    auto* second = new TKzLogViewer(form.get());
    auto* other = new TTabControl(form.get());
    form->AddObject(other);
    second->SetViewerHost(other);
    second->Write(String(), u"Kz", llInfo, u"x", nullptr, liNone);
    Pump();
    EXPECT_EQ(book->GetResource().Text(), before.Text());
    delete second;
}

TEST_F(FmxLogTest, AFormsOwnStylesAreKeptBesideTheLogStyles)
{
    auto* book = new TStyleBook(form.get());
    TStringList own;
    own.SetText(u"object TLayout\r\n  object TRectangle\r\n    StyleName = 'own'\r\n  end\r\nend");
    book->SetResource(own);
    form->SetStyleBook(book);
    Write(u"Kz", llInfo, u"x");
    Pump();
    const TStringList& merged = book->GetResource();
    EXPECT_EQ(merged[0], u"object TLayout");
    EXPECT_EQ(merged[1], u"object TLayout");
    EXPECT_TRUE(book->HasStyle(u"own"));
    EXPECT_TRUE(book->HasStyle(u"logTreeViewItemFatal"));
    EXPECT_FALSE(IconImage(*viewer->LogTrees(0)->Items(0)).isNull());
}

TEST_F(FmxLogTest, TopLevelItemsNestCountAndGetSelected)
{
    Integer changes = 0;
    TKzLogTreeNode* reported = nullptr;
    viewer->OnChange = [&](TObject*, TKzLogTreeNode* node) {
        ++changes;
        reported = node;
    };
    for (TKzLogIndent indent : {liEnter, liNone, liNone, liLeave})
        Write(u"Kz", llInfo, u"r", indent);
    Pump();
    TKzLogTreeView* tree = viewer->LogTrees(0);
    ASSERT_EQ(tree->Count(), 2);
    EXPECT_EQ(tree->Items(0)->Count(), 2);
    EXPECT_EQ(tree->Items(0)->GetStyleLookup(), u"logTreeViewItemIndent");
    EXPECT_EQ(tree->Items(1)->GetStyleLookup(), u"logTreeViewItemIndentReverse");
    EXPECT_EQ(tree->GetSelected(), tree->Items(1));
    EXPECT_EQ(reported, tree->Items(1));
    EXPECT_EQ(changes, 4);

    viewer->SetMaxItems(2); // counts top-level items only
    Write(u"Kz", llInfo, u"last");
    Pump();
    ASSERT_EQ(tree->Count(), 2);
    EXPECT_EQ(tree->Items(0)->GetStyleLookup(), u"logTreeViewItemIndentReverse");
}

// Each record is selected as it comes, and its OnChange tells of it, while the view catches up
// once a run is placed.
TEST_F(FmxLogTest, RunsOfRecordsEndWithTheNewestInViewAndSelected)
{
    std::vector<String> reported;
    viewer->OnChange = [&](TObject*, TKzLogTreeNode* node) {
        reported.push_back(node ? test::BlockLine(node->GetText(), 0) : String(u"none"));
    };
    form->Show();
    auto view = [&] { return static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget()); };
    test::CheckRunsEndWithTheNewestInView(*viewer, view);
    ASSERT_EQ(reported.size(), 462u);
    for (std::size_t i = 0; i < reported.size(); ++i)
        ASSERT_EQ(reported[i], u"r" + IntToStr(static_cast<Int64>(i)));
    EXPECT_EQ(view()->currentItem(), test::LastRow(*view()));
    EXPECT_TRUE(view()->currentItem()->isSelected());
    EXPECT_TRUE(errors.empty());
}

// Placement follows the last item in display order, at any depth, as the classic face does.
TEST_F(FmxLogTest, BlocksOpenAndCloseAcrossLevels)
{
    test::ForEachBlockCase(*viewer, [](const test::TBlockCase& c, TKzLogTreeView& tree) {
        std::vector<String> lines, styles, expected;
        std::function<void(const TTreeViewItem&, std::size_t)> walk = [&](const TTreeViewItem& item,
                                                                          std::size_t level) {
            lines.push_back(test::BlockLine(item.GetText(), level));
            styles.push_back(item.GetStyleLookup());
            for (Integer i = 0; i < item.Count(); ++i)
                walk(*item.Items(i), level + 1);
        };
        for (Integer i = 0; i < tree.Count(); ++i)
            walk(*tree.Items(i), 0);
        for (Integer picture : c.Pictures)
            expected.push_back(TKzLogTreeNode::StyleOfImage(picture));
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(styles, expected);
    });
    EXPECT_TRUE(errors.empty());
}

TEST_F(FmxLogTest, SaveToFileIndentsByTwoSpaces)
{
    auto* tree = new TKzLogTreeView(form.get());
    TKzLogTreeNode* a = tree->AddChild(nullptr);
    a->SetText(u"A");
    TKzLogTreeNode* c = tree->AddChild(a);
    c->SetText(u"C \u00fc");
    tree->AddChild(c)->SetText(u"D");
    tree->AddChild(nullptr)->SetText(u"B");
    test::TTempFolder folder;
    String file = FromUtf8((folder.Path / "tree.log").string());
    tree->SaveToFile(file);
    EXPECT_EQ(test::ReadFile(ToUtf8(file)), "A\r\n  C \xc3\xbc\r\n    D\r\nB\r\n");
    tree->Clear();
    tree->SaveToFile(file);
    EXPECT_EQ(test::ReadFile(ToUtf8(file)), "");
    EXPECT_THROW(tree->SaveToFile(u"/proc/kz-cannot-be-made.log"), EFCreateError);
}

// However a tree goes, it reports no change of selection on its way out.
TEST_F(FmxLogTest, TreesReportNoChangeOnTheirWayOut)
{
    for (const auto& [way, go] : test::WaysOut(viewer, form)) {
        SetUp();
        auto calls = std::make_shared<int>(0);
        Write(u"Kz", llInfo, u"a");
        Write(u"Kz", llInfo, u"b");
        Pump(); // placing selects the new item
        viewer->OnChange = [calls](TObject*, TKzLogTreeNode*) { ++*calls; };
        form->Show();
        auto* view = static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget());
        QTest::mouseClick(
            view->window()->windowHandle(), Qt::LeftButton, {},
            view->viewport()->mapTo(view->window(), view->visualItemRect(view->topLevelItem(0)).center()));
        ASSERT_EQ(*calls, 1) << way;
        go();
        EXPECT_EQ(*calls, 1) << way;
    }
}

TEST_F(FmxLogTest, ADoubleClickCopiesThroughTheClipboardService)
{
    Write(u"Kz", llError, u"broken");
    Pump();
    form->Show();
    auto* view = static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget());
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    {
        test::TLater later(
            100,
            [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    icon = box->icon();
                test::ClickBoxButton("OK", &text);
            },
            test::IsBoxOpen);
        test::DoubleClick(view->viewport(), view->visualItemRect(view->topLevelItem(0)).center());
    }
    Ref<IFMXClipboardService> clipboard;
    ASSERT_TRUE(TPlatformServices::Current().SupportsPlatformService(clipboard));
    EXPECT_EQ(clipboard->GetClipboard().AsString(), u"broken");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(text.endsWith("The log message has been copied to the clipboard!"));
}

TEST_F(FmxLogTest, AParentOutsideAnyFormIsRefused)
{
    TTabControl loose(nullptr);
    viewer->SetViewerHost(&loose);
    Write(u"Kz", llInfo, u"x");
    Pump();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Invalid class typecast");
    EXPECT_EQ(viewer->Count(), 0);
    viewer->SetViewerHost(nullptr);
}

TEST_F(FmxLogTest, ShowLogViewerOpensTabsForEveryThread)
{
    delete viewer;
    viewer = nullptr;
    ShowLogViewer();
    TForm* shown = nullptr;
    for (Integer i = 0; i < Application().ComponentCount(); ++i)
        if (auto* f = dynamic_cast<TForm*>(Application().Components(i)); f && f->GetCaption() == u"Log")
            shown = f;
    ASSERT_NE(shown, nullptr);
    TKzLogViewer* v = nullptr;
    for (Integer i = 0; i < shown->ComponentCount() && !v; ++i)
        v = dynamic_cast<TKzLogViewer*>(shown->Components(i));
    ASSERT_NE(v, nullptr);
    std::thread([] { Logger().Info(u"one"); }).join();
    std::thread([] { Logger().Info(u"two"); }).join();
    ASSERT_TRUE(test::WaitFor([&] { return v->Count() == 2; }));
    EXPECT_TRUE(errors.empty());
    delete shown;
}

TEST_F(FmxLogTest, TheViewersFormTextReadsBack)
{
    form->SetName(u"LogForm");
    tabs->SetName(u"Tabs");
    viewer->SetName(u"Viewer");
    viewer->SetMaxItems(250);
    viewer->SetOptions({oNewViewerPerThread});
    String text = WriteComponentText(*form);
    EXPECT_NE(text.find(u"MaxItems = 250\r\n    Options = [oNewViewerPerThread]\r\n    ViewerHost = Tabs\r\n"
                        u"    ShowTimeStamp = False\r\n"),
              String::npos)
        << ToUtf8(text);
    TForm copy(nullptr);
    ReadComponentText(text, copy);
    EXPECT_EQ(WriteComponentText(copy), text);
    auto* read = dynamic_cast<TKzLogViewer*>(copy.FindComponent(u"Viewer"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetViewerHost(), copy.FindComponent(u"Tabs"));
}

} // namespace
