// The certificate fields that both certificate families fill alike.
#include "Support.h"

#include <uKzCertCommon/Names.h>

namespace kz::capi::test {

TEST(CertFieldsTest, SerialNumbersAreCryptoApiIntegers)
{
    // A top byte with its high bit set needs a zero byte after it: 255 becomes FF 00 and 0x8000
    // becomes 00 80 00, while 0x7F stays one byte. -1 keeps all eight bytes of the Int64.
    struct
    {
        Int64 Serial;
        std::string Bytes; // least significant first
    } cases[] = {
        {1, "01"},     {0x7F, "7F"},    {255, "FF00"}, // stays positive once encoded
        {256, "0001"}, {0x123, "2301"}, {0x8000, "008000"}, {-1, "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(certcommon::SerialNumberBytes(c.Serial)), c.Bytes) << c.Serial;
}

TEST(CertFieldsTest, SubjectTextsQuoteEveryValue)
{
    using certcommon::SubjectText;
    // Outer blanks go from names and values, and the quotes keep the comma in "Big, Inc" from
    // reading as a separator.
    EXPECT_EQ(SubjectText({{u" CN ", u" host "}, {u"O", u"Big, Inc"}}, false),
              u"CN=\"host\", O=\"Big, Inc\"");
    EXPECT_EQ(SubjectText({{u"CN", u"say \"hi\""}}, false), u"CN=\"say \"\"hi\"\"\"");
    // With the flag set, the name is replaced by its object identifier; without it, the name
    // passes through unchanged.
    EXPECT_EQ(SubjectText({{u"x500uniqueidentifier", u"7"}}, true), u"2.5.4.45=\"7\"");
    EXPECT_EQ(SubjectText({{u"x500uniqueidentifier", u"7"}}, false), u"x500uniqueidentifier=\"7\"");
}

} // namespace kz::capi::test
