/*
 * Encodes a UTC date and time as the DER value of a signing-time attribute. The year picks between
 * two text forms, and the text is then wrapped in a tag and a length byte. Milliseconds are
 * dropped.
 */
#include "SigningTime.h"

#include <cstdio>

namespace kz::certcommon {

TBytes EncodeSigningTime(TDateTime utc)
{
    Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDate(utc, year, month, day);
    DecodeTime(utc, hour, minute, second, ms);
    // The longer form takes 15 characters and a terminating zero, so it fits.
    char text[20] = {};
    const bool utcTime = year < 2050;
    // UTCTime (tag 23) carries two year digits, GeneralizedTime (tag 24) four.
    int n = utcTime ? std::snprintf(text, sizeof text, "%02u%02u%02u%02u%02u%02uZ", year % 100u, month, day,
                                    hour, minute, second)
                    : std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02uZ", unsigned(year), month,
                                    day, hour, minute, second);
    TBytes der(static_cast<std::size_t>(n) + 2);
    der[0] = static_cast<Byte>(utcTime ? 0x17 : 0x18);
    // n is 13 or 15, so one length byte is enough: a time in 2049 starts with 17 0D, one in 2050
    // with 18 0F.
    der[1] = static_cast<Byte>(n);
    for (int i = 0; i < n; ++i)
        der[static_cast<std::size_t>(i) + 2] = static_cast<Byte>(text[i]);
    return der;
}

} // namespace kz::certcommon
