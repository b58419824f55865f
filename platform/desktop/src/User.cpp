/*
 * Provides message boxes, the application object they need, and a common way to report exceptions.
 * Both message box entries lead to RunBox, which decodes the type bits into buttons and an icon,
 * runs the box and turns the button pressed back into a result code. EnsureApplication creates an
 * application if the process has none, and leaves a host's own in place. The two entries turn any
 * exception into 0.
 */
#include "QtSupport.h"

#include <kz/desktop/User.h>
#include <kz/rtl/Exceptions.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace kz::desktop {

namespace {

// QApplication keeps a reference to the count and uses the array for as long as it lives, so these
// must outlast it and cannot be locals.
int gArgc = 1;
char gProgram[] = "kz";
char* gArgv[] = {gProgram, nullptr};

struct TBoxButton
{
    QMessageBox::StandardButton Button;
    int Result;
};

std::vector<TBoxButton> ButtonsOf(UINT type)
{
    // The low four bits choose the buttons and the next four the icon: 0x24 is 0x4, Yes and No,
    // with 0x20, the question mark. An unknown button value gives a lone OK.
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int RunBox(HWND owner, const String& text, const String& caption, UINT type, LongWord milliseconds)
{
    if (!QApplication::instance()) EnsureApplication();
    QMessageBox box(IconOf(type), ToQ(caption), ToQ(text), QMessageBox::NoButton, WindowWidget(owner));
    // Markup in the text is shown as typed and not rendered.
    box.setTextFormat(Qt::PlainText);
    auto buttons = ButtonsOf(type);
    // Pairs the buttons made for this box with their results, so that the click can be matched by
    // pointer after the box closes.
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (const auto& b : buttons)
        results.emplace_back(static_cast<QAbstractButton*>(box.addButton(b.Button)), b.Result);
    // Escape and the close box answer Cancel where there is one, or the only button.
    for (auto& [button, result] : results)
        if (result == IDCANCEL || results.size() == 1) box.setEscapeButton(button);
    // Closing by timer and by the user both end exec, so this flag tells them apart.
    bool timedOut = false;
    QTimer timer;
    if (milliseconds) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &box, [&] {
            timedOut = true;
            box.done(0);
        });
        // The timer takes a signed number, so longer waits are cut to 0x7FFFFFFF ms, about 24.8
        // days. Zero milliseconds starts no timer, and the box waits for an answer.
        timer.start(static_cast<int>(std::min<LongWord>(milliseconds, 0x7FFFFFFF)));
    }
    box.exec();
    if (timedOut) return IDTIMEOUT;
    for (auto& [button, result] : results)
        if (box.clickedButton() == button) return result;
    // Reached when the box closed without a button of the list; the answer is Cancel even if the
    // box had no such button.
    return IDCANCEL;
}

} // namespace

void EnsureApplication()
{
    // Any application object counts, even one without a graphical side; a second one must not be
    // created beside it.
    if (QCoreApplication::instance()) return;
    new QApplication(gArgc, gArgv); // lives to the end of the process, as a host's would
}

bool ApplicationExists()
{
    return QCoreApplication::instance() != nullptr;
}

HWND GetActiveWindow()
{
    // The process may run a plain core application, which has no active window to ask for.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    QWidget* active = QApplication::activeWindow();
    return active ? WidgetWindow(active) : 0;
}

void RegisterFaceClass(const TClassInfo& info)
{
    // A name already taken is not an error here, so a caller registering several classes goes on
    // with the next. Other exceptions pass through.
    try {
        RegisterClass(info);
    } catch (const EFilerError&) {
        // The name, or an ancestor's, belongs to the other face.
    }
}

// Must be called from inside a catch block: the bare throw raises the current exception again to
// sort it by type, and without one the process terminates. EAbort ends quietly, with neither
// callback run. The rest go to onException if it is set, otherwise to show. An exception thrown by
// a callback reaches the caller.
void DeliverException(TObject* sender,
                      const std::function<void(TObject*, const std::exception&)>& onException,
                      const std::function<void(const std::exception&)>& show)
{
    auto deliver = [&](const std::exception& e) {
        if (onException)
            onException(sender, e);
        else
            show(e);
    };
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        deliver(e);
    } catch (...) {
        deliver(Exception(u"Unknown exception"));
    }
}

int MessageBoxW(HWND owner, const String& text, const String& caption, UINT type)
{
    try {
        return RunBox(owner, text, caption, type, 0);
    } catch (...) {
        return 0;
    }
}

} // namespace kz::desktop

extern "C" int MessageBoxTimeoutW(kz::desktop::HWND owner, const char16_t* text, const char16_t* caption,
                                  kz::desktop::UINT type, kz::Word, kz::LongWord milliseconds)
{
    // Null strings become empty ones, and the language argument is ignored. Exceptions stop here
    // because they must not cross into C callers.
    try {
        return kz::desktop::RunBox(owner, text ? text : u"", caption ? caption : u"", type, milliseconds);
    } catch (...) {
        return 0;
    }
}
