/*
 * Runs the log viewer on real widgets. Records enter through the viewer's Write or the shared
 * Logger, some from other threads, wait as queued desktop messages, and become tree nodes when the
 * message loop turns; so the tests write, pump or wait, and then read the trees. The fixture gives
 * each test a form that owns a viewer, and gathers in `errors` the exceptions that reach the
 * application's handler. Tests of mouse and menu behaviour show the form first, because the
 * helpers need a native window to send events to.
 */
#include "../support/Locales.h"
#include "BothFaces.h"
#include "Support.h"
#include "VCL.uKzLogViewer.h"

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>

#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace kz;
using namespace kz::vcl;
namespace fs = std::filesystem;

namespace {

// The form owns the viewer, so `viewer` is a plain pointer that dies with the form. A test that
// deletes the viewer itself must not use the pointer again before setting it anew.
class VclLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An exception thrown while a message is handled does not come back to the test that wrote
        // the record, so its text is kept here for the test to check after pumping.
        Application().OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 600, 400);
        viewer = new TKzLogViewer(form.get());
    }
    void TearDown() override
    {
        // The order matters: the form goes first and takes the viewer along, then messages still
        // waiting are handled, and only then is the handler dropped, which until that point may
        // still write to `errors`.
        form.reset();
        desktop::ProcessMessages();
        Application().OnException = nullptr;
    }
    TPageControl* AddPages()
    {
        auto* pages = new TPageControl(form.get());
        pages->SetParent(form.get());
        pages->SetAlign(TAlign::alClient);
        viewer->SetViewerHost(pages);
        return pages;
    }
    // Goes straight to the viewer and past the Logger, so the test alone decides the name, level,
    // indent and value of the record.
    void Write(const String& logger, TKzLogLevel level, const String& message, TKzLogIndent indent = liNone,
               const TKzLogValue* value = nullptr)
    {
        viewer->Write(String(), logger, level, message, value, indent);
    }
    // Turns the loop until no desktop message is queued, for at most WaitFor's default of 5000 ms.
    // With an empty queue it returns at once, without handling any event.
    static void Pump()
    {
        test::WaitFor([] { return desktop::QueuedMessageCount() == 0; });
    }
    static std::vector<String> Lines(const TKzLogTreeView& tree)
    {
        std::vector<String> lines;
        // The depth of a node becomes leading marks: text "x" at level 2 gives ">>x", and a
        // top-level node gives its bare text.
        tree.Items().ForEach(
            [&](TTreeNode& n) { lines.push_back(String(n.GetLevel(), u'>') + n.GetText()); });
        return lines;
    }
    std::unique_ptr<TForm> form;
    TKzLogViewer* viewer = nullptr;
    std::vector<std::string> errors;
};

// The records of eight threads all arrive, each thread's in order.
void LogFromThreads(int threads, int each)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] {
            // Each thread counts from n0, so a reader can tell a lost, doubled or swapped record
            // from the number alone.
            for (int i = 0; i < each; ++i)
                Logger().Info(u"n" + IntToStr(i));
        });
    // After the joins every record has been handed to the logger, but the trees may not show them
    // yet; callers still have to wait.
    for (auto& w : workers)
        w.join();
}

