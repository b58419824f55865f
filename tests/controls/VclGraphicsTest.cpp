/*
 * Runs the picture helpers on real bitmaps and streams: recognising an image by its first bytes,
 * then creating, converting, rotating, greying, hashing and saving it, and fetching icons from the
 * desktop. Sources mostly come from Pattern, and results are checked by pixel, by stream content
 * or by what test::Identify reports. GifImageClass, PngImageClass and Jp2ImageClass are shared
 * globals that choose the class for a format. The fixture clears them after each test, so a test
 * that needs one has to set it first.
 */
#include "Judge.h"

#include "VCL.uKzGraphics.h"

#include <kz/desktop/Shell.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/System.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kz;
using namespace kz::vcl;

namespace {

// Turns the outcome into text, so that one comparison covers both a wrong message and a missing
// exception. Anything not derived from std::exception passes through.
std::string What(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

// A bitmap whose every pixel has its own colour, so that moved pixels can be told apart.
std::unique_ptr<TBitmap> Pattern(Integer w, Integer h)
{
    // Red tells columns apart and green tells rows apart. Byte wraps, but 5x repeats only after
    // 256 columns and 20y after 64 rows: row 13 gives 260, stored as 4, which no other row below
    // 64 has. Larger patterns would lose the guarantee.
    auto b = std::make_unique<TBitmap>(w, h);
    for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x)
            b->GetCanvas().SetPixel(x, y, RGB(Byte(x * 5), Byte(y * 20), Byte(100 + x + y)));
    return b;
}

TBytes Saved(const TGraphic& g)
{
    TBytesStream s;
    g.SaveToStream(s);
    return s.Bytes();
}

// A graphic class that a host might register under a fallback name.
class TTestGraphic : public TPngImage
{
public:
    static TGraphicClass ClassRef()
    {
        // Static, because the address of this record is what stands for the class and has to
        // outlive every use of it.
        static const TGraphicClassInfo info{u"TTestGraphic",
                                            [] { return std::unique_ptr<TGraphic>(new TTestGraphic()); }};
        return &info;
    }
    TGraphicClass GetGraphicClass() const override { return ClassRef(); }
    void LoadFromStream(TStream& stream) override
    {
        // Notes where the image starts and skips to the end without decoding, so a test can pass a
        // bare signature instead of a valid picture. Loaded stays -1 until this runs.
        Loaded = stream.GetPosition(), stream.Seek(0, TSeekOrigin::soEnd);
    }
    Int64 Loaded = -1;
};

class VclGraphicsTest : public ::testing::Test
{
protected:
    void TearDown() override { GifImageClass = PngImageClass = Jp2ImageClass = nullptr; }
};

TEST_F(VclGraphicsTest, SignaturesGiveMimeTypesAndExtensions)
{
    struct
    {
        // The signature is the first two bytes read as a little-endian word: 'G' 'I' is 47 49 and
        // becomes 0x4947, and a JPEG's FF D8 becomes 0xD8FF. 0xFFFF gives empty strings, while the
        // unlisted 0x5A4D raises.
        Word Signature;
        const char16_t* Mime;
        const char16_t* Ext;
    } rows[] = {{0x0000, u"image/vnd.microsoft.icon", u".ico"},
                {0x4947, u"image/gif", u".gif"},
                {0x4D42, u"image/bmp", u".bmp"},
                {0x5089, u"image/x-png", u".png"},
                {0xCDD7, u"image/x-wmf", u".wmf"},
                {0xD8FF, u"image/jpeg", u".jpg"},
                {0xFFFF, u"", u""}};
    for (const auto& row : rows) {
        EXPECT_EQ(KzGetImgMimeType(row.Signature), row.Mime);
        EXPECT_EQ(KzGetFileExt(row.Signature), row.Ext);
    }
    EXPECT_EQ(What([] { KzGetImgMimeType(Word(0x5A4D)); }), "Unknown MIME type!");
    EXPECT_EQ(What([] { KzGetFileExt(Word(0x5A4D)); }), "Unknown Image type!");
}

TEST_F(VclGraphicsTest, StreamAndFileLookupsKeepThePosition)
{
    TBytesStream s(TBytes{0x00, 0x47, 0x49, 0x46});
    // From position 1 the word is 47 49, a GIF; from position 0 it would be 00 47. At position 3 a
    // single byte is left, too few for a signature, and the answer is empty rather than an
    // exception. Both lookups put the position back.
    s.SetPosition(1);
    EXPECT_EQ(KzGetImgMimeType(s), u"image/gif");
    EXPECT_EQ(s.GetPosition(), 1);
    s.SetPosition(3);
    EXPECT_EQ(KzGetImgMimeType(s), u"");
    EXPECT_EQ(s.GetPosition(), 3);
    EXPECT_EQ(What([] { KzGetImgMimeType(String(u"/no/such.png")); }), "There is no file \"/no/such.png\"!");
    TBitmap b(2, 2);
    EXPECT_EQ(KzGetImgMimeType(&b), u"image/bmp");
    EXPECT_EQ(KzGetFileExt(&b), u".bmp");
    // The cast selects the overload for graphics, as a bare nullptr names no type. No graphic
    // means an empty type.
    EXPECT_EQ(KzGetImgMimeType(static_cast<const TGraphic*>(nullptr)), u"");
}

TEST_F(VclGraphicsTest, ImagesAreMadeByTheirSignature)
{
    // A JPEG 2000 signature box after a prefix: the test looks relative to the image's start.
    Jp2ImageClass = TTestGraphic::ClassRef();
    // The box begins with 00 00, the same word as an icon, so two bytes are not enough to
    // recognise it. Loaded must be 3, which shows that the loader received the stream at the
    // image's start and not at 0.
    TBytesStream jp2(TBytes{9, 9, 9, 0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A});
    jp2.SetPosition(3);
    auto image = KzCreateImage(jp2);
    ASSERT_NE(dynamic_cast<TTestGraphic*>(image.get()), nullptr);
    EXPECT_EQ(static_cast<TTestGraphic*>(image.get())->Loaded, 3);

    auto bmp = Pattern(16, 16);
    {
        TBytesStream s;
        KzSaveImageToStream(*bmp, s, u"image/bmp");
        s.SetPosition(0);
        auto again = KzCreateImage(s);
        EXPECT_NE(dynamic_cast<TBitmap*>(again.get()), nullptr);
    }
    // With no class set for GIF, creation falls back to a class registered under the name
    // TImagingGraphic, and raises while there is none.
    GifImageClass = nullptr;
    TBytesStream gif(TBytes{'G', 'I', 'F', '8', '9', 'a'});
    EXPECT_EQ(What([&] { KzCreateImage(gif); }), "Class TImagingGraphic not found");
    RegisterGraphicClass(TTestGraphic::ClassRef());
    // Lookup goes by the name in the record, so TTestGraphic's own registration does not satisfy
    // it. This record pairs the wanted name with the same Create function. It is a local, hence
    // the unregistering before it goes out of scope.
    const TGraphicClassInfo fallback{u"TImagingGraphic", TTestGraphic::ClassRef()->Create};
    RegisterGraphicClass(&fallback);
    EXPECT_NE(dynamic_cast<TTestGraphic*>(KzCreateImage(gif).get()), nullptr);
    UnRegisterGraphicClass(&fallback);
    PngImageClass = nullptr;
    TBytesStream png(TBytes{0x89, 'P', 'N', 'G'});
    EXPECT_EQ(What([&] { KzCreateImage(png); }), "Class TImagingPNG not found");
}

TEST_F(VclGraphicsTest, IconsAreReadFromTheirSignature)
{
    auto bmp = Pattern(16, 16);
    TIcon icon;
    HICON handle = TIcon::CreateHandle(bmp->NativeImage());
    icon.SetHandle(handle);
    TBytesStream s;
    icon.SaveToStream(s);
    s.SetPosition(0);
    EXPECT_EQ(s.Bytes()[2], 1); // 00 00 01 00
    auto image = KzCreateImage(s);
    auto* read = dynamic_cast<TIcon*>(image.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetWidth(), 16);
    // Without a size the bitmap takes the icon's own, so pixel (3, 4) can be compared directly
    // with the source; the call with 8 and 4 scales instead.
    auto drawn = KzCreateBitmap(*read);
    EXPECT_EQ(drawn->GetCanvas().GetPixel(3, 4), bmp->GetCanvas().GetPixel(3, 4));
    EXPECT_EQ(KzCreateBitmap(*read, 8, 4)->GetWidth(), 8);
}

TEST_F(VclGraphicsTest, ConversionsKeepWhatStandsBeforeAndLeaveTheNewKind)
{
    auto bmp = Pattern(30, 20);
    TMemoryStream s;
    // Ten bytes stand before the picture, and the stream's position marks where the picture
    // starts. Each conversion replaces what follows that point, so the position is set to 10 again
    // before the way back.
    s.WriteBuffer("0123456789", 10);
    bmp->SaveToStream(s);
    s.SetPosition(10);
    KzConvertBmpToJpeg(s, 80);
    EXPECT_EQ(std::string(static_cast<const char*>(s.GetMemory()), 10), "0123456789");
    EXPECT_EQ(static_cast<const Byte*>(s.GetMemory())[10], 0xFF);
    EXPECT_EQ(test::Identify(s, 10), "JPEG 30x20");
    s.SetPosition(10);
    KzConvertJpegToBmp(s);
    EXPECT_EQ(test::Identify(s, 10), "BMP3 30x20");
    EXPECT_EQ(std::string(static_cast<const char*>(s.GetMemory()), 10), "0123456789");
}

TEST_F(VclGraphicsTest, BadImageDataRaisesAndLeavesTheStreamAsItWas)
{
    auto bmp = Pattern(20, 20);
    TBytes whole[3];
    {
        TBytesStream b, p, j;
        bmp->SaveToStream(b);
        TPngImage png;
        png.Assign(bmp.get());
        png.SaveToStream(p);
        KzCreateJpeg(*bmp, 90)->SaveToStream(j);
        whole[0] = b.Bytes(), whole[1] = p.Bytes(), whole[2] = j.Bytes();
    }
    // Without a PNG class the cut PNG would fail for want of a class, not because of its data, and
    // the exception type below would not match.
    PngImageClass = TPngImage::ClassRef();
    for (const TBytes& data : whole) {
        // Half of the file keeps the signature intact, so the format is recognised and the failure
        // comes from decoding.
        TBytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2));
        TBytesStream s(cut);
        s.SetPosition(0);
        EXPECT_THROW(KzCreateImage(s), EInvalidGraphic);
        EXPECT_EQ(s.GetPosition(), 0);
        // Both conversions get all three cut files, including those of a format they do not take.
        // The bytes must be equal afterwards, so a conversion may not write before its source has
        // been decoded.
        TBytesStream c(cut);
        EXPECT_ANY_THROW(KzConvertBmpToJpeg(c, 50));
        EXPECT_EQ(c.Bytes(), cut);
        EXPECT_ANY_THROW(KzConvertJpegToBmp(c));
        EXPECT_EQ(c.Bytes(), cut);
    }
}

