/*
 * Checks formatting, string conversion, string lists and date arithmetic against results worked
 * out beforehand. Cases are independent of each other, and input that cannot be converted is
 * expected to raise a particular exception type rather than give a default value.
 */
#include <kz/rtl/Rtl.h>

#include <gtest/gtest.h>

using namespace kz;

TEST(Format, FillsTheFrameworkDirectives)
{
    struct Case
    {
        const char16_t* Fmt;
        std::vector<FormatArg> Args;
        const char16_t* Expected;
    };
    // The dash in "%s-%d" is plain text, so -5 gives two dashes. An index such as "%1:s" counts
    // arguments from zero, and "%*d" takes its width from the list before the value: 4, then 7.
    // "%u" reads -1 as 32 unsigned bits, 4294967295.
    const Case cases[] = {
        {u"%s-%d", {String(u"a"), -5}, u"a--5"},
        {u"%x", {static_cast<Integer>(0xC0000225)}, u"C0000225"},
        {u"%.8x", {255}, u"000000FF"},
        {u"%5d|%-5d|", {42, 42}, u"   42|42   |"},
        {u"%.2f", {3.14159}, u"3.14"},
        {u"%n", {1234567.891}, u"1,234,567.89"},
        {u"%1:s %0:s", {String(u"b"), String(u"a")}, u"a b"},
        {u"100%%", {}, u"100%"},
        {u"%u", {static_cast<Integer>(-1)}, u"4294967295"},
        {u"%*d", {4, 7}, u"   7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.Fmt, c.Args), String(c.Expected)) << ToUtf8(c.Fmt);
}

TEST(Format, MismatchedArgumentRaises)
{
    EXPECT_THROW(Format(u"%d", {String(u"x")}), EConvertError);
    EXPECT_THROW(Format(u"%s %s", {String(u"x")}), EConvertError);
}

TEST(Strings, Utf8RoundTripAndStrictDecoding)
{
    String text = u"Gr\u00fc\u00dfe \u2603 \U0001F600";
    // The last character lies outside the 16-bit range: its two UTF-16 units must be joined into
    // one four-byte UTF-8 sequence and split again on the way back.
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_THROW(FromUtf8Strict("\xC3\x28"), EEncodingError); // bad continuation
    EXPECT_THROW(FromUtf8Strict("\xE2\x82"), EEncodingError); // cut short
    EXPECT_THROW(FromUtf8Strict("\xC0\xAF"), EEncodingError); // overlong
    // The lenient decoder replaces the bad byte and goes on. The literal is in two pieces because
    // the b would otherwise count as another digit of the hex escape.
    EXPECT_EQ(FromUtf8("a\xFF"
                       "b"),
              String(u"a\uFFFDb"));
}

TEST(Strings, ConversionsAndComparison)
{
    // Outer blanks are ignored and $ marks hexadecimal: 1 * 16 + 15 = 31.
    EXPECT_EQ(StrToInt64(u" $1F "), 31);
    // The lowest value has no positive counterpart in 64 bits, so the same digits without the sign
    // must raise below.
    EXPECT_EQ(StrToInt64(u"-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt(u"12a"), EConvertError);
    EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
    EXPECT_TRUE(SameText(u"Stra\u00dfe", u"STRA\u00dfE"));
    // By character code the small a would come after the capital A; with case ignored, c before d
    // decides.
    EXPECT_LT(CompareText(u"abc", u"ABD"), 0);
    EXPECT_EQ(IntToHex(0xC0000225u, 8), u"C0000225");
    EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
}

TEST(StringList, DelimitedTextQuotesWhatNeedsIt)
{
    TStringList l;
    l.Add(u"plain");
    l.Add(u"with blank");
    l.Add(u"say \"hi\"");
    // Items with a blank or a quote are put in quotes, and inner quotes are doubled so that
    // SetCommaText can tell them from the closing one.
    EXPECT_EQ(l.CommaText(), u"plain,\"with blank\",\"say \"\"hi\"\"\"");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back.ToVector(), l.ToVector());
}

TEST(StringList, SortedFindIgnoresCaseAndKeepsOrder)
{
    TStringList l;
    // Sorting is switched on before the first Add, so each item goes straight to its place.
    l.SetSorted(true);
    for (auto s : {u"delta", u"Alpha", u"charlie", u"bravo"})
        l.Add(s);
    EXPECT_EQ(l.ToVector(), (std::vector<String>{u"Alpha", u"bravo", u"charlie", u"delta"}));
    Integer at = -1;
    EXPECT_TRUE(l.Find(u"CHARLIE", at));
    EXPECT_EQ(at, 2);
    EXPECT_EQ(l.IndexOf(u"echo"), -1);
    EXPECT_THROW(l[7], EListError);
}

TEST(StringList, LoadsTextByItsByteOrderMark)
{
    // FF FE marks little-endian UTF-16 and must not show up in the first line. CR LF counts as one
    // break, and the last line needs none.
    TBytes utf16 = {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0xE9, 0};
    TBytesStream s(utf16);
    TStringList l;
    l.LoadFromStream(s);
    EXPECT_EQ(l.ToVector(), (std::vector<String>{u"a", u"\u00e9"}));
    l.SetText(u"x\r\ny\nz");
    EXPECT_EQ(l.Count(), 3);
    // Text() ends each line with CR LF, the last one included, whatever breaks came in.
    EXPECT_EQ(l.Text(), u"x\r\ny\r\nz\r\n");
}

TEST(DateTime, CalendarAndFileTime)
{
    // A TDateTime counts days with the time as a fraction, so date and time can simply be added.
    TDateTime d = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250);
    TSystemTime st = DateTimeToSystemTime(d);
    EXPECT_EQ(st.Year, 2024);
    EXPECT_EQ(st.Month, 2);
    EXPECT_EQ(st.Day, 29);
    EXPECT_EQ(st.Hour, 13);
    EXPECT_EQ(st.Minute, 45);
    EXPECT_EQ(st.Second, 30);
    EXPECT_EQ(st.Milliseconds, 250);
    EXPECT_EQ(st.DayOfWeek, 4); // a Thursday
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    // 2000-01-01 00:00 UTC as a system file time.
    EXPECT_EQ(DateTimeToFileTime(EncodeDate(2000, 1, 1)), 125911584000000000ull);
    // File times count steps of 100 ns from 1601-01-01. From there to 2000-01-01 are 145731 days,
    // and 145731 * 864000000000 gives this number.
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(125911584000000000ull), EncodeDate(2000, 1, 1));
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", d), u"2024-02-29 13:45:30.250");
}
