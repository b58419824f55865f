#include "VCL.uKzMAPIFolderDialog.h"

#include <kz/rtl/Exceptions.h>

namespace kz::vcl {

#include "shared/FolderDialogBody.inc"

} // namespace kz::vcl
