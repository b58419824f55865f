#include "FMX.uKzMAPIStartup.h"

#include "FMX.fKzMAPIFields.h"
#include "FMX.fKzMAPIProperties.h"
#include "FMX.uKzMAPIFolderDialog.h"

namespace kz::fmx {

#include "shared/StartupBody.inc"

} // namespace kz::fmx
