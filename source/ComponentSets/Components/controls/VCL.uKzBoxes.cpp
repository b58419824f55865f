#include "VCL.uKzBoxes.h"

#include <kz/base/Logger.h>
#include <kz/rtl/Exceptions.h>

#include <memory>

namespace kz::vcl {

namespace {

struct TVclBoxes
{
    static String Title() { return Application().GetTitle(); }
    static Integer PlainBox(const String& text, const String& caption, desktop::UINT type)
    {
        return Application().MessageBox(text, caption, type);
    }
    static desktop::HWND TimeoutOwner() { return Application().GetHandle(); }
};

// Made on the first push, freed when it becomes empty or at module end.
std::unique_ptr<std::vector<TCursor>> gCursorStack;

} // namespace

Integer KzMsgBox(const String& text, const TKzButtons& buttons, LongWord timeout, const String& caption)
{
    return boxes::MsgBox<TVclBoxes>(text, buttons, timeout, caption, __FILE__, __LINE__);
}

#include "uKzBoxes/Wrappers.h"

void KzPushCursor(TCursor cursor)
{
    if (!gCursorStack) gCursorStack = std::make_unique<std::vector<TCursor>>();
    gCursorStack->push_back(Screen().GetCursor());
    Screen().SetCursor(cursor);
}

void KzPopCursor()
{
    KZ_ASSERT(gCursorStack && !gCursorStack->empty(), SAssertionFailed);
    Screen().SetCursor(gCursorStack->back());
    gCursorStack->pop_back();
    if (gCursorStack->empty()) gCursorStack.reset();
}

void VCL_uKzBoxes_Initialize()
{
    SetKzMsgBoxYesNo(&AskYesNo);
}

void VCL_uKzBoxes_Finalize()
{
    gCursorStack.reset();
}

} // namespace kz::vcl
