#pragma once
// The signing-time attribute value that both certificate families put into signed messages.
#include <kz/rtl/Rtl.h>

namespace kz::certcommon {

/// The object identifier of the signing-time attribute.
constexpr const char* kSigningTimeOID = "1.2.840.113549.1.9.5";

/// The DER of a signing time: UTCTime up to 2049, GeneralizedTime from 2050, as the attribute
/// requires. `utc` is a date-time in UTC.
TBytes EncodeSigningTime(TDateTime utc);

} // namespace kz::certcommon