TEST_F(VclLogTest, OneTreeFillsTheFormAndEachThreadsRecordsArriveInOrder)
{
    // The default limit is 1000 nodes, and 8 x 250 records make 2000, so half of them would be
    // trimmed without this.
    viewer->SetMaxItems(5000);
    form->Show();
    LogFromThreads(8, 250);
    // Count() is asked first because LogTrees throws for an index that has no tree.
    ASSERT_TRUE(
        test::WaitFor([&] { return viewer->Count() == 1 && viewer->LogTrees(0)->Items().Count() == 2000; }));
    TKzLogTreeView* tree = viewer->LogTrees(0);
    EXPECT_EQ(tree->GetName(), u"Log");
    EXPECT_EQ(tree->GetParent(), form.get());
    EXPECT_EQ(desktop::NativeWidget(*tree)->size(), desktop::NativeWidget(*form)->size());
    // Holds the next number expected from each thread, keyed by the id in the text. A new key
    // starts at 0, which fits the first record, n0.
    std::map<String, int> next;
    Integer lastIndex = 0;
    tree->Items().ForEach([&](TTreeNode& n) {
        auto& node = static_cast<TKzLogTreeNode&>(n);
        String text = node.GetText();
        // A line such as "1234 - n7" splits into the id before the dash and, three characters on,
        // the message.
        auto dash = text.find(u" - ");
        ASSERT_NE(dash, String::npos) << ToUtf8(text);
        EXPECT_EQ(text.substr(0, dash), UIntToStr(node.GetNodeData()->ThreadID));
        EXPECT_EQ(text.substr(dash + 3), u"n" + IntToStr(next[text.substr(0, dash)]++));
        // Threads may interleave, but the index must rise strictly from node to node over the
        // whole tree.
        EXPECT_GT(node.GetNodeData()->Index, lastIndex);
        lastIndex = node.GetNodeData()->Index;
    });
    EXPECT_EQ(next.size(), 8u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(VclLogTest, EachThreadGetsAPageOfItsOwn)
{
    TPageControl* pages = AddPages();
    viewer->SetOptions({oNewViewerPerThread});
    LogFromThreads(8, 100);
    ASSERT_TRUE(
        test::WaitFor([&] { return viewer->Count() == 8 && viewer->LogTrees(7)->Items().Count() == 100; }));
    ASSERT_EQ(pages->PageCount(), 8);
    for (Integer i = 0; i < 8; ++i) {
        TKzLogTreeView* tree = viewer->LogTrees(i);
        // Which thread gets which page depends on scheduling, so the id is taken from the page's
        // first node and not assumed.
        LongWord thread = static_cast<TKzLogTreeNode*>(tree->Items().GetFirstNode())->GetNodeData()->ThreadID;
        EXPECT_EQ(pages->Pages(i)->GetCaption(), u"Log (" + UIntToStr(thread) + u")");
        // A component name allows neither blanks nor parentheses, and each becomes an underscore:
        // "Log (1234)" turns into "Log__1234_".
        EXPECT_EQ(tree->GetName(), u"Log__" + UIntToStr(thread) + u"_");
        EXPECT_EQ(tree->GetParent(), pages->Pages(i));
        std::vector<String> lines = Lines(*tree);
        ASSERT_EQ(lines.size(), 100u);
        for (int n = 0; n < 100; ++n)
            EXPECT_EQ(lines[static_cast<std::size_t>(n)],
                      u"n" + IntToStr(n)); // no thread id: the page has it
    }
}

TEST_F(VclLogTest, CategoriesNameTheirPagesAndTrees)
{
    TPageControl* pages = AddPages();
    viewer->SetOptions({oNewViewerPerCategory});
    // A caption loses a leading "root.", while the tree's name keeps it with underscores for the
    // dots. A leading digit gets an underscore put before it, and a letter outside ASCII becomes a
    // single one.
    struct Case
    {
        String Logger, Caption, TreeName;
    };
    const Case cases[] = {
        {u"root.net.smtp", u"net.smtp", u"root_net_smtp"},
        {u"net-smtp", u"net-smtp", u"net_smtp"},  // would be refused as a name
        {u"1st pass", u"1st pass", u"_1st_pass"}, // likewise
        {u"Sch\u00f6n", u"Sch\u00f6n", u"Sch_n"},
    };
    for (const Case& c : cases)
        Write(c.Logger, llInfo, u"first");
    Write(u"ROOT.net.smtp", llInfo, u"second"); // the match ignores case
    Pump();
    // The streamed front() is evaluated only when the expectation fails, and then the list has an
    // element.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Five records make four trees, because the upper-case ROOT.net.smtp joined the first one.
    ASSERT_EQ(viewer->Count(), 4);
    for (Integer i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->Pages(i)->GetCaption(), cases[i].Caption);
        EXPECT_EQ(viewer->LogTrees(i)->GetName(), cases[i].TreeName);
    }
    EXPECT_EQ(viewer->LogTrees(0)->Items().Count(), 2);
    // Names that are already valid pass unchanged, the empty one included.
    for (const char16_t* accepted : {u"Log__1234_", u"root_net_smtp", u"_x9", u""})
        EXPECT_EQ(logviewer::CleanTabName(accepted), accepted);
}

TEST_F(VclLogTest, ASecondTreeNeedsPagesOrAParentEvent)
{
    viewer->SetOptions({oNewViewerPerCategory});
    // A plain form can hold one tree but has no pages to add. So "one" gets its tree, "two" is
    // reported as an error, and the later record for "one" still arrives, which makes two nodes.
    viewer->SetViewerHost(form.get());
    Write(u"one", llInfo, u"a");
    Write(u"two", llInfo, u"b");
    Write(u"one", llInfo, u"c");
    Pump();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(FromUtf8(errors[0]), logviewer::SNeedParentOrPageHost);
    ASSERT_EQ(viewer->Count(), 1);
    EXPECT_EQ(viewer->LogTrees(0)->Items().Count(), 2);

    errors.clear();
    TKzLogViewer orphan(nullptr); // neither a host nor a form to own it
    // Write itself does not report the lack of a parent; the error appears while pumping, so the
    // viewer has to live until then.
    orphan.Write(String(), u"x", llInfo, u"lost", nullptr, liNone);
    Pump();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(FromUtf8(errors[0]), logviewer::SNeedParentOrHost);
}

TEST_F(VclLogTest, BlocksOpenAndCloseAcrossLevels)
{
    // The shared cases bring the expected lines and pictures; the lambda only reads text, level
    // and image index from this kind of tree.
    test::ForEachBlockCase(*viewer, [](const test::TBlockCase& c, TKzLogTreeView& tree) {
        std::vector<String> lines;
        std::vector<Integer> pictures;
        tree.Items().ForEach([&](TTreeNode& n) {
            lines.push_back(test::BlockLine(n.GetText(), static_cast<std::size_t>(n.GetLevel())));
            pictures.push_back(n.GetImageIndex());
        });
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(pictures, c.Pictures);
    });
    EXPECT_TRUE(errors.empty());
}

TEST_F(VclLogTest, ALineShowsMessageValueAndOnRequestTheTime)
{
    // With a viewer per thread the lines carry no thread id, so whole texts can be compared.
    viewer->SetOptions({oNewViewerPerThread});
    TKzLogValue v42 = TKzLogValue::FromValue(Variant(Integer(42)));
    Exception boom(u"boom");
    TKzLogValue error = TKzLogValue::FromException(boom);
    // The two lengths lie on either side of a limit: after 79 characters the value is shown as " =
    // 42", after 80 only as " = ..., ".
    String m79(79, u'm'), m80(80, u'm');
    Write(u"Kz", llInfo, m79, liNone, &v42);
    Write(u"Kz", llInfo, m80, liNone, &v42);
    // Two colons make a counter, shown by its bare name; with a single colon the text stays an
    // ordinary message.
    Write(u"Kz", llInfo, u"#counter::Requests]");
    Write(u"Kz", llInfo, u"#counter:Requests]");
    Write(u"Kz", llError, u"boom", liNone, &error);
    Write(u"Kz", llDebug, u"");
    Pump();
    TKzLogTreeView* tree = viewer->LogTrees(0);
    ASSERT_EQ(tree->Items().Count(), 6);
    std::vector<String> expected = {m79 + u" = 42",        m80 + u" = ..., ",   u"Requests",
                                    u"#counter:Requests]", u"Exception = boom", u""};
    EXPECT_EQ(Lines(*tree), expected);
    auto* counter = static_cast<TKzLogTreeNode*>(tree->Items().TopLevelItem(2));
    EXPECT_TRUE(counter->GetNodeData()->IsCounter);
    EXPECT_FALSE(static_cast<TKzLogTreeNode*>(tree->Items().TopLevelItem(3))->GetNodeData()->IsCounter);
    EXPECT_EQ(static_cast<TKzLogTreeNode*>(tree->Items().TopLevelItem(4))->GetNodeData()->ExceptionClass,
              u"Exception");
    // -1 means no picture, which is what a debug record gets.
    EXPECT_EQ(tree->Items().TopLevelItem(5)->GetImageIndex(), -1);

    // NodeText is called on data filled in by hand, because a written record would bring a thread
    // id and time that the test cannot foresee.
    TLogNodeData at{};
    at.ThreadID = 1234;
    at.Timestamp = EncodeTime(10, 15, 2, 0);
    at.LogMessage = u"start";
    // Empty options bring the thread id back to the front of the line.
    viewer->SetOptions({});
    viewer->SetShowTimeStamp(true);
    EXPECT_EQ(logviewer::NodeText(at, viewer), u"1234 - 10:15:02 - start");
    // The locale holds until the test ends. The time is moved to 22:15:02 so that a twelve-hour
    // format shows itself, as 10:15:02 PM.
    test::TTimeLocale american("en_US.UTF-8"); // the user's long time format
    at.Timestamp = EncodeTime(22, 15, 2, 0);
    EXPECT_EQ(logviewer::NodeText(at, viewer), u"1234 - 10:15:02 PM - start");
}

TEST_F(VclLogTest, MaxItemsTrimsTheOldestNodes)
{
    try {
        viewer->SetMaxItems(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(FromUtf8(e.what()), logviewer::SMaxItemsTooSmall);
    }
    // The refused 0 must leave the former limit in place.
    EXPECT_EQ(viewer->GetMaxItems(), 1000);
    viewer->SetMaxItems(3);
    for (int i = 0; i < 4; ++i)
        Write(u"Kz", llInfo, u"r" + IntToStr(i));
    Pump();
    std::vector<String> lines = Lines(*viewer->LogTrees(0));
    ASSERT_EQ(lines.size(), 3u);
    // Four records against a limit of 3 push out r0, so r1 leads. The text is searched, not
    // compared, because the line starts with a thread id.
    EXPECT_NE(lines[0].find(u"r1"), String::npos);

    // A block bigger than the limit goes whole, with the node just placed.
    viewer->Clear();
    viewer->SetMaxItems(2);
    for (TKzLogIndent indent : {liEnter, liNone, liNone, liNone})
        Write(u"Kz", llInfo, u"b", indent);
    Pump();
    // Only an upper bound is checked: removing the block's first node takes its children along, so
    // fewer than two nodes may be left.
    EXPECT_LE(viewer->LogTrees(0)->Items().Count(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(VclLogTest, RunsOfRecordsEndWithTheNewestInView)
{
    form->Show();
    // LogTrees(0) throws while there is no tree, so the view is passed as a function to call and
    // not as a pointer.
    test::CheckRunsEndWithTheNewestInView(
        *viewer, [&] { return static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget()); });
    EXPECT_TRUE(errors.empty());
}

TEST_F(VclLogTest, ADisabledViewerDropsRecordsAndKeepsItsCount)
{
    Write(u"Kz", llInfo, u"before");
    Pump();
    Integer first =
        static_cast<TKzLogTreeNode*>(viewer->LogTrees(0)->Items().GetFirstNode())->GetNodeData()->Index;
    viewer->SetEnabled(false);
    for (int i = 0; i < 5; ++i)
        Write(u"Kz", llInfo, u"dropped");
    // Pumping before the viewer is enabled again keeps records written in between from being
    // handled as if it had been on all along.
    Pump();
    viewer->SetEnabled(true);
    Write(u"Kz", llInfo, u"after");
    Pump();
    TKzLogTreeView* tree = viewer->LogTrees(0);
    ASSERT_EQ(tree->Items().Count(), 2);
    // The five dropped records use up no numbers: the next index is first + 1, not first + 6.
    EXPECT_EQ(static_cast<TKzLogTreeNode*>(tree->Items().TopLevelItem(1))->GetNodeData()->Index, first + 1);
}

TEST_F(VclLogTest, RecordsThatCannotBeShownAreFreed)
{
    for (int i = 0; i < 100; ++i)
        Write(u"Kz", llInfo, u"queued");
    // Nothing has been pumped, so each Write still stands as one queued message.
    EXPECT_EQ(desktop::QueuedMessageCount(), 100u);
    delete viewer; // frees the queued records unseen
    EXPECT_EQ(desktop::QueuedMessageCount(), 0u);
    viewer = new TKzLogViewer(form.get());
    // The viewer lives on without its window, so a record written now has nowhere to be posted.
    // The count below shows that nothing was queued.
    desktop::DeallocateHWnd(viewer->GetHandle());
    Write(u"Kz", llInfo, u"no window"); // the post fails; the record is freed
    EXPECT_EQ(desktop::QueuedMessageCount(), 0u);
}

TEST_F(VclLogTest, ViewersMayGoWhileOtherThreadsLog)
{
    // With the fixture's viewer gone, the twenty made below are the only ones, and the logger has
    // to end without appenders.
    delete viewer;
    viewer = nullptr;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int n = 1; !stop; ++n) {
                Logger().Warning(u"busy");
                // A short sleep after every 50 records keeps the threads from flooding the queue
                // without pause.
                if (n % 50 == 0) Sleep(1);
            }
        });
    for (int round = 0; round < 20; ++round) {
        auto* v = new TKzLogViewer(form.get());
        v->SetMaxItems(50);
        // The condition never holds, so this simply turns the loop for about 5 ms while records
        // pour in.
        test::WaitFor([] { return false; }, 5);
        // The threads are still logging here, so the viewer has to leave the logger while records
        // may be on their way to it.
        delete v;
    }
    // Must come before the joins, which would otherwise wait forever on endless loops.
    stop = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(Logger().AppenderCount(), 0);
    desktop::ProcessMessages();
}

TEST_F(VclLogTest, ADoubleClickCopiesTheValueAndConfirms)
{
    // Message and value differ, so the clipboard shows which one was copied. The second record has
    // no value, and its message is copied instead.
    TKzLogValue v = TKzLogValue::FromValue(Variant(String(u"v\u00e4lue")));
    Write(u"Kz", llWarning, u"careful", liNone, &v);
    Write(u"Kz", llInfo, u"plain");
    Pump();
    form->Show();
    auto* view = static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget());
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    {
        // The double click returns only after the box it opens is closed, so the answer has to be
        // set up beforehand.
        test::TLater later(
            100,
            [&] {
                // The icon can be read only while the box is up, so it is taken here, just before
                // the click that closes it.
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    icon = box->icon();
                test::ClickBoxButton("OK", &text);
            },
            test::IsBoxOpen);
        // visualItemRect answers in viewport coordinates, so the viewport, not the view, is the
        // widget to click on.
        test::DoubleClick(view->viewport(), view->visualItemRect(view->topLevelItem(0)).center());
    }
    EXPECT_EQ(Clipboard().GetAsText(), u"v\u00e4lue");
    EXPECT_EQ(text.toStdU16String(),
              String(u"careful\r\n\r\nThe log value has been copied to the clipboard!"));
    // The icon follows the level of the record, here llWarning.
    EXPECT_EQ(icon, QMessageBox::Warning);
    {
        test::TLater later(
            100, [&] { test::ClickBoxButton("OK", &text); }, test::IsBoxOpen);
        test::DoubleClick(view->viewport(), view->visualItemRect(view->topLevelItem(1)).center());
    }
    EXPECT_EQ(Clipboard().GetAsText(), u"plain");
    EXPECT_EQ(text.toStdU16String(),
              String(u"plain\r\n\r\nThe log message has been copied to the clipboard!"));
}

