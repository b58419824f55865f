#pragma once
// Message boxes whose buttons and icon are named as a set, with an optional time-out after which
// the box closes by itself and answers Cancel (2); and a stack of screen cursors.
//
//     if (KzMsgBoxYesNo(u"Delete the log?", 5000, u"") == 6) ... // 6 is Yes; a time-out gives 2
#include "uKzBoxes/Boxes.h"

#include <kz/desktop/Vcl.h>

namespace kz::vcl {

using kz::TKzButton;
using kz::TKzButtons;

/// The system's button result (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No; 0 when
/// no box could be shown). `timeout` in ms, 0 = none. A caption of blanks shows the application's
/// title. Runs on the calling thread, which it blocks until the box closes.
Integer KzMsgBox(const String& text, const TKzButtons& buttons, LongWord timeout, const String& caption);

void KzMsgBoxInfo(const String& text, const String& caption);
void KzMsgBoxInfo(const String& text, LongWord timeout, const String& caption);
void KzMsgBoxError(const String& text, const String& caption);
void KzMsgBoxError(const String& text, LongWord timeout, const String& caption);
void KzMsgBoxWarning(const String& text, const String& caption);
void KzMsgBoxWarning(const String& text, LongWord timeout, const String& caption);
Integer KzMsgBoxYesNo(const String& text, const String& caption);
Integer KzMsgBoxYesNo(const String& text, LongWord timeout, const String& caption);
Integer KzMsgBoxYesNoCancel(const String& text, const String& caption);
Integer KzMsgBoxYesNoCancel(const String& text, LongWord timeout, const String& caption);
Integer KzMsgBoxRetryCancel(const String& text, const String& caption);
Integer KzMsgBoxRetryCancel(const String& text, LongWord timeout, const String& caption);
Integer KzMsgBoxAbortRetryIgnore(const String& text, const String& caption);
Integer KzMsgBoxAbortRetryIgnore(const String& text, LongWord timeout, const String& caption);

/// Pushes the screen's cursor and shows `cursor` instead. User-interface thread only.
void KzPushCursor(TCursor cursor);
/// Shows the last pushed cursor again. Raises an assertion failure when nothing was pushed.
void KzPopCursor();

/// Module start and end.
void VCL_uKzBoxes_Initialize();
void VCL_uKzBoxes_Finalize();

} // namespace kz::vcl
