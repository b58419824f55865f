#pragma once
// The folder dialog component of the FireMonkey face and its in-process implementation.
#include "FMX.uKzMAPISession.h"

#include <kz/rtl/Sets.h>

namespace kz::fmx {

#include "shared/FolderDialogBody.h"

} // namespace kz::fmx