TEST_F(VclLogTest, SelectingANodeReportsIt)
{
    TObject* sender = nullptr;
    TKzLogTreeNode* selected = nullptr;
    viewer->OnChange = [&](TObject* s, TKzLogTreeNode* n) {
        sender = s;
        selected = n;
    };
    Write(u"Kz", llInfo, u"a");
    Write(u"Kz", llInfo, u"b");
    Pump();
    EXPECT_EQ(selected, nullptr); // placing does not select
    form->Show();
    auto* view = static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget());
    // The click goes to the native window, so the centre of the second row is first mapped from
    // the viewport to the window.
    QTest::mouseClick(
        view->window()->windowHandle(), Qt::LeftButton, {},
        view->viewport()->mapTo(view->window(), view->visualItemRect(view->topLevelItem(1)).center()));
    // The sender is the tree that holds the node, not the viewer that carries the handler.
    EXPECT_EQ(sender, viewer->LogTrees(0));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->GetNodeData()->LogMessage, u"b");
}

// However a tree goes, it reports no change of selection on its way out: by then the host's
// handler, or what it refers to, may be gone.
TEST_F(VclLogTest, TreesReportNoChangeOnTheirWayOut)
{
    for (const auto& [way, go] : test::WaysOut(viewer, form)) {
        // A way out may have destroyed the form or the viewer, so each round builds both anew. The
        // viewer belongs to the new form.
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 600, 400);
        viewer = new TKzLogViewer(form.get());
        // The handler shares the counter, so the count can still be read after the viewer and its
        // handler are gone.
        auto calls = std::make_shared<int>(0);
        viewer->OnChange = [calls](TObject*, TKzLogTreeNode*) { ++*calls; };
        Write(u"Kz", llInfo, u"a");
        Write(u"Kz", llInfo, u"b");
        Pump();
        form->Show();
        auto* view = static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget());
        QTest::mouseClick(
            view->window()->windowHandle(), Qt::LeftButton, {},
            view->viewport()->mapTo(view->window(), view->visualItemRect(view->topLevelItem(1)).center()));
        // One real selection first proves that the handler is connected; without it, an unchanged
        // count after go() would prove nothing.
        ASSERT_EQ(*calls, 1) << way;
        go();
        EXPECT_EQ(*calls, 1) << way;
    }
}

