#pragma once
// Graphics of the classic face: colours, fonts, canvases, bitmaps, icons, JPEG, PNG and GIF
// images, on the layer's image engine.
//
// A graphic's saved form is what its SaveToStream writes: a BMP file for a bitmap, an ICO file for
// an icon, and the JPEG, PNG or GIF file for those classes. LoadFromStream reads from the stream's
// position; data that is not a picture of the graphic's kind, or is cut short, raises
// EInvalidGraphic and leaves the stream where it was and the graphic unchanged.
#include <kz/rtl/Classes.h>
#include <kz/rtl/Streams.h>

#include <functional>
#include <memory>

namespace kz::vcl {

/// A colour as 0x00BBGGRR.
using TColor = Integer;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
/// System colours, resolved when drawn.
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clHighlight = static_cast<TColor>(0xFF00000D);
constexpr TColor clHighlightText = static_cast<TColor>(0xFF00000E);
constexpr TColor clDefault = 0x20000000;
constexpr TColor clNone = 0x1FFFFFFF;

/// An RGB colour from its parts.
constexpr TColor RGB(Byte r, Byte g, Byte b)
{
    return r | (g << 8) | (b << 16);
}

struct TPoint
{
    Integer X = 0;
    Integer Y = 0;
};

struct TRect
{
    Integer Left = 0;
    Integer Top = 0;
    Integer Right = 0;
    Integer Bottom = 0;
    Integer Width() const { return Right - Left; }
    Integer Height() const { return Bottom - Top; }
};
inline TRect Rect(Integer left, Integer top, Integer right, Integer bottom)
{
    return TRect{left, top, right, bottom};
}

/// Raised for picture data that cannot be read.
class KZ_EXPORT EInvalidGraphic : public Exception
{
public:
    using Exception::Exception;
};

enum class TFontStyle
{
    fsBold,
    fsItalic,
    fsUnderline,
    fsStrikeOut
};
using TFontStyles = Set<TFontStyle, 8>;

/// Events take any callable; a form file names the root's method that they hold.
using TNotifyEvent = TEvent<void(TObject* sender)>;

/// How wide the letters of a font are: as the face has them, all alike, or each its own.
enum class TFontPitch
{
    fpDefault,
    fpVariable,
    fpFixed
};

/// The character set that a font asks for; the default takes the face's own.
using TFontCharset = Byte;
constexpr TFontCharset DEFAULT_CHARSET = 1;

/// A font: its face name, height in pixels (negative: the character height without leading),
/// colour, style, pitch and character set. Size is in points at 96 pixels per inch.
///
/// As a property of a streamed object it is written as Name.Charset, Name.Color, Name.Height,
/// Name.Name and Name.Style, always, so that a form file holds the whole font whatever its owner
/// made of it; Name.Pitch when it is not fpDefault. Size is read but never written: Height says
/// the same.
class KZ_EXPORT TFont : public TPersistent
{
public:
    TFont() = default;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void Assign(const TPersistent* source) override;
    /// Whether two fonts look alike: every property but the change event.
    bool SameAs(const TFont& other) const;

    String GetName() const { return FName; }
    void SetName(const String& name);
    Integer GetSize() const;
    void SetSize(Integer points);
    Integer GetHeight() const { return FHeight; }
    void SetHeight(Integer height);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color);
    TFontStyles GetStyle() const { return FStyle; }
    void SetStyle(TFontStyles style);
    TFontPitch GetPitch() const { return FPitch; }
    void SetPitch(TFontPitch pitch);
    TFontCharset GetCharset() const { return FCharset; }
    void SetCharset(TFontCharset charset);

    TNotifyEvent OnChange;

private:
    void Changed();
    String FName = u"Tahoma";
    Integer FHeight = -11;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
    TFontPitch FPitch = TFontPitch::fpDefault;
    TFontCharset FCharset = DEFAULT_CHARSET;
};

/// The fill colour of a canvas.
class KZ_EXPORT TBrush : public TPersistent
{
public:
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color) { FColor = color; }

private:
    TColor FColor = clWhite;
};

/// The line colour of a canvas; lines are one pixel wide.
class KZ_EXPORT TPen : public TPersistent
{
public:
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color) { FColor = color; }

private:
    TColor FColor = clBlack;
};

/// Raster operations of a canvas's Draw.
constexpr LongWord cmSrcCopy = 0x00CC0020;

