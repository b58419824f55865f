// The layer's DER reader: every element of every level, object identifiers turned to text.
#include "Der.h"
#include <cstddef>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace kz::cng;

void Walk(std::span<const uint8_t> data, int depth)
{
    der::Reader reader(data);
    while (reader.More()) {
        const der::Tlv tlv = reader.Next();
        if (!reader.Ok()) break;
        // The element lies inside the level, its content inside the element.
        if (tlv.whole.data() < data.data() ||
            tlv.whole.data() + tlv.whole.size() > data.data() + data.size() ||
            tlv.content.data() < tlv.whole.data() ||
            tlv.content.data() + tlv.content.size() != tlv.whole.data() + tlv.whole.size())
            std::abort();
        if (tlv.tag == der::kOid) der::OidToText(tlv.content);
        if ((tlv.tag & 0x20) != 0 && depth < 64) Walk(tlv.content, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> input(data, size);
    Walk(input, 0);
    if (auto whole = der::Whole(input)) {
        if (whole->whole.size() != size) std::abort();
    }
    der::Reader reader(input);
    reader.NextIf(der::kSequence);
    der::OidToText(input);
    return 0;
}
