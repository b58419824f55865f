#pragma once
// Qt side of the layer; never included by the suite.
#include <kz/desktop/Messages.h>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace kz::desktop {

inline QString ToQ(const String& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
inline String FromQ(const QString& s)
{
    return String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

/// Ties a window handle to a widget, so that owners named by handle can parent boxes.
void RegisterWindowWidget(HWND window, QWidget* widget);
QWidget* WindowWidget(HWND window);

/// The widget's top-level window handle, or 0.
HWND WidgetWindow(QWidget* widget);

} // namespace kz::desktop