/// The text metrics that GetTextMetrics answers.
constexpr Byte TMPF_TRUETYPE = 0x04;
struct TTextMetric
{
    Integer tmHeight = 0;
    Integer tmAscent = 0;
    Integer tmDescent = 0;
    Integer tmAveCharWidth = 0;
    Byte tmPitchAndFamily = 0;
};

class TGraphic;

/// A surface to draw on: a bitmap's picture, or a control while it paints. Lines follow the
/// system's rule: LineTo does not draw its end point.
class KZ_EXPORT TCanvas : public TPersistent
{
public:
    TCanvas();
    ~TCanvas() override;
    TFont& Font() { return FFont; }
    TBrush& Brush() { return FBrush; }
    TPen& Pen() { return FPen; }
    LongWord GetCopyMode() const { return FCopyMode; }
    void SetCopyMode(LongWord mode) { FCopyMode = mode; }

    void FillRect(const TRect& rect);
    void MoveTo(Integer x, Integer y);
    void LineTo(Integer x, Integer y);
    void TextOut(Integer x, Integer y, const String& text);
    Integer TextWidth(const String& text);
    Integer TextHeight(const String& text);
    /// Draws a graphic at its own size.
    void Draw(Integer x, Integer y, const TGraphic& graphic);
    /// Draws a graphic scaled into `rect`.
    void StretchDraw(const TRect& rect, const TGraphic& graphic);
    TColor GetPixel(Integer x, Integer y);
    void SetPixel(Integer x, Integer y, TColor color);
    /// The metrics of the current font.
    TTextMetric GetTextMetrics();
    void Lock() { ++FLockCount; }
    void Unlock() { --FLockCount; }
    Integer LockCount() const { return FLockCount; }

    /// The layer's side: a canvas paints on an image (a QImage*) or through a painter that is
    /// active (a QPainter*). Not for the suite.
    void SetNativeTarget(void* image, void* painter);
    void* NativeImage() const { return FImage; }

private:
    template <class F>
    void Paint(F&& f);
    TFont FFont;
    TBrush FBrush;
    TPen FPen;
    LongWord FCopyMode = cmSrcCopy;
    Integer FLockCount = 0;
    TPoint FPenPos;
    void* FImage = nullptr;
    void* FPainter = nullptr;
};

/// A graphic class: its name and factory, for lookups by name and for class variables.
struct TGraphicClassInfo
{
    String Name;
    std::unique_ptr<TGraphic> (*Create)();
};
using TGraphicClass = const TGraphicClassInfo*;

/// Registers a graphic class under its name; a class of that name (ignoring case) is replaced.
KZ_EXPORT void RegisterGraphicClass(TGraphicClass graphicClass);
KZ_EXPORT void UnRegisterGraphicClass(TGraphicClass graphicClass);
/// A registered graphic class; raises EClassNotFound "Class <name> not found" when there is none.
KZ_EXPORT TGraphicClass FindGraphicClass(const String& name);

/// A picture that can be drawn, loaded and saved.
class KZ_EXPORT TGraphic : public TPersistent
{
public:
    ~TGraphic() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    virtual TGraphicClass GetGraphicClass() const = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName) const;
    virtual Integer GetWidth() const = 0;
    virtual Integer GetHeight() const = 0;
    bool GetEmpty() const { return GetWidth() == 0 || GetHeight() == 0; }
    bool GetTransparent() const { return FTransparent; }
    virtual void SetTransparent(bool value) { FTransparent = value; }

    /// The picture as the engine's image (a const QImage*, owned by the graphic); the layer's side.
    virtual const void* NativeImage() const = 0;

    TNotifyEvent OnChange;

protected:
    void Changed();

private:
    bool FTransparent = false;
};

enum class TPixelFormat
{
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};
enum class TTransparentMode
{
    tmAuto,
    tmFixed
};

/// A bitmap with a canvas. Its saved form is a BMP file. At pf8bit it has a palette, and what is
/// drawn on it takes the nearest palette colour.
class KZ_EXPORT TBitmap : public TGraphic
{
public:
    TBitmap();
    TBitmap(Integer width, Integer height);
    ~TBitmap() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    static TGraphicClass ClassRef();
    TGraphicClass GetGraphicClass() const override { return ClassRef(); }
    /// From a bitmap: a copy. From another graphic: its picture at its size.
    void Assign(const TPersistent* source) override;

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    Integer GetWidth() const override;
    Integer GetHeight() const override;
    void SetWidth(Integer width);
    void SetHeight(Integer height);
    void SetSize(Integer width, Integer height);
    TCanvas& GetCanvas();
    TPixelFormat GetPixelFormat() const;
    void SetPixelFormat(TPixelFormat format);
    /// The colours of an 8-bit bitmap's palette.
    std::vector<TColor> GetPalette() const;
    void SetPalette(const std::vector<TColor>& colours);
    TTransparentMode GetTransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode mode) { FTransparentMode = mode; }
    /// With tmAuto the colour of the lower-left pixel.
    TColor GetTransparentColor();
    const void* NativeImage() const override;

