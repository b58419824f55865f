// Documents that the classic-face browser replaces: the text's encoding, pages that are not HTML,
// elements of a replaced document, and the image references of style sheets.
#include "Fixture.h"

#include <kz/rtl/Strings.h>

#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

namespace kz::test {

using namespace html;

namespace {
String Script(vcl::TKzWebBrowser& browser, const char* script)
{
    return FromUtf8(PageScript(static_cast<QWidget*>(browser.GetParent()->NativeWidget()), script)
                        .toString()
                        .toStdString());
}
} // namespace

// The text comes as UTF-16LE without a mark, whatever its script; none of these has a zero byte.
TEST_F(VclBrowser, LoadReadsTheTextAsUtf16)
{
    for (const String& text : {String(u"\u041f\u0440\u0438\u0432\u0435\u0442"),
                               String(u"\u4e2d\u6587\u6587\u672c"), String(u"\u00e9\u00e8\u00ea \u00fc")}) {
        Browser->Load(text);
        EXPECT_EQ(Browser->GetText(), text) << ToUtf8(text);
    }
}

// A page that is not HTML cannot be written into: the new document replaces it.
TEST_F(VclBrowser, ANewDocumentReplacesAPageThatIsNotHtml)
{
    const String svg = u"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'><text>svg</text></svg>";
    struct Case
    {
        const char* Name;
        std::function<void()> Replace;
        String Text;
    } cases[] = {
        {"SetSource", [&] { Browser->SetSource(u"<p>written</p>"); }, u"written"},
        {"Load", [&] { Browser->Load(u"<p>loaded</p>"); }, u"loaded"},
        {"Clear", [&] { Browser->Clear(); }, u""},
    };
    for (const Case& c : cases) {
        String url;
        Browser->OnDocumentComplete = [&](TObject*, IDispatch*, Variant& u) { url = u.AsString(); };
        Browser->Navigate(svg);
        ASSERT_TRUE(WaitFor([&] { return url.starts_with(u"data:image/svg"); })) << c.Name;
        EXPECT_EQ(Browser->GetText(), u"") << "an SVG document has no body";
        c.Replace();
        EXPECT_EQ(Browser->GetText(), c.Text) << c.Name;
        EXPECT_NE(Browser->GetSource().find(u"<body"), String::npos) << c.Name;
    }
}

// Elements belong to the document that they came from: after SetSource or Load replaced it, they
// refuse every call, and the new document stays as it was.
TEST_F(VclBrowser, ElementsOfAReplacedDocumentRefuseCalls)
{
    const String page = u"<form name=\"f\"><input name=\"user\" value=\"first\"></form>";
    for (bool load : {false, true}) {
        Browser->SetSource(page);
        Ref<IHTMLFormElement> old = Browser->GetFormByName(u"f");
        ASSERT_NE(old, nullptr);
        Ref<IDispatch> field;
        ASSERT_EQ(old->item(Variant(String(u"user")), Variant(String()), field), S_OK);
        Ref<IHTMLElement> element = Supports<IHTMLElement>(field);
        ASSERT_NE(element, nullptr);
        if (load)
            Browser->Load(page);
        else
            Browser->SetSource(page);
        try {
            Browser->SetFormFieldValue(old.Get(), u"user", u"changed");
            ADD_FAILURE() << "the old form took a value";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
        }
        String html;
        EXPECT_EQ(element->get_outerHTML(html), E_ACCESSDENIED);
        EXPECT_EQ(element->setAttribute(u"value", Variant(String(u"x")), 0), E_ACCESSDENIED);
        EXPECT_EQ(Script(*Browser, "document.forms.f.user.value"), u"first") << (load ? "Load" : "SetSource");
        EXPECT_NE(Browser->GetFormByName(u"f"), nullptr) << "the new document's form answers";
    }
}

// Style rules get the handler's reference as a quoted CSS string, whatever it holds; remote and
// inline images stay as they are, as they do on elements.
TEST_F(VclBrowser, StyleRulesTakeAnyReference)
{
    const String png = u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
                       u"+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    String handed = u"/same";
    std::vector<String> offered;
    Browser->OnGetImage = [&](vcl::TMsWebBrowser*, const String& old, String& fresh) {
        offered.push_back(old);
        if (fresh == u"/custom.png") fresh = handed;
    };
    struct Case
    {
        const char* Value; // the rule's background image as written
        String Handed;     // what the handler returns for /custom.png
        const char* Expected;
    } cases[] = {
        {"url(img/a%20b.png)", u"", "url(\"/a b.png\")"},
        {"url(\"img/custom.png\")", u"quote\"d (1)'s.png", "url(\"quote\\\"d (1)'s.png\")"},
        {"url(img/custom.png)", u"back\\slash\nline.png", "url(\"back\\\\slash\\a line.png\")"},
        {"url(http://example.org/x/y.png)", u"", "url(\"http://example.org/x/y.png\")"},
        {"url(HTTPS://example.org/z.png)", u"", "url(\"HTTPS://example.org/z.png\")"},
    };
    for (const Case& c : cases) {
        handed = c.Handed;
        Browser->SetSource(u"<html><head><style>p { background-image: " + FromUtf8(c.Value) +
                           u" }</style></head><body><p>x</p><img id=\"i\" src=\"pics/i.png\"></body></html>");
        EXPECT_EQ(Script(*Browser, "document.styleSheets[0].cssRules[0].style.backgroundImage"),
                  FromUtf8(c.Expected))
            << c.Value;
        EXPECT_EQ(Script(*Browser, "document.getElementById('i').getAttribute('src')"), u"/i.png") << c.Value;
    }
    offered.clear();
    Browser->SetSource(u"<html><head><style>p { background-image: url(" + png +
                       u") }</style></head><body><p>x</p></body></html>");
    EXPECT_EQ(Script(*Browser, "document.styleSheets[0].cssRules[0].style.backgroundImage"),
              u"url(\"" + png + u"\")");
    EXPECT_TRUE(offered.empty()) << "inline data is not offered";
}

// A written document shows images of local files, the main use of rewritten references; its
// scripts still cannot read local files, and the control still shows the blank page's address.
TEST_F(VclBrowser, WrittenDocumentsShowLocalImages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath("saved part.png");
    ASSERT_TRUE(image.save(path));
    const String url = FromUtf8(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString());
    const String page = u"<p>mail</p><img id=\"i\" src=\"" + url + u"\">";
    for (bool load : {false, true}) {
        if (load)
            Browser->Load(page);
        else
            Browser->SetSource(page);
        EXPECT_TRUE(WaitFor([&] {
            return Script(*Browser, "String(document.getElementById('i').naturalWidth)") == u"7";
        })) << (load ? "Load" : "SetSource");
    }
    PageScript(FormWidget(),
               "window.readBack = 'pending'; try { const x = new XMLHttpRequest();"
               " x.open('GET', document.getElementById('i').src, false); x.send();"
               " window.readBack = 'read ' + x.status; } catch (e) { window.readBack = 'refused'; }");
    EXPECT_EQ(Script(*Browser, "window.readBack"), u"refused");

    // The main use: the handler maps a mail part's reference to its saved file. The page's script
    // has run once.
    Browser->OnGetImage = [&](vcl::TMsWebBrowser*, const String& old, String& fresh) {
        if (old == u"cid:part1") fresh = url;
    };
    Browser->Clear();
    Browser->SetSource(u"<p>mail</p><img id=\"i\" src=\"cid:part1\"><script>"
                       u"document.body.appendChild(document.createElement('hr'))</script>");
    auto isolated = [&](const char* script) {
        return FromUtf8(PageScript(FormWidget(), script, true).toString().toStdString());
    };
    EXPECT_TRUE(WaitFor([&] {
        return isolated("String(document.getElementById('i').naturalWidth)") == u"7";
    })) << "mapped by the handler";
    EXPECT_EQ(isolated("String(document.getElementsByTagName('hr').length)"), u"1");
    EXPECT_EQ(isolated("document.getElementById('i').getAttribute('src')"), url);
    String location;
    ASSERT_EQ(Browser->DefaultInterface()->get_LocationURL(location), S_OK);
    EXPECT_EQ(location, u"about:blank");
}

} // namespace kz::test
