#pragma once
// Bitmaps of the FireMonkey face: premultiplied 32-bit pictures with a canvas that draws between
// BeginScene and EndScene, and surfaces that expose their pixels.
//
// A bitmap's saved form is a PNG file. LoadFromStream reads any picture the engine knows (BMP,
// PNG, JPEG, GIF, ICO, TIFF) from the stream's position to its end; data that is no complete
// picture raises EInvalidGraphic and leaves the stream where it was and the bitmap unchanged.
#include <kz/desktop/Fmx.h>
#include <kz/desktop/Graphics.h>

namespace kz::fmx {

using vcl::EInvalidGraphic;

struct TRectF
{
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
};
inline TRectF RectF(float left, float top, float right, float bottom)
{
    return TRectF{left, top, right, bottom};
}

class TBitmap;

/// Draws on a bitmap. Drawing outside a scene does nothing.
class KZ_EXPORT TCanvas
{
public:
    explicit TCanvas(TBitmap& bitmap) : FBitmap(bitmap) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    bool BeginScene();
    void EndScene();
    /// Draws `srcRect` of `bitmap` into `dstRect` with an opacity from 0 to 1 (more counts as 1);
    /// `highSpeed` draws without smoothing.
    void DrawBitmap(const TBitmap& bitmap, const TRectF& srcRect, const TRectF& dstRect, float opacity,
                    bool highSpeed = false);
    void Clear(vcl::TColor color);

private:
    TBitmap& FBitmap;
    Integer FScene = 0;
    void* FPainter = nullptr;
};

/// A picture of premultiplied BGRA pixels.
class KZ_EXPORT TBitmap : public TPersistent
{
public:
    TBitmap();
    TBitmap(Integer width, Integer height);
    ~TBitmap() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    /// Copies another bitmap's picture (and size).
    void Assign(const TPersistent* source) override;

    Integer GetWidth() const;
    Integer GetHeight() const;
    void SetWidth(Integer width);
    void SetHeight(Integer height);
    void SetSize(Integer width, Integer height);
    bool IsEmpty() const { return GetWidth() == 0 || GetHeight() == 0; }
    TCanvas& GetCanvas() { return FCanvas; }

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName) const;
    /// The pixel at (x, y) as 0xAARRGGBB, not premultiplied.
    LongWord GetPixel(Integer x, Integer y) const;
    void SetPixel(Integer x, Integer y, LongWord argb);

    /// The engine's image (a QImage*); the layer's side.
    void* NativeImage() const;

private:
    struct TData;
    std::unique_ptr<TData> FData;
    TCanvas FCanvas;
};

/// A bitmap's pixels in memory: premultiplied BGRA, `GetPitch` bytes a line.
class KZ_EXPORT TBitmapSurface
{
public:
    TBitmapSurface();
    ~TBitmapSurface();
    TBitmapSurface(const TBitmapSurface&) = delete;
    TBitmapSurface& operator=(const TBitmapSurface&) = delete;
    void Assign(const TBitmap& bitmap);
    Integer GetWidth() const;
    Integer GetHeight() const;
    Integer GetPitch() const;
    const Byte* GetBits() const;

private:
    struct TData;
    std::unique_ptr<TData> FData;
};

/// The shape of a codec: what reads and writes one kind of picture for bitmap surfaces. Each
/// operation is its subclass's; one that a subclass leaves out raises EAbstractError "Abstract
/// Error". GetImageSize and IsValid ask about the kind of picture, not about the codec object.
class KZ_EXPORT TCustomBitmapCodec
{
public:
    virtual ~TCustomBitmapCodec();
    virtual TPointF GetImageSize(const String& fileName);
    virtual bool IsValid(TStream& stream);
    virtual bool LoadFromFile(const String& fileName, TBitmapSurface& bitmap);
    virtual bool LoadThumbnailFromFile(const String& fileName, float fitWidth, float fitHeight,
                                       bool useEmbedded, TBitmapSurface& bitmap);
    virtual bool LoadFromStream(TStream& stream, TBitmapSurface& bitmap);
    virtual bool SaveToFile(const String& fileName, const TBitmapSurface& bitmap);
    virtual bool SaveToStream(TStream& stream, const TBitmapSurface& bitmap, const String& extension);
};

} // namespace kz::fmx
