/*
 * Writes small generated bitmaps through the picture codec and the Kz helper functions and lets
 * outside programs judge the results. Each test makes a pattern, encodes it to a memory stream or
 * a file and compares the format and size that `identify` reports. This way an error shared by the
 * encoder and the program's own reader cannot hide. The failure tests look at the target too: a
 * call that fails must leave the stream as it was. The tests need ImageMagick and JxrDecApp on the
 * path.
 */
#include "Judge.h"

#include "FMX.uKzGraphics.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/System.h>

#include <gtest/gtest.h>

using namespace kz;
using namespace kz::fmx;

namespace {

// Returns a text even when nothing is thrown, so a missing exception shows up as a plain mismatch
// in the comparison.
std::string What(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

// An opaque picture with colours that change along both axes: pixel (3, 2) has red 21, green 18
// and blue 252, so 0xFF1512FC. Red fits its byte up to x = 36 and green up to y = 28; beyond that
// the bits run into the next channel, which only varies the pattern.
std::unique_ptr<TBitmap> Pattern(Integer w, Integer h)
{
    auto b = std::make_unique<TBitmap>(w, h);
    for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x)
            b->SetPixel(x, y, 0xFF000000u | LongWord(x * 7) << 16 | LongWord(y * 9) << 8 | LongWord(255 - x));
    return b;
}

TEST(FmxGraphics, TheEncoderWritesTheContainerOfTheExtension)
{
    auto bmp = Pattern(32, 16);
    // Letter case does not matter, and an unknown or empty extension falls back to PNG.
    struct
    {
        const char16_t* Ext;
        const char* Judged;
    } rows[] = {{u".JPG", "JPEG 32x16"}, {u".jpeg", "JPEG 32x16"}, {u".png", "PNG 32x16"},
                {u".xyz", "PNG 32x16"},  {u"", "PNG 32x16"},       {u".bmp", "BMP3 32x16"},
                {u".TIF", "TIFF 32x16"}, {u".tiff", "TIFF 32x16"}, {u".gif", "GIF 32x16"}};
    TKzBitmapCodecWIC codec;
    for (const auto& row : rows) {
        TMemoryStream s;
        ASSERT_TRUE(codec.SaveToStream(s, *bmp, row.Ext, -1));
        EXPECT_EQ(test::Identify(s), row.Judged) << ToUtf8(row.Ext);
    }
    TMemoryStream wmp;
    ASSERT_TRUE(codec.SaveToStream(wmp, *bmp, u".wmp", -1));
    EXPECT_EQ(static_cast<const Byte*>(wmp.GetMemory())[2], 0xBC); // "II" 0xBC: JPEG XR
    EXPECT_TRUE(test::JxrDecodes(wmp, 32, 16));
}

// The size of the JPEG data stands in for the quality used. 0 and 101 lie outside the range and
// must give the same size as -1, which asks for no particular quality.
TEST(FmxGraphics, QualityIsHandedOnOnlyInRange)
{
    auto bmp = Pattern(64, 64);
    TKzBitmapCodecWIC codec;
    auto size = [&](Integer quality) {
        TMemoryStream s;
        codec.SaveToStream(s, *bmp, u".jpg", quality);
        return s.GetSize();
    };
    Int64 standard = size(-1);
    EXPECT_EQ(size(0), standard);
    EXPECT_EQ(size(101), standard);
    EXPECT_LT(size(10), size(95));
    EXPECT_NE(size(75), size(95));
}

TEST(FmxGraphics, SaveToFileNamesTheFileByItsExtension)
{
    auto bmp = Pattern(10, 10);
    // The process id keeps test runs side by side out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("kz-codec-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    TKzBitmapCodecWIC codec;
    // The special extension .kzjpg is replaced by .jpg in the file's name, while .TIFF below is
    // kept, capitals included.
    ASSERT_TRUE(codec.SaveToFile(FromUtf8((folder / "photo.kzjpg").string()), *bmp, 80));
    EXPECT_TRUE(std::filesystem::exists(folder / "photo.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder / "photo.kzjpg"));
    ASSERT_TRUE(codec.SaveToFile(FromUtf8((folder / "photo.TIFF").string()), *bmp, -1));
    TMemoryStream tiff;
    tiff.LoadFromFile(FromUtf8((folder / "photo.TIFF").string()));
    EXPECT_EQ(test::Identify(tiff), "TIFF 10x10");
    TMemoryStream jpg;
    jpg.LoadFromFile(FromUtf8((folder / "photo.jpg").string()));
    EXPECT_EQ(test::Identify(jpg), "JPEG 10x10");
    std::filesystem::remove_all(folder);
}

// A bitmap without size cannot be encoded. The codec answers false, the helper raises, and the
// four bytes already in the stream stay alone.
TEST(FmxGraphics, AFailingEncoderIsReportedAndWritesNothing)
{
    TBitmap empty;
    TKzBitmapCodecWIC codec;
    TMemoryStream s;
    s.WriteBuffer("keep", 4);
    EXPECT_FALSE(codec.SaveToStream(s, empty, u".png", -1));
    EXPECT_THROW(KzSaveImageToStream(empty, s, u"image/x-png"), EInvalidGraphic);
    EXPECT_EQ(s.GetSize(), 4);
}

// These operations exist but refuse to work; callers may see the messages, so they are compared
// word for word.
TEST(FmxGraphics, TheLoadOperationsAreNotImplemented)
{
    TKzBitmapCodecWIC codec;
    TBitmap b;
    TMemoryStream s;
    EXPECT_EQ(What([&] { TKzBitmapCodecWIC::GetImageSize(u"x"); }),
              "The TKzBitmapCodecWIC.GetImageSize() has not been implemented!");
    EXPECT_EQ(What([&] { TKzBitmapCodecWIC::IsValid(s); }),
              "The TKzBitmapCodecWIC.IsValid() has not been implemented!");
    EXPECT_EQ(What([&] { codec.LoadFromFile(u"x", b); }),
              "The TKzBitmapCodecWIC.LoadFromFile() has not been implemented!");
    EXPECT_EQ(What([&] { codec.LoadThumbnailFromFile(u"x", 1, 1, false, b); }),
              "The TKzBitmapCodecWIC.LoadThumbnailFromFile() has not been implemented!");
    EXPECT_THROW(codec.LoadFromStream(s, b), ENotImplemented);
}

TEST(FmxGraphics, HelpersSaveConvertAndResize)
{
    auto bmp = Pattern(20, 10);
    for (const char16_t* mime : {u"image/bmp", u"image/jpeg", u"image/gif", u"image/x-png", u"image/tiff"}) {
        TMemoryStream s;
        KzSaveImageToStream(*bmp, s, mime);
        // The format differs with each mime type, so only the part after the blank, the size, is
        // compared.
        EXPECT_EQ(test::Identify(s).substr(test::Identify(s).find(' ') + 1), "20x10") << ToUtf8(mime);
    }
    TMemoryStream s;
    // PNG goes by "image/x-png" here, the type that KzGetImgMimeType also reports; the usual name
    // is refused.
    EXPECT_EQ(What([&] { KzSaveImageToStream(*bmp, s, u"image/png"); }),
              "The mime-type \"image/png\" is not supported!");
    EXPECT_EQ(KzGetImgMimeType(bmp.get()), u"image/x-png");
    EXPECT_EQ(KzGetFileExt(bmp.get()), u".png");

    auto jpeg = KzCreateJpeg(*bmp, 10);
    EXPECT_EQ(jpeg->GetWidth(), 20);
    EXPECT_EQ(jpeg->GetHeight(), 10);
    int changed = 0;
    for (Integer x = 0; x < 20; ++x)
        changed += jpeg->GetPixel(x, 5) != bmp->GetPixel(x, 5);
    EXPECT_GT(changed, 0); // the pixels went through lossy compression

    TMemoryStream conv;
    conv.WriteBuffer("HEAD", 4);
    bmp->SaveToStream(conv);
    // Conversion works from the stream's position on. With the position at 4 the HEAD bytes lie
    // before the picture and must survive both conversions.
    conv.SetPosition(4);
    KzConvertBmpToJpeg(conv, 50);
    EXPECT_EQ(std::string(static_cast<const char*>(conv.GetMemory()), 4), "HEAD");
    EXPECT_EQ(test::Identify(conv, 4), "JPEG 20x10"); // what its name says, not the saved form
    EXPECT_EQ(test::Identify(conv, 4, "%Q"), "50");
    conv.SetPosition(4);
    KzConvertJpegToBmp(conv);
    EXPECT_EQ(std::string(static_cast<const char*>(conv.GetMemory()), 4), "HEAD");
    EXPECT_EQ(test::Identify(conv, 4), "BMP3 20x10");
    // Seven bytes, less than a PNG signature: the failed conversion must leave them in place.
    TBytesStream cut(TBytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    EXPECT_THROW(KzConvertJpegToBmp(cut), EInvalidGraphic);
    EXPECT_EQ(cut.GetSize(), 7);

    auto half = KzResizeImage(*bmp, 10, 5);
    EXPECT_EQ(half->GetWidth(), 10);
    EXPECT_EQ(half->GetHeight(), 5);
    EXPECT_EQ(half->GetPixel(2, 2) >> 24, 0xFFu);
    // Base64 text of the bitmap is decoded into a second object; equal hashes show that the hash
    // depends on the content and not on the object.
    auto back = KzCreateBitmap(KzImageToBase64(*bmp), TKzBinEncoding::beBase64);
    EXPECT_EQ(back->GetPixel(3, 3), bmp->GetPixel(3, 3));
    EXPECT_EQ(KzHashGraphic(*back), KzHashGraphic(*bmp));
}

} // namespace
