/*
 * Writes bytes as PEM text by encoding them in Base64 and cutting the result into fixed-length
 * lines.
 */
#include "Pem.h"

#include <kz/base/Base.h>

namespace kz::certcommon {

namespace {
constexpr std::size_t kLineLength = 64;
}

std::string Armour(const std::string& label, const TBytes& body)
{
    const std::string base64 = ToUtf8(TKzNetEncoding::Base64Ex().EncodeBytesToString(body));
    std::string text = "-----BEGIN " + label + "-----\r\n";
    // substr shortens the last piece by itself: 100 characters give lines of 64 and 36, and an
    // empty text gives none.
    for (std::size_t i = 0; i < base64.size(); i += kLineLength)
        text += base64.substr(i, kLineLength) + "\r\n";
    return text + "-----END " + label + "-----\r\n";
}

} // namespace kz::certcommon
