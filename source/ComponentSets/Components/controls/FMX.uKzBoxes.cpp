#include "FMX.uKzBoxes.h"

#include <kz/base/Logger.h>

namespace kz::fmx {

namespace {

struct TFmxBoxes
{
    static String Title() { return Application().GetTitle(); }
    static Integer PlainBox(const String& text, const String& caption, desktop::UINT type)
    {
        return desktop::MessageBoxW(desktop::GetActiveWindow(), text, caption, type);
    }
    static desktop::HWND TimeoutOwner() { return desktop::GetActiveWindow(); }
};

} // namespace

Integer KzMsgBox(const String& text, const TKzButtons& buttons, LongWord timeout, const String& caption)
{
    return boxes::MsgBox<TFmxBoxes>(text, buttons, timeout, caption, __FILE__, __LINE__);
}

#include "uKzBoxes/Wrappers.h"

void FMX_uKzBoxes_Initialize()
{
    SetKzMsgBoxYesNo(&AskYesNo);
}

} // namespace kz::fmx