TEST_F(VclLogTest, SaveAsWritesTheTreeAsIndentedText)
{
    viewer->SetOptions({oNewViewerPerThread});
    // The first record opens a block, the second lies inside it, and the third closes it, which
    // gives the file one indented line between two plain ones.
    for (auto [indent, message] : std::vector<std::pair<TKzLogIndent, String>>{
             {liEnter, u"open"}, {liNone, u"inside \u00e9"}, {liLeave, u"close"}})
        Write(u"Kz", llInfo, message, indent);
    Pump();
    form->Show();
    test::TTempFolder folder;
    fs::path file = folder.Path / "saved.log";
    auto* view = static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget());
    {
        // Both helpers must exist before the right click, which blocks in the menu. The menu
        // helper chooses Save As, that opens the dialog, and this one waits until the dialog is
        // active.
        test::TLater chooseFile(
            400, [&] { test::AcceptSaveDialog(QString::fromStdString(file.string())); },
            test::IsSaveDialogOpen);
        test::TLater chooseItem(
            100, [] { test::ChooseMenuItem("Save As"); }, test::IsMenuOpen);
        test::RightClick(view->viewport(), QPoint(5, 5));
    }
    // A level becomes one tab, lines end in \r\n, and the text is UTF-8 with no mark at the front:
    // the accented letter is the two bytes c3 a9.
    EXPECT_EQ(test::ReadFile(file), "open\r\n\tinside \xc3\xa9\r\nclose\r\n");
    EXPECT_TRUE(errors.empty());

    // A file that cannot be written is reported, and nothing breaks.
    {
        // /proc lets no process create files in it, so opening fails even for root.
        test::TLater chooseFile(
            400, [] { test::AcceptSaveDialog("/proc/kz-cannot-be-made.log"); }, test::IsSaveDialogOpen);
        test::TLater chooseItem(
            100, [] { test::ChooseMenuItem("Save As"); }, test::IsMenuOpen);
        test::RightClick(view->viewport(), QPoint(5, 5));
    }
    ASSERT_EQ(errors.size(), 1u);
    // Only the start of the message is compared; what follows it is left open.
    EXPECT_EQ(errors[0].rfind("Cannot create file \"/proc/kz-cannot-be-made.log\".", 0), 0u) << errors[0];
}

