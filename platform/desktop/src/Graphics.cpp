/*
 * Implements fonts, canvases and picture classes on Qt images. A canvas paints through a painter
 * given to it or straight into an image, and a bitmap points its canvas at its own image, so
 * painting changes the bitmap. Bitmap pictures are held as 32-bit colour or as 8-bit palette
 * indexes; painting on the latter goes through full colour and back. Loading decodes first and
 * replaces the picture afterwards, so a decoder that throws leaves the old one in place. Graphic
 * classes and icon handles live in process-wide maps, each behind its own mutex.
 */
#include "ImageEngine.h"

#include <kz/desktop/Graphics.h>
#include <kz/desktop/User.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QtEndian>

#include <map>
#include <mutex>
#include <vector>

namespace kz::vcl {

using desktop::FromQ;
using desktop::ToQ;

namespace {
QImage& Img(void* p)
{
    return *static_cast<QImage*>(p);
}
const QImage* ImageOf(const TGraphic& g)
{
    return static_cast<const QImage*>(g.NativeImage());
}
// Negative sizes count as 0, and a zero width or height gives a null image. New pictures start out
// white.
QImage NewImage(int width, int height)
{
    QImage image(std::max(0, width), std::max(0, height), QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// The result is at most 3 * 255 * 255 = 195075, which an int holds easily.
int SquaredDistance(QRgb a, QRgb b)
{
    int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
    return r * r + g * g + bl * bl;
}

// The picture in the palette `table`: each pixel takes the entry nearest to its colour by the
// squared distance of red, green and blue (the first of equal entries), as the system's palette
// match does. Alpha plays no part. Colours already matched are remembered, so a picture of few
// colours costs little more than one pass.
QImage ToPalette(const QImage& image, const QVector<QRgb>& table)
{
    // The loop at the end reads the pixels as QRgb, which needs a 32-bit format.
    QImage full = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(full.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    // The matching below reads table[0], so an empty palette must not get that far.
    if (table.isEmpty()) {
        out.fill(0);
        return out;
    }
    constexpr std::size_t kSlots = 4096;
    std::vector<QRgb> seen(kSlots, 0);
    // -1 marks a slot not filled yet. The colour alone could not tell an empty slot from black,
    // which is 0 once alpha is masked off.
    std::vector<int> match(kSlots, -1);
    auto nearest = [&](QRgb colour) {
        colour &= RGB_MASK;
        // The 32-bit product shifted right by 20 leaves 12 bits, 0 to 4095, which is one value per
        // slot. Two colours may share a slot: the later one replaces the earlier, which costs time
        // but does not change a result.
        std::size_t slot = (colour * 2654435761u >> 20) % kSlots;
        if (match[slot] >= 0 && seen[slot] == colour) return match[slot];
        int best = 0, bestDistance = SquaredDistance(colour, table[0]);
        // With the entries black and white, the grey (100, 100, 100) lies 30000 from black and
        // 72075 from white, so it takes index 0. A distance of 0 ends the search early.
        for (int i = 1; i < table.size() && bestDistance > 0; ++i)
            if (int d = SquaredDistance(colour, table[i]); d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        seen[slot] = colour;
        match[slot] = best;
        return best;
    };
    for (int y = 0; y < full.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        uchar* to = out.scanLine(y);
        for (int x = 0; x < full.width(); ++x)
            to[x] = static_cast<uchar>(nearest(from[x]));
    }
    return out;
}
} // namespace

// ---- fonts

namespace {
const TEnumInfo kFontPitch{u"TFontPitch", {u"fpDefault", u"fpVariable", u"fpFixed"}};
const TEnumInfo kFontStyles{u"TFontStyles", {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"}};
} // namespace

// Size is only another view of Height, so it is marked as never stored.
const TClassInfo& TFont::StaticClassInfo()
{
    using C = TFont;
    static const TClassInfo info = TClassInfo::Make<C, TPersistent>(
        u"TFont",
        {
            IntegerProperty<C>(u"Charset", &C::GetCharset, &C::SetCharset),
            IntegerProperty<C>(u"Color", &C::GetColor, &C::SetColor),
            IntegerProperty<C>(u"Height", &C::GetHeight, &C::SetHeight),
            StringProperty<C>(u"Name", &C::GetName, &C::SetName), // never empty
            EnumProperty<C>(u"Pitch", &C::GetPitch, &C::SetPitch, kFontPitch, TFontPitch::fpDefault),
            IntegerProperty<C>(u"Size", &C::GetSize, &C::SetSize).NeverStored(),
            SetProperty<C>(u"Style", &C::GetStyle, &C::SetStyle, kFontStyles),
        });
    return info;
}

// Copies the fields directly, so OnChange fires once and not once for each property. The handler
// itself is not copied.
void TFont::Assign(const TPersistent* source)
{
    auto* font = dynamic_cast<const TFont*>(source);
    if (!font) return TPersistent::Assign(source);
    FName = font->FName;
    FHeight = font->FHeight;
    FColor = font->FColor;
    FStyle = font->FStyle;
    FPitch = font->FPitch;
    FCharset = font->FCharset;
    Changed();
}

bool TFont::SameAs(const TFont& other) const
{
    return FName == other.FName && FHeight == other.FHeight && FColor == other.FColor &&
           FStyle == other.FStyle && FPitch == other.FPitch && FCharset == other.FCharset;
}

// An empty name is ignored, so the font keeps the name it has.
void TFont::SetName(const String& name)
{
    if (name == FName || name.empty()) return;
    FName = name;
    Changed();
}

// Heights count 96 pixels to 72 points, and a negative height gives a positive size: -11 gives 11
// * 0.75 = 8.25, so 8 points. A positive height gives a negative size.
Integer TFont::GetSize() const
{
    return -static_cast<Integer>(std::lround(FHeight * 72.0 / 96.0));
}

// 8 points give 10.67 pixels, stored as -11, which GetSize turns back into 8.
void TFont::SetSize(Integer points)
{
    SetHeight(-static_cast<Integer>(std::lround(points * 96.0 / 72.0)));
}

// Setting the present value returns early here and in the other setters, so OnChange marks a real
// change.
void TFont::SetHeight(Integer height)
{
    if (height == FHeight) return;
    FHeight = height;
    Changed();
}

void TFont::SetColor(TColor color)
{
    if (color == FColor) return;
    FColor = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == FStyle) return;
    FStyle = style;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch)
{
    if (pitch == FPitch) return;
    FPitch = pitch;
    Changed();
}

void TFont::SetCharset(TFontCharset charset)
{
    if (charset == FCharset) return;
    FCharset = charset;
    Changed();
}

void TFont::Changed()
{
    if (OnChange) OnChange(this);
}

} // namespace kz::vcl

namespace kz::desktop {
// The sign of the height is dropped, so -16 and 16 give the same 16-pixel font. The minimum of 1
// is there because Qt refuses a pixel size of 0.
QFont ToQFont(const vcl::TFont& font)
{
    QFont f(ToQ(font.GetName()));
    f.setPixelSize(std::max(1, std::abs(font.GetHeight())));
    f.setBold(font.GetStyle().Contains(vcl::TFontStyle::fsBold));
    f.setItalic(font.GetStyle().Contains(vcl::TFontStyle::fsItalic));
    f.setUnderline(font.GetStyle().Contains(vcl::TFontStyle::fsUnderline));
    f.setStrikeOut(font.GetStyle().Contains(vcl::TFontStyle::fsStrikeOut));
    if (font.GetPitch() == vcl::TFontPitch::fpFixed) f.setFixedPitch(true);
    return f;
}
} // namespace kz::desktop

namespace kz::vcl {

// ---- canvases

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

// The canvas keeps both pointers without owning them, so they must stay valid for as long as it is
// used.
void TCanvas::SetNativeTarget(void* image, void* painter)
{
    FImage = image;
    FPainter = painter;
}

// Runs f on a painter for the current target. A painter that was handed in goes before the image.
// With no target, or with a null image, f is not called at all.
template <class F>
void TCanvas::Paint(F&& f)
{
    desktop::EnsureApplication();
    if (FPainter) {
        auto& p = *static_cast<QPainter*>(FPainter);
        // The painter belongs to someone else, so the pen, font and modes that f sets are undone
        // afterwards.
        p.save();
        f(p);
        p.restore();
        return;
    }
    if (!FImage || Img(FImage).isNull()) return;
    QImage& image = Img(FImage);
    // QPainter cannot draw on an indexed image, hence the detour.
    if (image.format() == QImage::Format_Indexed8) {
        // Paints in full colour, then takes the nearest palette entry for every pixel.
        QImage full = image.convertToFormat(QImage::Format_ARGB32);
        {
            // The inner block ends the painter before the picture is read for the palette match.
            QPainter p(&full);
            f(p);
        }
        image = ToPalette(full, image.colorTable());
        return;
    }
    QPainter p(&image);
    f(p);
}

void TCanvas::FillRect(const TRect& r)
{
    QColor c = desktop::ToQColor(FBrush.GetColor());
    Paint([&](QPainter& p) {
        // Source mode writes the colour as it is, alpha included, and does not blend it with what
        // is there.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), c);
    });
}

void TCanvas::MoveTo(Integer x, Integer y)
{
    FPenPos = TPoint{x, y};
}

void TCanvas::LineTo(Integer x, Integer y)
{
    // Every pixel of the line but its end point, as the system draws it.
    TPoint from = FPenPos;
    QColor c = desktop::ToQColor(FPen.GetColor());
    Paint([&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(c, 1));
        // Bresenham's method: err decides which axis steps next. From (0, 0) to (3, 1) it starts
        // with dx 3, dy -1 and err 2 and draws (0, 0), (1, 0) and (2, 1). A line of no length
        // draws nothing.
        Integer dx = std::abs(x - from.X), dy = -std::abs(y - from.Y);
        Integer sx = from.X < x ? 1 : -1, sy = from.Y < y ? 1 : -1, err = dx + dy;
        Integer px = from.X, py = from.Y;
        while (px != x || py != y) {
            p.drawPoint(px, py);
            Integer e2 = 2 * err;
            if (e2 >= dy) err += dy, px += sx;
            if (e2 <= dx) err += dx, py += sy;
        }
    });
    // The pen moves even when there was nothing to paint on, so the next LineTo goes on from here.
    FPenPos = TPoint{x, y};
}

// y is the top of the text, while Qt draws from the baseline, hence the ascent added below. The
// area of the text is first filled with the brush colour.
void TCanvas::TextOut(Integer x, Integer y, const String& text)
{
    QFont font = desktop::ToQFont(FFont);
    QColor color = desktop::ToQColor(FFont.GetColor());
    QColor back = desktop::ToQColor(FBrush.GetColor());
    Paint([&](QPainter& p) {
        p.setFont(font);
        QFontMetrics m(font);
        QString s = ToQ(text);
        p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), back);
        p.setPen(color);
        p.drawText(x, y + m.ascent(), s);
    });
}

Integer TCanvas::TextWidth(const String& text)
{
    desktop::EnsureApplication();
    return QFontMetrics(desktop::ToQFont(FFont)).horizontalAdvance(ToQ(text));
}

// The height comes from the font alone, so the text is not looked at, and line breaks in it do not
// count.
Integer TCanvas::TextHeight(const String&)
{
    desktop::EnsureApplication();
    return QFontMetrics(desktop::ToQFont(FFont)).height();
}

namespace {
// A transparent bitmap leaves the pixels of its transparent colour out.
QImage Drawable(const TGraphic& graphic)
{
    const QImage* image = ImageOf(graphic);
    if (!image) return QImage();
    auto* bitmap = dynamic_cast<const TBitmap*>(&graphic);
    // Only bitmaps are masked; another graphic's picture is returned unchanged.
    if (!bitmap || !graphic.GetTransparent()) return *image;
    QImage masked = image->convertToFormat(QImage::Format_ARGB32);
    // The transparent colour is that of the bottom left pixel, the one GetTransparentColor
    // reports. Alpha is masked off here and in the comparison, so it does not affect a match.
    QRgb key = masked.pixel(0, masked.height() - 1) & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    return masked;
}
} // namespace

namespace {
// A transparent bitmap gives its picture with the transparent colour left out.
QImage FromGraphic(const TPersistent* source, bool& known)
{
    // Tells a null source, which counts as a valid empty picture, from an object that is no
    // graphic. Callers pass the latter on to TPersistent::Assign.
    known = true;
    if (!source) return QImage();
    if (auto* g = dynamic_cast<const TGraphic*>(source)) return Drawable(*g);
    known = false;
    return QImage();
}
} // namespace

void TCanvas::Draw(Integer x, Integer y, const TGraphic& graphic)
{
    // The picture is held as a separate QImage, and Qt copies shared pixels before writing to
    // them, so a bitmap can be drawn on its own canvas.
    QImage image = Drawable(graphic);
    if (image.isNull()) return;
    // A bitmap that is not transparent counts as opaque whatever its alpha bytes hold. In
    // cmSrcCopy mode it then replaces the target pixels and is not blended with them.
    bool opaque =
        !image.hasAlphaChannel() || (dynamic_cast<const TBitmap*>(&graphic) && !graphic.GetTransparent());
    Paint([&](QPainter& p) {
        if (opaque && FCopyMode == cmSrcCopy) p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(x, y, image);
    });
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic)
{
    QImage image = Drawable(graphic);
    if (image.isNull()) return;
    Paint([&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), image);
    });
}

// Reads the image only: a canvas that has just a painter gives clNone, and so does a point outside
// the image.
TColor TCanvas::GetPixel(Integer x, Integer y)
{
    if (!FImage || !Img(FImage).valid(x, y)) return clNone;
    return desktop::FromQColor(Img(FImage).pixelColor(x, y));
}

void TCanvas::SetPixel(Integer x, Integer y, TColor color)
{
    if (!FImage || !Img(FImage).valid(x, y)) return;
    QImage& image = Img(FImage);
    // An indexed image cannot take a free colour, so the pixel goes through Paint and gets the
    // nearest entry. That converts the whole picture for one pixel, which is slow in a loop.
    if (image.format() == QImage::Format_Indexed8) {
        Paint([&](QPainter& p) { p.fillRect(x, y, 1, 1, desktop::ToQColor(color)); });
        return;
    }
    image.setPixelColor(x, y, desktop::ToQColor(color));
}

TTextMetric TCanvas::GetTextMetrics()
{
    desktop::EnsureApplication();
    QFont font = desktop::ToQFont(FFont);
    QFontMetrics m(font);
    TTextMetric tm;
    tm.tmHeight = m.height();
    tm.tmAscent = m.ascent();
    tm.tmDescent = m.descent();
    tm.tmAveCharWidth = m.averageCharWidth();
    // Outline fonts are the scalable ones that are not scaled bitmaps.
    QString family = QFontInfo(font).family();
    if (QFontDatabase::isScalable(family) && !QFontDatabase::isBitmapScalable(family))
        tm.tmPitchAndFamily |= TMPF_TRUETYPE;
    // Note the sense of this bit: it is set when the pitch varies, not when it is fixed.
    if (!QFontInfo(font).fixedPitch()) tm.tmPitchAndFamily |= 0x01;
    return tm;
}

// ---- graphic classes

namespace {
std::mutex gClassLock;
// A static inside the function is built at its first use, so a class can be registered while other
// static objects are still being set up.
std::map<String, TGraphicClass>& GraphicClasses()
{
    static std::map<String, TGraphicClass> classes;
    return classes;
}
} // namespace

// Names are keyed in upper case, so lookups ignore case. A second class of the same name replaces
// the first. The map holds the bare pointer, so the class info must outlive its registration.
void RegisterGraphicClass(TGraphicClass graphicClass)
{
    std::lock_guard lock(gClassLock);
    GraphicClasses()[UpperCase(graphicClass->Name)] = graphicClass;
}

// Removes the name only while it still belongs to this class; another class that has taken the
// name over stays registered.
void UnRegisterGraphicClass(TGraphicClass graphicClass)
{
    std::lock_guard lock(gClassLock);
    auto it = GraphicClasses().find(UpperCase(graphicClass->Name));
    if (it != GraphicClasses().end() && it->second == graphicClass) GraphicClasses().erase(it);
}

// An unknown name throws and does not give null, so callers need no check of their own.
TGraphicClass FindGraphicClass(const String& name)
{
    std::lock_guard lock(gClassLock);
    auto it = GraphicClasses().find(UpperCase(name));
    if (it == GraphicClasses().end()) throw EClassNotFound(Format(u"Class %s not found", {name}));
    return it->second;
}

// ---- graphics

TGraphic::~TGraphic() = default;

const TClassInfo& TGraphic::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TGraphic, TPersistent>(u"TGraphic", {});
    return info;
}

