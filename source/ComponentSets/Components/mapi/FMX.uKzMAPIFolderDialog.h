#pragma once
// The folder dialog component of the FireMonkey face and its in-process implementation.
#include "FMX.uKzMAPISession.h"
#include "shared/FolderDialog.h"

namespace kz::fmx {

using mapi::kDefaultDisplayFolderTypes;
using mapi::TKzIsValidFolder;
using mapi::TKzIsValidMessageStore;
using mapi::TKzMAPIDisplayFolderType;
using mapi::TKzMAPIDisplayFolderTypes;
using TKzMAPIFolderDialog = mapi::TKzMAPIFolderDialogT<TFmxMailFace>;
using TKzMAPIFolderDialogImpl = mapi::TKzMAPIFolderDialogImplT<TFmxMailFace>;

} // namespace kz::fmx

extern template class kz::mapi::TKzMAPIFolderDialogT<kz::fmx::TFmxMailFace>;
extern template class kz::mapi::TKzMAPIFolderDialogImplT<kz::fmx::TFmxMailFace>;
