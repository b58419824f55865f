// The image readers: a graphic of the kind the data's signature names, made from outside bytes
// through the classic face's helpers.
//
// Two limits keep the target fast without leaving out a reader: the engine refuses pictures of more
// than a few megabytes at once, where its default lets a small file claim a quarter of a gigabyte that
// is cleared before it fails; and the MIME type, which saves the picture again, is asked of small
// pictures only, as the encoders are no reader of outside bytes.
#include "VCL.uKzGraphics.h"
#include <cstddef>

#include <kz/desktop/Vcl.h>

#include <QImageReader>

#include <cstdlib>

namespace {
constexpr int kLargestPictureMegabytes = 8;
constexpr int kLargestSavedSide = 256;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kz::vcl::Application();
    QImageReader::setAllocationLimit(kLargestPictureMegabytes);
    kz::vcl::GifImageClass = kz::vcl::TGIFImage::ClassRef();
    kz::vcl::PngImageClass = kz::vcl::TPngImage::ClassRef();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace kz;
    TBytesStream stream(TBytes(data, data + size));
    try {
        std::unique_ptr<vcl::TGraphic> graphic = vcl::KzCreateImage(stream);
        if (graphic && graphic->GetWidth() <= kLargestSavedSide && graphic->GetHeight() <= kLargestSavedSide)
            vcl::KzGetImgMimeType(graphic.get());
    } catch (const Exception&) {
        if (stream.GetPosition() != 0) std::abort(); // a failed load leaves the position
    }
    return 0;
}