void TGraphic::LoadFromFile(const String& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(file);
}

void TGraphic::SaveToFile(const String& fileName) const
{
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

void TGraphic::Changed()
{
    if (OnChange) OnChange(this);
}

namespace {
// Reads a whole picture from the stream's position; on failure the position is restored.
template <class Decode>
void LoadGuarded(TStream& stream, Decode&& decode)
{
    Int64 start = stream.GetPosition();
    try {
        decode(start);
    } catch (...) {
        // An exception from an OnChange handler called inside decode ends up here too. In that
        // case the new picture is already in place and only the position goes back.
        stream.SetPosition(start);
        throw;
    }
}

} // namespace

// ---- bitmaps

struct TBitmap::TData
{
    QImage Image;
    // An empty bitmap keeps its pixel format and palette for the size it gets later.
    bool Indexed = false;
    QVector<QRgb> Table;
};

TBitmap::TBitmap() : FData(std::make_unique<TData>())
{
    // The canvas keeps the address of the image inside FData. New pictures must therefore be
    // assigned into that QImage; replacing FData itself would leave the canvas with a dangling
    // pointer.
    FCanvas.SetNativeTarget(&FData->Image, nullptr);
}

TBitmap::TBitmap(Integer width, Integer height) : TBitmap()
{
    SetSize(width, height);
}

TBitmap::~TBitmap() = default;

const TClassInfo& TBitmap::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TBitmap, TGraphic>(u"TBitmap", {});
    return info;
}