TEST_F(VclLogTest, ThePopupsClearEmptiesTheLoggerButNotTheTrees)
{
    // Goes through the Logger, because a record written straight to the viewer would not enter the
    // history that Clear has to empty.
    Logger().Info(u"kept");
    Pump();
    form->Show();
    auto* view = static_cast<QTreeWidget*>(viewer->LogTrees(0)->NativeWidget());
    {
        test::TLater chooseItem(
            100, [] { test::ChooseMenuItem("Clear"); }, test::IsMenuOpen);
        test::RightClick(view->viewport(), QPoint(5, 5));
    }
    EXPECT_TRUE(Logger().History().empty());
    EXPECT_EQ(viewer->LogTrees(0)->Items().Count(), 1);
}

TEST_F(VclLogTest, ClearFreesTheParentsThatTheHostGave)
{
    viewer->SetOptions({oNewViewerPerCategory});
    std::vector<String> captions;
    viewer->OnGetViewerParent = [&](const String& caption) -> TWinControl* {
        captions.push_back(caption);
        // The form owns the panel and is its parent, yet the viewer's Clear is expected to free
        // it.
        auto* panel = new TPanel(form.get());
        panel->SetParent(form.get());
        return panel;
    };
    TKzLogTreeView* made = nullptr;
    viewer->OnCreateViewer = [&](TObject*, TKzLogTreeView* tree) { made = tree; };
    Write(u"root.a", llInfo, u"x");
    Write(u"b", llInfo, u"y");
    Pump();
    // The handler gets the full logger name, "root.a", where the caption of a page would drop the
    // "root.".
    EXPECT_EQ(captions, (std::vector<String>{u"root.a", u"b"}));
    // The handler keeps only the latest tree, which is the second one.
    EXPECT_EQ(made, viewer->LogTrees(1));
    EXPECT_EQ(form->ControlCount(), 2);
    viewer->Clear();
    EXPECT_EQ(viewer->Count(), 0);
    // Both panels are gone from the form, not just the trees inside them.
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_THROW(viewer->LogTrees(0), EListError);
}

