// The library's start: its classes join the classic face's classes for form files.
#include "VCL.uKzWebBrowser.h"

namespace kz::vcl {

namespace {

struct TKzWebViewStartup
{
    TKzWebViewStartup()
    {
        RegisterVclClasses();
        for (const TClassInfo* info :
             {&TKzWebBrowser::StaticClassInfo(), &TKzWebBrowserImageContainer::StaticClassInfo()})
            desktop::RegisterFaceClass(*info);
    }
};

__attribute__((init_priority(300))) TKzWebViewStartup gStartup;

} // namespace

} // namespace kz::vcl
