#pragma once
// What both faces' image helpers share: the signature table, signatures of streams and files, and
// the streams that the text, resource and file forms of image creation read from.
#include <kz/base/Base.h>

#include <memory>

namespace kz::graphics {

/// The first two bytes of image data, read as a little-endian 16-bit value.
using TSignature = Word;
constexpr TSignature sigIcon = 0x0000;
constexpr TSignature sigGif = 0x4947;
constexpr TSignature sigBmp = 0x4D42;
constexpr TSignature sigPng = 0x5089;
constexpr TSignature sigWmf = 0xCDD7;
constexpr TSignature sigJpeg = 0xD8FF;
constexpr TSignature sigNone = 0xFFFF;

/// The MIME type of a signature; raises SUnknownMimeType outside the table.
String MimeTypeOf(TSignature signature);
/// The file extension of a signature; raises SUnknownImgType outside the table.
String FileExtOf(TSignature signature);
/// The signature at the stream's position; false when fewer than two bytes are left. The position
/// is restored whatever happens.
bool PeekSignature(TStream& stream, TSignature& signature);
/// The MIME type of the two bytes at the stream's position; empty with fewer than two.
String MimeTypeOfStream(TStream& stream);
/// The MIME type of a file's first two bytes; raises SNoFileWithName when there is no such file.
String MimeTypeOfFile(const String& fileName);
/// A memory stream of the bytes that `text` encodes, rewound.
std::unique_ptr<TStream> DecodedStream(const std::string& text, TKzBinEncoding encoding);
/// A stream over an RCDATA resource of a library.
std::unique_ptr<TStream> ResourceStream(HINSTANCE instance, const String& name);
/// Raises the formatted text of a string-table entry as a general exception.
[[noreturn]] void RaiseResString(Word id);
[[noreturn]] void RaiseResString(Word id, const String& argument);
[[noreturn]] void RaiseResString(Word id, Integer argument);

/// The MIME type or extension of a graphic's saved form (what its SaveToStream writes); empty for
/// no graphic or a saved form of fewer than two bytes.
template <class Graphic>
String MimeTypeOfSaved(const Graphic* graphic, bool extension)
{
    if (!graphic) return String();
    TMemoryStream saved;
    graphic->SaveToStream(saved);
    saved.SetPosition(0);
    TSignature signature = 0;
    if (!PeekSignature(saved, signature)) return String();
    return extension ? FileExtOf(signature) : MimeTypeOf(signature);
}

/// The SHA-1 of a graphic's saved form as Base64 text.
template <class Graphic>
String HashOfSaved(const Graphic& graphic)
{
    TMemoryStream saved;
    graphic.SaveToStream(saved);
    return KzHashBuffer(saved.GetMemory(), static_cast<std::size_t>(saved.GetSize()),
                        TKzBinEncoding::beBase64);
}

/// A graphic's saved form as Base64 text without line breaks.
template <class Graphic>
std::string Base64OfSaved(const Graphic& graphic)
{
    TMemoryStream saved;
    graphic.SaveToStream(saved);
    saved.SetPosition(0);
    TKzStringStream text(0, 16);
    TKzNetEncoding::Base64Ex().Encode(saved, text);
    return text.GetAString();
}

/// Replaces the stream's content from `position` on with `write`'s output, but only once the
/// output is complete: a failing encoder leaves the stream as it was.
template <class Write>
void ReplaceTail(TStream& stream, Int64 position, Write&& write)
{
    TMemoryStream encoded;
    write(encoded);
    stream.SetSize(position);
    stream.SetPosition(position);
    stream.WriteBuffer(encoded.GetMemory(), encoded.GetSize());
}

} // namespace kz::graphics
