#pragma once
// Window handles, hidden windows and the message queue of a user-interface thread.
//
// A window handle is a small number checked against the table of live windows: a handle whose
// window is gone is refused, never reused for another window. Hidden windows belong to the thread
// that made them; their messages wait in that thread's queue, in the order in which they were
// posted. On the thread that runs the application's event loop the queue is served by that loop.
#include <kz/rtl/Objects.h>

#include <functional>

namespace kz::desktop {

using HWND = std::uint32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

/// The system's error for a handle that names no window.
constexpr LongWord ERROR_INVALID_WINDOW_HANDLE = 1400;

struct TMsg
{
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

/// A hidden window's procedure.
using TWndMethod = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

/// Makes a hidden window owned by the calling thread.
KZ_EXPORT HWND AllocateHWnd(TWndMethod method);
/// Destroys a hidden window; its pending messages are dropped. A stale handle is ignored.
KZ_EXPORT void DeallocateHWnd(HWND window);
KZ_EXPORT bool IsWindow(HWND window);

/// Queues a message for the window's thread; safe from any thread and never waits for that
/// thread. False (last error ERROR_INVALID_WINDOW_HANDLE) when the handle names no window.
KZ_EXPORT bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// Calls the window's procedure at once. Only on the window's thread; 0 for a stale handle.
KZ_EXPORT LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// The first queued message of the calling thread for `window` (0: any) whose number lies in
/// [first, last] (both 0: any); removed with PM_REMOVE. False when there is none.
KZ_EXPORT bool PeekMessage(TMsg& msg, HWND window, UINT first, UINT last, UINT remove);
/// Hands a message to its window's procedure. An exception of the procedure goes to the
/// application's exception handling and does not leave this call; the result is then 0.
KZ_EXPORT LRESULT DispatchMessage(const TMsg& msg);
/// What a window procedure answers for a message that it does not handle: 0.
KZ_EXPORT LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// The number of messages queued for the calling thread.
KZ_EXPORT std::size_t QueuedMessageCount();

/// Handles one pending message of the calling thread: a queued one first, else one event of the
/// application's event loop. False when nothing was pending.
KZ_EXPORT bool HandleOneMessage();
/// Handles every message and event of the calling thread that is pending when the call begins.
KZ_EXPORT void ProcessMessages();

/// The receiver of exceptions that escape window procedures and control events; the application
/// object installs itself. The exception is the one in flight (std::current_exception).
using TExceptionSink = std::function<void(TObject* sender, std::exception_ptr error)>;
KZ_EXPORT void SetExceptionSink(TExceptionSink sink);
/// Hands the exception in flight to the sink (to stderr when none is installed). Never raises.
KZ_EXPORT void HandleException(TObject* sender) noexcept;
/// Runs `work`; an exception goes to HandleException and is not raised further.
KZ_EXPORT void Guarded(TObject* sender, const std::function<void()>& work) noexcept;

} // namespace kz::desktop