// The info is a single static object, so its address identifies the class, which the comparison in
// UnRegisterGraphicClass relies on.
TGraphicClass TBitmap::ClassRef()
{
    static const TGraphicClassInfo info{u"TBitmap", [] { return std::unique_ptr<TGraphic>(new TBitmap()); }};
    return &info;
}

// Brings the image into one of the two forms the bitmap works with: Indexed8 stays as it is and
// other formats become ARGB32. A null image leaves the bitmap empty and in 32-bit mode.
void TBitmap::SetImage(const void* image)
{
    FData->Image = *static_cast<const QImage*>(image);
    FData->Indexed = FData->Image.format() == QImage::Format_Indexed8;
    if (FData->Indexed) FData->Table = FData->Image.colorTable();
    if (FData->Image.format() != QImage::Format_Indexed8 && FData->Image.format() != QImage::Format_ARGB32)
        FData->Image = FData->Image.convertToFormat(QImage::Format_ARGB32);
    Changed();
}

void TBitmap::Assign(const TPersistent* source)
{
    if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        SetImage(&bitmap->FData->Image);
        SetTransparent(bitmap->GetTransparent());
        return;
    }
    bool known = false;
    QImage picture = FromGraphic(source, known);
    if (!known) return TPersistent::Assign(source);
    // Other graphics are painted onto white, so their transparent parts turn white. A null source
    // gives a 0 by 0 image here and so empties the bitmap.
    QImage image = NewImage(picture.width(), picture.height());
    if (!picture.isNull()) {
        QPainter p(&image);
        p.drawImage(0, 0, picture);
    }
    SetImage(&image);
}

