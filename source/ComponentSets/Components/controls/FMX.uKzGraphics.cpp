#include "FMX.uKzGraphics.h"

#include "uKzControlsStrings.h"
#include "uKzGraphics/Signatures.h"

#include <kz/desktop/Imaging.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

namespace kz::fmx {

using namespace graphics;
using namespace desktop;

namespace {

// The module's imaging factory, made on first use and kept until the library unloads.
Ref<IWICImagingFactory>& Factory()
{
    static Ref<IWICImagingFactory> factory;
    if (!factory) CreateImagingFactory(factory);
    return factory;
}

const TGUID& ContainerOf(const String& extension)
{
    String ext = LowerCase(extension);
    if (ext == u".jpeg" || ext == u".jpg") return GUID_ContainerFormatJpeg;
    if (ext == u".bmp") return GUID_ContainerFormatBmp;
    if (ext == u".tif" || ext == u".tiff") return GUID_ContainerFormatTiff;
    if (ext == u".gif") return GUID_ContainerFormatGif;
    if (ext == u".wmp") return GUID_ContainerFormatWmp;
    return GUID_ContainerFormatPng;
}

// Steps common to both targets: the frame with its options, its size and pixels, and the commits.
bool Encode(const TBitmap& bitmap, const TGUID& container, Integer quality,
            const std::function<void(IWICStream&)>& initStream)
{
    TBitmapSurface surface;
    surface.Assign(bitmap);
    Ref<IWICImagingFactory> factory = Factory();
    Ref<IWICBitmapEncoder> encoder;
    if (!factory || Failed(factory->CreateEncoder(container, &GUID_NULL, encoder)) || !encoder) return false;
    Ref<IWICStream> stream;
    factory->CreateStream(stream);
    initStream(*stream);
    encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    Ref<IWICBitmapFrameEncode> frame;
    Ref<IPropertyBag2> bag;
    if (Failed(encoder->CreateNewFrame(frame, bag)) || !frame) return false;
    if (quality > 0 && quality <= 100) {
        PROPBAG2 option{PROPBAG2_TYPE_DATA, VT_R4, u"ImageQuality"};
        Variant value(static_cast<double>(static_cast<float>(quality) / 100.0f));
        bag->Write(1, &option, &value);
    }
    frame->Initialize(bag.Get());
    auto width = static_cast<LongWord>(surface.GetWidth()),
         height = static_cast<LongWord>(surface.GetHeight());
    auto pitch = static_cast<LongWord>(surface.GetPitch());
    frame->SetSize(width, height);
    TGUID format = GUID_WICPixelFormat32bppPBGRA;
    frame->SetPixelFormat(format);
    if (format == GUID_WICPixelFormat32bppPBGRA) {
        frame->WritePixels(height, pitch, pitch * height, surface.GetBits());
    } else {
        Ref<IWICBitmap> source;
        factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppPBGRA, pitch, pitch * height,
                                        surface.GetBits(), source);
        Ref<IWICFormatConverter> converter;
        factory->CreateFormatConverter(converter);
        converter->Initialize(source.Get(), format, WICBitmapDitherTypeNone, nullptr, 0,
                              WICBitmapPaletteTypeCustom);
        frame->WriteSource(converter.Get(), nullptr);
    }
    frame->Commit();
    // A container that could not be written is a failure, not a success with nothing in it.
    return Succeeded(encoder->Commit());
}

std::unique_ptr<TBitmap> FromStream(TStream& stream)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromStream(stream);
    return bitmap;
}

[[noreturn]] void NotImplemented(const char16_t* message)
{
    throw ENotImplemented(message);
}

} // namespace

// ---- the encoder

bool TKzBitmapCodecWIC::GetImageSize(const String&)
{
    NotImplemented(u"The TKzBitmapCodecWIC.GetImageSize() has not been implemented!");
}
bool TKzBitmapCodecWIC::IsValid(TStream&)
{
    NotImplemented(u"The TKzBitmapCodecWIC.IsValid() has not been implemented!");
}
bool TKzBitmapCodecWIC::LoadFromFile(const String&, TBitmap&)
{
    NotImplemented(u"The TKzBitmapCodecWIC.LoadFromFile() has not been implemented!");
}
bool TKzBitmapCodecWIC::LoadThumbnailFromFile(const String&, float, float, bool, TBitmap&)
{
    NotImplemented(u"The TKzBitmapCodecWIC.LoadThumbnailFromFile() has not been implemented!");
}
bool TKzBitmapCodecWIC::LoadFromStream(TStream&, TBitmap&)
{
    NotImplemented(u"The TKzBitmapCodecWIC.LoadFromStream() has not been implemented!");
}

bool TKzBitmapCodecWIC::SaveToStream(TStream& stream, const TBitmap& bitmap, const String& extension,
                                     Integer quality)
{
    // Written in full into memory first, so that a failure leaves the caller's stream untouched.
    TMemoryStream encoded;
    Ref<IStream> adapter = CreateStreamAdapter(encoded);
    if (!Encode(bitmap, ContainerOf(extension), quality,
                [&](IWICStream& s) { s.InitializeFromIStream(adapter.Get()); }))
        return false;
    stream.WriteBuffer(encoded.GetMemory(), encoded.GetSize());
    return true;
}

