#pragma once
// For layers on Qt: the widgets behind window handles. Include only where Qt is wanted.
#include <kz/desktop/Messages.h>

#include <QWidget>

namespace kz::desktop {

/// The widget that a window handle stands for, or nullptr.
KZ_EXPORT QWidget* NativeWindowWidget(HWND window);
/// Ties a window handle (from AllocateHWnd) to a widget, so that boxes, painting and embedded
/// objects find the widget by handle. The tie ends with the handle.
KZ_EXPORT void RegisterNativeWindow(HWND window, QWidget* widget);

} // namespace kz::desktop
