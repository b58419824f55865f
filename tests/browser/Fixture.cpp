/*
 * Lets straight-line test code drive an asynchronous browser engine by pumping Qt's event loop
 * until a condition holds. The fixture shows a form with the browser filling it, and scripts go to
 * the engine view found in that form's widget tree, their answers awaited with the same pump.
 */
#include "Fixture.h"

#include <kz/desktop/QtHost.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace kz::test {

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside a running loop the engine's views would never go.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    // Asked once more, so a condition met in the last round counts even when the time is up; a
    // `done` that held must go on holding.
    return done();
}

QWebEngineView* EngineView(QWidget* root)
{
    return root->findChild<QWebEngineView*>();
}

QVariant PageScript(QWidget* root, const QString& script, bool isolated)
{
    QWebEngineView* view = EngineView(root);
    if (!view) return {};
    QVariant answer;
    bool done = false;
    quint32 world = isolated ? QWebEngineScript::UserWorld : QWebEngineScript::MainWorld;
    view->page()->runJavaScript(script, world, [&](const QVariant& v) {
        answer = v;
        done = true;
    });
    WaitFor([&] { return done; });
    return answer;
}

void VclBrowser::SetUp()
{
    desktop::EnsureApplication();
    Form = std::make_unique<vcl::TForm>(nullptr);
    Form->SetClientWidth(480);
    Form->SetClientHeight(320);
    Browser = new vcl::TKzWebBrowser(Form.get());
    Browser->SetParent(Form.get());
    Browser->SetAlign(vcl::TAlign::alClient);
    Form->Show();
}

void VclBrowser::TearDown()
{
    Form.reset();
    // The condition never holds, so this pumps for the full 50 ms and lets deferred deletions
    // finish before the next test.
    WaitFor([] { return false; }, 50);
}

QWidget* VclBrowser::FormWidget() const
{
    return static_cast<QWidget*>(Form->NativeWidget());
}

} // namespace kz::test
