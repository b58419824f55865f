// The library's start and end: its modules in order.
#include "VCL.fKzWaitDlg.h"
#include "VCL.uKzFormScaler.h"
#include "VCL.uKzURLLabel.h"

namespace kz::vcl {

namespace {
struct TStartup
{
    TStartup()
    {
        RegisterClass(TKzWaitDlg::StaticClassInfo());
        RegisterClass(TKzURLLabel::StaticClassInfo());
        RegisterClass(TKzFormScaler::StaticClassInfo());
        KzFormScalerStartup();
    }
    ~TStartup() { KzFormScalerShutdown(); }
} gStartup;
} // namespace

} // namespace kz::vcl
