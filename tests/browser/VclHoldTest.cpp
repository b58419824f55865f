// Document calls of the classic-face browser are plain calls: while one waits for the engine, the
// host's timers, posted window messages and events wait, and come afterwards, in their order.
#include "Fixture.h"
#include "Loopback.h"

#include <kz/desktop/Messages.h>
#include <kz/rtl/Strings.h>

#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace kz::test {

using namespace html;

namespace {
// Two tests queue host work while browser calls wait for the engine, and check when that work
// arrives. The first runs a table of calls against a zero-interval timer and a thread that posts
// window messages, and raises one flag, inside, around each call; a callback that finds the flag
// raised has run in the middle of a call. The second polls the page from a timer while a clicked
// link navigates, and uses the same kind of flag for the completion event. The page below gives
// the first test a form field to fill and three image references to rewrite.
const String kFormPage = u"<html><head><style>.b { background-image: url(img/b.png) }</style></head><body>"
                         u"<form name=\"f\"><input name=\"user\"></form><p class=\"b\">text</p>"
                         u"<img src=\"pics/a.png\"><img src=\"pics/c.png\"></body></html>";
}

TEST_F(VclBrowser, DocumentCallsLetNoHostCodeIn)
{
    Browser->SetSource(kFormPage);
    bool inside = false;
    int ticks = 0, ticksInside = 0;
    QTimer timer;
    // An interval of zero makes the timer due on each pass of the event loop, so a call that let
    // host timers run while it waited would soon raise ticksInside.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (inside) ++ticksInside;
    });
    std::vector<desktop::WPARAM> delivered;
    bool messageInside = false;
    desktop::HWND window = desktop::AllocateHWnd([&](desktop::UINT, desktop::WPARAM w, desktop::LPARAM) {
        delivered.push_back(w);
        messageInside = messageInside || inside;
        return desktop::LRESULT(0);
    });
    int completes = 0;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant&) { ++completes; };
    int offered = 0;
    Browser->OnGetImage = [&](vcl::TMsWebBrowser*, const String&, String&) { ++offered; };

    struct Case
    {
        const char* Name;
        std::function<void()> Call;
    } cases[] = {
        {"Source", [&] { EXPECT_NE(Browser->GetSource(), u""); }},
        {"Text", [&] { EXPECT_NE(Browser->GetText(), u""); }},
        {"GetFormByName", [&] { EXPECT_NE(Browser->GetFormByName(u"f"), nullptr); }},
        {"SetFormFieldValue",
         [&] { Browser->SetFormFieldValue(Browser->GetFormByName(u"f").Get(), u"user", u"someone"); }},
        {"Flat", [&] { Browser->SetFlat(!Browser->GetFlat()); }},
        {"SetSource with images", [&] { Browser->SetSource(kFormPage); }},
        {"Load", [&] { Browser->Load(kFormPage); }},
        {"SetSource without scripts",
         [&] {
             // The setting flips in each of the three rounds, so the document is written with
             // scripts both on and off. It ends flipped, which matters to no later case because
             // this one is last.
             Browser->SetScriptEnabled(!Browser->GetScriptEnabled());
             Browser->SetSource(kFormPage);
         }},
    };
    timer.start();
    // Another thread posts window messages all along; they must come afterwards, all, in order.
    std::atomic<bool> stop = false;
    // The counter is both the payload of the next message and the number posted so far, so message
    // i carries the value i and the check below can compare values with positions.
    std::atomic<desktop::WPARAM> posted = 0;
    std::thread poster([&] {
        while (!stop) {
            desktop::PostMessage(window, desktop::WM_USER, posted, 0);
            ++posted;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (const Case& c : cases) {
        int before = ticks;
        // A fresh tick before each case shows that the timer is alive; without it, zero ticks
        // inside a call would prove nothing.
        ASSERT_TRUE(WaitFor([&] { return ticks > before; })) << "the timer runs between calls";
        for (int round = 0; round < 3; ++round) {
            inside = true;
            c.Call();
            inside = false;
        }
        EXPECT_EQ(ticksInside, 0) << c.Name;
    }
    stop = true;
    // The total is final only after the join; until then the thread may still be posting one more
    // message.
    poster.join();
    EXPECT_TRUE(WaitFor([&] { return delivered.size() == posted; })) << delivered.size() << " of " << posted;
    EXPECT_FALSE(messageInside);
    for (std::size_t i = 0; i < delivered.size(); ++i)
        ASSERT_EQ(delivered[i], i) << "in the order of posting";
    EXPECT_GT(offered, 0);
    EXPECT_EQ(completes, 0) << "written documents end no navigation";
    int before = ticks;
    EXPECT_TRUE(WaitFor([&] { return ticks > before; })) << "and runs afterwards";
    // The window's callback refers to locals of this test, so the window has to go before they do.
    desktop::DeallocateHWnd(window);
}

// A click starts a navigation; a host timer reads the page while it changes. Each read sees one
// document, and the navigation's end is told after the call that it ended in, once.
TEST_F(VclBrowser, ReadsDuringANavigationSeeOneDocument)
{
    LoopbackServer server("u", "p");
    const String target = FromUtf8(server.Url("/open").toStdString());
    // The block is 200 pixels high so that the click at (20, 20) lands on the link.
    Browser->SetSource(u"<a href=\"" + target + u"\" style=\"display:block;height:200px\">go</a>");
    bool inside = false, toldInside = false;
    std::vector<String> told;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant& url) {
        told.push_back(url.AsString());
        toldInside = toldInside || inside;
    };
    String text;
    int reads = 0;
    std::string failure;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        inside = true;
        try {
            text = Browser->GetText();
            Browser->GetSource();
            ++reads;
        } catch (const std::exception& e) {
            // The exception is kept as text instead of leaving through Qt's event loop, and a
            // non-empty text also ends the wait below early.
            failure = e.what();
        }
        inside = false;
    });
    QWebEngineView* view = EngineView(FormWidget());
    ASSERT_NE(view, nullptr);
    // Qt WebEngine takes mouse input in an inner widget, reached as the focus proxy, which may not
    // exist yet; the click has to go there and not to the view.
    ASSERT_TRUE(WaitFor([&] { return view->focusProxy() != nullptr; }));
    poll.start();
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(WaitFor([&] { return text == u"open page" || !failure.empty(); }));
    poll.stop();
    EXPECT_EQ(failure, "");
    EXPECT_GT(reads, 0);
    // The new text can be readable before the navigation's end is told, so the event gets a wait
    // of its own.
    EXPECT_TRUE(WaitFor([&] { return !told.empty(); }));
    EXPECT_FALSE(toldInside);
    EXPECT_EQ(told, std::vector<String>{target});
}

} // namespace kz::test
