#include "Boxes.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <atomic>

namespace kz {

const char16_t* const SMessageBoxTimeOutW = u"Your OS does not support the MessageBoxTimeOutW function!";

namespace boxes {

desktop::UINT BoxType(const TKzButtons& b)
{
    desktop::UINT type = 0;
    if (b.Contains(bOK) && b.Contains(bCancel)) type += desktop::MB_OKCANCEL;
    if (b.Contains(bAbort)) type += desktop::MB_ABORTRETRYIGNORE;
    if (b.Contains(bYes)) type += b.Contains(bCancel) ? desktop::MB_YESNOCANCEL : desktop::MB_YESNO;
    if (b.Contains(bRetry) && !b.Contains(bAbort)) type += desktop::MB_RETRYCANCEL;
    if (b.Contains(bIconInformation))
        type += desktop::MB_ICONINFORMATION;
    else if (b.Contains(bIconError))
        type += desktop::MB_ICONERROR;
    else if (b.Contains(bIconExclamation))
        type += desktop::MB_ICONEXCLAMATION;
    else if (b.Contains(bIconQuestion))
        type += desktop::MB_ICONQUESTION;
    return type;
}

String BoxCaption(const String& caption, const String& title)
{
    return Trim(caption).empty() ? title : caption;
}

namespace {

using TMessageBoxTimeout = int (*)(desktop::HWND, const char16_t*, const char16_t*, desktop::UINT, Word,
                                   LongWord);

// Found once and kept for the life of the process; two threads may both look it up.
std::atomic<TMessageBoxTimeout> gTimeoutBox{nullptr};

TMessageBoxTimeout FindTimeoutBox()
{
    if (TMessageBoxTimeout found = gTimeoutBox.load()) return found;
    // The user interface library is loaded already; this takes one more reference to it.
    HMODULE user32 =
        LoadLibraryW(ModuleFileName(reinterpret_cast<const void*>(&desktop::MessageBoxW)), nullptr);
    auto found = reinterpret_cast<TMessageBoxTimeout>(GetProcAddress(user32, "MessageBoxTimeoutW"));
    if (found) gTimeoutBox.store(found);
    return found;
}

} // namespace

Integer TimeoutBox(desktop::HWND owner, const String& text, const String& caption, desktop::UINT type,
                   LongWord timeout, const char* file, int line)
{
    TMessageBoxTimeout box = FindTimeoutBox();
    if (!box) AssertFailed(SMessageBoxTimeOutW, file, line);
    int result = box(owner, text.c_str(), caption.c_str(), type, 0, timeout);
    return result == desktop::IDTIMEOUT ? desktop::IDCANCEL : result;
}

} // namespace boxes
} // namespace kz
