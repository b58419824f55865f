#include "VCL.uKzMAPIStartup.h"

#include "VCL.fKzMAPIFields.h"
#include "VCL.fKzMAPIProperties.h"
#include "VCL.uKzMAPIFolderDialog.h"
#include "shared/Startup.h"

namespace kz::vcl {

void MailModulesStart()
{
    mapi::StartMailModules<TVclMailFace>();
}

void MailModulesEnd()
{
    mapi::EndMailModules<TVclMailFace>();
}

namespace {
const mapi::TMailModuleRun<TVclMailFace> gModuleRun;
} // namespace

void TVclMailFace::RegisterComponent(const TClassInfo& info)
{
    RegisterFaceComponent(info);
}

void TVclMailFace::ShowProperties(TKzMAPIProp& prop)
{
    ShowProps(prop);
}

void TVclMailFace::ShowFields(IKzMAPITableBase* table)
{
    vcl::ShowFields(table);
}

} // namespace kz::vcl