void TBitmap::LoadFromStream(TStream& stream)
{
    LoadGuarded(stream, [&](Int64 start) {
        // A BMP file says its own size, so data after it stays in the stream.
        QByteArray data = desktop::ReadRest(stream);
        if (data.size() >= 6 && data.startsWith("BM")) {
            // The size stands at byte 2, low byte first. With 100 bytes left and a stated size of
            // 70, the data is cut to 70 and the stream ends up 70 bytes after start, with 30
            // unread. A size under 26 cuts nothing, so the whole rest is decoded.
            quint32 size = qFromLittleEndian<quint32>(data.constData() + 2);
            if (size > static_cast<quint32>(data.size()))
                throw EInvalidGraphic(u"The bitmap data is cut short");
            if (size >= 26) data.truncate(static_cast<qsizetype>(size));
        }
        QImage image = desktop::DecodeImage(data, "bmp");
        stream.SetPosition(start + data.size());
        SetImage(&image);
    });
}

void TBitmap::SaveToStream(TStream& stream) const
{
    desktop::WriteAll(stream, desktop::EncodeImage(FData->Image, "bmp"));
}

Integer TBitmap::GetWidth() const
{
    return FData->Image.width();
}
Integer TBitmap::GetHeight() const
{
    return FData->Image.height();
}
void TBitmap::SetWidth(Integer width)
{
    SetSize(width, GetHeight());
}
void TBitmap::SetHeight(Integer height)
{
    SetSize(GetWidth(), height);
}

