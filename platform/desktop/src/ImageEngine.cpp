#include "ImageEngine.h"

#include <kz/desktop/User.h>

#include <kz/desktop/Graphics.h>
#include <kz/rtl/Strings.h>

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPalette>

#include <gif_lib.h>

#include <cstring>

namespace kz::desktop {

// jxrlib's encoder lives in a file of its own: its headers need their own compile settings.
QByteArray EncodeWmp(const QImage& image, int quality);

namespace {

[[noreturn]] void EncoderFailed(const char* format)
{
    throw vcl::EInvalidGraphic(u"The " + FromUtf8(format) + u" encoder failed");
}

int WriteToBuffer(GifFileType* gif, const GifByteType* data, int size)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size);
    return size;
}

// Qt reads GIF but cannot write it; giflib writes one frame with the picture's own palette of at
// most 256 colours, fully transparent pixels taking a palette entry of their own.
QByteArray EncodeGif(const QImage& source)
{
    QImage rgb = source.convertToFormat(QImage::Format_ARGB32);
    bool hasAlpha = rgb.hasAlphaChannel();
    QImage indexed =
        rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::NoOpaqueDetection);
    QVector<QRgb> table = indexed.colorTable();
    int transparent = -1;
    if (hasAlpha)
        for (int i = 0; i < table.size(); ++i)
            if (qAlpha(table[i]) < 128) transparent = i;
    int count = 2;
    while (count < table.size())
        count *= 2;
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    if (!map) EncoderFailed("gif");
    for (int i = 0; i < count; ++i) {
        QRgb c = i < table.size() ? table[i] : 0;
        map->Colors[i] = GifColorType{Byte(qRed(c)), Byte(qGreen(c)), Byte(qBlue(c))};
    }
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToBuffer, &error);
    bool ok = gif && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK;
    if (ok && transparent >= 0) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparent};
        GifByteType ext[4];
        int len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, len, ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < indexed.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
    if (gif && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    if (!ok) EncoderFailed("gif");
    return out;
}

// A decoder that has not seen the end of the data may still hand out a picture with grey rows;
// data whose closing marker is missing is taken for cut short.
bool LooksComplete(const QByteArray& data, const QByteArray& format)
{
    if (format == "jpeg" || format == "jpg") return data.lastIndexOf("\xFF\xD9") >= 0;
    if (format == "png") return data.lastIndexOf("IEND") >= 0;
    if (format == "gif") return data.lastIndexOf('\x3B') >= 0;
    return true;
}

// The engine's icon writer leaves the padding at the end of each row of the AND mask as it found
// it in memory; clearing it makes the file depend on the picture alone.
void ClearIconMaskPadding(QByteArray& ico)
{
    auto u16 = [&ico](int at) { return quint16(quint8(ico[at])) | quint16(quint8(ico[at + 1])) << 8; };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (ico.size() < 6) return;
    int count = u16(4);
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); ++i) {
        int entry = 6 + 16 * i;
        qint64 size = u32(entry + 8), offset = u32(entry + 12);
        if (offset + 40 > ico.size() || offset + size > ico.size() || u32(int(offset)) != 40) continue;
        int width = int(u32(int(offset) + 4)), height = int(u32(int(offset) + 8)) / 2;
        int bits = u16(int(offset) + 14);
        if (width <= 0 || height <= 0 || bits != 32) continue;
        qint64 mask = offset + 40 + qint64(width) * height * 4;
        int stride = (width + 31) / 32 * 4, used = (width + 7) / 8;
        for (int row = 0; row < height && mask + (row + 1) * stride <= offset + size; ++row)
            for (int b = used; b < stride; ++b)
                ico[int(mask + row * stride + b)] = 0;
    }
}

} // namespace

QByteArray EncodeImage(const QImage& image, const char* format, int quality)
{
    if (image.isNull()) EncoderFailed(format);
    if (std::strcmp(format, "gif") == 0) return EncodeGif(image);
    if (std::strcmp(format, "wmp") == 0) return EncodeWmp(image, quality);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality > 0) writer.setQuality(quality);
    // JPEG has no alpha: the encoder takes the colour channels as they stand.
    if (!writer.write(image)) EncoderFailed(format);
    if (std::strcmp(format, "ico") == 0) ClearIconMaskPadding(out);
    return out;
}

QImage DecodeImage(const QByteArray& data, const char* format)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(format == nullptr);
    QByteArray actual = format ? QByteArray(format) : reader.format();
    QImage image;
    if (!data.isEmpty() && LooksComplete(data, actual)) image = reader.read();
    if (image.isNull()) throw vcl::EInvalidGraphic(u"The picture data is corrupt or cut short");
    return image;
}

QByteArray ReadRest(TStream& stream)
{
    Int64 size = stream.GetSize() - stream.GetPosition();
    QByteArray data;
    if (size <= 0) return data;
    data.resize(static_cast<qsizetype>(size));
    data.resize(static_cast<qsizetype>(stream.ReadFully(data.data(), size)));
    return data;
}

void WriteAll(TStream& stream, const QByteArray& data)
{
    stream.WriteBuffer(data.constData(), data.size());
}

QColor ToQColor(Integer color)
{
    auto c = static_cast<LongWord>(color);
    if ((c & 0xFF000000u) == 0xFF000000u) {
        EnsureApplication();
        QPalette palette = QApplication::palette();
        switch (c & 0xFF) {
        case 5:
            return palette.color(QPalette::Base);
        case 8:
            return palette.color(QPalette::Text);
        case 13:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        default:
            return palette.color(QPalette::Button);
        }
    }
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

Integer FromQColor(QColor color)
{
    return vcl::RGB(Byte(color.red()), Byte(color.green()), Byte(color.blue()));
}

} // namespace kz::desktop
