// AVI clips through FFmpeg: the file is read from memory and every frame converted to a picture,
// within the bounds of what an animation clip may hold.
#include "AviClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <string>

namespace kz::desktop {

namespace {

// The bytes that the demuxer reads from, with its position.
struct TMemorySource
{
    // Held by reference, so the byte array must outlive the demuxer; DecodeAvi keeps both within
    // one call.
    const QByteArray& Data;
    qint64 Position = 0;
};

// FFmpeg's read callback: hands out the next bytes and moves Position on. With a 4096-byte buffer,
// 10,000 bytes go out as 4096, 4096 and 1808, and the fourth call reports the end.
int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* source = static_cast<TMemorySource*>(opaque);
    qint64 left = source->Data.size() - source->Position;
    // The end must be told with this code; FFmpeg does not take a count of 0 as the end of the
    // data.
    if (left <= 0) return AVERROR_EOF;
    int n = static_cast<int>(std::min<qint64>(left, size));
    std::memcpy(buffer, source->Data.constData() + source->Position, static_cast<std::size_t>(n));
    source->Position += n;
    return n;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<TMemorySource*>(opaque);
    // A question, not a move: FFmpeg wants the total size, and Position stays as it is.
    if (whence == AVSEEK_SIZE) return source->Data.size();
    int64_t base = whence == SEEK_CUR ? source->Position : whence == SEEK_END ? source->Data.size() : 0;
    int64_t to = base + offset;
    // A position equal to the size is valid, and the next read then reports the end. A refused
    // seek leaves Position unchanged. In 100 bytes, SEEK_END with -8 lands on 92.
    if (to < 0 || to > source->Data.size()) return -1;
    source->Position = to;
    return to;
}

constexpr int kBufferSize = 4096;

struct TFormatCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TIoCloser
{
    void operator()(AVIOContext* io) const
    {
        // The buffer goes first and by way of the context: avio_context_free does not free it, and
        // FFmpeg may have replaced the one that was first allocated.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct TCodecCloser
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameCloser
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketCloser
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TScaleCloser
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// A decoded frame as a picture of the clip's size.
QImage ToImage(const AVFrame& frame, SwsContext*& scale)
{
    // RGB32 holds its bytes as B, G, R, unused on a little-endian machine, which is the order that
    // AV_PIX_FMT_BGRA writes.
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    // Returns the same context while size and format stay the same; otherwise it frees the old one
    // and makes another. The caller's pointer is therefore updated through the reference, also
    // when the result is null.
    scale = sws_getCachedContext(scale, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                 frame.width, frame.height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                 nullptr);
    if (!scale) return QImage();
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return image;
}

} // namespace

bool IsAviData(const QByteArray& data)
{
    // Bytes 0 to 3 hold the RIFF tag, 4 to 7 a length that is not looked at here, and 8 to 11 the
    // form type, hence the minimum of 12.
    return data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "AVI ";
}

namespace {

// The failing exits of DecodeAvi return through here, so a clip with an Error has no frames.
TAviClip Refused(std::string why)
{
    TAviClip clip;
    clip.Error = std::move(why);
    return clip;
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// Why frames of this size may not be played, or empty.
std::string SizeError(int width, int height)
{
    if (width <= 0 || height <= 0) return "frames of " + SizeText(width, height) + " pixels";
    // The bound itself is allowed: 1024 x 1024 passes, 1025 x 10 does not.
    if (width > kAviMaxSide || height > kAviMaxSide)
        return "frames of " + SizeText(width, height) + " pixels; at most " +
               SizeText(kAviMaxSide, kAviMaxSide) + " are played";
    return std::string();
}

// The codecs of the animation control's clips: uncompressed bitmaps and run-length encoding.
bool IsClipCodec(AVCodecID id)
{
    return id == AV_CODEC_ID_RAWVIDEO || id == AV_CODEC_ID_MSRLE;
}

} // namespace

// Checks the headers first, then decodes packet by packet. The owners are declared in the order of
// their dependence, since destruction runs backwards: the format context must close before the io
// and the source it reads from.
TAviClip DecodeAvi(const QByteArray& data)
{
    // The level is global to FFmpeg, so it stays quiet for the whole process after this call too.
    av_log_set_level(AV_LOG_QUIET); // a broken clip is answered with an error, not with console text
    TMemorySource source{data};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    std::unique_ptr<AVIOContext, TIoCloser> io(
        avio_alloc_context(buffer, kBufferSize, 0, &source, ReadPacket, nullptr, SeekPacket));
    // Without a context nothing owns the buffer yet, so it is freed by hand.
    if (!io) return av_free(buffer), Refused("out of memory");
    AVFormatContext* raw = avformat_alloc_context();
    raw->pb = io.get();
    // Tells avformat_close_input to leave pb alone; the io pointer frees it.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure this call frees the context itself, which is why raw gets an owner only
    // afterwards. Naming the format skips the guessing of other containers.
    if (avformat_open_input(&raw, nullptr, av_find_input_format("avi"), nullptr) < 0)
        return Refused("not an AVI file that can be read");
    std::unique_ptr<AVFormatContext, TFormatCloser> format(raw);
    // The headers name each stream's codec and size: no decoder runs on a stream that is refused,
    // nor on any but the one video stream played.
    int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return Refused("no video stream");
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
    AVStream* video = format->streams[stream];
    const AVCodecParameters& params = *video->codecpar;
    if (!IsClipCodec(params.codec_id))
        return Refused(std::string("the codec \"") + avcodec_get_name(params.codec_id) +
                       "\"; clips are uncompressed or run-length encoded");
    if (std::string why = SizeError(params.width, params.height); !why.empty()) return Refused(why);
    // This is the header's count, which is 0 when unknown and need not match the data, so drain
    // counts the decoded frames again.
    if (video->nb_frames > kAviMaxFrames)
        return Refused("more than " + std::to_string(kAviMaxFrames) + " frames");
    const AVCodec* codec = avcodec_find_decoder(params.codec_id);
    std::unique_ptr<AVCodecContext, TCodecCloser> decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), &params) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return Refused("the clip's frames cannot be decoded");

