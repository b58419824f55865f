// The start and end of each module of the library, in dependency order.
#include "VCL.fKzWaitDlg.h"
#include "VCL.uKzBoxes.h"
#include "VCL.uKzFormScaler.h"
#include "VCL.uKzLogViewer.h"
#include "VCL.uKzURLLabel.h"

namespace kz::vcl {

namespace {

struct TKzWidgetsStartup
{
    TKzWidgetsStartup()
    {
        RegisterVclClasses();
        VCL_uKzBoxes_Initialize();
        VCL_uKzLogViewer_Initialize();
        RegisterClass(TKzWaitDlg::StaticClassInfo());
        RegisterClass(TKzURLLabel::StaticClassInfo());
        RegisterClass(TKzFormScaler::StaticClassInfo());
        KzFormScalerStartup();
    }
    ~TKzWidgetsStartup()
    {
        KzFormScalerShutdown();
        VCL_uKzBoxes_Finalize();
    }
};

__attribute__((init_priority(300))) TKzWidgetsStartup gStartup;

} // namespace

} // namespace kz::vcl
