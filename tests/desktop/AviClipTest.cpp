// The animation control's clip decoder, inside the layer: what it plays and what it refuses.
#include "AviClip.h"
#include "AviWriter.h"

#include <gtest/gtest.h>

using namespace kz;
using namespace kz::desktop;

namespace {

QByteArray Bytes(const std::string& s)
{
    // The length is passed along because AVI data is full of zero bytes, at which a plain C string
    // would end.
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

TEST(AviClip, UncompressedAndRunLengthClipsPlay)
{
    // An empty spec means the defaults of TAviSpec: 4 white frames of 40 x 30 at 10 per second,
    // hence 1000 / 10 = 100 ms a frame.
    TAviClip plain = DecodeAvi(Bytes(test::MakeAvi({})));
    EXPECT_EQ(plain.Error, "");
    ASSERT_EQ(plain.Frames.size(), 4u);
    EXPECT_EQ(plain.Frames[0].size(), QSize(40, 30));
    EXPECT_EQ(plain.Frames[3].pixel(20, 10), qRgb(255, 255, 255));
    EXPECT_EQ(plain.FrameMs, 100);

    // The largest clip of the bounds: 16 frames of 1024 x 1024, 64 MiB decoded.
    TAviClip rle =
        DecodeAvi(Bytes(test::MakeAvi({.Width = 1024, .Height = 1024, .Frames = 16, .Codec = "RLE "})));
    EXPECT_EQ(rle.Error, "");
    ASSERT_EQ(rle.Frames.size(), 16u);
    // The last pixel of the last frame: it is red only if the runs were decoded to the end of the
    // row and of the picture.
    EXPECT_EQ(rle.Frames[15].pixel(1023, 1023), qRgb(255, 0, 0));
}

TEST(AviClip, ClipsBeyondTheBoundsAreRefusedWithTheReason)
{
    // Each size or count case goes just past one bound. 1025 x 1 has few pixels, so the side is
    // what is refused; 17 frames of 1024 x 1024 at 4 bytes a pixel are 68 MiB.
    struct
    {
        test::TAviSpec Spec;
        std::string Error;
    } const cases[] = {
        {{.Width = 1025, .Height = 1}, "frames of 1025 x 1 pixels; at most 1024 x 1024 are played"},
        {{.Width = 1, .Height = 1025, .Codec = "RLE "},
         "frames of 1 x 1025 pixels; at most 1024 x 1024 are played"},
        {{.Width = 1, .Height = 1, .Frames = 1001}, "more than 1000 frames"},
        {{.Width = 1, .Height = 1, .Frames = 1001, .DeclaredFrames = 1},
         "more than 1000 frames"}, // headers lie
        {{.Width = 1024, .Height = 1024, .Frames = 17, .Codec = "RLE "}, "frames of more than 64 MiB in all"},
        {{.Codec = "H264"}, "the codec \"h264\"; clips are uncompressed or run-length encoded"},
        {{.Codec = "MJPG"}, "the codec \"mjpeg\"; clips are uncompressed or run-length encoded"},
    };
    for (const auto& c : cases) {
        TAviClip clip = DecodeAvi(Bytes(test::MakeAvi(c.Spec)));
        EXPECT_TRUE(clip.Frames.empty()) << c.Error;
        EXPECT_EQ(clip.Error, c.Error);
    }
    std::string whole = test::MakeAvi({});
    // The headers take the first 212 bytes and stay whole. The cut falls into the first frame, of
    // which 168 of 3600 bytes are left.
    EXPECT_EQ(DecodeAvi(Bytes(whole.substr(0, 400))).Error, "no frame could be decoded");
    EXPECT_EQ(DecodeAvi(Bytes("RIFF\4\0\0\0AVI ")).Error, "not an AVI file that can be read");
}

} // namespace
