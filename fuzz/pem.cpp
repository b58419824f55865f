// PEM and Base64 text: the suite's PEM blocks of the three kinds, and kzbase's Base64 and hex
// decoders. The first byte picks the reader.
#include "Support.h"
#include <cstddef>

#include <kz/base/Encoding.h>
#include <uKzCryptUtils.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::u16string text = kz::fuzz::Latin1({data + 1, size - 1});
    try {
        switch (data[0] % 6) {
        case 0:
        case 1:
        case 2: {
            const auto type = static_cast<kz::TPEMBlockType>(data[0] % 3);
            kz::DecodePEMData(text, type);
            kz::TBytesStream stream(kz::TBytes(data + 1, data + size));
            kz::String block;
            kz::GetPEMBlock(stream, type, block);
            break;
        }
        case 3:
            kz::TKzNetEncoding::Base64Ex().DecodeStringToBytes(text);
            break;
        case 4:
            kz::TKzNetEncoding::GetEncoding(kz::TKzBinEncoding::beBase64Lines).DecodeStringToBytes(text);
            break;
        default:
            kz::TKzNetEncoding::Hex().DecodeStringToBytes(text);
            break;
        }
    } catch (const kz::Exception&) {
        // Malformed text is reported with an exception of the suite.
    }
    return 0;
}
