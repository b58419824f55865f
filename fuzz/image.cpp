// The image readers: a graphic of the kind the data's signature names, made from outside bytes
// through the classic face's helpers.
#include "VCL.uKzGraphics.h"
#include <cstddef>

#include <kz/desktop/Vcl.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kz::vcl::Application();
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
        if (graphic) {
            graphic->GetWidth();
            vcl::KzGetImgMimeType(graphic.get());
        }
    } catch (const Exception&) {
        if (stream.GetPosition() != 0) std::abort(); // a failed load leaves the position
    }
    return 0;
}
