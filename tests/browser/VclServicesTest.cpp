// The classic-face browser's services: image references, forms, credentials, ambient answers,
// stream loading, and the faults it must survive.
#include "Fixture.h"
#include "Loopback.h"

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Strings.h>

#include <QSslSocket>
#include <QWebEnginePage>

#include <csignal>
#include <typeinfo>

namespace kz::test {

using namespace html;

namespace {

// Each test uses one service of the browser from the host's side and checks what comes out in the
// live page, in a handler's arguments or in a result code. Ambient asks for a property through
// IDispatch, as a hosted control would, and Attribute evaluates a script in the page, so that
// values are read without the browser's own getters. The network tests talk to a loopback server
// that counts its challenges and the pages it served, and they wait for the completion event
// before they look at the counts. The last tests delete the browser inside its own event and kill
// the engine's process, and expect the pending or next call to raise.
Variant Ambient(vcl::TKzWebBrowser& browser, DISPID id, HRESULT& hr, Variant start = Variant())
{
    TDispParams none;
    // The result starts with the caller's value, so a test can tell an answer that was written
    // from one that was left alone.
    Variant result = start;
    hr = static_cast<IDispatch&>(browser).Invoke(id, TGUID(), 0, DISPATCH_PROPERTYGET, none, &result, nullptr,
                                                 nullptr);
    return result;
}

// Takes any script expression, not just an attribute, and gives its value as text; callers wrap
// numbers in String() to compare them as text.
String Attribute(vcl::TKzWebBrowser& browser, const char* script)
{
    return FromUtf8(PageScript(static_cast<QWidget*>(browser.GetParent()->NativeWidget()), script)
                        .toString()
                        .toStdString());
}

} // namespace

TEST_F(VclBrowser, ImageReferencesAreRewritten)
{
    std::vector<std::pair<String, String>> offered;
    Browser->OnGetImage = [&](vcl::TMsWebBrowser*, const String& old, String& fresh) {
        // The handler records the pair and leaves fresh alone, so the prepared reference is what
        // ends up in the page.
        offered.emplace_back(old, fresh);
    };
    Browser->SetSource(
        u"<html><head><style>.a { background-image: url(\"img/b.png\") } .n { background-image: none }"
        u" .e { color: red }</style></head>"
        u"<body background=\"bg/tile.png\"><img id=\"i1\" src=\"pics/a%20b.gif\">"
        u"<img id=\"i2\" src=\"HTTP://example.org/x.gif\"><img id=\"i3\" src=\"data:image/gif;base64,R0\">"
        u"<iframe id=\"f1\" src=\"sub/in.html\"></iframe><img id=\"i4\" src=\"plain.gif\"></body></html>");

    struct Case
    {
        const char* Script;
        // A prepared reference is the decoded last part of the path behind a slash: pics/a%20b.gif
        // becomes /a b.gif. A name without a folder, such as plain.gif, stays as it is, and so do
        // remote and inline images, with the scheme matched in either case. A background of none
        // is prepared as an empty reference and reads back as url("").
        String Expected;
    } cases[] = {
        {"document.getElementById('i1').getAttribute('src')", u"/a b.gif"},
        {"document.getElementById('i2').getAttribute('src')", u"HTTP://example.org/x.gif"},
        {"document.getElementById('i3').getAttribute('src')", u"data:image/gif;base64,R0"},
        {"document.getElementById('f1').getAttribute('src')", u"/in.html"},
        {"document.getElementById('i4').getAttribute('src')", u"plain.gif"},
        {"document.body.getAttribute('background')", u"/tile.png"},
        {"document.styleSheets[0].cssRules[0].style.backgroundImage", u"url(\"/b.png\")"},
        {"document.styleSheets[0].cssRules[1].style.backgroundImage", u"url(\"\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Attribute(*Browser, c.Script), c.Expected) << c.Script;
    // The handler sees each value as found (url without quotes) and the prepared one: the style
    // rules first, then the elements in the document's order.
    std::vector<std::pair<String, String>> expected = {
        {u"url(img/b.png)", u"/b.png"}, {u"none", u""},
        {u"bg/tile.png", u"/tile.png"}, {u"pics/a%20b.gif", u"/a b.gif"},
        {u"sub/in.html", u"/in.html"},  {u"plain.gif", u"plain.gif"},
    };
    // The comparison is exact, so it also proves what was not offered: the remote image, the
    // inline image, and the rule that sets no background image.
    EXPECT_EQ(offered, expected);
}

TEST_F(VclBrowser, HandlerChoosesTheNewReference)
{
    Browser->OnGetImage = [](vcl::TMsWebBrowser*, const String&, String& fresh) {
        // Dropping the first character removes the prepared slash: a/b/c.png arrives as /c.png and
        // leaves as cid:c.png. This needs a reference that is not empty, since substr(1) throws on
        // an empty string.
        fresh = u"cid:" + fresh.substr(1);
    };
    Browser->SetSource(u"<frame src=\"f/x.html\"><img id=\"i\" src=\"a/b/c.png\">");
    EXPECT_EQ(Attribute(*Browser, "document.getElementById('i').getAttribute('src')"), u"cid:c.png");
}

TEST_F(VclBrowser, FormFieldsAreFilled)
{
    Browser->SetSource(
        u"<form name=\"login\"><input name=\"user\"><textarea name=\"note\"></textarea>"
        u"<select name=\"pick\"><option value=\"a\">A</option><option value=\"\u00e9\u201c\">B</option>"
        u"</select><button name=\"go\">Go</button></form>");
    EXPECT_EQ(Browser->GetFormByName(u"other"), nullptr);
    Ref<IHTMLFormElement> form = Browser->GetFormByName(u"login");
    ASSERT_NE(form, nullptr);
    // The value holds both kinds of quotes, the end of a script call and characters beyond
    // Latin-1. It must arrive as plain data; if it were pasted unescaped into a script, it would
    // end the string early.
    const String quoted = u"O'Brien \"quoted\" \u00fc\u4e2d');alert(1);//";
    Browser->SetFormFieldValue(form.Get(), u"user", quoted);
    Browser->SetFormFieldValue(form.Get(), u"note", u"line1\nline2 </textarea>\u00df");
    // The option is chosen by its value, not its label; the match is the second option, hence the
    // index 1 below.
    Browser->SetFormFieldValue(form.Get(), u"pick", u"\u00e9\u201c");
    // A button is a form element with a value too, but the call leaves it empty, and a name that
    // the form lacks is passed over without an exception.
    Browser->SetFormFieldValue(form.Get(), u"go", u"changed");
    Browser->SetFormFieldValue(form.Get(), u"missing", u"x");

    EXPECT_EQ(Attribute(*Browser, "document.forms.login.user.value"), quoted);
    EXPECT_EQ(Attribute(*Browser, "document.forms.login.note.value"), u"line1\nline2 </textarea>\u00df");
    EXPECT_EQ(Attribute(*Browser, "String(document.forms.login.pick.selectedIndex)"), u"1");
    EXPECT_EQ(Attribute(*Browser, "document.forms.login.go.value"), u"");
    EXPECT_THROW(Browser->SetFormFieldValue(nullptr, u"user", u"x"), EArgumentException);
}

TEST_F(VclBrowser, AmbientAnswers)
{
    HRESULT hr = 0;
    Variant untouched = Ambient(*Browser, DISPID_AMBIENT_DLCONTROL, hr, Variant(Integer(7)));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(untouched.AsInteger(), 7) << "scripts on leaves the caller's value";
    Browser->SetScriptEnabled(false);
    EXPECT_EQ(Ambient(*Browser, DISPID_AMBIENT_DLCONTROL, hr).AsInteger(), 400);
    EXPECT_TRUE(Ambient(*Browser, DISPID_AMBIENT_USERMODE, hr).AsBoolean());
    EXPECT_FALSE(Ambient(*Browser, DISPID_AMBIENT_UIDEAD, hr).AsBoolean());
    EXPECT_TRUE(Ambient(*Browser, DISPID_AMBIENT_AUTOCLIP, hr).AsBoolean());
    // The font is changed on the form and not on the browser, so the answer can only match if it
    // is taken from the parent.
    Form->GetFont().SetName(u"Serif Test");
    Variant font = Ambient(*Browser, DISPID_AMBIENT_FONT, hr);
    ASSERT_EQ(hr, S_OK);
    Ref<IDispatch> fontObject = Supports<IDispatch>(font.AsInterface());
    ASSERT_NE(fontObject, nullptr);
    // The font is read as a late-bound client would: first the id for Name, then a property get
    // with that id.
    std::vector<DISPID> ids;
    ASSERT_EQ(fontObject->GetIDsOfNames(TGUID(), {u"Name"}, 0, ids), S_OK);
    TDispParams none;
    Variant name;
    fontObject->Invoke(ids[0], TGUID(), 0, DISPATCH_PROPERTYGET, none, &name, nullptr, nullptr);
    EXPECT_EQ(name.AsString(), u"Serif Test") << "the parent form's font";
    Ambient(*Browser, 12345, hr);
    EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND);

    void* out = nullptr;
    // The browser does implement IDispatch, but QueryService does not hand it out; a refusal also
    // has to leave the pointer null.
    EXPECT_EQ(Browser->QueryService(TGUID(), IDispatch::IID, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(Browser->QueryService(TGUID(), IAuthenticate::IID, &out), S_OK);
    desktop::HWND window = 0;
    // Both pointers start as non-null markers, so the null checks below pass only if Authenticate
    // itself clears them.
    char16_t* user = reinterpret_cast<char16_t*>(1);
    char16_t* password = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(static_cast<IAuthenticate*>(out)->Authenticate(window, user, password), S_OK);
    EXPECT_EQ(user, nullptr) << "no handler, no credentials";
    EXPECT_EQ(password, nullptr);
    EXPECT_NE(window, 0u);
}

TEST_F(VclBrowser, BasicAuthenticationAgainstALoopbackServer)
{
    // Basic authentication joins name and password with a colon, so the password's own colon must
    // survive the split; the space and the umlaut test the encoding of both parts.
    LoopbackServer server("kz user", "p\u00e4ss:word");
    int asked = 0;
    Browser->OnAuthenticate = [&](vcl::TMsWebBrowser*, String& user, String& password) {
        ++asked;
        user = u"kz user";
        password = FromUtf8("p\u00e4ss:word");
    };
    int completed = 0;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant&) { ++completed; };
    Browser->Navigate(FromUtf8(server.Url("/").toStdString()));
    ASSERT_TRUE(WaitFor([&] { return completed > 0; }));
    // One question and one served page mean that the credentials were accepted at the first try
    // and not asked for again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server.Served(), 1);
    EXPECT_EQ(Browser->GetText(), u"secret page");
}

TEST_F(VclBrowser, RefusedCredentialsEndTheLoad)
{
    LoopbackServer server("right", "right");
    int asked = 0;
    Browser->OnAuthenticate = [&](vcl::TMsWebBrowser*, String& user, String& password) {
        ++asked;
        user = u"wrong";
        password = u"wrong";
    };
    int completed = 0;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant&) { ++completed; };
    Browser->Navigate(FromUtf8(server.Url("/").toStdString()));
    ASSERT_TRUE(WaitFor([&] { return completed > 0; }));
    // The limits fit together: the first request brings one challenge, and each of at most two
    // wrong answers brings another, which makes three. Without a bound, a handler that repeats the
    // same wrong answer would keep the load going forever.
    EXPECT_LE(server.Challenges(), 3);
    EXPECT_LE(asked, 2);
    EXPECT_EQ(server.Served(), 0);
}

TEST_F(VclBrowser, OfflineIsKeptAndDoesNotStopNavigation)
{
    EXPECT_TRUE(Browser->GetOffline());
    LoopbackServer server("u", "p");
    String url;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant& u) { url = u.AsString(); };
    // Offline is still true here, so the page arriving shows that the flag is stored but does not
    // block the network.
    Browser->Navigate(FromUtf8(server.Url("/open").toStdString()));
    ASSERT_TRUE(WaitFor([&] { return !url.empty(); }));
    EXPECT_EQ(Browser->GetText(), u"open page");
    Browser->SetOffline(false);
    EXPECT_FALSE(Browser->GetOffline());
}

TEST_F(VclBrowser, CertificateErrorsAreNeverAccepted)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    // Ignoring security alerts is switched on to show that it does not extend to certificate
    // errors: the load still ends, but no page is served.
    Browser->SetIgnoreSecurityAlert(true);
    LoopbackServer server("u", "p", true);
    int completed = 0;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant&) { ++completed; };
    Browser->Navigate(FromUtf8(server.Url("/open").toStdString()));
    ASSERT_TRUE(WaitFor([&] { return completed > 0; }));
    EXPECT_EQ(server.Served(), 0);
    EXPECT_NE(Browser->GetText(), u"open page");
}

