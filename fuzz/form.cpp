// Form text: a form file from outside bytes read into a small hierarchy of streamable components.
// What reads is written again, and that text must read back and write the same.
#include "Fixtures.h"
#include <cstddef>

#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Streams.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    kz::test::ResetFixtures();
    kz::TBytesStream stream(kz::TBytes(data, data + size));
    std::unique_ptr<kz::TComponent> root;
    try {
        root = kz::ReadComponentText(stream);
    } catch (const kz::Exception&) {
        return 0; // a malformed form is reported with an exception of the suite
    }
    const kz::String text = kz::WriteComponentText(*root);
    root.reset();
    std::unique_ptr<kz::TComponent> again = kz::ReadComponentText(text);
    if (kz::WriteComponentText(*again) != text) std::abort();
    return 0;
}
