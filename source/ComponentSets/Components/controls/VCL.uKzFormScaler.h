#pragma once
// Declares the process DPI-aware when the library starts (unless a form designer runs) and makes
// the screen object report the real DPI when it is not 96. Dropped on a form, the component fixes
// the form's font and scroll bars in the form designer, and at run time sets the form's scaling to
// AllowScaling.
#include <kz/desktop/Vcl.h>

namespace kz::vcl {

/// Whether forms with a scaler scale themselves; True at load.
KZ_EXPORT extern bool AllowScaling;

class KZ_EXPORT TKzFormScaler : public TComponent
{
public:
    explicit TKzFormScaler(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

/// The module's start and end, run by the library's start-up in order.
KZ_EXPORT void KzFormScalerStartup();
KZ_EXPORT void KzFormScalerShutdown();

} // namespace kz::vcl
