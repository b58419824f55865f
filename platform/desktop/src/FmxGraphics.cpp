/*
 * Keeps bitmaps as QImage objects and draws on them through a canvas with a QPainter. Painting
 * works only between BeginScene and EndScene, which may be nested; the painter lives as long as
 * the outermost pair. Loading and saving go through the shared image engine, and a surface takes a
 * bitmap's pixels in one fixed format for direct reading. The codec base class at the end only
 * raises errors, for derived codecs to override.
 */
#include "ImageEngine.h"

#include <kz/desktop/FmxGraphics.h>
#include <kz/desktop/User.h>

#include <QPainter>

namespace kz::fmx {

namespace {
// The format for new, loaded and surface images. Colours are stored multiplied by their alpha,
// which is the layout that QPainter composes on efficiently.
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
QPainter* P(void* p)
{
    return static_cast<QPainter*>(p);
}
} // namespace

struct TBitmap::TData
{
    QImage Image;
    QPainter* Painter = nullptr;
};

// ---- canvas

bool TCanvas::BeginScene()
{
    // An empty bitmap has no pixels to paint on, so no scene is opened and the count stays
    // unchanged.
    if (FBitmap.IsEmpty()) return false;
    // Only the outermost call makes a painter; inner calls just raise the count, and each needs
    // its own EndScene.
    if (FScene++ == 0) {
        desktop::EnsureApplication();
        auto& data = *static_cast<QImage*>(FBitmap.NativeImage());
        FPainter = new QPainter(&data);
    }
    return true;
}

void TCanvas::EndScene()
{
    // A surplus call is ignored, so the count cannot fall below 0.
    if (FScene == 0) return;
    if (--FScene == 0) {
        // Deleting the painter finishes the painting on the image.
        delete P(FPainter);
        FPainter = nullptr;
    }
}

void TCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& src, const TRectF& dst, float opacity,
                         bool highSpeed)
{
    // Outside a scene the call does nothing and raises no error.
    if (!FPainter || bitmap.IsEmpty()) return;
    auto* p = P(FPainter);
    // Saved and restored so that opacity and smoothing do not carry over to the next drawing.
    p->save();
    p->setOpacity(std::clamp(opacity, 0.0f, 1.0f));
    p->setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
    p->drawImage(QRectF(dst.Left, dst.Top, dst.Width(), dst.Height()),
                 *static_cast<QImage*>(bitmap.NativeImage()),
                 QRectF(src.Left, src.Top, src.Width(), src.Height()));
    p->restore();
}

void TCanvas::Clear(vcl::TColor color)
{
    if (!FPainter) return;
    QPainter* p = P(FPainter);
    p->save();
    // Replaces the pixels, alpha included; the default mode would blend the colour over what is
    // there.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(static_cast<QImage*>(FBitmap.NativeImage())->rect(), desktop::ToQColor(color));
    p->restore();
}

// ---- bitmap

TBitmap::TBitmap() : FData(std::make_unique<TData>()), FCanvas(*this) {}

TBitmap::TBitmap(Integer width, Integer height) : TBitmap()
{
    SetSize(width, height);
}

// Defined here, where TData is complete, as the unique_ptr needs that to delete it.
TBitmap::~TBitmap() = default;

const TClassInfo& TBitmap::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TBitmap, TPersistent>(u"TBitmap", {});
    return info;
}