// The old picture stays at the top left: growing adds white at the right and the bottom, shrinking
// cuts off there. Setting the present size returns without a call to Changed.
void TBitmap::SetSize(Integer width, Integer height)
{
    if (width == GetWidth() && height == GetHeight()) return;
    QImage image = NewImage(width, height);
    if (!FData->Image.isNull()) {
        QPainter p(&image);
        // Copies alpha bytes unchanged; the default mode would blend translucent pixels with the
        // white below them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, FData->Image.convertToFormat(QImage::Format_ARGB32));
    }
    if (FData->Indexed) image = ToPalette(image, FData->Table);
    FData->Image = image;
    Changed();
}

TCanvas& TBitmap::GetCanvas()
{
    return FCanvas;
}

TPixelFormat TBitmap::GetPixelFormat() const
{
    return FData->Indexed ? TPixelFormat::pf8bit : TPixelFormat::pf32bit;
}

// Formats of 1 and 4 bits are held as 8-bit indexes and the remaining ones as 32-bit colour, so
// GetPixelFormat may name another format than the one set. A change within the same group does
// nothing.
void TBitmap::SetPixelFormat(TPixelFormat format)
{
    bool indexed =
        format == TPixelFormat::pf8bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf1bit;
    QImage& image = FData->Image;
    if (indexed == FData->Indexed) return;
    FData->Indexed = indexed;
    if (indexed) {
        // The new palette is a ramp of 256 greys, so colours are lost here: pure red (255, 0, 0)
        // takes entry 85. Going back to 32 bits does not restore them.
        FData->Table.clear();
        for (int i = 0; i < 256; ++i)
            FData->Table << qRgb(i, i, i);
        if (!image.isNull()) image = ToPalette(image, FData->Table);
    } else {
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    Changed();
}

std::vector<TColor> TBitmap::GetPalette() const
{
    std::vector<TColor> colours;
    for (QRgb c : FData->Table)
        colours.push_back(RGB(Byte(qRed(c)), Byte(qGreen(c)), Byte(qBlue(c))));
    return colours;
}

void TBitmap::SetPalette(const std::vector<TColor>& colours)
{
    if (FData->Image.format() != QImage::Format_Indexed8) return;
    QVector<QRgb> table;
    for (TColor c : colours)
        table << desktop::ToQColor(c).rgb();
    // The picture keeps its colours: every pixel takes the nearest entry of the new palette.
    FData->Image = ToPalette(FData->Image, table);
    Changed();
}

TColor TBitmap::GetTransparentColor()
{
    if (FData->Image.isNull()) return clNone;
    return FCanvas.GetPixel(0, GetHeight() - 1);
}

// Points at the live image, not at a copy. An empty bitmap gives null, which Drawable tests for.
const void* TBitmap::NativeImage() const
{
    return FData->Image.isNull() ? nullptr : &FData->Image;
}

// ---- icon handles

namespace {
std::mutex gIconLock;
std::map<HICON, QImage>& Icons()
{
    static std::map<HICON, QImage> icons;
    return icons;
}
// Counted up before use, so the first handle is 0x10001 and 0 is free to mean no icon.
HICON gNextIcon = 0x10000;
} // namespace

// The map keeps a QImage of its own for the handle, so the caller's image may go away. The entry
// stays until DestroyIcon is called for it.
HICON TIcon::CreateHandle(const void* image)
{
    std::lock_guard lock(gIconLock);
    HICON handle = ++gNextIcon;
    Icons()[handle] = *static_cast<const QImage*>(image);
    return handle;
}

// A second call with the same handle finds nothing and returns false.
bool DestroyIcon(HICON icon)
{
    std::lock_guard lock(gIconLock);
    return Icons().erase(icon) == 1;
}

std::size_t IconHandleCount()
{
    std::lock_guard lock(gIconLock);
    return Icons().size();
}

} // namespace kz::vcl

