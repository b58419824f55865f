#pragma once
// The desktop's data after the XDG base-directory, MIME-applications and desktop-entry rules.
#include <kz/rtl/Types.h>

#include <QString>
#include <QStringList>

namespace kz::desktop::xdg {

/// The MIME type of a file name's extension (".png" or "x.png"); empty for an unknown one.
QString MimeTypeOfExtension(const QString& extension);
/// The preferred extension of a MIME type, with its dot; empty for an unknown type.
QString ExtensionOfMimeType(const QString& mimeType);
/// The desktop-file ids of the applications for a MIME type, the default one first.
QStringList ApplicationsFor(const QString& mimeType);
/// The Exec line of an application's desktop file (id with or without ".desktop"), in the system's
/// form: the program's full path in quotes, then its arguments; empty when there is none.
QString CommandOf(const QString& desktopId);
/// The Icon entry of an application's desktop file.
QString IconOf(const QString& desktopId);

} // namespace kz::desktop::xdg
