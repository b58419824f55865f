// The start and end of each module of the library, in dependency order.
#include "VCL.fKzWaitDlg.h"
#include "VCL.uKzBoxes.h"
#include "VCL.uKzDescriptionImageList.h"
#include "VCL.uKzFontComboBox.h"
#include "VCL.uKzFormScaler.h"
#include "VCL.uKzLogViewer.h"
#include "VCL.uKzTrayIcon.h"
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
        RegisterVclStdClasses();
        for (const TClassInfo* info :
             {&TKzWaitDlg::StaticClassInfo(), &TKzURLLabel::StaticClassInfo(),
              &TKzFormScaler::StaticClassInfo(), &TKzTrayIcon::StaticClassInfo(),
              &TKzFontComboBox::StaticClassInfo(), &TKzDescriptionImageList::StaticClassInfo()})
            desktop::RegisterFaceClass(*info);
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
