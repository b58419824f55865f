/*
 * Checks the text form of component trees in both directions. MakeScene builds a tree that touches
 * the property kinds of the fixtures, and kSceneText is the exact text expected for it, so a
 * change to either one needs the matching change in the other. Further tests cover defaults,
 * number and string spelling, the alternative spellings the reader accepts, and the order of
 * Loaded calls. The last ones feed bad input and check the error class, the line it names, and the
 * clean-up after a failed read.
 */
#include "Fixtures.h"

#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>

#include <gtest/gtest.h>

#include <functional>

namespace kz::test {
namespace {

class FormTextTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetFixtures(); }
};

// Builds the tree that kSceneText describes. The root owns the other four components, including
// the one shown inside the panel, so destroying the returned pointer frees the whole scene.
std::unique_ptr<TFixtureItem> MakeScene()
{
    auto root = std::make_unique<TFixtureItem>(nullptr);
    root->SetName(u"Root");
    root->SetCount(1);
    // Mixes a quote, a line break and a non-ASCII letter with a text too long for one line. It has
    // 4 + 2 + 1 + 60 = 67 characters; the first 64 go on one line, with 57 of the x's, and the
    // other 3 follow after a plus sign.
    root->SetCaption(u"Ab'c\r\n\u00e9" + String(60, u'x'));
    root->GetOptions().SetLevel(5);

    TFixtureItem& first = MakeItem(*root, "First");
    first.SetCount(2);
    // Too large for 32 bits, so it needs the Int64 property.
    first.SetBig(5000000000);
    first.SetEnabled(false);
    first.SetMode(TFixtureMode::fmFast);
    first.SetFlags({TFixtureFlag::ffGreen, TFixtureFlag::ffBlue});
    // Set here but absent from kSceneText, because Password is marked as never stored.
    first.SetPassword(u"secret");
    first.SetRatio(1.5);
    TStringList lines;
    lines.Add(u"a");
    lines.Add(u"it's");
    first.SetLines(lines);
    // The 40 bytes count up from 0, which makes the hex easy to check: 32 bytes (00 to 1F) fill
    // the first line and 8 (20 to 27) the second.
    TBytes data(40);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<Byte>(i);
    first.SetData(data);

    auto* panel = new TFixturePanel(root.get());
    panel->SetName(u"Panel");
    panel->SetCount(3);
    panel->SetColumns(2);
    TFixtureItem& inner = MakeItem(*root, "Inner");
    // Ownership and parenthood differ here: the root owns Inner, while the panel is its parent.
    // The parent decides where the text nests it, and the owner is where FindComponent finds it.
    inner.SetParentComponent(panel);
    inner.SetCount(4);
    // The default is [ffRed], so an empty set is a difference and has to be written as [].
    inner.SetFlags({});
    inner.SetBuddy(root.get());

    TFixtureItem& second = MakeItem(*root, "Second");
    second.SetCount(5);
    // Tag comes from the base component, and its line stands ahead of the properties that
    // TFixtureItem adds.
    second.SetTag(7);
    second.SetNote(u"note");
    second.GetOptions().Silent = true;
    // The reader meets this name before Second exists, so it cannot settle the reference at once
    // and has to do so after the components are made.
    first.SetBuddy(&second); // a sibling that comes later in the file
    return root;
}

// The text must match to the character, including CRLF line ends, two spaces per level and closing
// brackets on the last value's line. Count and Options.Persist show up even at their initial value
// because they have no default.
const char16_t* const kSceneText =
    u"object Root: TFixtureItem\r\n"
    u"  Count = 1\r\n"
    u"  Caption = \r\n"
    u"    'Ab'#39'c'#13#10#233'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\r\n"
    u"    'xxx'\r\n"
    u"  Options.Persist = False\r\n"
    u"  Options.Level = 5\r\n"
    u"  object First: TFixtureItem\r\n"
    u"    Count = 2\r\n"
    u"    Big = 5000000000\r\n"
    u"    Enabled = False\r\n"
    u"    Mode = fmFast\r\n"
    u"    Flags = [ffGreen, ffBlue]\r\n"
    u"    Ratio = 1.500000000000000000\r\n"
    u"    Options.Persist = False\r\n"
    u"    Buddy = Second\r\n"
    u"    Lines.Strings = (\r\n"
    u"      'a'\r\n"
    u"      'it'#39's')\r\n"
    u"    Data = {\r\n"
    u"      000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n"
    u"      2021222324252627}\r\n"
    u"  end\r\n"
    u"  object Panel: TFixturePanel\r\n"
    u"    Count = 3\r\n"
    u"    Options.Persist = False\r\n"
    u"    Columns = 2\r\n"
    u"    object Inner: TFixtureItem\r\n"
    u"      Count = 4\r\n"
    u"      Flags = []\r\n"
    u"      Options.Persist = False\r\n"
    u"      Buddy = Root\r\n"
    u"    end\r\n"
    u"  end\r\n"
    u"  object Second: TFixtureItem\r\n"
    u"    Tag = 7\r\n"
    u"    Count = 5\r\n"
    u"    Note = 'note'\r\n"
    u"    Options.Persist = False\r\n"
    u"    Options.Silent = True\r\n"
    u"  end\r\n"
    u"end\r\n";