private:
    void SetImage(const void* image);
    struct TData;
    std::unique_ptr<TData> FData;
    TCanvas FCanvas;
    TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
};

/// An icon handle; icons belong to whoever holds the handle until DestroyIcon.
using HICON = std::uint32_t;
/// Frees an icon handle; False for a handle that names no icon.
KZ_EXPORT bool DestroyIcon(HICON icon);
/// The number of icon handles not yet destroyed.
KZ_EXPORT std::size_t IconHandleCount();

/// An icon. Its saved form is an ICO file.
class KZ_EXPORT TIcon : public TGraphic
{
public:
    TIcon();
    ~TIcon() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    static TGraphicClass ClassRef();
    TGraphicClass GetGraphicClass() const override { return ClassRef(); }
    void Assign(const TPersistent* source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    Integer GetWidth() const override;
    Integer GetHeight() const override;
    /// The icon's handle, made on first use and owned by the icon; 0 for an empty icon.
    HICON GetHandle() const;
    /// Takes over `icon` (0: empties the icon).
    void SetHandle(HICON icon);
    /// Gives the handle to the caller, who destroys it.
    HICON ReleaseHandle();
    const void* NativeImage() const override;

    /// The layer's side: a new handle for a picture (a const QImage*).
    static HICON CreateHandle(const void* image);

private:
    struct TData;
    std::unique_ptr<TData> FData;
};

/// A JPEG image: compressed data, and its picture once needed. Its saved form is the JPEG file.
class KZ_EXPORT TJPEGImage : public TGraphic
{
public:
    TJPEGImage();
    ~TJPEGImage() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    static TGraphicClass ClassRef();
    TGraphicClass GetGraphicClass() const override { return ClassRef(); }
    /// Takes a graphic's picture; it is compressed on Compress or when saved.
    void Assign(const TPersistent* source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    Integer GetWidth() const override;
    Integer GetHeight() const override;
    /// 1 to 100.
    Integer GetCompressionQuality() const { return FQuality; }
    void SetCompressionQuality(Integer quality);
    /// Compresses the picture now. Raises EInvalidGraphic when the encoder fails.
    void Compress();
    const void* NativeImage() const override;

private:
    struct TData;
    std::unique_ptr<TData> FData;
    Integer FQuality = 90;
};

/// A picture kept whole and saved in one container; the base of the PNG and GIF images.
class KZ_EXPORT TPictureGraphic : public TGraphic
{
public:
    ~TPictureGraphic() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    /// Takes another graphic's picture.
    void Assign(const TPersistent* source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    Integer GetWidth() const override;
    Integer GetHeight() const override;
    const void* NativeImage() const override;

protected:
    /// `container` names the engine's codec: "png" or "gif".
    explicit TPictureGraphic(const char* container);

private:
    struct TData;
    std::unique_ptr<TData> FData;
    const char* FContainer;
};

/// A PNG image; its saved form is the PNG file.
class KZ_EXPORT TPngImage : public TPictureGraphic
{
public:
    TPngImage() : TPictureGraphic("png") {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    static TGraphicClass ClassRef();
    TGraphicClass GetGraphicClass() const override { return ClassRef(); }
};

/// A GIF image of up to 256 colours; its saved form is the GIF file.
class KZ_EXPORT TGIFImage : public TPictureGraphic
{
public:
    TGIFImage() : TPictureGraphic("gif") {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    static TGraphicClass ClassRef();
    TGraphicClass GetGraphicClass() const override { return ClassRef(); }
};

/// Copies the rectangle (x, y, width, height) of `source` onto the parallelogram of `dest` whose
/// upper-left, upper-right and lower-left corners are `points`, pixel by pixel (no smoothing).
/// Both canvases must be bitmaps' canvases; False otherwise.
KZ_EXPORT bool PlgBlt(TCanvas& dest, const TPoint (&points)[3], TCanvas& source, Integer x, Integer y,
                      Integer width, Integer height);

} // namespace kz::vcl
