// Times of day in the user's long time format, and the half-of-day letters of FormatDateTime.
#include "../support/Locales.h"

#include <kz/rtl/DateTime.h>
#include <kz/rtl/Strings.h>

#include <gtest/gtest.h>

using namespace kz;

namespace {

// A half-of-day marker turns the hour to the twelve-hour clock: 13:05 gives 1:05 PM and 0:05 gives
// 12:05 AM. Without a marker 13 stays 13, and a quoted "ampm" is plain text, so 21 stays 21.
TEST(DateTime, TheHalfOfTheDayCountsHoursToTwelve)
{
    test::TTimeLocale c("C");
    struct
    {
        const char16_t* Format;
        Word Hour, Minute;
        const char16_t* Text;
    } const cases[] = {
        {u"hh:nn", 13, 5, u"13:05"},
        {u"h:nn ampm", 13, 5, u"1:05 PM"},
        {u"hh:nn AM/PM", 0, 5, u"12:05 AM"},
        {u"h:nn am/pm", 12, 0, u"12:00 pm"},
        {u"h a/p", 9, 0, u"9 a"},
        {u"h \"ampm\"", 21, 0, u"21 ampm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.Format, EncodeTime(c.Hour, c.Minute, 0, 0)), c.Text) << ToUtf8(c.Format);
}

TEST(DateTime, TheLongTimeFormatFollowsTheLocale)
{
    struct
    {
        const char* Locale;
        const char16_t* Format;
        const char16_t* Morning;
        const char16_t* Evening;
    } const cases[] = {
        {"C", u"hh:nn:ss", u"09:15:02", u"22:15:02"},
        {"no_SUCH.UTF-8", u"hh:nn:ss", u"09:15:02", u"22:15:02"}, // not installed
        {"en_US.UTF-8", u"hh:nn:ss AMPM", u"09:15:02 AM", u"10:15:02 PM"},
        {"ko_KR.UTF-8", u"hh\"시 \"nn\"분 \"ss\"초\"", u"09시 15분 02초", u"22시 15분 02초"},
    };
    for (const auto& c : cases) {
        // Built anew for each case and alive until the end of the loop body, so the format and
        // both conversions run under the same locale. With AMPM in the format, 22 becomes 22 - 12
        // = 10 PM.
        test::TTimeLocale locale(c.Locale);
        EXPECT_EQ(LongTimeFormat(), c.Format) << c.Locale;
        EXPECT_EQ(TimeToStr(EncodeTime(9, 15, 2, 0)), c.Morning) << c.Locale;
        EXPECT_EQ(TimeToStr(EncodeTime(22, 15, 2, 0)), c.Evening) << c.Locale;
    }
}

} // namespace
