// An example host of both browsers: the classic face shows a page with scripts off, its image
// references rewritten and its form filled in; the styled face shows an editable page. With a
// folder argument the windows are saved there as pictures and the program ends.
#include <FMX.uKzWebBrowser.h>
#include <VCL.uKzWebBrowser.h>
#include <kz/desktop/QtHost.h>
#include <kz/rtl/Strings.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <iostream>

using namespace kz;

namespace {

// Two windows are set up one after the other, each with a browser that gets its page from a string
// constant. The classic one is configured and given its image handler before the page, and its
// form fields are filled afterwards by name. The styled one is switched to editing once its page
// is set. Then main either stays in the event loop or, given a folder, lets events run for a
// moment, saves both windows and returns.
const String kPage =
    u"<html><head><style>"
    u"body { font-family: sans-serif; margin: 16px; background: #f4f6fa; }"
    u"h1 { color: #1d4e89; font-size: 20px; } .card { background: white; border: 1px solid #c8d2e0; padding: "
    u"10px; }"
    u"label { display: inline-block; width: 90px; } input, select, textarea { margin: 3px 0; }"
    u"</style></head><body>"
    u"<h1 id=\"title\">Kz browser \u2014 classic face</h1>"
    u"<p>Scripts are off: <span id=\"s\">this text stays</span>. <img src=\"pics/status%20ok.svg\"></p>"
    u"<script>document.getElementById('s').textContent = 'a script ran';</script>"
    u"<div class=\"card\"><form name=\"order\">"
    u"<label>Name</label><input name=\"name\" size=\"30\"><br>"
    u"<label>City</label><select name=\"city\"><option value=\"ber\">Berlin</option>"
    u"<option value=\"zrh\">Z\u00fcrich</option></select><br>"
    u"<label>Note</label><textarea name=\"note\" rows=\"2\" cols=\"34\"></textarea>"
    u"</form></div></body></html>";

// The colour's # is written as %23, because a bare # would begin the URL's fragment and cut the
// picture short.
const String kStatusPicture = u"data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='14' "
                              u"height='14'><circle cx='7' cy='7' r='6' fill='%2330a050'/></svg>";

const String kEditablePage =
    u"<html><head><style>body { font-family: serif; margin: 18px; } h2 { color: #7a2e6e; "
    u"}</style></head><body>"
    u"<h2>Styled face</h2><p>This body is <i>editable</i>: click and type.</p>"
    u"<ul><li>\u00c4rger? Nein \u2014 Freude.</li><li>\u4e2d\u6587 text</li></ul></body></html>";

// Waits while still handling events, since loading and painting depend on them and a plain sleep
// would hold them up. The time is checked between rounds, so the wait can run slightly over. The
// short sleep keeps the loop from occupying a whole processor core.
void Pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Draws the widget as it is at this moment and writes it as a picture, with the format taken from
// the file name's ending. A failure, such as a missing folder, is printed and the program carries
// on.
void Save(QWidget* window, const std::string& folder, const char* name)
{
    std::string path = folder + "/" + name;
    std::cout << (window->grab().save(QString::fromStdString(path)) ? "saved " : "could not save ") << path
              << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs its application object before the first widget, so this precedes both forms.
    desktop::EnsureApplication();
    std::string out = argc > 1 ? argv[1] : "";

    vcl::TForm classic(nullptr);
    classic.SetCaption(u"TKzWebBrowser (VCL)");
    classic.SetClientWidth(520);
    classic.SetClientHeight(300);
    auto* browser = new vcl::TKzWebBrowser(&classic);
    browser->SetParent(&classic);
    browser->SetAlign(vcl::TAlign::alClient);
    // Set ahead of the page, whose own script would otherwise replace the text in the span and
    // show that it ran.
    browser->SetScriptEnabled(false);
    browser->SetFlat(true);
    browser->OnGetImage = [](vcl::TMsWebBrowser*, const String&, String& fresh) {
        // The name is compared in decoded form and without its folder: the page's
        // pics/status%20ok.svg is expected here as /status ok.svg. Other images keep the reference
        // they came with.
        if (fresh == u"/status ok.svg") fresh = kStatusPicture;
    };
    classic.Show();
    browser->SetSource(kPage);
    // If the page has no form of this name, the filling is skipped.
    if (auto form = browser->GetFormByName(u"order")) {
        browser->SetFormFieldValue(form.Get(), u"name", u"Ren\u00e9e \"Ry\" O'Neil");
        // A list is set by its option's value, zrh, and not by the label the user sees.
        browser->SetFormFieldValue(form.Get(), u"city", u"zrh");
        browser->SetFormFieldValue(form.Get(), u"note", u"Bitte vor 10 Uhr \u2014 merci!");
    }

    fmx::TForm styled(nullptr);
    styled.SetCaption(u"TKzWebBrowser (FMX)");
    styled.SetWidth(420);
    styled.SetHeight(260);
    styled.Show();
    auto* embedded = new fmx::TKzWebBrowser(&styled);
    embedded->SetParent(&styled);
    embedded->SetBounds(10, 10, 400, 240);
    embedded->Initialize();
    embedded->SetSource(kEditablePage);
    embedded->SetEditState(true);

    // Without a folder the windows stay open, and the event loop's result becomes the exit code.
    if (out.empty()) return QApplication::exec();
    // Gives both pages time to load and paint; a picture taken at once could show empty windows.
    Pause(1500);
    Save(desktop::NativeWidget(classic), out, "browser-vcl.png");
    Save(static_cast<QWidget*>(styled.NativeWidget()), out, "browser-fmx.png");
    return 0;
}
