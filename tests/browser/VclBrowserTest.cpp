// The classic-face browser in the real engine: document text, scripts, editing, image rewriting
// and forms.
#include "Fixture.h"

#include <kz/desktop/QtHost.h>
#include <kz/desktop/VclStdCtrls.h>

#include <kz/rtl/Strings.h>

#include <QTest>
#include <QWindow>

namespace kz::test {

using namespace html;

namespace {
// The script replaces the paragraph's text, so GetText() alone tells whether it ran: "scripted" if
// so, "static" if not.
const String kScriptPage =
    u"<html><body><p id=\"p\">static</p><script>document.getElementById('p').textContent = "
    u"'scripted'</script>"
    u"</body></html>";
}

// The empty reads come first on purpose: the null document after GetSource() proves that asking
// for the source does not open a page. The parser then adds the missing head, which is why the
// text read back differs from the text set.
TEST_F(VclBrowser, SourceInAndOut)
{
    EXPECT_EQ(Browser->GetSource(), u"");
    EXPECT_EQ(Browser->GetDocument(), nullptr) << "reading the source navigates nowhere";
    EXPECT_EQ(Browser->GetText(), u"");
    EXPECT_EQ(Browser->GetFormByName(u"f"), nullptr);

    Browser->SetSource(u"<html><body><p>Hello <b>there</b></p></body></html>");
    EXPECT_EQ(Browser->GetSource(), u"<html><head></head><body><p>Hello <b>there</b></p></body></html>");
    EXPECT_EQ(Browser->GetText(), u"Hello there");

    Browser->Clear();
    EXPECT_EQ(Browser->GetSource(), u"<html><head></head><body></body></html>");
}

TEST_F(VclBrowser, ScriptsRunOnlyWhenEnabled)
{
    Browser->SetSource(kScriptPage);
    EXPECT_EQ(Browser->GetText(), u"scripted");

    Browser->SetScriptEnabled(false);
    // The page is set anew after each change of the switch, since a script that has already run
    // cannot be undone in the present document.
    Browser->SetSource(kScriptPage);
    EXPECT_EQ(Browser->GetText(), u"static");

    Browser->SetScriptEnabled(true);
    Browser->SetSource(kScriptPage);
    EXPECT_EQ(Browser->GetText(), u"scripted");
}

TEST_F(VclBrowser, TypingIntoAnEditableBody)
{
    int entered = 0;
    Browser->OnEnter = [&](TObject*) { ++entered; };
    // No source was set before this, so switching to editing has to provide a document by itself.
    Browser->SetEditState(true);
    EXPECT_TRUE(Browser->GetEditState());
    EXPECT_NE(Browser->GetSource().find(u"contenteditable=\"true\""), String::npos)
        << ToUtf8(Browser->GetSource());

    QWebEngineView* view = EngineView(FormWidget());
    ASSERT_NE(view, nullptr);
    // The engine's input goes to an inner widget that the view names as its focus proxy. It may
    // appear late, and mouse and key events sent to the view itself would miss it.
    ASSERT_TRUE(WaitFor([&] { return view->focusProxy() != nullptr; }));
    QWidget* input = view->focusProxy();
    // The click puts the focus and the caret in the editable body; without it the keys would have
    // nowhere to go.
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    QTest::keyClicks(input, "typed words");
    // Keys are handled asynchronously by the page, so the text is polled until it is complete.
    EXPECT_TRUE(WaitFor([&] { return Browser->GetText() == u"typed words"; })) << ToUtf8(Browser->GetText());
    EXPECT_GE(entered, 1) << "the click brought the focus in";

    Browser->SetEditState(false);
    // Leaving the edit state writes the attribute as "false" rather than removing it.
    EXPECT_NE(Browser->GetSource().find(u"contenteditable=\"false\""), String::npos);
}

TEST_F(VclBrowser, FlatLookAppliesToTheNextDocument)
{
    Browser->SetFlat(true);
    // With no document open, the setting is only remembered; it must not open a page to have
    // something to style.
    EXPECT_EQ(Browser->GetDocument(), nullptr);
    Browser->SetSource(u"<p>x</p>");
    EXPECT_NE(Browser->GetSource().find(u"border-style: none"), String::npos) << ToUtf8(Browser->GetSource());
    Browser->SetFlat(false);
    // Switching the look off changes the document that is already open: the source is not set
    // again in between.
    EXPECT_EQ(Browser->GetSource().find(u"border-style: none"), String::npos);
}

TEST_F(VclBrowser, HistoryMovesBetweenPages)
{
    String url;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant& u) { url = u.AsString(); };
    const String one = u"data:text/html,one", two = u"data:text/html,two";
    Browser->Navigate(one);
    // Each page has to complete before the next navigation starts, so that both become entries in
    // the history.
    ASSERT_TRUE(WaitFor([&] { return url == one; }));
    Browser->Navigate(two);
    ASSERT_TRUE(WaitFor([&] { return url == two; }));
    EXPECT_EQ(Browser->GetText(), u"two");
    Browser->GoBack();
    // The handler last stored page two, so this can come true only through a new completion for
    // page one.
    ASSERT_TRUE(WaitFor([&] { return url == one; }));
    EXPECT_EQ(Browser->GetText(), u"one");
    Browser->GoForward();
    EXPECT_TRUE(WaitFor([&] { return url == two; }));
    Browser->GoHome();
    EXPECT_TRUE(WaitFor([&] { return url == u"about:blank"; }));
}

} // namespace kz::test

