#pragma once
// The body of the message-box modules that both faces share: how a button set becomes a box type
// and how a box with a time-out is shown. Each face supplies its title, owner window and plain box.
#include <kz/desktop/User.h>
#include <kz/rtl/Sets.h>

namespace kz {

/// The buttons and the icon of a box, named as a set.
enum TKzButton
{
    bOK,
    bCancel,
    bYes,
    bNo,
    bAbort,
    bRetry,
    bIgnore,
    bIconInformation,
    bIconError,
    bIconExclamation,
    bIconQuestion
};
using TKzButtons = Set<TKzButton, 16>;

/// "Your OS does not support the MessageBoxTimeOutW function!" (string table id 65520).
extern const char16_t* const SMessageBoxTimeOutW;

namespace boxes {

/// The system's box type and icon for a button set.
desktop::UINT BoxType(const TKzButtons& buttons);
/// The caption as given, or `title` when it holds only blanks.
String BoxCaption(const String& caption, const String& title);

/// Shows a box that closes by itself after `timeout` ms; a time-out answers Cancel. The system's
/// time-out box is looked up on first use; when it is missing, an assertion failure with
/// SMessageBoxTimeOutW is raised and no box is shown.
Integer TimeoutBox(desktop::HWND owner, const String& text, const String& caption, desktop::UINT type,
                   LongWord timeout, const char* file, int line);

/// KzMsgBox of a face. Face gives Title(), PlainBox(text, caption, type) and TimeoutOwner().
template <class Face>
Integer MsgBox(const String& text, const TKzButtons& buttons, LongWord timeout, const String& caption,
               const char* file, int line)
{
    String shown = BoxCaption(caption, Face::Title());
    desktop::UINT type = BoxType(buttons);
    if (timeout == 0) return Face::PlainBox(text, shown, type);
    return TimeoutBox(Face::TimeoutOwner(), text, shown, type, timeout, file, line);
}

} // namespace boxes
} // namespace kz