TEST_F(FormTextTest, WritesTheSceneAndReadsItBackExactly)
{
    auto scene = MakeScene();
    String text = WriteComponentText(*scene);
    EXPECT_EQ(ToUtf8(text), ToUtf8(kSceneText));

    // No root is passed, so the reader creates one from the class named in the first line; that
    // class must have been registered by SetUp.
    std::unique_ptr<TComponent> copy = ReadComponentText(text);
    // Writing the copy again compares the stored properties in one go. The checks after it cover
    // what text cannot show: that references point into the copy, and that the password was lost.
    EXPECT_EQ(ToUtf8(WriteComponentText(*copy)), ToUtf8(text));
    auto& first = dynamic_cast<TFixtureItem&>(*copy->FindComponent(u"First"));
    auto& inner = dynamic_cast<TFixtureItem&>(*copy->FindComponent(u"Inner"));
    EXPECT_EQ(first.GetBuddy(), copy->FindComponent(u"Second"));
    EXPECT_EQ(first.GetPassword(), u"");
    EXPECT_EQ(first.GetLines()[1], u"it's");
    EXPECT_EQ(inner.GetParentComponent(), copy->FindComponent(u"Panel"));
    EXPECT_EQ(inner.GetBuddy(), copy.get());

    // The stream forms carry the same text; a UTF-8 byte-order mark is skipped.
    TBytesStream stream;
    stream.WriteBuffer("\xEF\xBB\xBF", 3);
    WriteComponentText(stream, *copy);
    // Writing leaves the stream at its end, so it must go back to the start, where the mark
    // stands, before reading.
    stream.SetPosition(0);
    std::unique_ptr<TComponent> again = ReadComponentText(stream);
    EXPECT_EQ(ToUtf8(WriteComponentText(*again)), ToUtf8(text));
}

TEST_F(FormTextTest, WritesOnlyStoredValuesThatDifferFromTheirDefault)
{
    TFixtureItem item(nullptr);
    item.SetName(u"X");
    // Count and Options.Persist have no default; Note is stored only while Mode is not fmOff.
    EXPECT_EQ(WriteComponentText(item),
              u"object X: TFixtureItem\r\n  Count = 0\r\n  Options.Persist = False\r\nend\r\n");
    item.SetNote(u"n");
    // With Mode at fmOff, IsNoteStored returns false, so the note vanishes from the text although
    // it is set. Mode itself appears, since its default is fmSlow.
    item.SetMode(TFixtureMode::fmOff);
    item.SetPassword(u"pw");
    EXPECT_EQ(WriteComponentText(item), u"object X: TFixtureItem\r\n  Count = 0\r\n  Mode = fmOff\r\n"
                                        u"  Options.Persist = False\r\nend\r\n");

    // A property that is never written is still read.
    TFixtureItem read(nullptr);
    ReadComponentText(u"object X: TFixtureItem\r\n  Password = 'pw'\r\nend\r\n", read);
    EXPECT_EQ(read.GetPassword(), u"pw");
}

