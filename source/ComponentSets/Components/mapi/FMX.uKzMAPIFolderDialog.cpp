#include "FMX.uKzMAPIFolderDialog.h"

#include <kz/rtl/Exceptions.h>

namespace kz::fmx {

#include "shared/FolderDialogBody.inc"

} // namespace kz::fmx
