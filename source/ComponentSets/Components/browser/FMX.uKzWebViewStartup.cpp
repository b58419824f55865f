// The library's start: its classes join the styled face's classes for form files.
#include "FMX.uKzWebBrowser.h"

#include <kz/desktop/User.h>

namespace kz::fmx {

namespace {

struct TKzWebViewStartup
{
    TKzWebViewStartup()
    {
        RegisterFmxClasses();
        desktop::RegisterFaceClass(TKzWebBrowser::StaticClassInfo());
    }
};

__attribute__((init_priority(300))) TKzWebViewStartup gStartup;

} // namespace

} // namespace kz::fmx
