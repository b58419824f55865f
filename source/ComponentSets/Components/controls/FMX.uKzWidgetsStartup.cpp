// The start and end of each module of the library, in dependency order.
#include "FMX.uKzBoxes.h"
#include "FMX.uKzLogViewer.h"

namespace kz::fmx {

namespace {

struct TKzWidgetsStartup
{
    TKzWidgetsStartup()
    {
        RegisterFmxClasses();
        FMX_uKzBoxes_Initialize();
        FMX_uKzLogViewer_Initialize();
    }
};

__attribute__((init_priority(300))) TKzWidgetsStartup gStartup;

} // namespace

} // namespace kz::fmx
