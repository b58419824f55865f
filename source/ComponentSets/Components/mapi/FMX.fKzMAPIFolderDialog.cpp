#include "FMX.fKzMAPIFolderDialog.h"

namespace kz::fmx {

TFrmKzMAPIFolderDialog::TFrmKzMAPIFolderDialog(TComponent* owner) : TForm(owner)
{
    SetName(u"FrmKzMAPIFolderDialog");
    SetCaption(u"Select a folder...");
    SetWidth(439);
    SetHeight(335);
    SetPosition(TFormPosition::ScreenCenter);
}

bool TFrmKzMAPIFolderDialog::Execute(TKzMAPIFolderDialogImpl&)
{
    return false;
}

bool TFmxMailFace::RunFolderForm(TKzMAPIFolderDialogImpl& impl)
{
    std::unique_ptr<TFrmKzMAPIFolderDialog> form(new TFrmKzMAPIFolderDialog(nullptr));
    return form->Execute(impl);
}

} // namespace kz::fmx
