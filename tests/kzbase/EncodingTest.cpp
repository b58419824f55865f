#include <kz/base/Base.h>

#include <gtest/gtest.h>

using namespace kz;

TEST(NetEncoding, Base64AndHexVectors)
{
    // RFC 4648 section 10.
    const std::pair<std::string, const char16_t*> base64[] = {{"", u""},
                                                              {"f", u"Zg=="},
                                                              {"fo", u"Zm8="},
                                                              {"foo", u"Zm9v"},
                                                              {"foob", u"Zm9vYg=="},
                                                              {"fooba", u"Zm9vYmE="},
                                                              {"foobar", u"Zm9vYmFy"}};
    const TKzNetEncoder& b64 = TKzNetEncoding::GetEncoding(TKzBinEncoding::beBase64);
    for (const auto& [plain, text] : base64) {
        EXPECT_EQ(b64.EncodeBytesToString(plain.data(), plain.size()), text);
        TBytes back = b64.DecodeStringToBytes(text);
        EXPECT_EQ(std::string(back.begin(), back.end()), plain);
    }
    EXPECT_EQ(TKzNetEncoding::Hex().EncodeBytesToString(TBytes{0x00, 0xAB, 0xFF}), u"00ABFF");
    EXPECT_EQ(TKzNetEncoding::Hex().DecodeStringToBytes(u"00abFF"), (TBytes{0x00, 0xAB, 0xFF}));
}

TEST(NetEncoding, LongBase64BreaksLinesOnlyWhenAsked)
{
    TBytes data(100, 0x41);
    EXPECT_EQ(TKzNetEncoding::Base64Ex().EncodeBytesToString(data).find(u'\n'), String::npos);
    String lines = TKzNetEncoding::GetEncoding(TKzBinEncoding::beBase64Lines).EncodeBytesToString(data);
    EXPECT_EQ(lines.find(u"\r\n"), 76u);
    EXPECT_EQ(TKzNetEncoding::Base64Ex().DecodeStringToBytes(lines), data);
}

TEST(NetEncoding, TextThatIsNotOfTheEncodingRaises)
{
    EXPECT_THROW(TKzNetEncoding::Base64Ex().DecodeStringToBytes(u"Zm9v!"), EKzEncodingError);
    EXPECT_THROW(TKzNetEncoding::Base64Ex().DecodeStringToBytes(u"Z"), EKzEncodingError);
    EXPECT_THROW(TKzNetEncoding::Hex().DecodeStringToBytes(u"ABC"), EKzEncodingError);
    EXPECT_THROW(TKzNetEncoding::Hex().DecodeStringToBytes(u"zz"), EKzEncodingError);
    EXPECT_THROW(TKzEncoding::ConvertA("\xFF\xFE\xFD", 65001), EKzEncodingError);
}

TEST(CodePages, ByteOrderMarksAndConversion)
{
    TKzMemoryStream utf8;
    utf8.WriteBytes(cKzUTF8, 3);
    utf8.WriteBytes("\xC3\xA9", 2);
    utf8.SetPosition(0);
    EXPECT_EQ(KzGetCodePage(utf8), 65001u);
    EXPECT_EQ(utf8.GetPosition(), 3);

    TKzMemoryStream none;
    none.WriteBytes("ab", 2);
    none.SetPosition(0);
    EXPECT_EQ(KzGetCodePage(none), 0u);
    EXPECT_EQ(none.GetPosition(), 0);

    // A UTF-16 text with its mark, loaded into an 8-bit stream, comes out as UTF-8.
    TBytes utf16 = {0xFF, 0xFE, 0xE9, 0x00, 'x', 0x00};
    TKzMemoryStream source(utf16.data(), utf16.size());
    TKzStringStream text(0, 16);
    text.LoadFromStream(source, true, true, true, -1);
    EXPECT_EQ(text.GetAString(), "\xC3\xA9x");
    EXPECT_EQ(text.GetWString(), u"\u00e9x");
    EXPECT_EQ(KzUTF8Decode("\xEF\xBB\xBF\xC3\xA9"), u"\u00e9");
}