    TAviClip clip;
    AVRational rate = video->avg_frame_rate.num ? video->avg_frame_rate : video->r_frame_rate;
    // 15/1 frames a second give 1000 * 1 / 15 = 66 ms, and rates above 1000 are held at 1 ms.
    // Without a usable rate FrameMs keeps its default of 100.
    if (rate.num > 0 && rate.den > 0)
        clip.FrameMs = std::max(1, static_cast<int>(1000LL * rate.den / rate.num));
    std::unique_ptr<AVPacket, TPacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, TFrameCloser> frame(av_frame_alloc());
    std::unique_ptr<SwsContext, TScaleCloser> scale;
    qsizetype bytes = 0;
    // Takes the frames that the decoder has ready; an error once a bound is passed.
    auto drain = [&]() -> std::string {
        // Any nonzero result ends the round: the decoder wants more input, is at its end or has
        // failed.
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            // A decoded frame can differ in size from the header, so it is checked again before a
            // picture is allocated for it.
            if (std::string why = SizeError(frame->width, frame->height); !why.empty()) return why;
            if (static_cast<int>(clip.Frames.size()) == kAviMaxFrames)
                return "more than " + std::to_string(kAviMaxFrames) + " frames";
            // Counted before the conversion, so a frame over the bound is never stored. At 1024 x
            // 1024 a frame takes 4 MiB: 16 of them fill the 64 MiB exactly and the 17th is
            // refused.
            bytes += qsizetype(frame->width) * frame->height * 4;
            if (bytes > kAviMaxBytes)
                return "frames of more than " + std::to_string(kAviMaxBytes >> 20) + " MiB in all";
            // Ownership is given up for the call because ToImage may free the old context; a
            // pointer still held here would free it a second time.
            SwsContext* cached = scale.release();
            QImage image = ToImage(*frame, cached);
            scale.reset(cached);
            if (!image.isNull()) clip.Frames.push_back(std::move(image));
        }
        return std::string();
    };
    std::string why;
    while (why.empty() && av_read_frame(format.get(), packet.get()) >= 0) {
        // A packet that the decoder rejects is skipped and reading goes on, so one damaged frame
        // does not cost the whole clip.
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            why = drain();
        // Needed for each packet read, also a skipped one, to release its data before the next
        // read.
        av_packet_unref(packet.get());
    }
    if (why.empty()) {
        // A null packet marks the end of input and makes the decoder give out the frames it still
        // holds.
        avcodec_send_packet(decoder.get(), nullptr);
        why = drain();
    }
    if (why.empty() && clip.Frames.empty()) why = "no frame could be decoded";
    // An error found midway drops the frames decoded so far.
    if (!why.empty()) return Refused(why);
    return clip;
}

} // namespace kz::desktop
