#pragma once
// The folder dialog form of the FireMonkey face: an empty form whose Execute answers Cancel.
#include "FMX.uKzMAPIFolderDialog.h"

#include <kz/desktop/Fmx.h>

namespace kz::fmx {

class KZ_EXPORT TFrmKzMAPIFolderDialog : public TForm
{
public:
    explicit TFrmKzMAPIFolderDialog(TComponent* owner);
    /// Shows nothing and answers false: the face's in-process dialog always reports Cancel.
    bool Execute(TKzMAPIFolderDialogImpl& impl);
};

} // namespace kz::fmx
