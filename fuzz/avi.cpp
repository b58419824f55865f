// The animation control's clip decoder: outside bytes of an AVI file. A clip either plays, with
// frames within the bounds and no error, or is refused with a reason and no frames.
#include "AviClip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace kz::desktop;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    IsAviData(bytes);
    TAviClip clip = DecodeAvi(bytes);
    if (clip.Frames.empty() == clip.Error.empty()) std::abort();
    if (clip.Frames.size() > static_cast<std::size_t>(kAviMaxFrames) || clip.FrameMs < 1) std::abort();
    qsizetype total = 0;
    for (const QImage& frame : clip.Frames) {
        if (frame.width() > kAviMaxSide || frame.height() > kAviMaxSide) std::abort();
        total += qsizetype(frame.width()) * frame.height() * 4;
    }
    if (total > kAviMaxBytes) std::abort();
    return 0;
}
