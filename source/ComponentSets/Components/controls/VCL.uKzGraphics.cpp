#include "VCL.uKzGraphics.h"

#include "uKzControlsStrings.h"
#include "uKzGraphics/Signatures.h"

#include <kz/desktop/Registry.h>
#include <kz/desktop/Shell.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

namespace kz::vcl {

using namespace graphics;

TGraphicClass GifImageClass = nullptr;
TGraphicClass PngImageClass = nullptr;
TGraphicClass Jp2ImageClass = nullptr;

namespace {
constexpr LongWord kJp2Box = 0x2020506A; // "jP  "

TGraphicClass ClassOf(TStream& stream, Int64 start, TSignature signature)
{
    switch (signature) {
    case sigIcon: {
        // A JPEG 2000 file starts with its signature box: four bytes of length, then "jP  ".
        Byte box[4] = {};
        stream.SetPosition(start + 4);
        Int64 read = stream.ReadFully(box, 4);
        stream.SetPosition(start);
        LongWord value = box[0] | (box[1] << 8) | (box[2] << 16) | (LongWord(box[3]) << 24);
        if (read == 4 && value == kJp2Box)
            return Jp2ImageClass ? Jp2ImageClass : FindGraphicClass(u"TImagingJpeg");
        return TIcon::ClassRef();
    }
    case sigGif:
        return GifImageClass;
    case sigBmp:
        return TBitmap::ClassRef();
    case sigPng:
        return PngImageClass ? PngImageClass : FindGraphicClass(u"TImagingPNG");
    case sigJpeg:
        return TJPEGImage::ClassRef();
    default:
        return nullptr;
    }
}
} // namespace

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

String KzGetImgMimeType(const TGraphic* graphic)
{
    return MimeTypeOfSaved(graphic, false);
}

String KzGetFileExt(Word signature)
{
    return FileExtOf(signature);
}

String KzGetFileExt(const TGraphic* graphic)
{
    return MimeTypeOfSaved(graphic, true);
}

std::unique_ptr<TJPEGImage> KzCreateJpeg(const TBitmap& bitmap, TJPEGQualityRange quality)
{
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(&bitmap);
    jpeg->SetCompressionQuality(quality);
    jpeg->Compress();
    return jpeg;
}

void KzConvertBmpToJpeg(TStream& stream, TJPEGQualityRange quality)
{
    Int64 position = stream.GetPosition();
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    auto jpeg = KzCreateJpeg(bitmap, quality);
    ReplaceTail(stream, position, [&](TStream& out) { jpeg->SaveToStream(out); });
    // The stream stands where the JPEG starts, as it stood before the bitmap.
    stream.SetPosition(position);
}

void KzConvertJpegToBmp(TStream& stream)
{
    Int64 position = stream.GetPosition();
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    TBitmap bitmap;
    bitmap.Assign(&jpeg);
    ReplaceTail(stream, position, [&](TStream& out) { bitmap.SaveToStream(out); });
    stream.SetPosition(position);
}

std::unique_ptr<TGraphic> KzCreateImage(TStream& stream)
{
    Int64 start = stream.GetPosition();
    TSignature signature = sigNone;
    if (!PeekSignature(stream, signature)) signature = sigNone;
    TGraphicClass graphicClass = ClassOf(stream, start, signature);
    if (!graphicClass) graphicClass = FindGraphicClass(u"TImagingGraphic");
    if (!graphicClass) RaiseResString(SImgTypeNotSupported, Integer(signature));
    std::unique_ptr<TGraphic> graphic = graphicClass->Create();
    stream.SetPosition(start);
    graphic->LoadFromStream(stream);
    return graphic;
}

std::unique_ptr<TGraphic> KzCreateImage(const std::string& text, TKzBinEncoding encoding)
{
    auto stream = DecodedStream(text, encoding);
    return KzCreateImage(*stream);
}

std::unique_ptr<TGraphic> KzCreateImage(HINSTANCE instance, const String& resourceName)
{
    auto stream = ResourceStream(instance, resourceName);
    return KzCreateImage(*stream);
}

std::unique_ptr<TGraphic> KzCreateImage(const String& fileName, Word mode)
{
    TFileStream file(fileName, mode);
    return KzCreateImage(file);
}

std::unique_ptr<TBitmap> KzCreateBitmap(const std::string& text, TKzBinEncoding encoding)
{
    std::unique_ptr<TGraphic> image = KzCreateImage(text, encoding);
    if (auto* bitmap = dynamic_cast<TBitmap*>(image.get())) {
        image.release();
        return std::unique_ptr<TBitmap>(bitmap);
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(image.get());
    return bitmap;
}

std::unique_ptr<TBitmap> KzCreateBitmap(const TIcon& icon)
{
    return KzCreateBitmap(icon, icon.GetWidth(), icon.GetHeight());
}

std::unique_ptr<TBitmap> KzCreateBitmap(const TIcon& icon, Integer width, Integer height)
{
    auto bitmap = std::make_unique<TBitmap>(width, height);
    bitmap->GetCanvas().SetCopyMode(cmSrcCopy);
    bitmap->GetCanvas().Draw(0, 0, icon);
    return bitmap;
}

HICON KzGetShellImage(const String& path, bool large, bool open)
{
    desktop::SHFILEINFOW info;
    LongWord flags = desktop::SHGFI_ICON | desktop::SHGFI_SYSICONINDEX;
    if (open) flags |= desktop::SHGFI_OPENICON;
    if (!large) flags |= desktop::SHGFI_SMALLICON;
    desktop::SHGetFileInfoW(path, 0, info, flags);
    return info.hIcon;
}

namespace {
String ReadValue(HKEY root, const String& key, const String& name)
{
    TRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(key)) return String();
    return registry.ReadString(name);
}

// The program part of an open command: quotes off, up to the first quote, the system folder named.
String CleanCommand(String command)
{
    auto nul = command.find(u'\0');
    if (nul != String::npos) command.resize(nul);
    command = KzStripLiterals(command);
    auto quote = command.find(u'"');
    command = quote == String::npos ? String() : Trim(command.substr(0, quote));
    String systemRoot = GetEnvironmentVariable(u"systemroot");
    for (auto at = LowerCase(command).find(u"%systemroot%"); at != String::npos;
         at = LowerCase(command).find(u"%systemroot%", at + systemRoot.size()))
        command.replace(at, 12, systemRoot);
    return command;
}
} // namespace

std::unique_ptr<TBitmap> KzCreateShellImage(const String& mimeType)
{
    String ext = ReadValue(HKEY_CLASSES_ROOT, u"\\MIME\\Database\\Content Type\\" + mimeType, u"Extension");
    String listKey =
        u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + ext + u"\\OpenWithList";
    String mru = Trim(ReadValue(HKEY_CURRENT_USER, listKey, u"MRUList"));
    if (mru.empty()) return nullptr;
    String command;
    for (Char letter : mru) {
        if (!command.empty()) break;
        String program = ReadValue(HKEY_CURRENT_USER, listKey, String(1, letter));
        String found =
            ReadValue(HKEY_CLASSES_ROOT, u"\\Applications\\" + program + u"\\shell\\Open\\command", u"");
        if (Trim(found).empty())
            found =
                ReadValue(HKEY_CLASSES_ROOT, u"\\Applications\\" + program + u"\\shell\\edit\\command", u"");
        command = CleanCommand(found);
    }
    if (command.empty()) command = ModuleFileName(nullptr);
    // The icon is the caller's here, so it is released once the bitmap has it.
    TIcon icon;
    icon.SetHandle(KzGetShellImage(command, false, false));
    return KzCreateBitmap(icon, 16, 16);
}

String KzHashGraphic(const TGraphic& graphic)
{
    return HashOfSaved(graphic);
}

void KzConvertBitmapTo8BitGrayscale(TBitmap& bitmap)
{
    std::vector<TColor> greys;
    for (int i = 0; i < 256; ++i)
        greys.push_back(RGB(Byte(i), Byte(i), Byte(i)));
    TBitmap grey;
    grey.SetPixelFormat(TPixelFormat::pf8bit);
    grey.SetPalette(greys);
    grey.SetSize(bitmap.GetWidth(), bitmap.GetHeight());
    grey.GetCanvas().Draw(0, 0, bitmap);
    bitmap.Assign(&grey);
}

std::unique_ptr<TBitmap> KzResizeImage(const TGraphic& graphic, LongWord width, LongWord height)
{
    auto bitmap = std::make_unique<TBitmap>();
    KzResizeImage(graphic, *bitmap, width, height);
    return bitmap;
}

void KzResizeImage(const TGraphic& graphic, TBitmap& bitmap, LongWord width, LongWord height)
{
    bitmap.SetSize(static_cast<Integer>(width), static_cast<Integer>(height));
    TCanvas& canvas = bitmap.GetCanvas();
    canvas.Lock();
    canvas.StretchDraw(Rect(0, 0, static_cast<Integer>(width), static_cast<Integer>(height)), graphic);
    canvas.Unlock();
}

void KzRotateImage(TBitmap& source, TBitmap* destination, TKzRotateDirection direction)
{
    TBitmap temporary;
    TBitmap& dest = destination ? *destination : temporary;
    struct TTakeBack
    {
        TBitmap& Source;
        TBitmap* Temporary;
        ~TTakeBack()
        {
            if (Temporary) Source.Assign(Temporary);
        }
    } takeBack{source, destination ? nullptr : &temporary};
    if (direction == TKzRotateDirection::rdNone) return dest.Assign(&source);
    Integer w = source.GetWidth(), h = source.GetHeight();
    bool turned =
        direction == TKzRotateDirection::rdClockWise || direction == TKzRotateDirection::rdCounterClockWise;
    dest.SetSize(turned ? h : w, turned ? w : h);
    TPoint points[3];
    switch (direction) {
    case TKzRotateDirection::rdClockWise:
        points[0] = {h, 0}, points[1] = {h, w}, points[2] = {0, 0};
        break;
    case TKzRotateDirection::rdCounterClockWise:
        points[0] = {0, w}, points[1] = {0, 0}, points[2] = {h, w};
        break;
    case TKzRotateDirection::rdVertical:
        points[0] = {0, h}, points[1] = {w, h}, points[2] = {0, 0};
        break;
    default:
        points[0] = {w, 0}, points[1] = {0, 0}, points[2] = {w, h};
        break;
    }
    dest.GetCanvas().Lock();
    source.GetCanvas().Lock();
    PlgBlt(dest.GetCanvas(), points, source.GetCanvas(), 0, 0, w, h);
    source.GetCanvas().Unlock();
    dest.GetCanvas().Unlock();
}

std::string KzImageToBase64(const TGraphic& graphic)
{
    return Base64OfSaved(graphic);
}

void KzSaveImageToStream(const TGraphic& graphic, TStream& stream, const String& mimeType)
{
    TBitmap bitmap(graphic.GetWidth(), graphic.GetHeight());
    bitmap.GetCanvas().Draw(0, 0, graphic);
    std::unique_ptr<TGraphic> image;
    if (mimeType == u"image/bmp") return bitmap.SaveToStream(stream);
    if (mimeType == u"image/jpeg") {
        image = std::make_unique<TJPEGImage>();
    } else if (mimeType == u"image/gif") {
        KZ_ASSERT(GifImageClass, u"Assertion failure");
        image = GifImageClass->Create();
    } else if (mimeType == u"image/x-png") {
        KZ_ASSERT(PngImageClass, u"Assertion failure");
        image = PngImageClass->Create();
    } else {
        RaiseResString(SMimeTypeNotSupported, mimeType);
    }
    image->Assign(&bitmap);
    // An encoder that fails raises here, rather than leaving nothing written as if it had worked.
    image->SaveToStream(stream);
}

} // namespace kz::vcl
