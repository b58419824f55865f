// Window handles seen from Qt: the widget behind a handle, and painting by handle.
#include "QtSupport.h"

#include <kz/desktop/QtWindows.h>
#include <kz/desktop/Redraw.h>

#include <QRect>

namespace kz::desktop {

// The handle is checked first, so a dead one gives nullptr instead of a lookup.
QWidget* NativeWindowWidget(HWND window)
{
    return IsWindow(window) ? WindowWidget(window) : nullptr;
}

void RegisterNativeWindow(HWND window, QWidget* widget)
{
    RegisterWindowWidget(window, widget);
}

bool SetRect(TWindowRect& rect, Integer left, Integer top, Integer right, Integer bottom)
{
    rect = {left, top, right, bottom};
    return true;
}

bool RedrawWindow(HWND window, const TWindowRect* rect, const void*, UINT flags)
{
    QWidget* widget = NativeWindowWidget(window);
    if (!widget) return false;
    // QRect takes inclusive corners while Right and Bottom are exclusive, hence the -1: Left 10
    // and Right 30 cover columns 10 to 29.
    QRect area = rect ? QRect(QPoint(rect->Left, rect->Top), QPoint(rect->Right - 1, rect->Bottom - 1))
                      : widget->rect();
    // repaint draws before returning; update queues the area for the event loop.
    if (flags & RDW_UPDATENOW)
        widget->repaint(area);
    else
        widget->update(area);
    // findChildren is recursive, so deeper descendants are queued too.
    if (flags & RDW_ALLCHILDREN)
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->update();
    return true;
}

} // namespace kz::desktop
