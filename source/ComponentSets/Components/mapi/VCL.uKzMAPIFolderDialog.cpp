#include "VCL.uKzMAPIFolderDialog.h"

#include "shared/FolderDialogBody.h"

template class kz::mapi::TKzMAPIFolderDialogT<kz::vcl::TVclMailFace>;
template class kz::mapi::TKzMAPIFolderDialogImplT<kz::vcl::TVclMailFace>;
