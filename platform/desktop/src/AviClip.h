#pragma once
// Video clips for the animation control.
#include <QByteArray>
#include <QImage>

#include <vector>

namespace kz::desktop {

/// The frames of a clip in an AVI file, and how long each shows.
struct TAviClip
{
    std::vector<QImage> Frames;
    int FrameMs = 100;
};

/// True when the data is an AVI file (a RIFF form of type "AVI ").
bool IsAviData(const QByteArray& data);
/// Decodes every frame of the file's first video stream; no frames when the data cannot be read.
TAviClip DecodeAvi(const QByteArray& data);

} // namespace kz::desktop