// A null source empties the bitmap, and a source of another class is left to TPersistent. The
// QImage copy shares its pixels until one side writes, so assigning is cheap and the two stay
// independent.
void TBitmap::Assign(const TPersistent* source)
{
    auto* bitmap = dynamic_cast<const TBitmap*>(source);
    if (!bitmap && source) return TPersistent::Assign(source);
    FData->Image = bitmap ? bitmap->FData->Image : QImage();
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

// The same size keeps the picture. Any other size discards it, without scaling or cropping, and
// this holds for SetWidth and SetHeight too. A negative side counts as 0.
void TBitmap::SetSize(Integer width, Integer height)
{
    if (width == GetWidth() && height == GetHeight()) return;
    // A new size starts transparent, as the framework's bitmaps do.
    QImage image(std::max(0, width), std::max(0, height), kFormat);
    image.fill(Qt::transparent);
    FData->Image = image;
}

void TBitmap::LoadFromStream(TStream& stream)
{
    Int64 start = stream.GetPosition();
    try {
        QImage image = desktop::DecodeImage(desktop::ReadRest(stream), nullptr);
        // Reached only after decoding succeeded, so a failed load keeps the old picture; the
        // stream is then set back to where it started.
        FData->Image = image.convertToFormat(kFormat);
    } catch (...) {
        stream.SetPosition(start);
        throw;
    }
}

void TBitmap::SaveToStream(TStream& stream) const
{
    desktop::WriteAll(stream, desktop::EncodeImage(FData->Image, "png"));
}

void TBitmap::LoadFromFile(const String& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(file);
}

void TBitmap::SaveToFile(const String& fileName) const
{
    // The data is PNG whatever extension the name has, as SaveToStream writes nothing else.
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

LongWord TBitmap::GetPixel(Integer x, Integer y) const
{
    // A point outside gives 0, the same value as a fully transparent pixel.
    if (!FData->Image.valid(x, y)) return 0;
    // Returns 0xAARRGGBB with the alpha multiplication undone: half-transparent red set as
    // 0x80FF0000 is stored as 0x80800000 and read back as 0x80FF0000.
    return FData->Image.pixelColor(x, y).rgba();
}

void TBitmap::SetPixel(Integer x, Integer y, LongWord argb)
{
    if (FData->Image.valid(x, y)) FData->Image.setPixelColor(x, y, QColor::fromRgba(argb));
}

void* TBitmap::NativeImage() const
{
    // The live image, not a copy. The address stays the same for the bitmap's lifetime, even when
    // the image behind it is replaced.
    return &FData->Image;
}

// ---- surface

struct TBitmapSurface::TData
{
    QImage Image;
};

TBitmapSurface::TBitmapSurface() : FData(std::make_unique<TData>()) {}
TBitmapSurface::~TBitmapSurface() = default;

void TBitmapSurface::Assign(const TBitmap& bitmap)
{
    // Converted so that the bytes have one known layout of 4 per pixel. Later changes to the
    // bitmap do not show in the surface.
    FData->Image = static_cast<QImage*>(bitmap.NativeImage())->convertToFormat(kFormat);
}

Integer TBitmapSurface::GetWidth() const
{
    return FData->Image.width();
}
Integer TBitmapSurface::GetHeight() const
{
    return FData->Image.height();
}
Integer TBitmapSurface::GetPitch() const
{
    // Row y begins at GetBits() + y * pitch; a surface 10 wide has a pitch of 40.
    return static_cast<Integer>(FData->Image.bytesPerLine());
}
const Byte* TBitmapSurface::GetBits() const
{
    // Points into the surface's own image, so it must not be used after the next Assign or after
    // the surface is gone.
    return FData->Image.constBits();
}

// ---- codecs

namespace {
// Marked noreturn, so the bool and TPointF methods below need no return statement.
[[noreturn]] void Abstract()
{
    throw EAbstractError(u"Abstract Error");
}
} // namespace

TCustomBitmapCodec::~TCustomBitmapCodec() = default;
// The operations of this base raise EAbstractError, so one that a derived codec leaves out fails
// loudly instead of returning false as if the picture were bad.
TPointF TCustomBitmapCodec::GetImageSize(const String&)
{
    Abstract();
}
bool TCustomBitmapCodec::IsValid(TStream&)
{
    Abstract();
}
bool TCustomBitmapCodec::LoadFromFile(const String&, TBitmapSurface&)
{
    Abstract();
}
bool TCustomBitmapCodec::LoadThumbnailFromFile(const String&, float, float, bool, TBitmapSurface&)
{
    Abstract();
}
bool TCustomBitmapCodec::LoadFromStream(TStream&, TBitmapSurface&)
{
    Abstract();
}
bool TCustomBitmapCodec::SaveToFile(const String&, const TBitmapSurface&)
{
    Abstract();
}
bool TCustomBitmapCodec::SaveToStream(TStream&, const TBitmapSurface&, const String&)
{
    Abstract();
}

} // namespace kz::fmx
