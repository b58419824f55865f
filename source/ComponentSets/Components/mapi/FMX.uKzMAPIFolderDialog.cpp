#include "FMX.uKzMAPIFolderDialog.h"

#include "shared/FolderDialogBody.h"

template class kz::mapi::TKzMAPIFolderDialogT<kz::fmx::TFmxMailFace>;
template class kz::mapi::TKzMAPIFolderDialogImplT<kz::fmx::TFmxMailFace>;