TEST_F(FormTextTest, StringsAndFloatsAreWrittenAsTheFrameworksWriteThemAndReadBackExactly)
{
    struct Case
    {
        String Caption;
        const char16_t* Text;
    };
    // Characters outside printable ASCII, and the quote, are written as # and the decimal UTF-16
    // code unit. U+1F600 is the surrogate pair D83D DE00, hence #55357#56832. The last two
    // captions have 64 characters, the longest that stays on the property's own line; a control
    // character counts as one.
    const Case captions[] = {
        {u"it's", u"'it'#39's'"},
        {u"a\r\nb", u"'a'#13#10'b'"},
        {u"Gr\u00fc\u00dfe", u"'Gr'#252#223'e'"},
        {u"\U0001F600", u"#55357#56832"},
        {String(64, u'y'), u"'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy'"},
        {String(63, u'y') + u"\t", u"'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy'#9"},
    };
    for (const Case& c : captions) {
        TFixtureItem item(nullptr);
        item.SetCaption(c.Caption);
        String text = WriteComponentText(item);
        EXPECT_NE(text.find(u"  Caption = " + String(c.Text) + u"\r\n"), String::npos) << ToUtf8(text);
        TFixtureItem read(nullptr);
        ReadComponentText(text, read);
        EXPECT_EQ(read.GetCaption(), c.Caption);
    }

    struct FloatCase
    {
        double Value;
        const char16_t* Text;
    };
    // Ordinary values get 18 decimals, very large and very small ones an exponent. One third shows
    // digits running out after the sixteenth, with zeros filling the rest. Comparison after
    // reading is exact, so the digits kept must identify the same double.
    const FloatCase floats[] = {
        {1.5, u"1.500000000000000000"},
        {0.1, u"0.100000000000000000"},
        {-2.25, u"-2.250000000000000000"},
        {1.0 / 3, u"0.333333333333333300"},
        {123456.789, u"123456.789000000000000000"},
        {1e20, u"1E20"},
        {1e15, u"1E15"},
        {0x1p-30, u"9.313225746154785E-10"},
    };
    for (const FloatCase& c : floats) {
        TFixtureItem item(nullptr);
        item.SetRatio(c.Value);
        String text = WriteComponentText(item);
        EXPECT_NE(text.find(u"  Ratio = " + String(c.Text) + u"\r\n"), String::npos) << ToUtf8(text);
        TFixtureItem read(nullptr);
        ReadComponentText(text, read);
        EXPECT_EQ(read.GetRatio(), c.Value) << ToUtf8(c.Text);
    }
}

TEST_F(FormTextTest, ReadsTheOtherSpellingsOfFormFiles)
{
    TFixtureItem item(nullptr);
    // Keywords, property names and enum values may be in any case, and lines may end in a bare LF.
    // The caption joins its parts: the doubled quote gives one, #$41 is hex 41 = 65, the letter A,
    // and the plus sign adds 'b' from the next line. $1F is 16 + 15 = 31, and the s after 2.5 does
    // not change the number.
    ReadComponentText(u"OBJECT X: TFixtureItem\n"
                      u"  caption = 'it''s'#$41 +\n"
                      u"     'b'\n"
                      u"  Count = $1F\n"
                      u"  Ratio = 2.5s\n"
                      u"  Lines = ('one' 'two')\n"
                      u"  Buddy = nil\n"
                      u"  Mode = FMFAST\n"
                      u"END\n",
                      item);
    EXPECT_EQ(item.GetCaption(), u"it'sAb");
    EXPECT_EQ(item.GetCount(), 31);
    EXPECT_EQ(item.GetRatio(), 2.5);
    EXPECT_EQ(item.GetLines().Count(), 2);
    EXPECT_EQ(item.GetMode(), TFixtureMode::fmFast);
}

TEST_F(FormTextTest, LoadedRunsOnceEverythingIsInPlaceThenTheFlagsAreClear)
{
    std::unique_ptr<TComponent> root = ReadComponentText(kSceneText);
    // The root first, then file order; references are set, csReading is already clear.
    EXPECT_EQ(FixtureLog(),
              (std::vector<std::string>{"Loaded Root csLoading", "Loaded First csLoading buddy Second",
                                        "Loaded Panel csLoading", "Loaded Inner csLoading buddy Root",
                                        "Loaded Second csLoading"}));
    auto& first = dynamic_cast<TFixtureItem&>(*root->FindComponent(u"First"));
    // First has a Count line, so its setter ran during the read, when both flags were set. In
    // Loaded, csReading was already gone.
    EXPECT_EQ(StateText(first.StateAtSetCount), "csLoading|csReading");
    EXPECT_EQ(StateText(root->GetComponentState()), "");
    for (Integer i = 0; i < root->ComponentCount(); ++i)
        EXPECT_EQ(StateText(root->Components(i)->GetComponentState()), "");
}

TEST_F(FormTextTest, ReadingIntoAnExistingRootReusesItsComponentsByName)
{
    TFixtureItem root(nullptr);
    root.SetName(u"Old");
    TFixtureItem& second = MakeItem(root, "Second");
    ReadComponentText(kSceneText, root);
    EXPECT_EQ(root.GetName(), u"Root");
    // Second was there before, and First, Panel and Inner are new: 1 + 3 = 4.
    EXPECT_EQ(root.ComponentCount(), 4);
    EXPECT_EQ(root.FindComponent(u"Second"), &second);
    EXPECT_EQ(second.GetCount(), 5);
    EXPECT_EQ(root.Components(0), &second); // kept its place; the others were added
}

// Tells whether the exception is an E or derives from it. The tests catch the common base class,
// so the table of cases keeps one of these functions for the class it expects.
template <class E>
bool IsA(const Exception& e)
{
    return dynamic_cast<const E*>(&e) != nullptr;
}

