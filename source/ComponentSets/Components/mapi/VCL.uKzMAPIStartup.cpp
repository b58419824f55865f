#include "VCL.uKzMAPIStartup.h"

#include "VCL.fKzMAPIFields.h"
#include "VCL.fKzMAPIProperties.h"
#include "VCL.uKzMAPIFolderDialog.h"

namespace kz::vcl {

#include "shared/StartupBody.inc"

} // namespace kz::vcl
