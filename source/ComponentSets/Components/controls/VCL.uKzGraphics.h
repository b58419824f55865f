#pragma once
// Image helpers for the classic face: the kind of an image from its first two bytes, graphics
// made from streams, text, resources and files, bitmap and JPEG conversion, shell icons, hashes,
// grey, resizing, turning and saving in a named MIME type.
//
//     vcl::GifImageClass = vcl::TGIFImage::ClassRef(); // once, before GIF images are made or saved
//     auto picture = vcl::KzCreateImage(u"photo.jpg", fmOpenRead);
//     String mime = vcl::KzGetImgMimeType(picture.get());  // "image/jpeg"
//
// Every object a routine creates belongs to the caller.
#include <kz/base/Base.h>
#include <kz/desktop/Graphics.h>

namespace kz::vcl {

/// Graphic classes that the host assigns before GIF, PNG or JPEG 2000 images are made or saved;
/// none until then. The helpers never assign them.
KZ_EXPORT extern TGraphicClass GifImageClass;
KZ_EXPORT extern TGraphicClass PngImageClass;
KZ_EXPORT extern TGraphicClass Jp2ImageClass;

/// 1 to 100.
using TJPEGQualityRange = Integer;

enum class TKzRotateDirection
{
    rdNone,
    rdClockWise,
    rdCounterClockWise,
    rdVertical,
    rdHorizontal
};

/// Raises "There is no file ..." for a file that does not exist.
KZ_EXPORT String KzGetImgMimeType(const String& fileName);
/// The MIME type of the two bytes at the stream's position (empty with fewer); position kept.
KZ_EXPORT String KzGetImgMimeType(TStream& stream);
/// Raises "Unknown MIME type!" outside the table.
KZ_EXPORT String KzGetImgMimeType(Word signature);
/// From the graphic's saved form; empty for no graphic.
KZ_EXPORT String KzGetImgMimeType(const TGraphic* graphic);
/// Raises "Unknown Image type!" outside the table.
KZ_EXPORT String KzGetFileExt(Word signature);
KZ_EXPORT String KzGetFileExt(const TGraphic* graphic);

KZ_EXPORT std::unique_ptr<TJPEGImage> KzCreateJpeg(const TBitmap& bitmap, TJPEGQualityRange quality);
/// Replaces the bitmap from the stream's position on by its JPEG form; the part before stays. On
/// failure the stream is as it was.
KZ_EXPORT void KzConvertBmpToJpeg(TStream& stream, TJPEGQualityRange quality);
/// Replaces the JPEG from the stream's position on by its bitmap form (BMP).
KZ_EXPORT void KzConvertJpegToBmp(TStream& stream);

/// A graphic of the class the data's signature names, loaded from the stream's position. Raises
/// "Imagetype %d is not supported!" when no class can be found; data that does not load raises the
/// graphic's error and leaves the stream's position as it was.
KZ_EXPORT std::unique_ptr<TGraphic> KzCreateImage(TStream& stream);
KZ_EXPORT std::unique_ptr<TGraphic> KzCreateImage(const std::string& text, TKzBinEncoding encoding);
/// From an RCDATA resource of a library.
KZ_EXPORT std::unique_ptr<TGraphic> KzCreateImage(HINSTANCE instance, const String& resourceName);
KZ_EXPORT std::unique_ptr<TGraphic> KzCreateImage(const String& fileName, Word mode);
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateBitmap(const std::string& text, TKzBinEncoding encoding);
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateBitmap(const TIcon& icon);
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateBitmap(const TIcon& icon, Integer width, Integer height);

/// The shell's icon for a path; the caller destroys it (DestroyIcon).
KZ_EXPORT HICON KzGetShellImage(const String& path, bool large, bool open);
/// A 16 x 16 picture of the program that opens a MIME type, or nullptr when the type has no
/// open-with list.
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateShellImage(const String& mimeType);

/// The SHA-1 of the graphic's saved form, as Base64 text.
KZ_EXPORT String KzHashGraphic(const TGraphic& graphic);
/// Turns the bitmap into 8-bit grey in place: each colour takes the nearest of 256 greys.
KZ_EXPORT void KzConvertBitmapTo8BitGrayscale(TBitmap& bitmap);
KZ_EXPORT std::unique_ptr<TBitmap> KzResizeImage(const TGraphic& graphic, LongWord width, LongWord height);
KZ_EXPORT void KzResizeImage(const TGraphic& graphic, TBitmap& bitmap, LongWord width, LongWord height);
/// Turns or mirrors `source` into `destination`, or, without one, turns `source` itself.
KZ_EXPORT void KzRotateImage(TBitmap& source, TBitmap* destination, TKzRotateDirection direction);
/// The graphic's saved form as Base64 text without line breaks.
KZ_EXPORT std::string KzImageToBase64(const TGraphic& graphic);
/// Writes the graphic as "image/bmp", "image/jpeg", "image/gif" or "image/x-png" (compared
/// exactly). GIF and PNG need their class variable (assertion failure otherwise). Another MIME
/// type raises "The mime-type ... is not supported!".
KZ_EXPORT void KzSaveImageToStream(const TGraphic& graphic, TStream& stream, const String& mimeType);

} // namespace kz::vcl