TEST_F(FormTextTest, BadFormFilesRaiseWithTheLine)
{
    struct Case
    {
        const char16_t* Text;
        std::function<bool(const Exception&)> Class;
        const char16_t* Message;
    };
    const String head = u"object X: TFixtureItem\r\n";
    const Case cases[] = {
        {u"  Count = 1\r\n", IsA<EParserError>, u"'end' expected on line 3"},
        {u"  Caption = 'abc\r\nend\r\n", IsA<EParserError>, u"Unterminated string on line 2"},
        {u"  Caption = 'a' +\r\nend\r\n", IsA<EParserError>, u"String expected on line 3"},
        {u"  Data = {0A1}\r\nend\r\n", IsA<EParserError>, u"Invalid binary value on line 2"},
        {u"  Flags = [ffRed,]\r\nend\r\n", IsA<EParserError>, u"Identifier expected on line 2"},
        {u"  Count = 12abc\r\nend\r\n", IsA<EParserError>, u"Invalid number on line 2"},
        {u"  Lines.Strings = (\r\n    'a'\r\n    5)\r\nend\r\n", IsA<EParserError>,
         u"String expected on line 4"},
        {u"  Count = 1\r\n  object Y: TFixtureItem\r\n  end\r\n  Tag = 1\r\nend\r\n", IsA<EParserError>,
         u"'end' expected on line 5"},
        {u"end\r\nend\r\n", IsA<EParserError>, u"End of file expected on line 3"},
        {u"  Colour = 1\r\nend\r\n", IsA<EReadError>,
         u"Error reading X.Colour on line 2: Property Colour does not exist"},
        {u"  Options.Nope = 1\r\nend\r\n", IsA<EReadError>,
         u"Error reading X.Options.Nope on line 2: Property Options.Nope does not exist"},
        {u"  Count = 'a'\r\nend\r\n", IsA<EReadError>,
         u"Error reading X.Count on line 2: Invalid property value"},
        {u"  Count = 3000000000\r\nend\r\n", IsA<EReadError>,
         u"Error reading X.Count on line 2: Invalid property value"},
        {u"  Mode = fmWarp\r\nend\r\n", IsA<EReadError>,
         u"Error reading X.Mode on line 2: Invalid property value"},
        {u"  Flags = [ffPink]\r\nend\r\n", IsA<EReadError>,
         u"Error reading X.Flags on line 2: Invalid property value"},
        {u"  Buddy = Nobody\r\nend\r\n", IsA<EReadError>,
         u"Error reading X.Buddy on line 2: No component named Nobody"},
        {u"  Count = -1\r\nend\r\n", IsA<EArgumentOutOfRangeException>,
         u"Error reading X.Count on line 2: Count must not be negative"},
        {u"  object Y: TNoSuch\r\n  end\r\nend\r\n", IsA<EClassNotFound>,
         u"Class TNoSuch not found on line 2"},
        {u"  object Y: TFixtureItem\r\n  end\r\n  object Y: TFixtureItem\r\n  end\r\nend\r\n",
         IsA<EComponentError>, u"A component named Y already exists on line 4"},
    };
    for (const Case& c : cases) {
        String text = head + c.Text;
        try {
            ReadComponentText(text);
            ADD_FAILURE() << "no error for " << ToUtf8(text);
        } catch (const Exception& e) {
            EXPECT_TRUE(c.Class(e)) << e.what();
            EXPECT_EQ(ToUtf8(e.Message()), ToUtf8(c.Message));
        }
    }
    EXPECT_THROW(ReadComponentText(u"obj X: TFixtureItem\r\nend\r\n"), EParserError);
}

TEST_F(FormTextTest, AFailedReadFreesWhatItMadeAndClearsTheFlags)
{
    TFixtureItem root(nullptr);
    TFixtureItem& keep = MakeItem(root, "Keep");
    const char16_t* text = u"object Root: TFixtureItem\r\n"
                           u"  object Keep: TFixtureItem\r\n"
                           u"    Count = 9\r\n"
                           u"  end\r\n"
                           u"  object Made: TFixtureItem\r\n"
                           u"  end\r\n"
                           u"  object Bad: TNoSuch\r\n"
                           u"  end\r\n"
                           u"end\r\n";
    // The unknown class comes last, when Keep has been reused and Made has been created, so the
    // clean-up has both kinds to deal with.
    EXPECT_THROW(ReadComponentText(text, root), EClassNotFound);
    EXPECT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(StateText(root.GetComponentState()), "");
    EXPECT_EQ(StateText(keep.GetComponentState()), "");
    // One entry proves two things: Keep was not destroyed, and no Loaded ran for a tree that was
    // never completed.
    EXPECT_EQ(FixtureLog(), (std::vector<std::string>{"Destroy Made"}));
}

} // namespace
} // namespace kz::test