bool TKzBitmapCodecWIC::SaveToFile(const String& fileName, const TBitmap& bitmap, Integer quality)
{
    String given = ExtractFileExt(fileName);
    String lower = LowerCase(given);
    auto kz = lower.find(u".kz");
    String ext = kz == String::npos ? given : given.substr(0, kz) + u"." + given.substr(kz + 3);
    String target = fileName;
    target.resize(fileName.size() - given.size());
    target += ext;
    return Encode(bitmap, ContainerOf(LowerCase(ext)), quality,
                  [&](IWICStream& s) { s.InitializeFromFilename(target, 0xFFFFFFFF); });
}

// ---- helpers

String KzGetImgMimeType(const String& fileName)
{
    return MimeTypeOfFile(fileName);
}

String KzGetImgMimeType(TStream& stream)
{
    return MimeTypeOfStream(stream);
}

String KzGetImgMimeType(Word signature)
{
    return MimeTypeOf(signature);
}

String KzGetImgMimeType(const TBitmap* bitmap)
{
    return MimeTypeOfSaved(bitmap, false);
}

String KzGetFileExt(Word signature)
{
    return FileExtOf(signature);
}

String KzGetFileExt(const TBitmap* bitmap)
{
    return MimeTypeOfSaved(bitmap, true);
}

std::unique_ptr<TBitmap> KzCreateJpeg(const TBitmap& bitmap, TJPEGQualityRange quality)
{
    TMemoryStream jpeg;
    TKzBitmapCodecWIC codec;
    if (!codec.SaveToStream(jpeg, bitmap, u".jpeg", quality))
        throw EInvalidGraphic(u"The JPEG encoder failed");
    jpeg.SetPosition(0);
    return FromStream(jpeg);
}

namespace {
// Replaces the picture from the stream's position on by the bitmap encoded in the container of
// `extension`; the stream is unchanged when the encoder fails.
void ReplaceByEncoded(TStream& stream, Int64 position, const TBitmap& bitmap, const String& extension,
                      Integer quality)
{
    ReplaceTail(stream, position, [&](TStream& out) {
        TKzBitmapCodecWIC codec;
        if (!codec.SaveToStream(out, bitmap, extension, quality))
            throw EInvalidGraphic(u"The " + extension.substr(1) + u" encoder failed");
    });
    stream.SetPosition(position);
}
} // namespace

void KzConvertBmpToJpeg(TStream& stream, TJPEGQualityRange quality)
{
    Int64 position = stream.GetPosition();
    auto bitmap = FromStream(stream);
    ReplaceByEncoded(stream, position, *bitmap, u".jpeg", quality);
}

void KzConvertJpegToBmp(TStream& stream)
{
    Int64 position = stream.GetPosition();
    auto jpeg = FromStream(stream);
    ReplaceByEncoded(stream, position, *jpeg, u".bmp", -1);
}

std::unique_ptr<TBitmap> KzCreateImage(TStream& stream)
{
    return FromStream(stream);
}

std::unique_ptr<TBitmap> KzCreateImage(const std::string& text, TKzBinEncoding encoding)
{
    auto stream = DecodedStream(text, encoding);
    return FromStream(*stream);
}

std::unique_ptr<TBitmap> KzCreateImage(HINSTANCE instance, const String& resourceName)
{
    auto stream = ResourceStream(instance, resourceName);
    return FromStream(*stream);
}

std::unique_ptr<TBitmap> KzCreateImage(const String& fileName, Word mode)
{
    TFileStream file(fileName, mode);
    return FromStream(file);
}

std::unique_ptr<TBitmap> KzCreateBitmap(const std::string& text, TKzBinEncoding encoding)
{
    return KzCreateImage(text, encoding);
}

String KzHashGraphic(const TBitmap& bitmap)
{
    return HashOfSaved(bitmap);
}

std::unique_ptr<TBitmap> KzResizeImage(const TBitmap& bitmap, LongWord width, LongWord height)
{
    auto target = std::make_unique<TBitmap>();
    KzResizeImage(bitmap, *target, width, height);
    return target;
}

void KzResizeImage(const TBitmap& bitmap, TBitmap& target, LongWord width, LongWord height)
{
    target.SetSize(static_cast<Integer>(width), static_cast<Integer>(height));
    TCanvas& canvas = target.GetCanvas();
    if (!canvas.BeginScene()) return;
    canvas.DrawBitmap(bitmap, RectF(0, 0, float(bitmap.GetWidth()), float(bitmap.GetHeight())),
                      RectF(0, 0, float(width), float(height)), 3.4028235e38f, false);
    canvas.EndScene();
}

std::string KzImageToBase64(const TBitmap& bitmap)
{
    return Base64OfSaved(bitmap);
}

void KzSaveImageToStream(const TBitmap& bitmap, TStream& stream, const String& mimeType)
{
    static const std::pair<const char16_t*, const char16_t*> kTypes[] = {
        {u"image/bmp", u".bmp"},   {u"image/jpeg", u".jpeg"}, {u"image/gif", u".gif"},
        {u"image/x-png", u".png"}, {u"image/tiff", u".tiff"},
    };
    for (const auto& [type, ext] : kTypes)
        if (mimeType == type) {
            TKzBitmapCodecWIC codec;
            if (!codec.SaveToStream(stream, bitmap, ext, -1))
                throw EInvalidGraphic(u"The image could not be written as " + mimeType);
            return;
        }
    RaiseResString(SMimeTypeNotSupported, mimeType);
}

} // namespace kz::fmx