TEST_F(VclGraphicsTest, RotationsAreRightPixelForPixel)
{
    // Unequal sides make a quarter turn visible in the size, and a mix-up of x and y cannot pass
    // unnoticed.
    const Integer W = 40, H = 10;
    auto source = Pattern(W, H);
    struct
    {
        TKzRotateDirection Direction;
        Integer Width, Height;
        std::function<TPoint(Integer, Integer)> Where; // of source pixel (x, y) in the result
    } rows[] = {
        {TKzRotateDirection::rdNone, W, H,
         [](Integer x, Integer y) {
             return TPoint{x, y};
         }},
        {TKzRotateDirection::rdClockWise, H, W,
         [](Integer x, Integer y) {
             // A clockwise turn makes the top row the right-hand column: with H = 10, source (0,
             // 0) lands at (9, 0) and (39, 0) at (9, 39). Counter-clockwise, (0, 0) lands at (0,
             // 39).
             return TPoint{H - 1 - y, x};
         }},
        {TKzRotateDirection::rdCounterClockWise, H, W,
         [](Integer x, Integer y) {
             return TPoint{y, W - 1 - x};
         }},
        {TKzRotateDirection::rdVertical, W, H,
         [](Integer x, Integer y) {
             return TPoint{x, H - 1 - y};
         }},
        {TKzRotateDirection::rdHorizontal, W, H,
         [](Integer x, Integer y) {
             return TPoint{W - 1 - x, y};
         }},
    };
    for (const auto& row : rows) {
        TBitmap dest;
        KzRotateImage(*source, &dest, row.Direction);
        ASSERT_EQ(dest.GetWidth(), row.Width);
        ASSERT_EQ(dest.GetHeight(), row.Height);
        // Mismatches are counted, so a wrong rotation gives one failure per direction instead of
        // up to 400.
        int wrong = 0;
        for (Integer y = 0; y < H; ++y)
            for (Integer x = 0; x < W; ++x) {
                TPoint at = row.Where(x, y);
                wrong += dest.GetCanvas().GetPixel(at.X, at.Y) != source->GetCanvas().GetPixel(x, y);
            }
        EXPECT_EQ(wrong, 0) << int(row.Direction);
    }
    auto self = Pattern(W, H);
    // A null destination rotates the source in place, which swaps its own width and height.
    KzRotateImage(*self, nullptr, TKzRotateDirection::rdClockWise);
    EXPECT_EQ(self->GetWidth(), 10);
    EXPECT_EQ(self->GetHeight(), 40);
    EXPECT_EQ(self->GetCanvas().GetPixel(H - 1, 0), source->GetCanvas().GetPixel(0, 0));
}

