/*
 * Tests the message queue that stands in for the Windows one: posting, peeking, handling, and
 * message boxes that run their own loop. Recorder windows note what reaches them, and the tests
 * compare that with what was posted, in number and in order. Messages wait until ProcessMessages,
 * HandleOneMessage or the Qt event loop hands them out, while SendMessage calls the window
 * directly. The fixture makes the application object first and empties the queue after each test,
 * so counts start from zero.
 */
#include <kz/desktop/User.h>
#include <kz/desktop/Vcl.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kz;
using namespace kz::desktop;

namespace {

// A hidden window that records what it receives.
struct Recorder
{
    // Stands before Window because members are made in this order and the handler writes to it.
    std::vector<TMsg> Received;
    // The handler holds this, so a Recorder has to stay where it was made and must not be copied.
    HWND Window = AllocateHWnd([this](UINT m, WPARAM w, LPARAM l) {
        // Noted before the throw below, so a message whose handler fails still counts as received.
        Received.push_back({Window, m, w, l});
        if (m == WM_USER + 99) throw Exception(u"handler failed");
        // An answer that depends on the message lets a test see that SendMessage returns the
        // handler's own result.
        return static_cast<LRESULT>(m + 1);
    });
    ~Recorder() { DeallocateHWnd(Window); }
};

class MessageTest : public ::testing::Test
{
protected:
    void SetUp() override { vcl::Application(); }
    // A test's OnException may refer to its local variables, which are gone by now, so it is taken
    // off before the remaining messages run.
    void TearDown() override
    {
        vcl::Application().OnException = nullptr;
        ProcessMessages();
    }
};

TEST_F(MessageTest, PostFromManyThreadsKeepsEachThreadsOrder)
{
    // wParam carries the thread and lParam its running number, 8 x 500 = 4000 messages in all.
    Recorder r;
    constexpr int kThreads = 8, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(PostMessage(r.Window, WM_USER + 1, static_cast<WPARAM>(t), i));
        });
    // Joined before the queue is handled, so that the full number is waiting.
    for (auto& t : threads)
        t.join();
    ProcessMessages();
    ASSERT_EQ(r.Received.size(), static_cast<std::size_t>(kThreads * kEach));
    // The next number expected from each thread. Messages of different threads may mix freely;
    // within one thread a lost, doubled or swapped message breaks the count.
    std::vector<LPARAM> next(kThreads, 0);
    for (const TMsg& m : r.Received)
        EXPECT_EQ(m.lParam, next[m.wParam]++);
}

TEST_F(MessageTest, TheEventLoopServesTheQueue)
{
    Recorder r;
    // Posted from another thread, and ProcessMessages is not called: the Qt loop below has to
    // deliver it unaided.
    std::thread([&] { PostMessage(r.Window, WM_USER + 2, 7, 8); }).join();
    QTimer limit; // a member timer, so that it cannot fire into later tests
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(2000);
    // Looks each millisecond whether the message came and then ends the loop with 0. If none
    // comes, the limit ends it with 1 after two seconds, and the test fails instead of hanging.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!r.Received.empty()) QCoreApplication::exit(0);
    });
    poll.start(1);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    ASSERT_EQ(r.Received.size(), 1u);
    EXPECT_EQ(r.Received[0].wParam, 7u);
}

