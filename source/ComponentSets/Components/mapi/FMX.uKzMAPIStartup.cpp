#include "FMX.uKzMAPIStartup.h"

#include "FMX.fKzMAPIFields.h"
#include "FMX.fKzMAPIProperties.h"
#include "FMX.uKzMAPIFolderDialog.h"
#include "shared/Startup.h"

namespace kz::fmx {

void MailModulesStart()
{
    mapi::StartMailModules<TFmxMailFace>();
}

void MailModulesEnd()
{
    mapi::EndMailModules<TFmxMailFace>();
}

namespace {
const mapi::TMailModuleRun<TFmxMailFace> gModuleRun;
} // namespace

void TFmxMailFace::RegisterComponent(const TClassInfo& info)
{
    RegisterFaceComponent(info);
}

void TFmxMailFace::ShowProperties(TKzMAPIProp& prop)
{
    ShowProps(prop);
}

void TFmxMailFace::ShowFields(IKzMAPITableBase* table)
{
    fmx::ShowFields(table);
}

} // namespace kz::fmx
