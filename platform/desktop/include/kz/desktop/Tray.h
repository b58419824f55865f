#pragma once
// The notification area (the tray): icons with a tip, balloons, and the callback messages that
// the icon's window receives: the mouse event (WM_LBUTTONDBLCLK, WM_RBUTTONUP, ...) or the
// balloon event (NIN_BALLOON...) in lParam, and the icon's id in wParam. With interface version 4
// lParam carries the event in its low word and the id in its high word.
#include <kz/desktop/Messages.h>

namespace kz::desktop {

constexpr LongWord NIM_ADD = 0;
constexpr LongWord NIM_MODIFY = 1;
constexpr LongWord NIM_DELETE = 2;
constexpr LongWord NIM_SETVERSION = 4;

constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;
constexpr UINT NIF_INFO = 0x10;

constexpr LongWord NIIF_NONE = 0;
constexpr LongWord NIIF_INFO = 1;
constexpr LongWord NIIF_WARNING = 2;
constexpr LongWord NIIF_ERROR = 3;

constexpr UINT NOTIFYICON_VERSION = 3;
constexpr UINT NOTIFYICON_VERSION_4 = 4;

constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT NIN_BALLOONSHOW = WM_USER + 2;
constexpr UINT NIN_BALLOONHIDE = WM_USER + 3;
constexpr UINT NIN_BALLOONTIMEOUT = WM_USER + 4;
constexpr UINT NIN_BALLOONUSERCLICK = WM_USER + 5;

/// The icon data block in the system's layout (952 bytes at 64 bits). Handles are held in
/// pointer-sized fields.
struct NOTIFYICONDATAW
{
    LongWord cbSize = 0;
    std::uintptr_t hWnd = 0;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    std::uintptr_t hIcon = 0;
    char16_t szTip[128] = {};
    LongWord dwState = 0;
    LongWord dwStateMask = 0;
    char16_t szInfo[256] = {};
    /// The balloon's time-out in milliseconds, or the interface version for NIM_SETVERSION.
    union TUnion {
        UINT uTimeout;
        UINT uVersion;
    } Union = {0};
    char16_t szInfoTitle[64] = {};
    LongWord dwInfoFlags = 0;
};
static_assert(sizeof(void*) != 8 || sizeof(NOTIFYICONDATAW) == 952);

/// Adds, changes or removes an icon of the notification area, or shows its balloon (NIM_MODIFY
/// with NIF_INFO: szInfoTitle, szInfo and dwInfoFlags; Union.uTimeout in milliseconds). False when
/// there is no notification area, the icon is not there (or already there, for NIM_ADD), or
/// balloons are not supported.
KZ_EXPORT bool Shell_NotifyIconW(LongWord message, NOTIFYICONDATAW* data);

/// The native tray icon (a QSystemTrayIcon*) of a window's icon, or nullptr; for hosts and tests.
KZ_EXPORT void* NativeTrayIcon(HWND window, UINT id);

} // namespace kz::desktop
