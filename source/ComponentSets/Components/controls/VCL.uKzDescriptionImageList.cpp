#include "VCL.uKzDescriptionImageList.h"

#include <kz/rtl/Filers.h>
#include <kz/rtl/Strings.h>

namespace kz::vcl {

TKzDescriptionImageList::TKzDescriptionImageList(TComponent* owner) : TImageList(owner)
{
    SetHeight(16);
    SetWidth(16);
}

const TClassInfo& TKzDescriptionImageList::StaticClassInfo()
{
    static const TClassInfo info =
        TClassInfo::Make<TKzDescriptionImageList, TImageList>(u"TKzDescriptionImageList", {});
    return info;
}

Integer TKzDescriptionImageList::Add(const String& description, TBitmap& image)
{
    image.SetTransparent(true);
    image.SetTransparentMode(TTransparentMode::tmAuto);
    // Masked by its transparent colour: a PNG piece whose pixels of that colour are clear.
    TBitmap piece(GetWidth(), GetHeight());
    piece.Assign(&image);
    piece.SetTransparent(true);
    TPngImage png;
    png.Assign(&piece);
    TBytesStream bytes;
    png.SaveToStream(bytes);
    Integer index = -1;
    try {
        index = AddPng(bytes.Bytes());
    } catch (const EInvalidOperation&) {
        index = -1;
    }
    if (index != -1) FDescriptions.Add(description);
    return index;
}

Integer TKzDescriptionImageList::getImageIndex(const String& anImageCode) const
{
    String wanted = LowerCase(Trim(anImageCode));
    for (Integer i = 0; i < FDescriptions.Count(); ++i)
        if (LowerCase(FDescriptions[i]) == wanted) return i;
    return -1;
}

void TKzDescriptionImageList::SaveToStream(TStream& stream)
{
    SaveDescriptionsToStream(stream);
    SaveImageListToStream1(stream);
}

void TKzDescriptionImageList::LoadFromStream(TStream& stream)
{
    // Both parts are read in full, and the strip decoded, before anything of the list changes.
    Int64 start = stream.GetPosition();
    try {
        TStringList descriptions = ReadDescriptions(stream);
        TImageStrip images = ReadImages(stream);
        FDescriptions.Clear();
        FDescriptions.AddStrings(descriptions);
        TakeImages(images);
    } catch (...) {
        stream.SetPosition(start);
        throw;
    }
}

void TKzDescriptionImageList::SaveDescriptionsToStream(TStream& stream)
{
    TWriter writer(stream, 1024);
    writer.WriteInteger(FDescriptions.Count());
    writer.WriteListBegin();
    for (Integer i = 0; i < FDescriptions.Count(); ++i)
        writer.WriteString(FDescriptions[i]);
    writer.WriteListEnd();
    writer.FlushBuffer();
}

TStringList TKzDescriptionImageList::ReadDescriptions(TStream& stream)
{
    TReader reader(stream, 1024);
    // The count is not a capacity to trust: the list markers decide how many strings there are.
    reader.ReadInteger();
    TStringList descriptions;
    reader.ReadListBegin();
    while (!reader.EndOfList())
        descriptions.Add(reader.ReadString());
    reader.ReadListEnd();
    reader.FlushBuffer();
    return descriptions;
}

void TKzDescriptionImageList::LoadDescriptionsFromStream(TStream& stream)
{
    TStringList descriptions = ReadDescriptions(stream);
    FDescriptions.Clear();
    FDescriptions.AddStrings(descriptions);
}

void TKzDescriptionImageList::SaveImageListToStream1(TStream& stream)
{
    TBytes strip = GetBitmap();
    TWriter writer(stream, 1024);
    writer.WriteInteger(GetWidth());
    writer.WriteInteger(GetHeight());
    writer.WriteInteger(static_cast<Int64>(strip.size()));
    writer.Write(strip.data(), static_cast<Int64>(strip.size()));
    writer.FlushBuffer();
}

TKzDescriptionImageList::TImageStrip TKzDescriptionImageList::ReadImages(TStream& stream)
{
    TReader reader(stream, 1024);
    TImageStrip images;
    images.Width = reader.ReadInteger();
    images.Height = reader.ReadInteger();
    Integer size = reader.ReadInteger();
    if (images.Width < 1 || images.Height < 1 || size < 0 || size > stream.GetSize())
        throw EReadError(u"Invalid image list data");
    images.Strip.resize(static_cast<std::size_t>(size));
    reader.Read(images.Strip.data(), size);
    reader.FlushBuffer();
    if (images.Strip.empty()) return images;
    // The strip is one row of images of the recorded size.
    TPngImage png;
    try {
        TBytesStream bytes(images.Strip);
        png.LoadFromStream(bytes);
    } catch (const Exception&) {
        throw EReadError(u"Invalid image list data");
    }
    if (png.GetHeight() != images.Height || png.GetWidth() < images.Width || png.GetWidth() % images.Width)
        throw EReadError(u"Invalid image list data");
    return images;
}

void TKzDescriptionImageList::TakeImages(const TImageStrip& images)
{
    SetWidth(images.Width);
    SetHeight(images.Height);
    SetBitmap(images.Strip);
}

void TKzDescriptionImageList::LoadImageListFromStream1(TStream& stream)
{
    TakeImages(ReadImages(stream));
}

} // namespace kz::vcl
