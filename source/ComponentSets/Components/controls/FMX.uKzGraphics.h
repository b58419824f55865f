#pragma once
// Image helpers for the FireMonkey face, and an encoder that writes a bitmap through the imaging
// component in a container chosen by file extension.
//
//     TKzBitmapCodecWIC codec;
//     codec.SaveToFile(u"photo.kzjpg", bitmap, 80);  // writes JPEG to photo.jpg
//
// Every object a routine creates belongs to the caller.
#include <kz/base/Base.h>
#include <kz/desktop/FmxGraphics.h>

namespace kz::fmx {

using TJPEGQualityRange = Integer;

/// Writes bitmaps as JPEG, PNG, BMP, TIFF, GIF or Windows Media Photo (".wmp"); an unknown
/// extension writes PNG. It reads nothing: its load operations raise ENotImplemented.
class KZ_EXPORT TKzBitmapCodecWIC
{
public:
    static bool GetImageSize(const String& fileName);
    static bool IsValid(TStream& stream);
    bool LoadFromFile(const String& fileName, TBitmap& bitmap);
    bool LoadThumbnailFromFile(const String& fileName, float fitWidth, float fitHeight, bool useEmbedded,
                               TBitmap& bitmap);
    bool LoadFromStream(TStream& stream, TBitmap& bitmap);

    /// Quality 1 to 100 is handed to the encoder; any other value leaves its default. False, with
    /// nothing written, when there is no encoder, no frame, or the encoder fails.
    bool SaveToStream(TStream& stream, const TBitmap& bitmap, const String& extension, Integer quality);
    /// The first ".kz" of the extension becomes "." (picture.kzpng is written as picture.png); the
    /// file is created or replaced.
    bool SaveToFile(const String& fileName, const TBitmap& bitmap, Integer quality);
};

KZ_EXPORT String KzGetImgMimeType(const String& fileName);
KZ_EXPORT String KzGetImgMimeType(TStream& stream);
KZ_EXPORT String KzGetImgMimeType(Word signature);
/// From the bitmap's saved form; empty for no bitmap.
KZ_EXPORT String KzGetImgMimeType(const TBitmap* bitmap);
KZ_EXPORT String KzGetFileExt(Word signature);
KZ_EXPORT String KzGetFileExt(const TBitmap* bitmap);

/// A bitmap that went through JPEG compression at that quality.
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateJpeg(const TBitmap& bitmap, TJPEGQualityRange quality);
/// Replaces the picture from the stream's position on by JPEG data of the given quality, and
/// the other by a Windows bitmap: the data that their names say, as the classic face's twins
/// leave, not the bitmap's saved form. On failure the stream is as it was.
KZ_EXPORT void KzConvertBmpToJpeg(TStream& stream, TJPEGQualityRange quality);
KZ_EXPORT void KzConvertJpegToBmp(TStream& stream);

KZ_EXPORT std::unique_ptr<TBitmap> KzCreateImage(TStream& stream);
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateImage(const std::string& text, TKzBinEncoding encoding);
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateImage(HINSTANCE instance, const String& resourceName);
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateImage(const String& fileName, Word mode);
KZ_EXPORT std::unique_ptr<TBitmap> KzCreateBitmap(const std::string& text, TKzBinEncoding encoding);

KZ_EXPORT String KzHashGraphic(const TBitmap& bitmap);
KZ_EXPORT std::unique_ptr<TBitmap> KzResizeImage(const TBitmap& bitmap, LongWord width, LongWord height);
KZ_EXPORT void KzResizeImage(const TBitmap& bitmap, TBitmap& target, LongWord width, LongWord height);
KZ_EXPORT std::string KzImageToBase64(const TBitmap& bitmap);
/// "image/bmp", "image/jpeg", "image/gif", "image/x-png" or "image/tiff" (compared exactly);
/// another type raises "The mime-type ... is not supported!", and a failing encoder raises too.
KZ_EXPORT void KzSaveImageToStream(const TBitmap& bitmap, TStream& stream, const String& mimeType);

} // namespace kz::fmx
