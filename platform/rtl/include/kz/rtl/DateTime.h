#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
#include <kz/rtl/Types.h>

namespace kz {

using TDateTime = double;

struct TSystemTime
{
    Word Year = 0, Month = 0, DayOfWeek = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

/// Raises EConvertError for a date or time out of range.
KZ_EXPORT TDateTime EncodeDate(Word year, Word month, Word day);
KZ_EXPORT TDateTime EncodeTime(Word hour, Word minute, Word second, Word ms);
KZ_EXPORT void DecodeDate(TDateTime dt, Word& year, Word& month, Word& day);
KZ_EXPORT void DecodeTime(TDateTime dt, Word& hour, Word& minute, Word& second, Word& ms);
KZ_EXPORT TDateTime SystemTimeToDateTime(const TSystemTime& st);
KZ_EXPORT TSystemTime DateTimeToSystemTime(TDateTime dt);
/// Local time and UTC now.
KZ_EXPORT TDateTime Now();
KZ_EXPORT TDateTime NowUTC();
/// Conversions through the local time zone's rules for that instant.
KZ_EXPORT TDateTime UTCToLocal(TDateTime utc);
KZ_EXPORT TDateTime LocalToUTC(TDateTime local);
/// Seconds since 1970-01-01 UTC, and back.
KZ_EXPORT TDateTime UnixToDateTime(Int64 seconds);
KZ_EXPORT Int64 DateTimeToUnix(TDateTime dt);
/// 100-ns intervals since 1601-01-01 (the system's file time), and back.
KZ_EXPORT TDateTime FileTimeToDateTime(UInt64 fileTime);
KZ_EXPORT UInt64 DateTimeToFileTime(TDateTime dt);
/// Formats with yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s, zzz, quoted literals, and the half of
/// the day: ampm (the locale's texts), am/pm or a/p (as written, in its letter case). With any of
/// these, h and hh count hours on a 12-hour clock.
KZ_EXPORT String FormatDateTime(const String& format, TDateTime dt);
/// The user's long time format in FormatDateTime's letters, from the locale settings (LC_TIME),
/// read again when those change; hh:nn:ss where they name no installed locale.
KZ_EXPORT String LongTimeFormat();
/// The time of day in the user's long time format.
KZ_EXPORT String TimeToStr(TDateTime dt);
KZ_EXPORT Word DayOfWeekOf(TDateTime dt); // 1 Sunday .. 7 Saturday

} // namespace kz