TEST_F(VclGraphicsTest, SavingInAMimeTypeWritesWhatAJudgeReads)
{
    auto bmp = Pattern(24, 12);
    GifImageClass = TGIFImage::ClassRef();
    PngImageClass = TPngImage::ClassRef();
    struct
    {
        const char16_t* Mime;
        const char* Judged;
    } rows[] = {{u"image/bmp", "BMP3 24x12"},
                {u"image/jpeg", "JPEG 24x12"},
                {u"image/gif", "GIF 24x12"},
                {u"image/x-png", "PNG 24x12"}};
    for (const auto& row : rows) {
        TMemoryStream s;
        KzSaveImageToStream(*bmp, s, row.Mime);
        EXPECT_EQ(test::Identify(s), row.Judged);
        s.SetPosition(0);
        EXPECT_EQ(KzGetImgMimeType(s), row.Mime);
    }
    TMemoryStream s;
    // The type must match exactly: image/x-png is accepted above, image/png is not.
    EXPECT_EQ(What([&] { KzSaveImageToStream(*bmp, s, u"image/png"); }),
              "The mime-type \"image/png\" is not supported!");
    GifImageClass = nullptr;
    EXPECT_THROW(KzSaveImageToStream(*bmp, s, u"image/gif"), EAssertionFailed);
    // The stream served both failed calls, so a size of 0 shows that neither wrote anything before
    // raising.
    EXPECT_EQ(s.GetSize(), 0);
}

