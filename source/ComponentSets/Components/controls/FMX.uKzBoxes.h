#pragma once
// Message boxes whose buttons and icon are named as a set, with an optional time-out after which
// the box closes by itself and answers Cancel (2). Owned by the active window.
#include "uKzBoxes/Boxes.h"

#include <kz/desktop/Fmx.h>

namespace kz::fmx {

using kz::TKzButton;
using kz::TKzButtons;

#include "uKzBoxes/Declarations.h"

/// Module start.
void FMX_uKzBoxes_Initialize();

} // namespace kz::fmx
