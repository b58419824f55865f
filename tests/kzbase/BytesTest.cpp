#include <VersionOverride.h>
#include <kz/base/Base.h>

#include <gtest/gtest.h>

using namespace kz;

TEST(Bytes, TextFormsAndAppending)
{
    EXPECT_EQ(TKzBytes::Create(u"abc", true).ToArray(), (TBytes{'a', 'b', 'c'}));
    EXPECT_EQ(TKzBytes::Create(u"abc", false).ToArray(), (TBytes{'a', 0, 'b', 0, 'c', 0}));
    TKzBytes odd = TKzBytes::Create(u"hi", false) + TKzBytes::Create("!", 1);
    EXPECT_EQ(odd.ToString(false), u"hi");
    EXPECT_EQ(TKzBytes::Create(u"\u00e9", true).ToString(true), u"\u00e9");
    EXPECT_EQ(TKzBytes().GetBuffer(), nullptr);
    EXPECT_THROW(odd.GetByte(5), EListError);
    EXPECT_EQ(TKzBytes::Create(u"foobar", true).Encode(TKzBinEncoding::beBase64), u"Zm9vYmFy");
}

TEST(Bytes, CopyFromStreamPositions)
{
    TKzMemoryStream s;
    s.WriteBytes("0123456789", 10);
    s.SetPosition(4);
    TKzBytes b;
    EXPECT_EQ(b.CopyFrom(s, -1, 3), 3);
    EXPECT_EQ(b.ToAnsi(), "456");
    EXPECT_EQ(b.CopyFrom(s, 0, -1), 10);
    EXPECT_EQ(b.CopyFrom(s, 8, 100), 2);
    EXPECT_EQ(b.ToAnsi(), "89");
}

TEST(MemoryStream, LittleEndianReadsRaiseWhenShort)
{
    TKzMemoryStream s(16);
    s.WriteLongWord(0x01020304);
    s.WriteWord(0xA1B2);
    s.WriteByte(0x7F);
    EXPECT_EQ(s.GetSize(), 7);
    EXPECT_EQ(s.Memory()[0], 0x04);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadLongWord(), 0x01020304u);
    EXPECT_EQ(s.CurrentByte(), 0xB2);
    EXPECT_EQ(s.ReadWord(), 0xA1B2);
    EXPECT_THROW(s.ReadWord(), EReadError);
    EXPECT_THROW(s.ReadBytes(1000), EReadError);

    const Byte fixed[] = {1, 2};
    TKzMemoryStream view(fixed, sizeof fixed);
    EXPECT_EQ(view.ReadByte(), 1);
    EXPECT_THROW(view.WriteByte(3), EStreamError);
}

TEST(ReadBuffer, MemoryStreamsAreViewedOtherStreamsCopied)
{
    TKzMemoryStream m;
    m.WriteBytes("abc", 3);
    TKzReadBuffer view;
    EXPECT_FALSE(KzStreamToReadBuf(m, view));
    EXPECT_EQ(view.Data, m.Memory());
    EXPECT_EQ(view.Size, 3u);

    String name = GetTempFolder() + u"kz-readbuf" + IntToStr(GetCurrentProcessId());
    WriteFileAtomic(name, "hello", 5);
    TFileStream f(name, fmOpenRead);
    f.SetPosition(3);
    TKzReadBuffer copy;
    EXPECT_TRUE(KzStreamToReadBuf(f, copy));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Data), copy.Size), "hello");
    DeleteFile(name);
}

TEST(Sha1, PublishedVectors)
{
    EXPECT_EQ(KzHashBuffer("abc", 3, TKzBinEncoding::beHex), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
    std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(KzHashBuffer(two.data(), two.size(), TKzBinEncoding::beHex),
              u"84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    std::string million(1000000, 'a');
    EXPECT_EQ(KzHashBuffer(million.data(), million.size(), TKzBinEncoding::beHex),
              u"34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    EXPECT_EQ(KzHashBuffer("", 0, TKzBinEncoding::beBase64), u"2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
}

TEST(Names, DistinguishedNamesAndTokens)
{
    TKzDN dn = TKzDN::Parse(u"CN=host.example, O=\"Acme, \"\"Inc\"\"\", C=DE");
    ASSERT_EQ(dn.Count(), 3);
    EXPECT_EQ(dn.Values(1), u"Acme, \"Inc\"");
    EXPECT_EQ(dn.Value(u"c"), u"DE");
    EXPECT_EQ(dn.ToString(), u"CN=\"host.example\", O=\"Acme, \"\"Inc\"\"\", C=\"DE\"");
    EXPECT_EQ(TKzDN::Parse(dn.ToString()).Values(1), dn.Values(1));
    EXPECT_EQ(KzTokenize(u"a; b;;c ;", u";").ToVector(), (std::vector<String>{u"a", u"b", u"c"}));
}

TEST(Platform, VersionPointersAndFlags)
{
    EXPECT_EQ(KzGetWindowsVersion(), 1000);
    KzSetWindowsVersionOverride(500);
    EXPECT_EQ(KzGetWindowsVersion(), 500);
    KzSetWindowsVersionOverride(0);
    int x = 0;
    auto [lo, hi] = KzSplitPtr(&x);
    EXPECT_LE(lo, 0xFFFFFFFFu);
    EXPECT_EQ(KzCombinePtr(lo, hi), &x);
    EXPECT_EQ(IsCPU64(), sizeof(void*) == 8);
    EXPECT_FALSE(KzIsDesignerRunning());
    EXPECT_EQ(KzStripLiterals(u"'it''s'"), u"it's");
    EXPECT_FALSE(KzGetUserName().empty());
}
