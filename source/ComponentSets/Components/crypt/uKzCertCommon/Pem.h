#pragma once
// PEM armour that both certificate families write.
#include <kz/rtl/Rtl.h>

namespace kz::certcommon {

/// "-----BEGIN label-----", the Base64 text of `body` in lines of 64 characters, and
/// "-----END label-----", every line ended by CR LF.
std::string Armour(const std::string& label, const TBytes& body);

} // namespace kz::certcommon
