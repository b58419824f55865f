// The start and end of each module of the library, in dependency order.
#include "VCL.uKzBoxes.h"
#include "VCL.uKzLogViewer.h"

namespace kz::vcl {

namespace {

struct TKzWidgetsStartup
{
    TKzWidgetsStartup()
    {
        RegisterVclClasses();
        VCL_uKzBoxes_Initialize();
        VCL_uKzLogViewer_Initialize();
    }
    ~TKzWidgetsStartup() { VCL_uKzBoxes_Finalize(); }
};

__attribute__((init_priority(300))) TKzWidgetsStartup gStartup;

} // namespace

} // namespace kz::vcl
