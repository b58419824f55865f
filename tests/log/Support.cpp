/*
 * Lets a test answer the boxes, menus and dialogs that block it. The test sets up a TLater first
 * and then makes the blocking call; the timer fires inside that call's own event loop, asks a
 * predicate such as IsBoxOpen, and runs a helper that clicks or types. The box, menu and save
 * dialog helpers find their target through QApplication's active modal or popup widget, so the
 * test needs no pointer to it. WaitFor serves the other case, where the test itself turns the loop
 * until a condition holds.
 */
#include "Support.h"

#include <kz/desktop/User.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
// Tests run without a display unless the caller chose a platform.
const bool kOffscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();
} // namespace

namespace kz::test {

TLater::TLater(int ms, std::function<void()> action, std::function<bool()> ready)
{
    desktop::EnsureApplication(); // timers need the event loop's application
    QObject::connect(&FTimer, &QTimer::timeout, [this, action = std::move(action), ready = std::move(ready)] {
        if (FDone || (ready && !ready())) return;
        // Done is noted and the timer stopped before the action runs, because an action may turn
        // the event loop itself, and another tick there must not start it twice.
        FDone = true;
        FTimer.stop();
        action();
    });
    // The timer repeats: with 50 ms, a `ready` that is false at the first tick is asked again
    // about every 50 ms.
    FTimer.start(ms);
}

bool IsBoxOpen()
{
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
}

bool IsSaveDialogOpen()
{
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr;
}

bool IsMenuOpen()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
}

TLater::~TLater()
{
    FTimer.stop();
}

void ClickBoxButton(const QString& text, QString* boxText, QString* title)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "no box is open";
    // The texts are read before the click, which may close the box and end its life.
    if (boxText) *boxText = box->text();
    if (title) *title = box->windowTitle();
    for (auto* b : box->findChildren<QPushButton*>())
        if (b->text().remove('&') == text) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no button " << text.toStdString();
    // Without a matching button the box is closed anyway, or the modal call beneath would never
    // return.
    box->reject();
}

void AcceptSaveDialog(const QString& fileName)
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no save dialog is open";
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    // Return reaches the dialog's default button only once the dialog is the active window; under the
    // sanitizers it may show well before it becomes so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog)) << "the save dialog never became active";
    // A name already in the field would otherwise mix with the typed one.
    edit->clear();
    QTest::keyClicks(edit, fileName);
    QTest::keyClick(edit, Qt::Key_Return);
}

void ChooseMenuItem(const QString& text)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu is open";
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    ADD_FAILURE() << "no menu item " << text.toStdString();
    menu->close();
}

void RightClick(QWidget* widget, QPoint at)
{
    // The event goes to the native window, so Qt itself picks the widget under the point. A window
    // that was never shown may have no handle yet.
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::RightButton, {}, widget->mapTo(widget->window(), at));
}

void DoubleClick(QWidget* widget, QPoint at)
{
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QPoint p = widget->mapTo(widget->window(), at);
    QTest::mouseClick(window, Qt::LeftButton, {}, p);
    QTest::mouseDClick(window, Qt::LeftButton, {}, p);
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    auto start = GetTickCount64();
    while (!done() && GetTickCount64() - start < static_cast<UInt64>(ms)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        desktop::ProcessMessages();
    }
    // Asked once more, so a condition met in the last pass still counts after the time is up.
    return done();
}

TTempFolder::TTempFolder()
{
    // mkdtemp writes the chosen name over the X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kz-log-XXXXXX").string();
    Path = mkdtemp(pattern.data());
}

TTempFolder::~TTempFolder()
{
    // With an error code remove_all reports failure without throwing, as a destructor requires.
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

} // namespace kz::test
