// The certificate fields that both certificate families fill alike.
#include "Support.h"

#include <uKzCertCommon/CertFields.h>

namespace kz::capi::test {

using certcommon::TAlternateName;

TEST(CertFieldsTest, SerialNumbersAreCryptoApiIntegers)
{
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
    EXPECT_EQ(SubjectText({{u" CN ", u" host "}, {u"O", u"Big, Inc"}}, false),
              u"CN=\"host\", O=\"Big, Inc\"");
    EXPECT_EQ(SubjectText({{u"CN", u"say \"hi\""}}, false), u"CN=\"say \"\"hi\"\"\"");
    EXPECT_EQ(SubjectText({{u"x500uniqueidentifier", u"7"}}, true), u"2.5.4.45=\"7\"");
    EXPECT_EQ(SubjectText({{u"x500uniqueidentifier", u"7"}}, false), u"x500uniqueidentifier=\"7\"");
}

TEST(CertFieldsTest, AlternateNamesAreAddressesOrDnsNames)
{
    std::vector<TAlternateName> names =
        certcommon::ParseAlternateNames(u"host1;10.0.0.1; 300.1.1.1;1.2.3;;1.2.3.4.5;0x1.2.3.4");
    ASSERT_EQ(names.size(), 6u);
    EXPECT_FALSE(names[0].IsAddress);
    EXPECT_EQ(names[0].DnsName, u"host1");
    EXPECT_TRUE(names[1].IsAddress);
    EXPECT_EQ(Hex(TBytes(names[1].Address.begin(), names[1].Address.end())), "0A000001");
    for (std::size_t i = 2; i < 5; ++i)
        EXPECT_FALSE(names[i].IsAddress) << ToUtf8(names[i].DnsName);
    EXPECT_EQ(names[4].DnsName, u"1.2.3.4.5");
    EXPECT_TRUE(names[5].IsAddress); // the run-time library reads 0x1 as 1
}

} // namespace kz::capi::test