TEST_F(MessageTest, PeekFiltersAndHandleOneTakesTheFirst)
{
    Recorder a, b;
    PostMessage(a.Window, WM_USER + 1, 1, 0);
    PostMessage(b.Window, WM_USER + 2, 2, 0);
    PostMessage(a.Window, WM_USER + 3, 3, 0);
    TMsg msg;
    // With 0 for both bounds the number does not matter. The filter reaches past a's older message
    // and, with PM_NOREMOVE, leaves b's in the queue.
    ASSERT_TRUE(PeekMessage(msg, b.Window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessage(msg, a.Window, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(msg, a.Window, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
    // Three were posted and one was taken out; the peeks without removal changed nothing.
    EXPECT_EQ(QueuedMessageCount(), 2u);
    // Takes the oldest message, which is a's first, and leaves b's waiting.
    ASSERT_TRUE(HandleOneMessage());
    ASSERT_EQ(a.Received.size(), 1u);
    EXPECT_TRUE(b.Received.empty());
    ProcessMessages();
    EXPECT_EQ(b.Received.size(), 1u);
    EXPECT_EQ(SendMessage(a.Window, WM_USER + 5, 0, 0), static_cast<LRESULT>(WM_USER + 6));
}

// Taking one window's messages out from between another's, by window, by number or by both,
// leaves the rest in posting order.
TEST_F(MessageTest, FilteredPeeksLeaveTheRestInOrder)
{
    Recorder a, b, c;
    // Posts 18 messages in turn: a, b, c, six times over. The numbers for b alternate, WM_USER + 2
    // for even i and + 3 for odd i, so a filter by number has to pick from its middle.
    for (WPARAM i = 0; i < 6; ++i) {
        PostMessage(a.Window, WM_USER + 1, i, 0);
        PostMessage(b.Window, WM_USER + 2 + (i % 2), i, 0);
        PostMessage(c.Window, WM_USER + 4, i, 0);
    }
    TMsg msg;
    std::vector<WPARAM> drained;
    while (PeekMessage(msg, a.Window, WM_USER + 1, WM_USER + 1, PM_REMOVE))
        drained.push_back(msg.wParam);
    EXPECT_EQ(drained, (std::vector<WPARAM>{0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(PeekMessage(msg, b.Window, WM_USER + 3, WM_USER + 3, PM_REMOVE)); // from b's middle
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(PeekMessage(msg, 0, WM_USER + 4, WM_USER + 4, PM_REMOVE)); // any window's
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.hwnd, c.Window);
    EXPECT_FALSE(PeekMessage(msg, a.Window, 0, 0, PM_NOREMOVE));
    // 18 less the six of a, one of b and one of c. The ten left are five of b and five of c.
    EXPECT_EQ(QueuedMessageCount(), 10u);
    // Destroying the window drops its five waiting messages and leaves those of b.
    DeallocateHWnd(c.Window);
    // The destructor of c calls DeallocateHWnd once more and must not be given the old handle
    // again.
    c.Window = 0;
    EXPECT_EQ(QueuedMessageCount(), 5u);
    ASSERT_TRUE(PeekMessage(msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, b.Window);
    EXPECT_EQ(msg.wParam, 0u);
    ProcessMessages();
    std::vector<WPARAM> rest;
    for (const TMsg& m : b.Received)
        rest.push_back(m.wParam);
    // Number 1 was taken out by the peek above; the others arrive in the order they were posted.
    EXPECT_EQ(rest, (std::vector<WPARAM>{0, 2, 3, 4, 5}));
    EXPECT_TRUE(a.Received.empty());
    EXPECT_TRUE(c.Received.empty());
    EXPECT_EQ(QueuedMessageCount(), 0u);
    PostMessage(b.Window, WM_USER + 9, 9, 0); // the queue goes on after every kind of removal
    ASSERT_TRUE(HandleOneMessage());
    EXPECT_EQ(b.Received.back().wParam, 9u);
}

TEST_F(MessageTest, StaleHandlesAreRefused)
{
    HWND stale;
    {
        // Lives just for this block: its handle is kept while the window is destroyed with a
        // message still waiting.
        Recorder r;
        stale = r.Window;
        PostMessage(stale, WM_USER, 0, 0);
    }
    EXPECT_EQ(QueuedMessageCount(), 0u); // destroying a window drops its messages
    EXPECT_FALSE(IsWindow(stale));
    // Cleared first, so that the code read below can come from the failed post and nothing
    // earlier.
    SetLastError(0);
    EXPECT_FALSE(PostMessage(stale, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    Recorder fresh;
    // A new window must not get the old number at once, or a stale handle would reach a stranger.
    EXPECT_NE(fresh.Window, stale);
}

TEST_F(MessageTest, AHandlersExceptionGoesToTheApplication)
{
    Recorder r;
    String seen;
    // Refers to the local variable; TearDown removes the handler again.
    vcl::Application().OnException = [&](TObject*, const std::exception& e) { seen = FromUtf8(e.what()); };
    // This number makes the Recorder throw; the next message is an ordinary one that has to arrive
    // all the same.
    PostMessage(r.Window, WM_USER + 99, 0, 0);
    PostMessage(r.Window, WM_USER + 1, 0, 0);
    ProcessMessages();
    EXPECT_EQ(seen, u"handler failed");
    EXPECT_EQ(r.Received.size(), 2u); // the queue goes on after the failure
}

TEST_F(MessageTest, ABoxTimesOut)
{
    auto start = GetTickCount64();
    EXPECT_EQ(MessageBoxTimeoutW(0, u"Waiting", u"Test", MB_YESNO | MB_ICONQUESTION, 0, 200), IDTIMEOUT);
    // Asks for 150 of the 200 ms, which leaves room for coarse timers.
    EXPECT_GE(GetTickCount64() - start, 150u);
}

TEST_F(MessageTest, ABoxAnswersTheButtonPressed)
{
    struct Case
    {
        UINT Type;
        const char* Button; // clicked with the mouse; nullptr: the key is pressed
        int Key;
        int Expected;
    };
    // Escape answers Cancel where there is such a button; in a box with OK alone it answers OK.
    for (Case c :
         {Case{MB_YESNO, "&No", 0, IDNO}, Case{MB_YESNOCANCEL, "&Yes", 0, IDYES},
          Case{MB_ABORTRETRYIGNORE, "&Ignore", 0, IDIGNORE},
          Case{MB_OKCANCEL, nullptr, Qt::Key_Escape, IDCANCEL}, Case{MB_OK, nullptr, Qt::Key_Escape, IDOK}}) {
        // Started before the box opens, as MessageBoxTimeoutW blocks until it is answered. The
        // timer fires from the loop of the box.
        QTimer::singleShot(50, [c] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            if (!c.Button) return QTest::keyClick(box, static_cast<Qt::Key>(c.Key));
            // The & that marks the shortcut letter is dropped on both sides, so a text matches
            // with or without it.
            for (auto* b : box->findChildren<QPushButton*>())
                if (b->text().remove('&') == QString(c.Button).remove('&'))
                    return QTest::mouseClick(b, Qt::LeftButton);
            ADD_FAILURE() << "no button " << c.Button;
        });
        // The time limit keeps a missed click from hanging the test: the box then answers
        // IDTIMEOUT, which none of the cases expects.
        EXPECT_EQ(MessageBoxTimeoutW(0, u"Question", u"Test", c.Type, 0, 3000), c.Expected) << c.Type;
    }
}

} // namespace
