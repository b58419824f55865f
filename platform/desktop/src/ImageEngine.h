#pragma once
// The image engine behind both faces' graphics and the imaging encoders.
#include "QtSupport.h"

#include <kz/rtl/Streams.h>

#include <QByteArray>
#include <QColor>
#include <QImage>

namespace kz::desktop {

/// Encodes a picture in a container ("bmp", "png", "jpg", "tiff", "ico", "gif", "wmp"); quality
/// 1 to 100, or -1 for the encoder's default. Raises EInvalidGraphic when the encoder fails.
QByteArray EncodeImage(const QImage& image, const char* format, int quality = -1);
/// Decodes a whole picture; `format` null lets the data decide. Raises EInvalidGraphic for data
/// that is no complete picture.
QImage DecodeImage(const QByteArray& data, const char* format);
/// The bytes from the stream's position to its end; the position is left at the end.
QByteArray ReadRest(TStream& stream);
void WriteAll(TStream& stream, const QByteArray& data);

/// A colour of the classic face as the engine's.
QColor ToQColor(Integer color);
Integer FromQColor(QColor color);

/// The picture behind an icon handle; a null image for a handle that names none.
QImage IconImage(std::uint32_t icon);

} // namespace kz::desktop