TEST_F(VclGraphicsTest, GreyResizeHashAndBase64)
{
    auto bmp = Pattern(8, 8);
    bmp->GetCanvas().SetPixel(0, 0, RGB(200, 100, 50));
    KzConvertBitmapTo8BitGrayscale(*bmp);
    EXPECT_EQ(bmp->GetPixelFormat(), TPixelFormat::pf8bit);
    TColor grey = bmp->GetCanvas().GetPixel(0, 0);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    // The mean is 116 and the tolerance wide; this is a rough check that the grey follows the
    // colour, with the exact rounding tested separately below.
    EXPECT_NEAR(grey & 0xFF, (200 + 100 + 50) / 3, 40);

    TBitmap red(10, 10);
    red.GetCanvas().Brush().SetColor(clRed);
    red.GetCanvas().FillRect(Rect(0, 0, 10, 10));
    auto big = KzResizeImage(red, 30, 20);
    EXPECT_EQ(big->GetWidth(), 30);
    EXPECT_EQ(big->GetHeight(), 20);
    EXPECT_EQ(big->GetCanvas().GetPixel(15, 10), clRed);

    TBytes saved = Saved(red);
    // The hash covers the bytes that saving produces, not the pixels in memory, so a change in how
    // a bitmap is saved changes its hash too.
    EXPECT_EQ(KzHashGraphic(red), KzHashBuffer(saved.data(), saved.size(), TKzBinEncoding::beBase64));
    std::string text = KzImageToBase64(red);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto back = KzCreateBitmap(text, TKzBinEncoding::beBase64);
    EXPECT_EQ(back->GetCanvas().GetPixel(5, 5), clRed);
}