namespace kz::desktop {
// The picture is returned by value under the lock, so it stays usable after its handle is
// destroyed. An unknown handle gives a null image.
QImage IconImage(std::uint32_t icon)
{
    std::lock_guard lock(vcl::gIconLock);
    auto it = vcl::Icons().find(icon);
    return it == vcl::Icons().end() ? QImage() : it->second;
}
} // namespace kz::desktop

namespace kz::vcl {

// ---- icons

struct TIcon::TData
{
    QImage Image;
    // Mutable because GetHandle creates it on demand in a const icon. While it is not 0, the icon
    // owns it and destroys it in its destructor.
    mutable HICON Handle = 0;
};

TIcon::TIcon() : FData(std::make_unique<TData>()) {}

TIcon::~TIcon()
{
    if (FData->Handle) DestroyIcon(FData->Handle);
}

const TClassInfo& TIcon::StaticClassInfo()
{
    // Form files hold the icon as its .ico file.
    using C = TIcon;
    static const TClassInfo info =
        TClassInfo::Make<C, TGraphic>(u"TIcon", {BinaryProperty<C>(
                                                    u"Data",
                                                    [](const C& icon) {
                                                        // An empty icon is written as no bytes at all, which
                                                        // the reader below turns back into an empty icon.
                                                        if (icon.GetEmpty()) return TBytes();
                                                        TBytesStream data;
                                                        icon.SaveToStream(data);
                                                        return data.Bytes();
                                                    },
                                                    [](C& icon, const TBytes& bytes) {
                                                        if (bytes.empty()) return icon.SetHandle(0);
                                                        TBytesStream data(bytes);
                                                        icon.LoadFromStream(data);
                                                    })});
    return info;
}

TGraphicClass TIcon::ClassRef()
{
    static const TGraphicClassInfo info{u"TIcon", [] { return std::unique_ptr<TGraphic>(new TIcon()); }};
    return &info;
}

void TIcon::Assign(const TPersistent* source)
{
    auto* icon = dynamic_cast<const TIcon*>(source);
    // A null source is accepted and empties the icon; an object that is no icon goes to the base
    // class.
    if (!icon && source) return TPersistent::Assign(source);
    SetHandle(0);
    if (icon) FData->Image = icon->FData->Image;
    Changed();
}

void TIcon::LoadFromStream(TStream& stream)
{
    LoadGuarded(stream, [&](Int64) {
        QImage image = desktop::DecodeImage(desktop::ReadRest(stream), "ico");
        // SetHandle(0) clears the picture along with the handle, so it has to come before the new
        // picture is assigned.
        SetHandle(0);
        FData->Image = image.convertToFormat(QImage::Format_ARGB32);
        Changed();
    });
}

void TIcon::SaveToStream(TStream& stream) const
{
    desktop::WriteAll(stream, desktop::EncodeImage(FData->Image, "ico"));
}

Integer TIcon::GetWidth() const
{
    return FData->Image.width();
}
Integer TIcon::GetHeight() const
{
    return FData->Image.height();
}

// The handle is made at the first request and the same one is returned afterwards, so an icon
// whose handle nobody asks for takes no place in the map. An empty icon gives 0.
HICON TIcon::GetHandle() const
{
    if (!FData->Handle && !FData->Image.isNull()) FData->Handle = CreateHandle(&FData->Image);
    return FData->Handle;
}

// The icon takes the handle over and will destroy it later. Setting the handle it already holds
// must not destroy it, because the picture is read from that handle next.
void TIcon::SetHandle(HICON icon)
{
    if (FData->Handle && FData->Handle != icon) DestroyIcon(FData->Handle);
    FData->Handle = icon;
    FData->Image = icon ? desktop::IconImage(icon) : QImage();
    Changed();
}

// The caller owns the returned handle from here on and has to pass it to DestroyIcon. The icon is
// left empty, and OnChange is not called.
HICON TIcon::ReleaseHandle()
{
    HICON handle = GetHandle();
    FData->Handle = 0;
    FData->Image = QImage();
    return handle;
}

const void* TIcon::NativeImage() const
{
    return FData->Image.isNull() ? nullptr : &FData->Image;
}

// ---- JPEG

struct TJPEGImage::TData
{
    // Empty while the present picture has not been compressed; SaveToStream uses that as its sign
    // to call Compress.
    QByteArray Compressed;
    // After compression the picture is decoded again when it is first needed.
    mutable QImage Image;
    mutable bool Stale = false;
    // Kept apart from the image, so width and height are known without decoding.
    QSize Size;
    const QImage& Picture() const
    {
        // Stale is cleared after the decoding, so if that throws, the next call tries again.
        if (Stale) Image = desktop::DecodeImage(Compressed, "jpg"), Stale = false;
        return Image;
    }
};

TJPEGImage::TJPEGImage() : FData(std::make_unique<TData>()) {}
TJPEGImage::~TJPEGImage() = default;

const TClassInfo& TJPEGImage::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TJPEGImage, TGraphic>(u"TJPEGImage", {});
    return info;
}

