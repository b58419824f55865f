#include "Signatures.h"

#include "../uKzControlsStrings.h"

#include <kz/rtl/Format.h>
#include <kz/rtl/Resources.h>

namespace kz::graphics {

namespace {
struct TSignatureRow
{
    TSignature Signature;
    const char16_t* MimeType;
    const char16_t* Extension;
};

const TSignatureRow kSignatures[] = {
    {sigIcon, u"image/vnd.microsoft.icon", u".ico"},
    {sigGif, u"image/gif", u".gif"},
    {sigBmp, u"image/bmp", u".bmp"},
    {sigPng, u"image/x-png", u".png"},
    {sigWmf, u"image/x-wmf", u".wmf"},
    {sigJpeg, u"image/jpeg", u".jpg"},
    {sigNone, u"", u""},
};

const TSignatureRow* Find(TSignature signature)
{
    for (const TSignatureRow& row : kSignatures)
        if (row.Signature == signature) return &row;
    return nullptr;
}
} // namespace

void RaiseResString(Word id)
{
    throw Exception(KzLoadResString(id));
}
void RaiseResString(Word id, const String& argument)
{
    throw Exception(Format(KzLoadResString(id), {argument}));
}
void RaiseResString(Word id, Integer argument)
{
    throw Exception(Format(KzLoadResString(id), {argument}));
}

String MimeTypeOf(TSignature signature)
{
    const TSignatureRow* row = Find(signature);
    if (!row) RaiseResString(SUnknownMimeType);
    return row->MimeType;
}

String FileExtOf(TSignature signature)
{
    const TSignatureRow* row = Find(signature);
    if (!row) RaiseResString(SUnknownImgType);
    return row->Extension;
}

bool PeekSignature(TStream& stream, TSignature& signature)
{
    Int64 position = stream.GetPosition();
    Byte bytes[2] = {};
    Int64 read = 0;
    try {
        read = stream.ReadFully(bytes, 2);
    } catch (...) {
        stream.SetPosition(position);
        throw;
    }
    stream.SetPosition(position);
    signature = static_cast<TSignature>(bytes[0] | (bytes[1] << 8));
    return read == 2;
}

String MimeTypeOfStream(TStream& stream)
{
    TSignature signature = 0;
    return PeekSignature(stream, signature) ? MimeTypeOf(signature) : String();
}

String MimeTypeOfFile(const String& fileName)
{
    if (!FileExists(fileName)) RaiseResString(SNoFileWithName, fileName);
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    return MimeTypeOfStream(file);
}

std::unique_ptr<TStream> DecodedStream(const std::string& text, TKzBinEncoding encoding)
{
    TKzStringStream source(text, 0);
    auto decoded = std::make_unique<TMemoryStream>();
    source.SetPosition(0);
    TKzNetEncoding::GetEncoding(encoding).Decode(source, *decoded);
    decoded->SetPosition(0);
    return decoded;
}

std::unique_ptr<TStream> ResourceStream(HINSTANCE instance, const String& name)
{
    return std::make_unique<TResourceStream>(instance, name, u"RCDATA");
}

} // namespace kz::graphics