// Every way a colour enters an 8-bit grey picture takes the nearest grey by squared distance:
// round((r + g + b) / 3), never a tie. Pure red is 85, yellow 170.
TEST_F(VclGraphicsTest, EightBitGreyTakesTheNearestGreyOfEveryPixel)
{
    const TColor yellow = RGB(255, 255, 0);
    std::vector<TColor> colours = {clRed,
                                   clLime,
                                   clBlue,
                                   yellow,
                                   RGB(0, 255, 255),
                                   RGB(255, 0, 255),
                                   clGray,
                                   clWhite,
                                   clBlack,
                                   RGB(200, 100, 50),
                                   RGB(1, 2, 2)};
    for (int i = 0; i < 256; ++i) // a gradient through the colour cube
        colours.push_back(RGB(Byte(i), Byte(255 - i), Byte(i / 2)));
    // A fixed seed gives the same 200 colours on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition, and the shift drops the low byte, leaving 24 bits
    // for a plain RGB value.
    std::uint32_t seed = 20;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1664525u + 1013904223u;
        colours.push_back(static_cast<TColor>(seed >> 8 & 0xFFFFFF));
    }
    const auto width = static_cast<Integer>(colours.size());
    auto expected = [](TColor c) {
        int sum = (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF);
        // Adding 1 before the integer division rounds to nearest: (1, 2, 2) sums to 5 and gives 6
        // / 3 = 2, and (200, 100, 50) sums to 350 and gives 117. White gives 766 / 3 = 255, so the
        // result fits a byte.
        auto g = static_cast<Byte>((sum + 1) / 3);
        return RGB(g, g, g);
    };
    EXPECT_EQ(expected(clRed), RGB(85, 85, 85));
    EXPECT_EQ(expected(yellow), RGB(170, 170, 170));
    auto paint = [&](TBitmap& bmp) {
        for (Integer x = 0; x < width; ++x)
            bmp.GetCanvas().SetPixel(x, 0, colours[static_cast<std::size_t>(x)]);
    };
    auto colourful = [&] {
        auto bmp = std::make_unique<TBitmap>(width, 1);
        paint(*bmp);
        return bmp;
    };
    // The format is set while the bitmap is still empty, so colours are reduced as they are drawn
    // in and not by a later change of format.
    auto greyCanvas = [&] {
        auto bmp = std::make_unique<TBitmap>();
        bmp->SetPixelFormat(TPixelFormat::pf8bit);
        bmp->SetSize(width, 1);
        return bmp;
    };
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<TBitmap>()>>> ways = {
        {"grayscale conversion",
         [&] {
             auto bmp = colourful();
             KzConvertBitmapTo8BitGrayscale(*bmp);
             return bmp;
         }},
        {"8-bit pixel format",
         [&] {
             auto bmp = colourful();
             bmp->SetPixelFormat(TPixelFormat::pf8bit);
             return bmp;
         }},
        {"drawing on an 8-bit canvas",
         [&] {
             auto bmp = greyCanvas();
             bmp->GetCanvas().Draw(0, 0, *colourful());
             return bmp;
         }},
        {"a blit into an 8-bit picture",
         [&] {
             auto bmp = greyCanvas();
             KzRotateImage(*colourful(), bmp.get(), TKzRotateDirection::rdHorizontal);
             // The first pass reverses the row, and the second restores the order, so x again
             // matches the colour list. The second pass does not alter the expected value, since a
             // grey g maps to (3g + 1) / 3 = g.
             std::unique_ptr<TBitmap> back = greyCanvas(); // mirrored back, pixel for pixel
             KzRotateImage(*bmp, back.get(), TKzRotateDirection::rdHorizontal);
             return back;
         }},
    };
    for (const auto& [way, make] : ways) {
        std::unique_ptr<TBitmap> grey = make();
        ASSERT_EQ(grey->GetPixelFormat(), TPixelFormat::pf8bit) << way;
        Integer wrong = 0;
        for (Integer x = 0; x < width; ++x) {
            TColor want = expected(colours[static_cast<std::size_t>(x)]);
            TColor got = grey->GetCanvas().GetPixel(x, 0);
            // The counter rises only on a mismatch, and the first three are described in full; the
            // rest only add to the total checked after the loop.
            if (got != want && ++wrong <= 3)
                ADD_FAILURE() << way << ": colour " << std::hex << colours[static_cast<std::size_t>(x)]
                              << " gave " << got << ", not " << want;
        }
        EXPECT_EQ(wrong, 0) << way;
    }
}

TEST_F(VclGraphicsTest, ShellImagesComeFromTheDesktopAndReleaseTheirIcon)
{
    // A desktop with one application for PNG pictures.
    auto root = std::filesystem::temp_directory_path() / ("kz-xdg-" + std::to_string(::getpid()));
    // The process id in the path keeps parallel runs out of each other's folders.
    std::filesystem::create_directories(root / "data/applications");
    std::filesystem::create_directories(root / "config");
    std::ofstream(root / "data/applications/kzview.desktop")
        << "[Desktop Entry]\nType=Application\nName=View\nExec=/bin/true %f\nIcon=image-x-generic\n";
    std::ofstream(root / "config/mimeapps.list") << "[Default Applications]\nimage/png=kzview.desktop\n";
    // These have to be set before the first lookup. The configuration search path names a folder
    // that was never created, so the machine's own file associations there cannot change the
    // result.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
    // Counted before the call and compared after it: the helper has to destroy the icon handle it
    // drew the picture from.
    std::size_t icons = IconHandleCount();
    auto picture = KzCreateShellImage(u"image/png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 16);
    EXPECT_EQ(picture->GetHeight(), 16);
    EXPECT_EQ(IconHandleCount(), icons);
    EXPECT_EQ(KzCreateShellImage(u"application/x-kz-nothing"), nullptr);
    HICON folder = KzGetShellImage(u"/tmp", true, true);
    EXPECT_NE(folder, 0u);
    // Here the handle itself is returned, so the caller has to destroy it.
    EXPECT_TRUE(DestroyIcon(folder));
    std::filesystem::remove_all(root);
}

} // namespace