TGraphicClass TJPEGImage::ClassRef()
{
    static const TGraphicClassInfo info{u"TJPEGImage",
                                        [] { return std::unique_ptr<TGraphic>(new TJPEGImage()); }};
    return &info;
}

void TJPEGImage::Assign(const TPersistent* source)
{
    if (auto* jpeg = dynamic_cast<const TJPEGImage*>(source)) {
        // With the compressed bytes taken along, the copy can be saved without another lossy
        // compression.
        FData->Compressed = jpeg->FData->Compressed;
        FData->Image = jpeg->FData->Picture();
        FData->Size = jpeg->FData->Size;
        FData->Stale = false;
        FQuality = jpeg->FQuality;
        return Changed();
    }
    bool known = false;
    QImage picture = FromGraphic(source, known);
    if (!known) return TPersistent::Assign(source);
    FData->Image = picture; // shared until either side changes it
    FData->Size = FData->Image.size();
    FData->Stale = false;
    // These bytes belong to the earlier picture; if they stayed, SaveToStream would write them in
    // place of the new one.
    FData->Compressed.clear();
    Changed();
}

void TJPEGImage::LoadFromStream(TStream& stream)
{
    LoadGuarded(stream, [&](Int64) {
        QByteArray data = desktop::ReadRest(stream);
        QImage image = desktop::DecodeImage(data, "jpg");
        // Kept so that saving a picture just loaded writes the same bytes that were read.
        FData->Compressed = data;
        FData->Image = image;
        FData->Size = image.size();
        FData->Stale = false;
        Changed();
    });
}

// Starts from the current picture, so a second call compresses one that has already lost detail to
// the first.
void TJPEGImage::Compress()
{
    FData->Compressed = desktop::EncodeImage(FData->Picture(), "jpg", FQuality);
    // What is drawn from now on is the compressed picture.
    FData->Image = QImage();
    FData->Stale = true;
}

void TJPEGImage::SaveToStream(TStream& stream) const
{
    if (FData->Compressed.isEmpty()) const_cast<TJPEGImage*>(this)->Compress();
    desktop::WriteAll(stream, FData->Compressed);
}

// Takes effect at the next Compress; bytes already held are still saved as they are. 0 becomes 1
// and 150 becomes 100.
void TJPEGImage::SetCompressionQuality(Integer quality)
{
    FQuality = std::clamp(quality, 1, 100);
}

Integer TJPEGImage::GetWidth() const
{
    return FData->Size.width();
}
Integer TJPEGImage::GetHeight() const
{
    return FData->Size.height();
}
// This may decode: after Compress the image is stale until it is asked for.
const void* TJPEGImage::NativeImage() const
{
    return FData->Picture().isNull() ? nullptr : &FData->Picture();
}

