#pragma once
// The folder dialog component of the classic (VCL) face and its in-process implementation.
#include "VCL.uKzMAPISession.h"

#include <kz/rtl/Sets.h>

namespace kz::vcl {

#include "shared/FolderDialogBody.h"

} // namespace kz::vcl
