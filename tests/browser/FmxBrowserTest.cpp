// The styled-face browser: its own container of the embedded control.
#include "Fixture.h"

#include <FMX.uKzWebBrowser.h>
#include <kz/desktop/QtWindows.h>
#include <kz/rtl/FormStreams.h>

#include <QPointer>
#include <QTimer>

namespace kz::test {

using namespace html;

// Shows a form with a styled browser at a known place, but leaves Initialize to the tests, since
// several of them check what holds before it.
class FmxBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop::EnsureApplication();
        Form = std::make_unique<fmx::TForm>(nullptr);
        Form->SetWidth(480);
        Form->SetHeight(320);
        Form->Show();
        Browser = new fmx::TKzWebBrowser(Form.get());
        Browser->SetParent(Form.get());
        Browser->SetBounds(20, 10, 400, 260);
    }
    void TearDown() override
    {
        // The browser goes before the form that owns it. A test that has deleted it already must
        // leave Browser null, which makes this delete do nothing.
        delete Browser;
        Form.reset();
        WaitFor([] { return false; }, 50);
    }
    QWidget* FormWidget() const { return static_cast<QWidget*>(Form->NativeWidget()); }
    std::unique_ptr<fmx::TForm> Form;
    fmx::TKzWebBrowser* Browser = nullptr;
};

// Without Initialize there is no document: the source reads as empty and plain properties can be
// set, while calls that have to change a document throw.
TEST_F(FmxBrowser, NothingBeforeInitialize)
{
    EXPECT_EQ(Browser->GetDocument(), nullptr);
    EXPECT_EQ(Browser->GetSource(), u"");
    Browser->SetFlat(false);
    EXPECT_FALSE(Browser->GetFlat());
    EXPECT_THROW(Browser->SetSource(u"<p>x</p>"), EInvalidOperation);
    EXPECT_THROW(Browser->Clear(), EInvalidOperation);
    EXPECT_THROW(Browser->SetEditState(true), EInvalidOperation);
}

TEST_F(FmxBrowser, InitializeOpensTheBlankPageInPlace)
{
    std::vector<String> documents, navigations;
    Browser->OnDocumentComplete = [&](fmx::TFmxObject*, const String& url) { documents.push_back(url); };
    Browser->OnNavigateComplete = [&](fmx::TFmxObject*, const String& url) { navigations.push_back(url); };
    Browser->Initialize();
    ASSERT_TRUE(WaitFor([&] { return !documents.empty(); }));
    EXPECT_EQ(documents.front(), u"about:blank");
    // Read without a wait of its own, so this relies on the navigate event coming no later than
    // the document event awaited above.
    EXPECT_EQ(navigations.front(), u"about:blank");

    QWebEngineView* view = EngineView(FormWidget());
    ASSERT_NE(view, nullptr);
    // The control is at (20, 10) with size 400 x 260. One pixel of edge on each side gives 20 + 1,
    // 10 + 1, 400 - 2 and 260 - 2.
    EXPECT_EQ(view->geometry(), QRect(21, 11, 398, 258)) << "one pixel inside the control";
    EXPECT_NE(Browser->EmbeddedWindow(), 0u);
    // The handle must lead back to the very widget found in the form's tree, not merely be
    // non-zero.
    EXPECT_EQ(desktop::NativeWindowWidget(Browser->EmbeddedWindow()), view);

    Browser->SetVisible(false);
    EXPECT_FALSE(view->isVisible());
    Browser->SetBounds(20, 10, 300, 200);
    EXPECT_FALSE(view->isVisible()) << "a resize keeps it hidden";
    Browser->SetVisible(true);
    EXPECT_TRUE(view->isVisible());
    // The size set while hidden takes effect: 300 x 200 less the edge is 298 x 198.
    EXPECT_EQ(view->geometry(), QRect(21, 11, 298, 198));
}

// Sizing before Initialize, the documented order, leaves the framework's visibility as the host
// set it; the page follows the control to every new place, with or without a new size.
TEST_F(FmxBrowser, TheHostsStateAndPlaceHold)
{
    Browser->SetBounds(20, 10, 400, 250);
    EXPECT_TRUE(Browser->GetVisible());
    Browser->Initialize();
    EXPECT_TRUE(Browser->GetVisible());
    // The form's streamed text is checked as well, because a Visible = False written there would
    // hide the browser when the form is next read.
    EXPECT_EQ(WriteComponentText(*Form).find(u"Visible = False"), String::npos);
    QWebEngineView* view = EngineView(FormWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry(), QRect(21, 11, 398, 248));
    // Only the position changes here, so a page that followed size changes alone would stay behind
    // at (21, 11).
    Browser->SetPosition({40, 30});
    EXPECT_EQ(view->geometry(), QRect(41, 31, 398, 248)) << "moved, same size";
    Browser->SetBounds(50, 60, 300, 200);
    EXPECT_EQ(view->geometry(), QRect(51, 61, 298, 198));
    EXPECT_TRUE(view->isVisible());

    // Inside a container, the page follows the container's moves too.
    struct TBox : fmx::TControl
    {
        explicit TBox(TComponent* owner) : TControl(owner) {}
    };
    auto* box = new TBox(Form.get());
    box->SetParent(Form.get());
    box->SetBounds(10, 5, 460, 300);
    // The browser moves to another parent after Initialize, and the engine view found earlier must
    // remain the one in use.
    Browser->SetParent(box);
    Browser->SetBounds(20, 10, 300, 200);
    // The view's place adds up the offsets of box and browser plus the edge: 10 + 20 + 1 = 31 and
    // 5 + 10 + 1 = 16.
    EXPECT_EQ(view->geometry(), QRect(31, 16, 298, 198));
    // The browser's own bounds stay as they are; only the box moves, which gives 60 + 20 + 1 = 81
    // and 40 + 10 + 1 = 51.
    box->SetPosition({60, 40});
    EXPECT_EQ(view->geometry(), QRect(81, 51, 298, 198)) << "the container moved";
}

