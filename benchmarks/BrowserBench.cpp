// The browser: a 1 MB page set and read back against the engine's own text calls, image
// rewriting with 100 against 1,000 images, and 1,000 images rewritten against the engine's own
// script.
#include "Bench.h"

#include <VCL.uKzWebBrowser.h>
#include <kz/rtl/Strings.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEngineView>

#include <cstdlib>
#include <unistd.h>

namespace {

using namespace kz;

// The engine runs without a display and without graphics; as root its sandbox cannot start.
const bool kEngineSetUp = [] {
    // The variables have to be in the environment before the application and its engine start, so
    // a static initializer sets them. The last argument 0 keeps a platform the caller has already
    // chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (geteuid() == 0) {
        // This one overwrites whatever is there, while the flags below give way to the caller's
        // own.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    } else {
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    }
    return true;
}();

constexpr int kRounds = 3;

String Page(std::size_t bytes)
{
    String page = u"<html><head></head><body>";
    // The size is in UTF-16 units, hence the factor of 2. For 1 << 20 bytes the loop ends once the
    // page holds 524,288 units, so the last row and the closing tags take it slightly over.
    for (int i = 0; page.size() * 2 < bytes; ++i)
        page += u"<p class=\"row\">Row " + FromUtf8(std::to_string(i)) + u" of a long page, with text.</p>";
    return page + u"</body></html>";
}

String ImagePage(int images)
{
    String page = u"<html><body>";
    for (int i = 0; i < images; ++i)
        page += u"<img src=\"pics/image%20" + FromUtf8(std::to_string(i)) + u".png\">";
    return page + u"</body></html>";
}

struct Host
{
    Host()
    {
        // The application has to exist before a form is made.
        desktop::EnsureApplication();
        Form = std::make_unique<vcl::TForm>(nullptr);
        Form->SetClientWidth(640);
        Form->SetClientHeight(480);
        Browser = new vcl::TKzWebBrowser(Form.get());
        Browser->SetParent(Form.get());
        Browser->SetAlign(vcl::TAlign::alClient);
        Form->Show();
        Browser->Clear();
    }
    std::unique_ptr<vcl::TForm> Form;
    // Made with the form as its owner and not deleted here, so it is valid only as long as Form
    // lives.
    vcl::TKzWebBrowser* Browser;
};

// Gives the mean time of one round, not the best: three rounds taking 4.5 s together return 1.5.
double Seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i)
        work();
    return timer.nsecsElapsed() / 1e9 / kRounds;
}

bench::Figures SourceRoundTrip()
{
    Host host;
    String page = Page(1 << 20);
    // Taken from the page as built, not from the size asked for, so the small excess is counted
    // too.
    double mib = page.size() * 2 / 1048576.0;
    std::size_t check = 0;
    double ours = Seconds([&] {
        host.Browser->SetSource(page);
        check += host.Browser->GetSource().size();
    });
    QWebEngineView view;
    view.resize(640, 480);
    view.show();
    QString html = QString::fromUtf16(page.data(), static_cast<qsizetype>(page.size()));
    double reference = Seconds([&] {
        QEventLoop loop;
        // Connected before setHtml, so that the signal cannot be missed, and disconnected after
        // the first wait, so that a further loadFinished cannot end the wait for toHtml early.
        auto c = QObject::connect(&view, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
        view.setHtml(html);
        loop.exec();
        QObject::disconnect(c);
        // The text arrives through a callback that holds `check` and `loop` by reference; the
        // second exec waits here until it has run.
        view.page()->toHtml([&](const QString& s) {
            check += static_cast<std::size_t>(s.size());
            loop.quit();
        });
        loop.exec();
    });
    benchmark::DoNotOptimize(check);
    // Times are inverted for the ratio: 0.05 s for ours against 0.1 s for the reference gives 2.
    return {mib / ours, mib / reference, reference / ours};
}

bench::Figures RewriteScaling()
{
    Host host;
    int offered = 0;
    host.Browser->OnGetImage = [&](vcl::TMsWebBrowser*, const String&, String&) { ++offered; };
    // The page is built outside the timed work, and the result is seconds per image.
    auto perImage = [&](int images) {
        String page = ImagePage(images);
        return Seconds([&] { host.Browser->SetSource(page); }) / images;
    };
    perImage(10); // warm-up
    // With a cost per image that does not grow, both values agree and the ratio is near 1. If 100
    // images take 0.01 s and 1,000 take 0.2 s, it is 0.0001 / 0.0002 = 0.5.
    double small = perImage(100);
    double large = perImage(1000);
    benchmark::DoNotOptimize(offered);
    // Figures in images per second; the ratio compares the time per image.
    return {1 / large, 1 / small, small / large};
}

// 1,000 images in 2,000 elements, rewritten with a handler that keeps what it is given, against
// the engine showing the same page and rewriting it in one script of its own.
bench::Figures RewriteThousand()
{
    constexpr int kImages = 1000;
    String page = u"<html><body>";
    for (int i = 0; i < kImages; ++i)
        page += u"<div><img src=\"pics/image%20" + FromUtf8(std::to_string(i)) + u".png\"></div>";
    page += u"</body></html>";
    Host host;
    int offered = 0;
    host.Browser->OnGetImage = [&](vcl::TMsWebBrowser*, const String&, String&) { ++offered; };
    host.Browser->SetSource(page); // warm-up
    double ours = Seconds([&] { host.Browser->SetSource(page); });

    // This view is made only after our side has been timed, so its start does not count against
    // us.
    QWebEngineView view;
    view.resize(640, 480);
    view.show();
    QString html = QString::fromUtf16(page.data(), static_cast<qsizetype>(page.size()));
    const QString rewrite = QStringLiteral(
        "(() => { let n = 0; for (const e of document.all) { const s = e.getAttribute('src');"
        " if (s === null || /^(http|data:)/i.test(s)) continue;"
        " const i = Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\'));"
        " e.setAttribute('src', (i < 0 ? s : s.slice(i)).split('%20').join(' ')); ++n; } return n; })()");
    double reference = Seconds([&] {
        QEventLoop loop;
        auto c = QObject::connect(&view, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
        view.setHtml(html);
        loop.exec();
        QObject::disconnect(c);
        view.page()->runJavaScript(rewrite, [&](const QVariant& n) {
            offered += n.toInt();
            loop.quit();
        });
        loop.exec();
    });
    benchmark::DoNotOptimize(offered);
    return {kImages / ours, kImages / reference, reference / ours};
}

// The constructor passes the function on without calling it. Objects in one source file are
// initialized from top to bottom, so kEngineSetUp has already run by now.
const bench::Registrar kSource("browser-source", SourceRoundTrip);
const bench::Registrar kRewriteThousand("browser-rewrite-1000", RewriteThousand);
const bench::Registrar kRewrite("browser-rewrite-scaling", RewriteScaling);

} // namespace
