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

#include "uKzBoxes/Declarations.h"

/// Pushes the screen's cursor and shows `cursor` instead. User-interface thread only.
void KzPushCursor(TCursor cursor);
/// Shows the last pushed cursor again. Raises an assertion failure when nothing was pushed.
void KzPopCursor();

/// Module start and end.
void VCL_uKzBoxes_Initialize();
void VCL_uKzBoxes_Finalize();

} // namespace kz::vcl
