#pragma once
// Video clips for the animation control.
#include <QByteArray>
#include <QImage>

#include <string>
#include <vector>

namespace kz::desktop {

/// What a clip may hold: the animation control plays short, small clips, and every frame is kept
/// decoded while the clip is open.
constexpr int kAviMaxSide = 1024;                       // pixels, either way
constexpr int kAviMaxFrames = 1000;                     // frames of one clip
constexpr qsizetype kAviMaxBytes = qsizetype(64) << 20; // all frames decoded, 4 bytes a pixel

/// The frames of a clip in an AVI file, and how long each shows; or, with no frames, why not.
struct TAviClip
{
    std::vector<QImage> Frames;
    int FrameMs = 100;
    std::string Error;
};

/// True when the data is an AVI file (a RIFF form of type "AVI ").
bool IsAviData(const QByteArray& data);
/// Decodes every frame of the file's first video stream, when it is uncompressed or RLE, as the
/// animation control's clips are, and within the bounds above. Otherwise no frames and Error says
/// why: unreadable data, another codec, frames too large or too many.
TAviClip DecodeAvi(const QByteArray& data);

} // namespace kz::desktop