TEST_F(VclLogTest, TheViewersFormTextReadsBack)
{
    // The reader has to make the viewer from its class name in the text, so the class must be
    // registered first.
    RegisterClass<TKzLogViewer>();
    form->SetName(u"LogForm");
    TPageControl* pages = AddPages();
    // ViewerHost is written as the name of the component it points to, so the pages need a name.
    pages->SetName(u"Pages");
    viewer->SetName(u"Viewer");
    viewer->SetMaxItems(500);
    viewer->SetOptions({oNewViewerPerCategory, oNewViewerPerThread});
    viewer->SetShowTimeStamp(true);
    String text = WriteComponentText(*form);
    EXPECT_NE(
        text.find(u"  object Viewer: TKzLogViewer\r\n    MaxItems = 500\r\n"
                  u"    Options = [oNewViewerPerCategory, oNewViewerPerThread]\r\n    ViewerHost = Pages\r\n"
                  u"    ShowTimeStamp = True\r\n  end"),
        String::npos)
        << ToUtf8(text);
    TForm copy(nullptr);
    ReadComponentText(text, copy);
    // Writing the copy again must give the same text, which covers every property the writer puts
    // out.
    EXPECT_EQ(WriteComponentText(copy), text);
    auto* read = dynamic_cast<TKzLogViewer*>(copy.FindComponent(u"Viewer"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetMaxItems(), 500);
    // The reference has to lead to the copy's own pages, not to those of the original form.
    EXPECT_EQ(read->GetViewerHost(), copy.FindComponent(u"Pages"));
    // A limit of 0 is refused when it comes from text as well.
    EXPECT_THROW(
        ReadComponentText(
            u"object F: TForm\r\n  object V: TKzLogViewer\r\n    MaxItems = 0\r\n  end\r\nend\r\n", copy),
        Exception);
}

TEST_F(VclLogTest, TheViewersHandlersReadBackByTheirMethodNames)
{
    using THost = TKzLogViewer::THost;
    using TNode = TKzLogViewer::TNode;
    using TTree = TKzLogViewer::TTree;
    RegisterClass<TKzLogViewer>();
    std::vector<std::string> calls;
    // Each handler leaves a word of its own in `calls`, so a handler read back under the wrong
    // name would show.
    const std::function<THost*(const String&)> giveParent = [&calls](const String&) {
        calls.push_back("parent");
        return static_cast<THost*>(nullptr);
    };
    const std::function<void(TObject*, TNode*)> nodeChanged = [&calls](TObject*, TNode*) {
        calls.push_back("change");
    };
    const std::function<void(TObject*, TTree*)> treeMade = [&calls](TObject*, TTree*) {
        calls.push_back("created");
    };
    // Gives a root the names under which the reader looks up handlers. It has to run before the
    // text is read into that root.
    auto publish = [&](TComponent& root) {
        root.RegisterMethod(u"GiveParent", giveParent);
        root.RegisterMethod(u"NodeChanged", nodeChanged);
        root.RegisterMethod(u"TreeMade", treeMade);
    };
    form->SetName(u"LogForm");
    viewer->SetName(u"Viewer");
    // The function is paired with its method name, since the name is what the text can hold.
    viewer->OnGetViewerParent = {giveParent, u"GiveParent"};
    viewer->OnChange = {nodeChanged, u"NodeChanged"};
    viewer->OnCreateViewer = {treeMade, u"TreeMade"};
    const String text = WriteComponentText(*form);
    EXPECT_NE(text.find(u"    ShowTimeStamp = False\r\n    OnGetViewerParent = GiveParent\r\n"
                        u"    OnChange = NodeChanged\r\n    OnCreateViewer = TreeMade\r\n  end"),
              String::npos)
        << ToUtf8(text);

    TForm copy(nullptr);
    publish(copy);
    ReadComponentText(text, copy);
    EXPECT_EQ(WriteComponentText(copy), text);
    auto* read = dynamic_cast<TKzLogViewer*>(copy.FindComponent(u"Viewer"));
    ASSERT_NE(read, nullptr);
    // Calling the three events shows that each name led to its own function and not merely to some
    // handler.
    read->OnGetViewerParent(u"Log");
    read->OnChange(read, nullptr);
    read->OnCreateViewer(read, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"parent", "change", "created"}));
    TForm bare(nullptr);
    EXPECT_THROW(ReadComponentText(text, bare), Exception); // the methods are not published there
}

