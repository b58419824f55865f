#include "../os/Os.h"
#include <kz/rtl/DateTime.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kz {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr Int64 kUnixEpochDays = 25569;                       // 1970-01-01 as a TDateTime
constexpr UInt64 kFileTimeUnixOffset = 116444736000000000ull; // 1601 to 1970 in 100 ns

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int DaysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 (civil, proleptic Gregorian) for y-m-d.
Int64 DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    Int64 era = (y >= 0 ? y : y - 399) / 400;
    Int64 yoe = y - era * 400;
    Int64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    Int64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468; // days since 1970-01-01
}

void CivilFromDays(Int64 z, int& y, int& m, int& d)
{
    z += 719468;
    Int64 era = (z >= 0 ? z : z - 146096) / 146097;
    Int64 doe = z - era * 146097;
    Int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    Int64 yy = yoe + era * 400;
    Int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    Int64 mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Milliseconds since 1899-12-30, rounded to the nearest millisecond.
Int64 ToMs(TDateTime dt)
{
    return static_cast<Int64>(std::llround(dt * kMsPerDay));
}

} // namespace

TDateTime EncodeDate(Word year, Word month, Word day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw EConvertError(u"Invalid argument to date encode");
    return static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDays);
}

TDateTime EncodeTime(Word hour, Word minute, Word second, Word ms)
{
    if (hour > 23 || minute > 59 || second > 59 || ms > 999)
        throw EConvertError(u"Invalid argument to time encode");
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / kMsPerDay;
}

void DecodeDate(TDateTime dt, Word& year, Word& month, Word& day)
{
    Int64 ms = ToMs(dt);
    Int64 days = ms / 86400000;
    int y, m, d;
    CivilFromDays(days - kUnixEpochDays, y, m, d);
    year = static_cast<Word>(y);
    month = static_cast<Word>(m);
    day = static_cast<Word>(d);
}

void DecodeTime(TDateTime dt, Word& hour, Word& minute, Word& second, Word& ms)
{
    Int64 t = ToMs(dt) % 86400000;
    if (t < 0) t += 86400000;
    ms = static_cast<Word>(t % 1000);
    t /= 1000;
    second = static_cast<Word>(t % 60);
    t /= 60;
    minute = static_cast<Word>(t % 60);
    hour = static_cast<Word>(t / 60);
}

TDateTime SystemTimeToDateTime(const TSystemTime& st)
{
    return EncodeDate(st.Year, st.Month, st.Day) + EncodeTime(st.Hour, st.Minute, st.Second, st.Milliseconds);
}

TSystemTime DateTimeToSystemTime(TDateTime dt)
{
    TSystemTime st;
    DecodeDate(dt, st.Year, st.Month, st.Day);
    DecodeTime(dt, st.Hour, st.Minute, st.Second, st.Milliseconds);
    st.DayOfWeek = static_cast<Word>(DayOfWeekOf(dt) - 1);
    return st;
}

Word DayOfWeekOf(TDateTime dt)
{
    Int64 days = ToMs(dt) / 86400000;
    return static_cast<Word>(((days - 1) % 7 + 7) % 7 + 1); // 1899-12-30 was a Saturday
}

TDateTime UnixToDateTime(Int64 seconds)
{
    return kUnixEpochDays + seconds / 86400.0;
}

Int64 DateTimeToUnix(TDateTime dt)
{
    return static_cast<Int64>(std::llround((dt - kUnixEpochDays) * 86400.0));
}

TDateTime FileTimeToDateTime(UInt64 fileTime)
{
    double ms = (static_cast<double>(fileTime) - static_cast<double>(kFileTimeUnixOffset)) / 10000.0;
    return kUnixEpochDays + ms / kMsPerDay;
}

UInt64 DateTimeToFileTime(TDateTime dt)
{
    double ms = (dt - kUnixEpochDays) * kMsPerDay;
    return static_cast<UInt64>(std::llround(ms) * 10000 + static_cast<Int64>(kFileTimeUnixOffset));
}

TDateTime NowUTC()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return kUnixEpochDays + static_cast<double>(ms) / kMsPerDay;
}

TDateTime UTCToLocal(TDateTime utc)
{
    const auto t = static_cast<Int64>(DateTimeToUnix(std::floor(utc * 86400.0) / 86400.0));
    return utc + static_cast<double>(os::LocalUtcOffset(t)) / 86400.0;
}

TDateTime LocalToUTC(TDateTime local)
{
    // The offset at the local instant, found by one refinement step.
    double guess = local - (UTCToLocal(local) - local);
    return local - (UTCToLocal(guess) - guess);
}

TDateTime Now()
{
    return UTCToLocal(NowUTC());
}

namespace {

// The half-of-day token that starts at `i`, if any: its length and its text for `pm`.
std::size_t HalfOfDayToken(const String& format, std::size_t i, bool pm, String& text)
{
    auto at = [&](const char16_t* token) {
        std::size_t n = std::char_traits<char16_t>::length(token);
        if (format.size() - i < n) return false;
        for (std::size_t k = 0; k < n; ++k)
            if ((format[i + k] | 0x20) != token[k]) return false;
        return true;
    };
    if (at(u"ampm")) {
        os::TLocaleTime locale = os::LocaleTime();
        text = pm ? locale.PM : locale.AM;
        return 4;
    }
    if (at(u"am/pm")) {
        text = format.substr(pm ? i + 3 : i, 2);
        return 5;
    }
    if (at(u"a/p")) {
        text = format.substr(pm ? i + 2 : i, 1);
        return 3;
    }
    return 0;
}

bool HasHalfOfDay(const String& format)
{
    String unused;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'"' || format[i] == u'\'') {
            std::size_t end = format.find(format[i], i + 1);
            if (end == String::npos) return false;
            i = end;
        } else if (HalfOfDayToken(format, i, false, unused)) {
            return true;
        }
    }
    return false;
}

} // namespace

String FormatDateTime(const String& format, TDateTime dt)
{
    Word y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    const bool twelve = HasHalfOfDay(format);
    const int hour = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
    String out;
    auto num = [&](int v, int width) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*d", width, v);
        out += FromUtf8(buf);
    };
    for (std::size_t i = 0; i < format.size();) {
        Char c = format[i];
        String half;
        if (std::size_t n = HalfOfDayToken(format, i, h >= 12, half)) {
            out += half;
            i += n;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && (format[i + run] | 0x20) == (c | 0x20))
            ++run;
        switch (c | 0x20) {
        case u'y':
            run >= 4 ? num(y, 4) : num(y % 100, 2);
            break;
        case u'm':
            num(mo, run >= 2 ? 2 : 1);
            break;
        case u'd':
            num(d, run >= 2 ? 2 : 1);
            break;
        case u'h':
            num(hour, run >= 2 ? 2 : 1);
            break;
        case u'n':
            num(mi, run >= 2 ? 2 : 1);
            break;
        case u's':
            num(s, run >= 2 ? 2 : 1);
            break;
        case u'z':
            num(ms, run >= 3 ? 3 : 1);
            break;
        case u'"':
        case u'\'': {
            std::size_t j = i + 1;
            while (j < format.size() && format[j] != c)
                out += format[j++];
            i = j + 1;
            continue;
        }
        default:
            out += format.substr(i, run);
        }
        i += run;
    }
    return out;
}

String LongTimeFormat()
{
    return os::LocaleTime().LongTimeFormat;
}

String TimeToStr(TDateTime dt)
{
    return FormatDateTime(LongTimeFormat(), dt);
}

} // namespace kz