TEST_F(FmxBrowser, DocumentOperations)
{
    Browser->Initialize();
    Browser->SetSource(u"<p>Hello</p>");
    // The source is read straight after it is set, with no wait, so SetSource must have finished
    // loading by its return. The border style is there although the test never touches Flat: the
    // flat look is the default here.
    EXPECT_EQ(Browser->GetSource(),
              u"<html><head></head><body style=\"border-style: none;\"><p>Hello</p></body></html>");
    Browser->SetEditState(true);
    EXPECT_NE(Browser->GetSource().find(u"contenteditable=\"true\""), String::npos);

    Browser->SetScriptEnabled(false);
    // The ambient property is asked through IDispatch, the way an embedded control asks its host.
    // The first call passes a null result pointer and has to be refused rather than write through
    // it.
    HRESULT hr =
        static_cast<IDispatch&>(*Browser).Invoke(DISPID_AMBIENT_DLCONTROL, TGUID(), 0, DISPATCH_PROPERTYGET,
                                                 *std::make_unique<TDispParams>(), nullptr, nullptr, nullptr);
    EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND) << "no result variant, no answer";
    TDispParams none;
    Variant answer;
    // The same request with a variant to fill succeeds, so the refusal above comes from the
    // missing result.
    EXPECT_EQ(static_cast<IDispatch&>(*Browser).Invoke(DISPID_AMBIENT_DLCONTROL, TGUID(), 0,
                                                       DISPATCH_PROPERTYGET, none, &answer, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(answer.AsInteger(), 0x40000190);
    Browser->SetSource(
        u"<p id=\"p\">static</p><script>document.getElementById('p').textContent='ran'</script>");
    // The angle brackets tie the match to the paragraph's own text; had the script run, it would
    // read >ran< instead.
    EXPECT_NE(Browser->GetSource().find(u">static<"), String::npos);

    // A page that is not HTML gives way to the new document.
    String url;
    Browser->OnDocumentComplete = [&](fmx::TFmxObject*, const String& u) { url = u; };
    Browser->Navigate(Variant(String(u"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'/>")));
    // Only the start of the address is compared, so the result doesn't depend on how the engine
    // encodes the markup in the rest of it.
    ASSERT_TRUE(WaitFor([&] { return url.starts_with(u"data:image/svg"); }));
    Browser->SetSource(u"<p>after svg</p>");
    EXPECT_NE(Browser->GetSource().find(u"<p>after svg</p>"), String::npos);
}

// The styled face's document calls are plain calls too: a host timer does not run inside them.
TEST_F(FmxBrowser, DocumentCallsLetNoHostTimerIn)
{
    Browser->Initialize();
    Browser->SetSource(u"<p>first</p>");
    // `inside` is true only while one of the calls below is running, so a tick counted then means
    // that the call let the host's timers run.
    bool inside = false;
    int ticks = 0, ticksInside = 0;
    QTimer timer;
    // An interval of zero makes the timer due on every pass of an event loop, so even a short
    // nested loop that handles timers would show up.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (inside) ++ticksInside;
    });
    timer.start();
    // The two property calls toggle the present value, so each of them makes a real change instead
    // of setting what is already there.
    std::pair<const char*, std::function<void()>> calls[] = {
        {"Source", [&] { EXPECT_NE(Browser->GetSource(), u""); }},
        {"SetSource", [&] { Browser->SetSource(u"<p>next</p>"); }},
        {"Flat", [&] { Browser->SetFlat(!Browser->GetFlat()); }},
        {"EditState", [&] { Browser->SetEditState(!Browser->GetEditState()); }},
        {"Clear", [&] { Browser->Clear(); }},
    };
    for (const auto& [name, call] : calls) {
        int before = ticks;
        // A fresh tick before every call proves that the timer is still running; without it, a
        // stopped timer would pass the test unnoticed.
        ASSERT_TRUE(WaitFor([&] { return ticks > before; }));
        inside = true;
        call();
        inside = false;
        // The count is not reset between calls, so after a first failure the later names fail too,
        // and the first name reported is the one to look at.
        EXPECT_EQ(ticksInside, 0) << name;
    }
}

