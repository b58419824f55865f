#include "VCL.uKzMAPIStartup.h"

#include "VCL.fKzMAPIFields.h"
#include "VCL.fKzMAPIProperties.h"
#include "VCL.uKzMAPIFolderDialog.h"

namespace kz::vcl {

void MailModulesStart()
{
    // Session module: the core lets the library's sinks answer their own exceptions.
    ModuleContainsClientExceptionHandler = true;
    RegisterClass(TKzMAPISession::StaticClassInfo());
    RegisterClass(TKzMAPIFolderDialog::StaticClassInfo());
    // Folder dialog form and viewers.
    RegisterFolderDialogFactory();
    SetShowPropertiesProc([](TKzMAPIProp& prop) { ShowProps(prop); });
    SetShowFieldsProc([](IKzMAPITableBase* table) { ShowFields(table); });
}

void MailModulesEnd()
{
    // The hooks and class registrations stay; the session list and the event lock live on until
    // the process ends, so that late callers never find them gone.
}

namespace {
struct TModuleRun
{
    TModuleRun() { MailModulesStart(); }
    ~TModuleRun() { MailModulesEnd(); }
} gModuleRun;
} // namespace

} // namespace kz::vcl
