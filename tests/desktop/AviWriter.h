/*
 * Builds a complete AVI file in memory as a string, from the innermost chunk outwards. MakeAvi
 * encodes one frame, writes the headers around its size and the spec, repeats that frame in the
 * movie list while it notes each place in the index, and wraps the whole in a RIFF header. The
 * helpers in detail hold no state: they append little-endian numbers or return a finished chunk,
 * whose size can be written because its content is already complete. The spec is not checked, so
 * that tests can ask for files that a decoder must refuse.
 */
#pragma once
// Writes small AVI files for the clip tests: one video stream of uncompressed 24-bit frames, of
// RLE8 frames of one colour, or of any other codec's bytes as they are given.
#include <cstdint>
#include <string>
#include <vector>

namespace kz::test {

struct TAviSpec
{
    // Width and Height reach the file as given, even beyond what a player takes. Fps is a divisor
    // in MakeAvi and must not be 0, and Codec needs four characters, since MakeAvi reads them by
    // index.
    int Width = 40;
    int Height = 30;
    int Frames = 4;
    int Fps = 10;
    std::string Codec = "DIB "; // "DIB " uncompressed, "RLE " run-length (8 bits), or another four-cc
    int DeclaredFrames = -1;    // the frame count the headers state; -1: the real one
};

namespace detail {
// Lowest byte first, as RIFF wants it: 0x01020304 is written as 04 03 02 01.
inline void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}
inline void Put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
inline std::string Chunk(const std::string& fourcc, const std::string& data)
{
    std::string out = fourcc;
    // The size counts the data without the padding. Five bytes of data are stated as 5 but take 8
    // + 5 + 1 = 14 bytes, so that the next chunk starts at an even place.
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    if (data.size() % 2) out += '\0';
    return out;
}
inline std::string List(const std::string& kind, const std::string& body)
{
    // The four letters of the kind belong to the content and count in the list's size.
    return Chunk("LIST", kind + body);
}
// One frame: white 24-bit pixels, or RLE8 rows of palette entry 1 (red).
inline std::string Frame(const TAviSpec& s)
{
    std::string out;
    if (s.Codec == "DIB ") {
        // Rows of a bitmap are padded to a multiple of four bytes: 40 pixels take 120 bytes, 1
        // pixel takes 4 instead of 3.
        int stride = (s.Width * 3 + 3) / 4 * 4;
        out.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(s.Height), '\xFF');
    } else if (s.Codec == "RLE ") {
        for (int y = 0; y < s.Height; ++y) {
            // The length of a run is one byte, so wider rows need several runs: 1024 pixels become
            // four of 255 and one of 4.
            for (int left = s.Width; left > 0; left -= 255) {
                out += static_cast<char>(left > 255 ? 255 : left);
                out += '\x01';
            }
            // The length is given because the text starts with a zero byte and would otherwise be
            // empty.
            out += std::string("\0\0", 2); // end of line
        }
        out += std::string("\0\1", 2); // end of picture
    } else {
        out = "not a frame of this codec";
    }
    return out;
}
} // namespace detail

inline std::string MakeAvi(const TAviSpec& s)
{
    using namespace detail;
    bool rle = s.Codec == "RLE ", dib = s.Codec == "DIB ";
    // Encoded once and used for each frame, so all frames of a clip are alike.
    std::string frame = Frame(s);
    auto size = static_cast<std::uint32_t>(frame.size());
    auto declared = static_cast<std::uint32_t>(s.DeclaredFrames < 0 ? s.Frames : s.DeclaredFrames);
    std::string avih;
    // The main header, 14 numbers. The first is the time of a frame in microseconds: 1000000 / 10
    // = 100000 at the default rate.
    for (std::uint32_t v :
         {1000000u / static_cast<std::uint32_t>(s.Fps), size * 10, 0u, 0x10u, declared, 0u, 1u, size,
          static_cast<std::uint32_t>(s.Width), static_cast<std::uint32_t>(s.Height), 0u, 0u, 0u, 0u})
        Put32(avih, v);
    std::string strh = "vids" + (dib ? std::string("DIB ") : rle ? std::string("mrle") : s.Codec);
    for (std::uint32_t v :
         {0u, 0u, 0u, 1u, static_cast<std::uint32_t>(s.Fps), 0u, declared, size, 0xFFFFFFFFu, 0u})
        Put32(strh, v);
    for (int v : {0, 0, s.Width, s.Height})
        Put16(strh, static_cast<std::uint16_t>(v));
    std::string strf;
    Put32(strf, 40);
    Put32(strf, static_cast<std::uint32_t>(s.Width));
    Put32(strf, static_cast<std::uint32_t>(s.Height));
    Put16(strf, 1);
    Put16(strf, static_cast<std::uint16_t>(rle ? 8 : 24));
    std::uint32_t compression = dib ? 0u : rle ? 1u : 0u;
    // Packs the four letters with the first one lowest, so that Put32 writes them in reading
    // order.
    if (!dib && !rle)
        compression = static_cast<std::uint32_t>(s.Codec[0]) | s.Codec[1] << 8 | s.Codec[2] << 16 |
                      static_cast<std::uint32_t>(s.Codec[3]) << 24;
    Put32(strf, compression);
    for (std::uint32_t v : {size, 0u, 0u, rle ? 256u : 0u, 0u})
        Put32(strf, v);
    // The palette must have the 256 entries stated above: two colours and 254 black ones. An entry
    // is stored blue first, so 0x00FF0000 is red, the entry 1 that the runs name.
    if (rle) {
        Put32(strf, 0x00FFFFFF); // white, then red
        Put32(strf, 0x00FF0000);
        strf.append(254 * 4, '\0');
    }
    std::string hdrl =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
    std::string movi, idx;
    // Offsets in the index count from the word "movi", which itself takes four bytes. Default
    // frames are chunks of 8 + 3600 bytes, so the first stands at 4 and the second at 3612.
    std::uint32_t offset = 4;
    for (int f = 0; f < s.Frames; ++f) {
        std::string c = Chunk(dib ? "00db" : "00dc", frame);
        idx += dib ? "00db" : "00dc";
        Put32(idx, 0x10);
        Put32(idx, offset);
        Put32(idx, size);
        movi += c;
        offset += static_cast<std::uint32_t>(c.size());
    }
    std::string body = "AVI " + hdrl + List("movi", movi) + Chunk("idx1", idx);
    std::string out = "RIFF";
    // The size leaves out the eight bytes of "RIFF" and of the size itself.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

} // namespace kz::test