TEST_F(VclBrowser, TheFormHookPassesMessagesOn)
{
    std::vector<desktop::UINT> seen;
    // The answer 42 marks this procedure, so getting it back from SendMessage shows that the hook
    // returns the result of the procedure beneath it.
    auto original = [&](desktop::UINT m, desktop::WPARAM, desktop::LPARAM) -> desktop::LRESULT {
        seen.push_back(m);
        return 42;
    };
    Form->SetWindowProc(original);
    Browser->SetIgnoreSecurityAlert(true);
    // A std::function tells the type of the callable it holds, which shows whether the lambda or
    // the hook is installed without calling either.
    EXPECT_NE(Form->GetWindowProc().target_type(), typeid(original)) << "the hook is in place";
    EXPECT_EQ(desktop::SendMessage(Form->GetHandle(), desktop::WM_USER + 1, 0, 0), 42);
    Browser->SetIgnoreSecurityAlert(false);
    EXPECT_EQ(Form->GetWindowProc().target_type(), typeid(original)) << "and gone again";
    EXPECT_EQ(desktop::SendMessage(Form->GetHandle(), desktop::WM_USER + 2, 0, 0), 42);
    EXPECT_EQ(seen, (std::vector<desktop::UINT>{desktop::WM_USER + 1, desktop::WM_USER + 2}));
    Browser->SetIgnoreSecurityAlert(true); // the form goes first with the hook still in place
}

