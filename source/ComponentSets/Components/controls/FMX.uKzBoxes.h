#pragma once
// Message boxes whose buttons and icon are named as a set, with an optional time-out after which
// the box closes by itself and answers Cancel (2). Owned by the active window.
#include "uKzBoxes/Boxes.h"

#include <kz/desktop/Fmx.h>

namespace kz::fmx {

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

/// Module start.
void FMX_uKzBoxes_Initialize();

} // namespace kz::fmx
