#pragma once
// The folder dialog component of the classic (VCL) face and its in-process implementation.
#include "VCL.uKzMAPISession.h"
#include "shared/FolderDialog.h"

namespace kz::vcl {

using mapi::kDefaultDisplayFolderTypes;
using mapi::TKzIsValidFolder;
using mapi::TKzIsValidMessageStore;
using mapi::TKzMAPIDisplayFolderType;
using mapi::TKzMAPIDisplayFolderTypes;
using TKzMAPIFolderDialog = mapi::TKzMAPIFolderDialogT<TVclMailFace>;
using TKzMAPIFolderDialogImpl = mapi::TKzMAPIFolderDialogImplT<TVclMailFace>;

} // namespace kz::vcl

extern template class kz::mapi::TKzMAPIFolderDialogT<kz::vcl::TVclMailFace>;
extern template class kz::mapi::TKzMAPIFolderDialogImplT<kz::vcl::TVclMailFace>;
