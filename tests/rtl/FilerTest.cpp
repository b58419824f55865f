/*
 * Pins the bytes TWriter puts into a stream and checks that TReader takes them back. A value
 * starts with a type byte, and numbers and lengths follow with the low byte first. Writer and
 * reader keep their own position over a shared TBytesStream, so the tests end or flush the writer
 * before looking at the stream. The last test cuts or damages the bytes and expects EReadError.
 */
#include <kz/rtl/Filers.h>
#include <kz/rtl/Strings.h>

#include <gtest/gtest.h>

#include <functional>

namespace kz {
namespace {

TBytes Encode(const std::function<void(TWriter&)>& write)
{
    // The inner block ends the writer's life before the bytes are taken, as the writer may still
    // hold some in its buffer until then.
    TBytesStream stream;
    {
        TWriter writer(stream);
        write(writer);
    }
    return stream.Bytes();
}

TEST(FilerTest, IntegersTakeTheSmallestValueType)
{
    struct Case
    {
        Int64 Value;
        TBytes Bytes;
    };
    // Values on both sides of a size limit: 127 fits a signed byte, 128 needs two (80 00), -32769
    // is one below the 16-bit range and takes four, and 0x80000000 is one above the signed 32-bit
    // range and takes eight.
    const Case cases[] = {
        {0, {2, 0}},
        {-128, {2, 0x80}},
        {127, {2, 0x7F}},
        {128, {3, 0x80, 0x00}},
        {-32769, {4, 0xFF, 0x7F, 0xFF, 0xFF}},
        {0x7FFFFFFF, {4, 0xFF, 0xFF, 0xFF, 0x7F}},
        {0x80000000LL, {19, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}},
        {INT64_MIN, {19, 0, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        TBytes bytes = Encode([&](TWriter& w) { w.WriteInteger(c.Value); });
        EXPECT_EQ(bytes, c.Bytes) << c.Value;
        TBytesStream stream(bytes);
        TReader reader(stream);
        EXPECT_EQ(reader.ReadInt64(), c.Value);
    }
    TBytesStream wide(TBytes{19, 0, 0, 0, 0x80, 0, 0, 0, 0});
    EXPECT_THROW(TReader(wide).ReadInteger(), EReadError); // needs ReadInt64
}

TEST(FilerTest, StringsTakeShortLongUtf8OrWideForm)
{
    struct Case
    {
        String Value;
        TBytes Head; // value type and length
    };
    const Case cases[] = {
        {u"", {6, 0}},
        {u"abc", {6, 3}},
        {String(300, u'a'), {12, 0x2C, 0x01, 0, 0}},
        {u"a\u00e9", {20, 3, 0, 0, 0}},      // UTF-8 is shorter than UTF-16
        {u"\u00e9", {18, 1, 0, 0, 0}},       // as long: UTF-16
        {u"\u65e5\u672c", {18, 2, 0, 0, 0}}, // UTF-16 is shorter than UTF-8
    };
    for (const Case& c : cases) {
        TBytes bytes = Encode([&](TWriter& w) { w.WriteString(c.Value); });
        ASSERT_GE(bytes.size(), c.Head.size());
        EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.Head.size())), c.Head);
        TBytesStream stream(bytes);
        TReader reader(stream);
        EXPECT_EQ(reader.ReadString(), c.Value);
        EXPECT_EQ(reader.GetPosition(), static_cast<Int64>(bytes.size()));
    }
    TBytes wide = Encode([](TWriter& w) { w.WriteString(u"\u65e5"); });
    EXPECT_EQ(wide, (TBytes{18, 1, 0, 0, 0, 0xE5, 0x65}));
}

// The layout of a described list: a count, then the strings between list markers, with other
// data right behind it in the same stream.
TEST(FilerTest, AListReadsBackAndTheStreamStandsRightAfterIt)
{
    std::vector<String> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(u"description " + IntToStr(i)); // more than one buffer
    TBytesStream stream;
    {
        TWriter writer(stream);
        writer.WriteInteger(static_cast<Int64>(items.size()));
        writer.WriteListBegin();
        for (const String& s : items)
            writer.WriteString(s);
        writer.WriteListEnd();
        writer.WriteBoolean(true);
        writer.FlushBuffer();
        EXPECT_EQ(writer.GetPosition(), stream.GetSize());
    }
    // Taken before the tail is added: the boolean is the last byte written, so the list ends one
    // byte before the end.
    Int64 listEnd = stream.GetSize() - 1;
    stream.WriteBuffer("tail", 4);

    stream.SetPosition(0);
    std::vector<String> read;
    {
        TReader reader(stream);
        EXPECT_EQ(reader.ReadInteger(), 100);
        reader.ReadListBegin();
        while (!reader.EndOfList())
            read.push_back(reader.ReadString());
        reader.ReadListEnd();
        EXPECT_EQ(reader.GetPosition(), listEnd);
    }
    EXPECT_EQ(read, items);
    // The reader may have buffered past the list, yet once it is gone the stream stands where its
    // reading stopped, so other code can go on from there.
    EXPECT_EQ(stream.GetPosition(), listEnd);
    Byte rest[5];
    stream.ReadBuffer(rest, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 5), "\x09tail");
}

TEST(FilerTest, TruncatedOrMalformedValuesRaiseReadError)
{
    TBytes valid = Encode([](TWriter& w) {
        w.WriteListBegin();
        w.WriteString(u"abc");
        w.WriteString(String(300, u'z'));
        w.WriteString(u"\u65e5\u672c");
        w.WriteInteger(100000);
        w.WriteListEnd();
    });
    // NextValue looks at the type without consuming it. 100000 does not fit 16 bits, so it is the
    // one value here stored as vaInt32. The casts to void give both branches the same type.
    auto readAll = [](TStream& s) {
        TReader r(s);
        r.ReadListBegin();
        while (!r.EndOfList())
            r.NextValue() == TValueType::vaInt32 ? (void)r.ReadInteger() : (void)r.ReadString();
        r.ReadListEnd();
    };
    // Each proper prefix must fail, from the empty stream to the one that lacks just the closing
    // list marker.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        TBytesStream prefix(TBytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_THROW(readAll(prefix), EReadError) << n;
        EXPECT_LE(prefix.GetPosition(), static_cast<Int64>(n));
    }
    TBytesStream whole(valid);
    EXPECT_NO_THROW(readAll(whole));

    const TBytes malformed[] = {
        {12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, // a length far beyond the data
        {12, 0xFF, 0xFF, 0xFF, 0xFF},      // a negative length
        {18, 0x00, 0x00, 0x00, 0x80},      // a negative wide length
        {2, 1},                            // an integer where a string belongs
        {0x7F, 0},                         // no value type at all
    };
    for (const TBytes& bytes : malformed) {
        TBytesStream stream(bytes);
        TReader reader(stream);
        EXPECT_THROW(reader.ReadString(), EReadError);
    }
    TBytesStream notAList(TBytes{2, 1});
    EXPECT_THROW(TReader(notAList).ReadListBegin(), EReadError);
}

} // namespace
} // namespace kz
