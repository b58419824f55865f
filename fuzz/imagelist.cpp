// The image-list stream of the described image list: descriptions in the value encoding, then the
// images as one strip. A stream that loads is saved and loaded again to the same descriptions.
#include "VCL.uKzDescriptionImageList.h"
#include <cstddef>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kz::vcl::Application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace kz;
    vcl::TKzDescriptionImageList list(nullptr);
    TBytesStream stream(TBytes(data, data + size));
    try {
        list.LoadFromStream(stream);
    } catch (const Exception&) {
        if (list.Count() != 0 || list.GetDescriptions().Count() != 0) std::abort(); // left as it was
        return 0;
    }
    TBytesStream saved;
    list.SaveToStream(saved);
    saved.SetPosition(0);
    vcl::TKzDescriptionImageList copy(nullptr);
    copy.LoadFromStream(saved);
    if (copy.GetDescriptions().ToVector() != list.GetDescriptions().ToVector() ||
        copy.Count() != list.Count())
        std::abort();
    return 0;
}
