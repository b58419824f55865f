#pragma once
// Message boxes, the active window and the application's event loop.
#include <kz/desktop/Messages.h>
#include <kz/rtl/Classes.h>
#include <kz/rtl/Sets.h>

namespace kz::desktop {

/// Box types and icons, summed into one type value.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

/// Button results; IDTIMEOUT when a box with a time-out closed by itself.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTIMEOUT = 32000;

/// The options of the file dialogs, in the system's bit order.
enum class TOpenOption
{
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
};
using TOpenOptions = Set<TOpenOption, 32>;

/// Makes sure that the process has its application event loop: joins the host's existing one or
/// makes one. Only on the thread that is to run the user interface.
KZ_EXPORT void EnsureApplication();
/// True when an application event loop exists.
KZ_EXPORT bool ApplicationExists();

/// The form window that has the keyboard focus, or 0.
KZ_EXPORT HWND GetActiveWindow();

/// A modal message box owned by `owner` (0: none). The result is the button pressed; closing the
/// box answers IDCANCEL, or the box's only button; 0 when no box could be shown.
KZ_EXPORT int MessageBoxW(HWND owner, const String& text, const String& caption, UINT type);

/// Registers a class of a face for form files. Both faces name classes alike (TForm, TControl):
/// each face's classes form a class group, and a form file finds the classes of its root's face,
/// so one process reads the form files of both. A name that collides within one group is left
/// to the class that registered it first.
KZ_EXPORT void RegisterFaceClass(const TClassInfo& info);

/// What an application object does with the exception in flight: nothing for EAbort, else
/// `onException` when assigned, else `show`.
KZ_EXPORT void DeliverException(TObject* sender,
                                const std::function<void(TObject*, const std::exception&)>& onException,
                                const std::function<void(const std::exception&)>& show);

} // namespace kz::desktop

extern "C" {
/// As MessageBoxW, but the box closes by itself after `milliseconds` (0: never) and then answers
/// IDTIMEOUT. Exported by name, so that callers can find it at run time.
KZ_EXPORT int MessageBoxTimeoutW(kz::desktop::HWND owner, const char16_t* text, const char16_t* caption,
                                 kz::desktop::UINT type, kz::Word language, kz::LongWord milliseconds);
}