// ---- PNG and GIF

struct TPictureGraphic::TData
{
    QImage Image;
};

// The container name goes to the decoder and the encoder, so it settles which file format an
// object reads and writes.
TPictureGraphic::TPictureGraphic(const char* container)
    : FData(std::make_unique<TData>()), FContainer(container)
{
}
TPictureGraphic::~TPictureGraphic() = default;

const TClassInfo& TPictureGraphic::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TPictureGraphic, TGraphic>(u"TPictureGraphic", {});
    return info;
}

void TPictureGraphic::Assign(const TPersistent* source)
{
    bool known = false;
    QImage picture = FromGraphic(source, known);
    if (!known) return TPersistent::Assign(source);
    FData->Image = picture;
    Changed();
}

void TPictureGraphic::LoadFromStream(TStream& stream)
{
    LoadGuarded(stream, [&](Int64) {
        FData->Image = desktop::DecodeImage(desktop::ReadRest(stream), FContainer);
        Changed();
    });
}

void TPictureGraphic::SaveToStream(TStream& stream) const
{
    desktop::WriteAll(stream, desktop::EncodeImage(FData->Image, FContainer));
}

Integer TPictureGraphic::GetWidth() const
{
    return FData->Image.width();
}
Integer TPictureGraphic::GetHeight() const
{
    return FData->Image.height();
}
const void* TPictureGraphic::NativeImage() const
{
    return FData->Image.isNull() ? nullptr : &FData->Image;
}

const TClassInfo& TPngImage::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TPngImage, TPictureGraphic>(u"TPngImage", {});
    return info;
}

TGraphicClass TPngImage::ClassRef()
{
    static const TGraphicClassInfo info{u"TPngImage",
                                        [] { return std::unique_ptr<TGraphic>(new TPngImage()); }};
    return &info;
}

const TClassInfo& TGIFImage::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TGIFImage, TPictureGraphic>(u"TGIFImage", {});
    return info;
}

TGraphicClass TGIFImage::ClassRef()
{
    static const TGraphicClassInfo info{u"TGIFImage",
                                        [] { return std::unique_ptr<TGraphic>(new TGIFImage()); }};
    return &info;
}

// ---- parallelogram blits

bool PlgBlt(TCanvas& dest, const TPoint (&points)[3], TCanvas& source, Integer x, Integer y, Integer width,
            Integer height)
{
    // The three points say where the top left, top right and bottom left corners of the source
    // rectangle go. Nothing has been written yet when the function returns false.
    if (!dest.NativeImage() || !source.NativeImage() || width <= 0 || height <= 0) return false;
    QImage& to = Img(dest.NativeImage());
    QImage from = Img(source.NativeImage()).convertToFormat(QImage::Format_ARGB32);
    // The affine map of the source rectangle onto the parallelogram, inverted: every pixel centre
    // of the destination finds the source pixel that it shows.
    double ax = double(points[1].X - points[0].X) / width, ay = double(points[1].Y - points[0].Y) / width;
    double bx = double(points[2].X - points[0].X) / height, by = double(points[2].Y - points[0].Y) / height;
    // Zero when the three points lie on one line: the parallelogram has no area and the map no
    // inverse.
    double det = ax * by - bx * ay;
    if (det == 0) return false;
    // Results are collected in a separate image, so the source pixels stay as they were even when
    // both canvases are the same.
    QImage target = to.convertToFormat(QImage::Format_ARGB32);
    for (int ty = 0; ty < target.height(); ++ty) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int tx = 0; tx < target.width(); ++tx) {
            double px = tx + 0.5 - points[0].X, py = ty + 0.5 - points[0].Y;
            // u and v are the position inside the source rectangle. With a 10 by 10 source and the
            // points (0, 0), (20, 0) and (0, 20), det is 4, and the centre (5.5, 3.5) of pixel (5,
            // 3) gives u = 2.75 and v = 1.75, so it shows source pixel (x + 2, y + 1).
            double u = (px * by - py * bx) / det, v = (py * ax - px * ay) / det;
            // Pixels outside the parallelogram keep their colour.
            if (u < 0 || v < 0 || u >= width || v >= height) continue;
            int sx = x + int(u), sy = y + int(v);
            // Where the source rectangle reaches beyond its image the destination stays as it is.
            // Otherwise the pixel is replaced with its alpha, not blended.
            if (from.valid(sx, sy)) line[tx] = from.pixel(sx, sy);
        }
    }
    // Assigned into the existing QImage, so the destination canvas keeps its target. An indexed
    // destination gets its own palette back.
    to = to.format() == QImage::Format_Indexed8 ? ToPalette(target, to.colorTable()) : target;
    return true;
}

} // namespace kz::vcl
