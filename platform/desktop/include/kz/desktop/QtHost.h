#pragma once
// For Qt hosts: the native widgets of the layer's controls. Include only where Qt is wanted.
#include <kz/desktop/Fmx.h>
#include <kz/desktop/Vcl.h>

#include <QWidget>

namespace kz::desktop {

/// The widget of a control of the classic face, to embed in a Qt host's own layout.
inline QWidget* NativeWidget(const vcl::TControl& control)
{
    return static_cast<QWidget*>(control.NativeWidget());
}

/// The widget of a control or form of the styled face.
inline QWidget* NativeWidget(const fmx::TControl& control)
{
    return static_cast<QWidget*>(control.NativeWidget());
}
inline QWidget* NativeWidget(const fmx::TCommonCustomForm& form)
{
    return static_cast<QWidget*>(form.NativeWidget());
}

} // namespace kz::desktop