TEST_F(FmxBrowser, EditStateFromAFormWaitsForInitialize)
{
    // A second browser beside the fixture's own, with the name that the form text uses. The form
    // owns it and frees it in TearDown.
    auto* read = new fmx::TKzWebBrowser(Form.get());
    read->SetName(u"Web");
    ReadComponentText(u"object Root: TForm\r\n"
                      u"  object Web: TKzWebBrowser\r\n"
                      u"    Flat = False\r\n    EditState = True\r\n    ScriptEnabled = True\r\n"
                      u"  end\r\nend\r\n",
                      *Form);
    // The reader has to fill the existing component of that name, not create another one.
    ASSERT_EQ(Form->FindComponent(u"Web"), read);
    EXPECT_FALSE(read->GetFlat());
    EXPECT_FALSE(read->GetEditState()) << "not applied before Initialize";
    read->SetBounds(0, 0, 200, 100);
    read->Initialize();
    // The value read from the form was held back until now, and Initialize applies it to the new
    // document without a further call.
    EXPECT_TRUE(read->GetEditState());
    EXPECT_NE(read->GetSource().find(u"contenteditable=\"true\""), String::npos);
    EXPECT_EQ(WriteComponentText(*Form).find(u"EditState = True") != String::npos, true);
}

TEST_F(FmxBrowser, DestructionClosesTheControl)
{
    Browser->Initialize();
    Browser->SetSource(u"<p>x</p>");
    // A QPointer turns null by itself when its object is destroyed, so it can be watched safely
    // after the browser has gone.
    QPointer<QWebEngineView> view = EngineView(FormWidget());
    ASSERT_TRUE(view);
    delete Browser;
    // Keeps TearDown from deleting the browser a second time.
    Browser = nullptr;
    // The view may go through a deferred deletion, so the test pumps events rather than expecting
    // it gone at once.
    EXPECT_TRUE(WaitFor([&] { return view.isNull(); }));
}

} // namespace kz::test

namespace kz::test {

// One process holds both faces: each form file finds the browser class of its root's face.
TEST_F(FmxBrowser, BothFacesFormsReadInOneProcess)
{
    // Both forms' handlers write to this list, each with its own prefix, so an event that reaches
    // the wrong face's handler is noticed.
    std::vector<String> done;
    // The form text names its handler only as RootDone. Each form registers that name with the
    // signature of its own face's event, so the same text binds to different types.
    Form->RegisterMethod<void(fmx::TFmxObject*, const String&)>(
        u"RootDone", [&](fmx::TFmxObject*, const String& url) { done.push_back(u"fmx " + url); });
    ReadComponentText(u"object Root: TForm\r\n"
                      u"  object Styled: TKzWebBrowser\r\n"
                      u"    Flat = True\r\n    EditState = False\r\n    ScriptEnabled = True\r\n"
                      u"    OnDocumentComplete = RootDone\r\n"
                      u"  end\r\nend\r\n",
                      *Form);
    // Both texts say TKzWebBrowser; the cast shows which face's class the reader chose.
    auto* styled = dynamic_cast<fmx::TKzWebBrowser*>(Form->FindComponent(u"Styled"));
    ASSERT_NE(styled, nullptr);

    vcl::TForm classic(nullptr);
    classic.SetBounds(0, 0, 300, 200);
    classic.RegisterMethod<void(TObject*, IDispatch*, Variant&)>(
        u"RootDone", [&](TObject*, IDispatch*, Variant& url) { done.push_back(u"vcl " + url.AsString()); });
    ReadComponentText(u"object Root: TForm\r\n"
                      u"  object Classic: TKzWebBrowser\r\n"
                      u"    Anchors = [akLeft, akTop, akRight]\r\n    TabOrder = 0\r\n"
                      u"    Flat = True\r\n    ScriptEnabled = False\r\n"
                      u"    OnDocumentComplete = RootDone\r\n"
                      u"  end\r\nend\r\n",
                      classic);
    auto* web = dynamic_cast<vcl::TKzWebBrowser*>(classic.FindComponent(u"Classic"));
    ASSERT_NE(web, nullptr);
    EXPECT_FALSE(web->GetScriptEnabled());
    EXPECT_EQ(web->GetParent(), &classic);

    styled->SetBounds(0, 0, 200, 100);
    // The styled browser opens its blank page on Initialize, while the classic one needs only
    // Navigate.
    styled->Initialize();
    web->Navigate(u"data:text/html,classic");
    // The two browsers load independently, so the test waits for two entries and then searches for
    // each, whatever their order.
    EXPECT_TRUE(WaitFor([&] { return done.size() >= 2; }));
    EXPECT_NE(std::find(done.begin(), done.end(), u"fmx about:blank"), done.end());
    EXPECT_NE(std::find(done.begin(), done.end(), u"vcl data:text/html,classic"), done.end());
    String text = WriteComponentText(classic);
    // The handler is written back under its registered name, so the saved form can be read and
    // bound again.
    EXPECT_NE(text.find(u"OnDocumentComplete = RootDone"), String::npos);
    EXPECT_NE(text.find(u"Anchors = [akLeft, akTop, akRight]"), String::npos);
}

} // namespace kz::test