TEST_F(VclBrowser, FailedNavigationEndsTheLoad)
{
    // A server takes a port and gives it up at the end of the inner scope, which leaves a number
    // on which nothing is expected to listen.
    quint16 closedPort = 0;
    {
        LoopbackServer gone("u", "p");
        closedPort = gone.Port();
    }
    int completed = 0;
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant&) { ++completed; };
    Browser->Navigate(FromUtf8("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    ASSERT_TRUE(WaitFor([&] { return completed > 0; }));
    // The condition never holds, so this just runs the event loop for 300 ms, time enough for a
    // second completion event to show up and fail the count.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(completed, 1);
    EXPECT_NE(Browser->GetDocument(), nullptr);
}

TEST_F(VclBrowser, LoadReadsLargeDocuments)
{
    Browser->Load(u"<html><body><p>\u00e4\u4e2d\U0001F600</p></body></html>");
    EXPECT_EQ(Browser->GetText(), u"\u00e4\u4e2d\U0001F600");

    String big = u"<html><body>";
    // The limit counts UTF-16 units of two bytes, so the text reaches about 3 MB. Qt WebEngine's
    // setHtml cannot show content beyond 2 MB, so both ways of writing a document must cope
    // without that limit.
    while (big.size() < 1500000) // over 2 MB of UTF-16LE
        big += u"<p>row \u00e9 of a large page</p>";
    big += u"<p id=\"end\">end</p></body></html>";
    Browser->Load(big);
    EXPECT_EQ(Attribute(*Browser, "document.getElementById('end').textContent"), u"end");
    Browser->SetSource(big);
    // The engine adds the missing head: the 12 characters of <html><body> come back as the 25 of
    // <html><head></head><body>, and the rest has to return unchanged.
    EXPECT_EQ(Browser->GetSource().size(), big.size() - 12 + 25); // <html><head></head><body>
}

TEST_F(VclBrowser, MalformedHtmlRendersAsTheEngineSees)
{
    Browser->SetSource(u"<p><b>open <i>nested</p></div><<>>");
    // A search is used because the stray brackets may add text of their own after the words.
    EXPECT_NE(Browser->GetText().find(u"open nested"), String::npos);
}

TEST_F(VclBrowser, HandlerExceptionsGoToTheApplication)
{
    std::vector<std::string> reported;
    vcl::Application().OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    Browser->OnDocumentComplete = [](TObject*, IDispatch*, Variant&) { throw Exception(u"handler failed"); };
    Browser->OnAuthenticate = [](vcl::TMsWebBrowser*, String&, String&) {
        throw Exception(u"no credentials");
    };
    LoopbackServer server("u", "p");
    Browser->Navigate(FromUtf8(server.Url("/").toStdString()));
    EXPECT_TRUE(WaitFor([&] { return reported.size() >= 2; }));
    // The application object outlives this test while the handler refers to the local vector, so
    // it is removed before the checks, which may return early.
    vcl::Application().OnException = nullptr;
    ASSERT_GE(reported.size(), 2u);
    // The order is fixed by the load: credentials are asked for while it runs, and its end is told
    // later. The second entry also shows that a throwing credentials handler does not stop the
    // load from ending.
    EXPECT_EQ(reported[0], "no credentials");
    EXPECT_EQ(reported[1], "handler failed");
}

TEST_F(VclBrowser, DestroyingTheBrowserFromItsEventIsSafe)
{
    Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant&) {
        delete Browser;
        Browser = nullptr;
    };
    // The first document arrives while Source waits for it: the wait raises, it does not hang.
    EXPECT_THROW(Browser->SetSource(u"<p>x</p>"), EInvalidOperation);
    EXPECT_EQ(Browser, nullptr);
    // Events still queued for the deleted browser get 200 ms to arrive, so that a late one would
    // show up in this test.
    WaitFor([] { return false; }, 200);
}

TEST_F(VclBrowser, TheWaitRaisesWhenTheEngineProcessEnds)
{
    Browser->SetSource(u"<p>x</p>");
    QWebEngineView* view = EngineView(FormWidget());
    ASSERT_NE(view, nullptr);
    qint64 pid = view->page()->renderProcessPid();
    // The check guards the kill below: on POSIX a pid of 0 would signal the whole process group,
    // this test included.
    ASSERT_GT(pid, 0);
    bool ended = false;
    QObject::connect(view->page(), &QWebEnginePage::renderProcessTerminated, [&] { ended = true; });
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // The calls below must start after the engine is known to be gone; they then have to raise
    // instead of waiting for an answer that cannot come.
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_THROW(Browser->SetSource(u"<p>y</p>"), EOleSysError);
    EXPECT_THROW(Browser->GetSource(), EOleSysError);
}

} // namespace kz::test
