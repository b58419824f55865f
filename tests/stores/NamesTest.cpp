// Distinguished names as Name=Value lines.
#include "Support.h"

namespace kz::capi::test {

namespace {

struct TNameCase
{
    const char16_t* Text;
    std::vector<String> Lines;
};

} // namespace

TEST(NamesTest, NameTextsParseIntoLines)
{
    const TNameCase cases[] = {
        {u"CN=Ann, O=\"Big, Inc\", C=US", {u"CN=Ann", u"O=Big, Inc", u"C=US"}},
        {u"CN=\"say \"\"hi\"\"\", O=Org", {u"CN=say \"hi\"", u"O=Org"}},
        // A crafted value holding what looks like a further attribute stays one value.
        {u"CN=\"x\"\", E=\"\"evil@x.org\", O=Org", {u"CN=x\", E=\"evil@x.org", u"O=Org"}},
        {u"CN=solo", {u"CN=solo"}},
        {u"CN=end, trailing text", {u"CN=end"}},
        {u"", {}},
    };
    for (const TNameCase& c : cases) {
        TKzRDNStrings names(c.Text);
        ASSERT_EQ(names.Values().Count(), static_cast<Integer>(c.Lines.size())) << ToUtf8(c.Text);
        for (std::size_t i = 0; i < c.Lines.size(); ++i)
            EXPECT_EQ(names.Values()[static_cast<Integer>(i)], c.Lines[i]) << ToUtf8(c.Text);
    }
}

TEST(NamesTest, ValuesReadBackByNameAndInBothOrders)
{
    TKzRDNStrings names(u"CN=Ann, O=\"Big, Inc\", C=US");
    EXPECT_EQ(names.GetValue(u"cn"), u"Ann");
    EXPECT_EQ(names.GetValue(u"E"), u"");
    EXPECT_EQ(names.AsDistinguishedName(), u"Ann, Big, Inc, US");
    EXPECT_EQ(names.AsRDN(), u"C=\"US\", O=\"Big, Inc\", CN=\"Ann\"");
    EXPECT_EQ(names.Text(), u"CN=Ann\r\nO=Big, Inc\r\nC=US\r\n");
}

TEST(NamesTest, AQuoteInAValueSurvivesTheRoundTripThroughAsRDN)
{
    TKzRDNStrings names(u"CN=\"x\"\", E=\"\"evil@x.org\", O=Org");
    EXPECT_EQ(names.AsRDN(), u"O=\"Org\", CN=\"x\"\", E=\"\"evil@x.org\"");
    // AsRDN lists the lines backwards; parsing its text gives them back reversed, values intact.
    TKzRDNStrings again(names.AsRDN());
    ASSERT_EQ(again.Values().Count(), 2);
    EXPECT_EQ(again.GetValue(u"CN"), u"x\", E=\"evil@x.org");
    EXPECT_EQ(again.GetValue(u"E"), u"");
}

} // namespace kz::capi::test