TEST_F(VclLogTest, ShowLogViewerOpensPagesForEveryThread)
{
    // The call hands back no form, so the test looks for it among the application's components by
    // its caption, "Log".
    ShowLogViewer();
    TForm* shown = nullptr;
    for (Integer i = 0; i < Application().ComponentCount(); ++i)
        if (auto* f = dynamic_cast<TForm*>(Application().Components(i)); f && f->GetCaption() == u"Log")
            shown = f;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetWidth(), 800);
    TKzLogViewer* v = nullptr;
    TPageControl* pages = nullptr;
    for (Integer i = 0; i < shown->ComponentCount(); ++i) {
        // The tests for null keep the first component of each kind.
        if (!v) v = dynamic_cast<TKzLogViewer*>(shown->Components(i));
        if (!pages) pages = dynamic_cast<TPageControl*>(shown->Components(i));
    }
    ASSERT_NE(v, nullptr);
    ASSERT_NE(pages, nullptr);
    delete viewer; // only the shown viewer listens
    viewer = nullptr;
    LogFromThreads(2, 10);
    ASSERT_TRUE(test::WaitFor([&] { return v->Count() == 2 && v->LogTrees(1)->Items().Count() == 10; }));
    EXPECT_EQ(pages->PageCount(), 2);
    // Only the start is checked, because the thread id in the parentheses changes from run to run.
    EXPECT_EQ(pages->Pages(0)->GetCaption().rfind(u"Kz (", 0), 0u);
    EXPECT_TRUE(errors.empty());
    // The form belongs to the application and not to the fixture, so it would outlive this test,
    // viewer included.
    delete shown;
}

TEST_F(VclLogTest, LongAndForeignTextIsShownWhole)
{
    String huge(100000, u'\u4e2d');
    String name;
    // 300 characters of two bytes each make 600 bytes in UTF-8, more than the node keeps of a
    // logger name. The message, in contrast, has to arrive uncut.
    for (int i = 0; i < 300; ++i)
        name += u'\u00e9';
    viewer->SetOptions({oNewViewerPerCategory});
    Write(name, llError, huge);
    Pump();
    ASSERT_EQ(viewer->Count(), 1);
    auto* node = static_cast<TKzLogTreeNode*>(viewer->LogTrees(0)->Items().GetFirstNode());
    EXPECT_EQ(node->GetNodeData()->LogMessage, huge);
    std::string logger = node->GetNodeData()->LoggerName.ToString();
    // The cut falls between characters, so the stored bytes still convert back to the start of the
    // name.
    EXPECT_EQ(logger.size(), 254u); // 127 whole two-byte characters
    EXPECT_EQ(FromUtf8(logger), name.substr(0, 127));
    EXPECT_TRUE(errors.empty());
}

} // namespace
