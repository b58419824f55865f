#include "VCL.uKzFormScaler.h"

#include <kz/base/Base.h>
#include <kz/desktop/Shell.h>
#include <kz/desktop/VclStdCtrls.h>
#include <kz/rtl/System.h>

namespace kz::vcl {

bool AllowScaling = true;

namespace {
constexpr Integer kDesignDpi = 96;
Integer gScreenDpi = kDesignDpi;
HMODULE gUser32 = nullptr;
} // namespace

void KzFormScalerStartup()
{
    if (KzIsDesignerRunning()) return;
    gUser32 = desktop::LoadLibraryW(u"user32.dll");
    using TSetProcessDPIAware = int (*)();
    auto setAware = reinterpret_cast<TSetProcessDPIAware>(
        gUser32 ? GetProcAddress(gUser32, "SetProcessDPIAware") : nullptr);
    if (!setAware) return;
    setAware();
    desktop::HDC dc = desktop::GetDC(0);
    gScreenDpi = desktop::GetDeviceCaps(dc, desktop::LOGPIXELSY);
    desktop::ReleaseDC(0, dc);
    if (gScreenDpi != kDesignDpi) Screen().SetPixelsPerInch(gScreenDpi);
}

void KzFormScalerShutdown()
{
    if (gUser32) desktop::FreeLibrary(gUser32);
    gUser32 = nullptr;
}

TKzFormScaler::TKzFormScaler(TComponent* owner) : TComponent(owner)
{
    auto* form = dynamic_cast<TCustomForm*>(owner);
    if (!form) return;
    if (form->GetComponentState().Contains(TComponentStateItem::csDesigning)) {
        form->SetAutoScroll(false);
        form->SetHorzScrollBarVisible(false);
        form->SetVertScrollBarVisible(false);
        if (form->GetFont().GetName() == u"MS Sans Serif") {
            form->GetFont().SetName(u"Tahoma");
            form->GetFont().SetSize(8);
        }
    } else {
        form->SetScaled(AllowScaling);
    }
}

const TClassInfo& TKzFormScaler::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TKzFormScaler, TComponent>(u"TKzFormScaler", {});
    return info;
}

} // namespace kz::vcl
