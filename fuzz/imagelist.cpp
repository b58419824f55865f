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

/// True when a text holds a lone surrogate, which no UTF-8 form can carry.
bool HasLoneSurrogate(const kz::TStringList& texts)
{
    for (kz::Integer i = 0; i < texts.Count(); ++i) {
        const std::u16string& t = texts[i];
        for (std::size_t j = 0; j < t.size(); ++j) {
            const bool high = t[j] >= 0xD800 && t[j] <= 0xDBFF, low = t[j] >= 0xDC00 && t[j] <= 0xDFFF;
            if (low) return true;
            if (high && (j + 1 == t.size() || t[j + 1] < 0xDC00 || t[j + 1] > 0xDFFF)) return true;
            if (high) ++j;
        }
    }
    return false;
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
    if (copy.Count() != list.Count()) std::abort();
    if (!HasLoneSurrogate(list.GetDescriptions()) &&
        copy.GetDescriptions().ToVector() != list.GetDescriptions().ToVector())
        std::abort();
    return 0;
}