namespace kz::test {

TEST_F(VclBrowser, CommandsPropertiesAndTheOtherMethods)
{
    String url;
    int completes = 0;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant& u) {
        url = u.AsString();
        ++completes;
    };
    Browser->PutProperty(u"Session", Variant(String(u"42")));
    // Stored as "Session" and read as "session": names are matched without regard to case, and an
    // unknown name gives an empty variant, not an error.
    EXPECT_EQ(Browser->GetProperty(u"session").AsString(), u"42");
    EXPECT_TRUE(Browser->GetProperty(u"Other").IsEmpty());
    // The control's own properties: what the constructor set, and a change kept.
    EXPECT_EQ(Browser->GetToolBar(), -1);
    EXPECT_FALSE(Browser->GetAddressBar());
    EXPECT_TRUE(Browser->GetRegisterAsDropTarget());
    Browser->SetTheaterMode(true);
    EXPECT_TRUE(Browser->GetTheaterMode());
    Integer width = 300, height = 200;
    // Both values are passed by reference and may be changed; here they come back as they were.
    Browser->ClientToWindow(width, height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);

    Browser->SetSource(u"<p>all of it</p>");
    EXPECT_EQ(Browser->QueryStatusWB(html::OLECMDID_SELECTALL),
              html::OLECMDF_SUPPORTED | html::OLECMDF_ENABLED);
    // Asking about an unknown command is allowed and answers 0, while executing the same number
    // below throws.
    EXPECT_EQ(Browser->QueryStatusWB(9999), 0);
    // Emptied first, so text left from earlier cannot satisfy the check below.
    vcl::Clipboard().Clear();
    Browser->ExecWB(html::OLECMDID_SELECTALL, 0);
    Browser->ExecWB(html::OLECMDID_COPY, 0);
    // The copy passes through the engine and may reach the clipboard after ExecWB has returned.
    EXPECT_TRUE(WaitFor([] { return vcl::Clipboard().GetAsText() == u"all of it"; }))
        << ToUtf8(vcl::Clipboard().GetAsText());
    for (auto call : std::vector<std::function<void()>>{
             [&] { Browser->ExecWB(9999, 0); },
             [&] { Browser->ShowBrowserBar(Variant(String(u"{EFA24E61-B078-11D0-89E4-00C04FC9E26E}"))); }})
        EXPECT_THROW(call(), EOleSysError);

    Browser->Navigate(u"data:text/html,one");
    ASSERT_TRUE(WaitFor([&] { return url == u"data:text/html,one"; }));
    // A reload completes with the same address, so the url cannot show it; the counter starts
    // again from zero to catch exactly that completion.
    completes = 0;
    Browser->Refresh2(Variant(Integer(html::REFRESH_COMPLETELY)));
    EXPECT_TRUE(WaitFor([&] { return completes == 1; }));
    Browser->GoSearch();
    EXPECT_TRUE(WaitFor([&] { return url == u"about:blank"; }));
    Browser->Quit();
    EXPECT_NE(Browser->DefaultInterface(), nullptr) << "an embedded control stays";
}

} // namespace kz::test

namespace kz::test {

// A label dragged onto the page: the drop reaches the browser's drag events, over the engine's
// own widgets.
TEST_F(VclBrowser, ADragFromAnotherControlDropsOnTheBrowser)
{
    // While it fills the form, the browser would leave no room for the label. Its new top at 40 is
    // clear of the label, which ends at 30.
    Browser->SetAlign(vcl::TAlign::alNone);
    Browser->SetBounds(0, 40, 400, 240);
    Browser->SetSource(u"<p>drop here</p>");
    auto* label = new vcl::TLabel(Form.get());
    label->SetParent(Form.get());
    label->SetCaption(u"Drag me");
    label->SetBounds(10, 10, 80, 20);
    label->SetDragMode(vcl::TDragMode::dmAutomatic);
    std::vector<vcl::TDragState> states;
    TObject* dropped = nullptr;
    TObject* ended = nullptr;
    Browser->OnDragOver = [&](TObject*, TObject* source, Integer, Integer, vcl::TDragState state,
                              bool& accept) {
        states.push_back(state);
        // The drop depends on this answer, given at every call; only the label is accepted as a
        // source.
        accept = source == label;
    };
    Browser->OnDragDrop = [&](TObject*, TObject* source, Integer, Integer) { dropped = source; };
    label->OnEndDrag = [&](TObject*, TObject* target, Integer, Integer) { ended = target; };
    // The mouse events go to the native window, not to a chosen widget, so they have to find their
    // target by position as real ones do.
    QWindow* window = FormWidget()->windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // (20, 20) lies in the label, which spans 10 to 90 across and 10 to 30 down; the later points
    // lie in the browser, which begins at 40.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(window, QPoint(100, 120));
    QTest::mouseMove(window, QPoint(120, 140));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(120, 140));
    // Two pointer moves give three calls: a single dsDragEnter comes first, then dsDragMove for
    // the rest.
    EXPECT_EQ(states, (std::vector<vcl::TDragState>{vcl::TDragState::dsDragEnter, vcl::TDragState::dsDragMove,
                                                    vcl::TDragState::dsDragMove}));
    EXPECT_EQ(dropped, label);
    // The label learns where the drag ended: its target must be the browser control, not one of
    // the engine's inner widgets.
    EXPECT_EQ(ended, Browser);
}

} // namespace kz::test
