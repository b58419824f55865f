/*
 * Keeps tray icons for window handles and turns what happens to them into window messages.
 * Shell_NotifyIconW adds, changes and removes entries in one map keyed by window and id. Signal
 * and timer handlers capture that key rather than an entry, and look it up again when they run, so
 * an icon removed meanwhile is simply not found. Notify posts to the owner in the form its chosen
 * version expects, and balloons add a timer that reports their end.
 */
#include "ImageEngine.h"

#include <kz/desktop/Tray.h>
#include <kz/desktop/User.h>

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <map>

namespace kz::desktop {

namespace {

struct TTrayEntry
{
    // The entry owns the icon and the timer, so erasing it from the map destroys both and no
    // time-out fires afterwards.
    std::unique_ptr<QSystemTrayIcon> Icon;
    // Zero means that the owner asked for no messages, and Notify then stays silent.
    UINT CallbackMessage = 0;
    UINT Version = 0;
    std::unique_ptr<QTimer> BalloonTimer;
    bool BalloonUp = false; // shown, and neither clicked nor timed out yet
};

std::map<std::pair<HWND, UINT>, TTrayEntry>& Entries()
{
    static std::map<std::pair<HWND, UINT>, TTrayEntry> entries;
    return entries;
}

TTrayEntry* Find(HWND window, UINT id)
{
    auto it = Entries().find({window, id});
    return it == Entries().end() ? nullptr : &it->second;
}

QString Text(const char16_t* s, std::size_t capacity)
{
    // Stops at the terminator or at the capacity, so a field filled to its last character is not
    // read past its end.
    std::size_t n = 0;
    while (n < capacity && s[n])
        ++n;
    return QString::fromUtf16(s, static_cast<qsizetype>(n));
}

void Notify(HWND window, UINT id, UINT event)
{
    auto it = Entries().find({window, id});
    if (it == Entries().end() || !it->second.CallbackMessage) return;
    const TTrayEntry& e = it->second;
    // Version 4 packs the id into the high word and the event into the low word: id 1 with event
    // 0x0202 gives 0x00010202. Earlier versions pass the id as the first parameter and the event
    // as the second.
    if (e.Version >= NOTIFYICON_VERSION_4)
        PostMessage(window, e.CallbackMessage, 0, static_cast<LPARAM>((id << 16) | (event & 0xFFFF)));
    else
        PostMessage(window, e.CallbackMessage, id, static_cast<LPARAM>(event));
}

void Apply(QSystemTrayIcon& icon, const NOTIFYICONDATAW& d)
{
    // Fields without their flag are left alone, so a change of the tip keeps the icon. A handle
    // that yields no image clears the icon.
    if (d.uFlags & NIF_ICON) {
        QImage image = IconImage(static_cast<std::uint32_t>(d.hIcon));
        icon.setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    }
    if (d.uFlags & NIF_TIP) icon.setToolTip(Text(d.szTip, 128));
}

bool ShowBalloon(HWND window, UINT id, TTrayEntry& e, const NOTIFYICONDATAW& d)
{
    if (!QSystemTrayIcon::supportsMessages()) return false;
    // The flags are compared as a whole, so a kind combined with further bits shows no icon.
    QSystemTrayIcon::MessageIcon kind = d.dwInfoFlags == NIIF_INFO      ? QSystemTrayIcon::Information
                                        : d.dwInfoFlags == NIIF_WARNING ? QSystemTrayIcon::Warning
                                        : d.dwInfoFlags == NIIF_ERROR   ? QSystemTrayIcon::Critical
                                                                        : QSystemTrayIcon::NoIcon;
    // Zero means ten seconds and a minute is the most: 5000 stays 5000, and 90000 becomes 60000.
    int timeout = d.Union.uTimeout ? static_cast<int>(std::min<UINT>(d.Union.uTimeout, 60000)) : 10000;
    // A balloon still up goes without a click or a time-out: the new one takes its place.
    if (e.BalloonUp) Notify(window, id, NIN_BALLOONHIDE);
    e.Icon->showMessage(Text(d.szInfoTitle, 64), Text(d.szInfo, 256), kind, timeout);
    e.BalloonUp = true;
    Notify(window, id, NIN_BALLOONSHOW);
    // The engine does not tell when a balloon has timed out; its own timer does.
    e.BalloonTimer = std::make_unique<QTimer>();
    e.BalloonTimer->setSingleShot(true);
    QObject::connect(e.BalloonTimer.get(), &QTimer::timeout, [window, id] {
        // The flag is cleared before the owner hears of it, so a later balloon or removal does not
        // report this one as hidden too.
        if (TTrayEntry* entry = Find(window, id)) entry->BalloonUp = false;
        Notify(window, id, NIN_BALLOONTIMEOUT);
    });
    e.BalloonTimer->start(timeout);
    return true;
}

} // namespace

bool Shell_NotifyIconW(LongWord message, NOTIFYICONDATAW* data)
{
    if (!data) return false;
    EnsureApplication();
    auto window = static_cast<HWND>(data->hWnd);
    UINT id = data->uID;
    auto key = std::make_pair(window, id);
    auto it = Entries().find(key);
    switch (message) {
    case NIM_ADD: {
        // A second add for the same window and id fails and leaves the existing icon as it was.
        if (it != Entries().end() || !IsWindow(window) || !QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        TTrayEntry& e = Entries()[key];
        e.Icon = std::make_unique<QSystemTrayIcon>();
        e.CallbackMessage = data->uFlags & NIF_MESSAGE ? data->uCallbackMessage : 0;
        Apply(*e.Icon, *data);
        QObject::connect(e.Icon.get(), &QSystemTrayIcon::activated,
                         [window, id](QSystemTrayIcon::ActivationReason r) {
                             if (r == QSystemTrayIcon::DoubleClick) Notify(window, id, WM_LBUTTONDBLCLK);
                             if (r == QSystemTrayIcon::Context) Notify(window, id, WM_RBUTTONUP);
                             if (r == QSystemTrayIcon::Trigger) Notify(window, id, WM_LBUTTONUP);
                         });
        QObject::connect(e.Icon.get(), &QSystemTrayIcon::messageClicked, [window, id] {
            TTrayEntry* entry = Find(window, id);
            if (!entry) return;
            // A click ends the balloon, so the timer must not report a time-out after it.
            if (entry->BalloonTimer) entry->BalloonTimer->stop();
            entry->BalloonUp = false;
            Notify(window, id, NIN_BALLOONUSERCLICK);
        });
        e.Icon->show();
        return true;
    }
    case NIM_MODIFY:
        if (it == Entries().end()) return false;
        if (data->uFlags & NIF_MESSAGE) it->second.CallbackMessage = data->uCallbackMessage;
        Apply(*it->second.Icon, *data);
        // The icon, tip and message are already changed here, so a false result can mean just that
        // balloons are not supported.
        if (data->uFlags & NIF_INFO) return ShowBalloon(window, id, it->second, *data);
        return true;
    case NIM_DELETE:
        if (it == Entries().end()) return false;
        // Notify finds the callback message through the entry, so it has to run before the erase.
        if (it->second.BalloonUp) Notify(window, id, NIN_BALLOONHIDE); // it goes with the icon
        it->second.Icon->hide();
        Entries().erase(it);
        return true;
    case NIM_SETVERSION:
        if (it == Entries().end()) return false;
        // Events read the version when they occur, so a change applies from the next one on.
        it->second.Version = data->Union.uVersion;
        return true;
    default:
        return false;
    }
}

void* NativeTrayIcon(HWND window, UINT id)
{
    // The map still owns the icon; the pointer is dead once NIM_DELETE has removed the entry.
    auto it = Entries().find({window, id});
    return it == Entries().end() ? nullptr : it->second.Icon.get();
}

} // namespace kz::desktop
