// Consent to use protected data, asked in a dialog: a host that shows windows asks its user there,
// also when it was started without a terminal.
#include "QtSupport.h"

#include <kz/desktop/User.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdlib>
#include <cstring>

namespace kz::desktop {
namespace {

/// True when windows can be shown to a person: a display to show them on, and no platform that
/// draws nowhere.
bool DisplayForPeople()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0 &&
        std::strncmp(platform, "wayland", 7) != 0)
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool AskInDialog(const String& prompt, const String& description)
{
    auto ask = [&] {
        QMessageBox box(QMessageBox::Question, ToQ(prompt.empty() ? String(u"Protected data") : prompt),
                        ToQ(description.empty()
                                ? String(u"An application asks to use your protected data.")
                                : u"An application asks to use your protected data: " + description),
                        QMessageBox::NoButton, QApplication::activeWindow());
        QPushButton* allow = box.addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
        QPushButton* deny = box.addButton(QStringLiteral("Deny"), QMessageBox::RejectRole);
        // Only a deliberate choice allows: Enter and Escape both deny.
        box.setDefaultButton(deny);
        box.setEscapeButton(deny);
        box.exec();
        return box.clickedButton() == allow;
    };
    EnsureApplication();
    if (QThread::currentThread() == qApp->thread()) return ask();
    bool allowed = false;
    QMetaObject::invokeMethod(
        qApp, [&] { allowed = ask(); }, Qt::BlockingQueuedConnection);
    return allowed;
}

/// Installed when the library is loaded, where a person can see the dialog; a host that installs a
/// prompt of its own replaces it.
const bool gInstalled = [] {
    if (DisplayForPeople()) SetUserConsentPrompt(AskInDialog);
    return true;
}();

} // namespace
} // namespace kz::desktop
