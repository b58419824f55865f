/*
 * Checks how events travel through form text: the writer stores a handler's name, and the reader
 * looks that name up among the methods registered on the root. MakeForm supplies a root with two
 * such methods, and ReadButton loads text into it and returns the button to examine. A click
 * handler proves that it ran through the shared fixture log, which SetUp empties before each test.
 */
#include "Fixtures.h"

#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>

#include <gtest/gtest.h>

namespace kz::test {
namespace {

class FormEventTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetFixtures(); }

    // A form whose root publishes a click handler that logs the sender and a check handler.
    std::unique_ptr<TFixtureItem> MakeForm()
    {
        auto root = std::make_unique<TFixtureItem>(nullptr);
        // The signature given here is part of the registration: a method can be bound to an event
        // of the same signature, and a mismatch is a read error.
        root->RegisterMethod<void(TObject*)>(u"RootClick", [](TObject* sender) {
            auto* c = dynamic_cast<TComponent*>(sender);
            FixtureLog().push_back("Click " + (c ? ToUtf8(c->GetName()) : std::string("?")));
        });
        root->RegisterMethod<bool(const String&)>(u"RootCheck", [](const String& s) { return s == u"ok"; });
        return root;
    }

    // The button belongs to the root, so the reference is good only while the root keeps it.
    TFixtureButton& ReadButton(TFixtureItem& root, const String& text)
    {
        ReadComponentText(text, root);
        return dynamic_cast<TFixtureButton&>(*root.FindComponent(u"B"));
    }
};

const char16_t* const kFormText = u"object Root: TFixtureItem\r\n"
                                  u"  Count = 0\r\n"
                                  u"  Options.Persist = False\r\n"
                                  u"  object B: TFixtureButton\r\n"
                                  u"    Count = 0\r\n"
                                  u"    Options.Persist = False\r\n"
                                  u"    OnClick = RootClick\r\n"
                                  u"    OnCheck = RootCheck\r\n"
                                  u"  end\r\n"
                                  u"end\r\n";

TEST_F(FormEventTest, NamedHandlersAreWrittenAndReadBackAsTheRootsMethods)
{
    auto original = MakeForm();
    original->SetName(u"Root");
    auto* button = new TFixtureButton(original.get());
    button->SetName(u"B");
    // These handlers act differently from the root's methods of the same name: one logs nothing,
    // the other returns false. After reading, the click logs and "ok" returns true, which shows
    // that just the name was carried over.
    button->SetOnClick({[](TObject*) {}, u"RootClick"});
    button->OnCheck = {[](const String&) { return false; }, u"RootCheck"};
    String text = WriteComponentText(*original);
    EXPECT_EQ(ToUtf8(text), ToUtf8(kFormText));

    auto root = MakeForm();
    TFixtureButton& read = ReadButton(*root, text);
    EXPECT_EQ(ToUtf8(WriteComponentText(*root)), ToUtf8(text));
    ASSERT_TRUE(read.GetOnClick());
    // Reading has already logged the Loaded entries, which would spoil the comparison below.
    FixtureLog().clear();
    read.GetOnClick()(&read);
    EXPECT_EQ(FixtureLog(), (std::vector<std::string>{"Click B"}));
    EXPECT_TRUE(read.OnCheck(u"ok"));
    EXPECT_FALSE(read.OnCheck(u"no"));
}

TEST_F(FormEventTest, HandlersWithoutANameAreNotWritten)
{
    TFixtureItem root(nullptr);
    auto* button = new TFixtureButton(&root);
    button->SetName(u"B");
    button->SetOnClick({[](TObject*) {}, u""});
    // The button's click handler leaves no line in the text. The root was given no name, so its
    // header shows the class alone, without a colon.
    EXPECT_EQ(ToUtf8(WriteComponentText(root)), "object TFixtureItem\r\n"
                                                "  Count = 0\r\n"
                                                "  Options.Persist = False\r\n"
                                                "  object B: TFixtureButton\r\n"
                                                "    Count = 0\r\n"
                                                "    Options.Persist = False\r\n"
                                                "  end\r\n"
                                                "end\r\n");
}

TEST_F(FormEventTest, MethodNamesIgnoreCaseAndNilClearsTheHandler)
{
    auto root = MakeForm();
    TFixtureButton& read = ReadButton(*root, u"object Root: TFixtureItem\r\n"
                                             u"  object B: TFixtureButton\r\n"
                                             u"    OnClick = rootclick\r\n"
                                             u"    OnCheck = RootCheck\r\n"
                                             u"  end\r\n"
                                             u"end\r\n");
    // The handler takes the registered spelling, not the one in the text.
    EXPECT_EQ(ToUtf8(read.GetOnClick().Name), "RootClick");
    // The second read finds B by name and fills the same object, so the reference from the first
    // read stays usable. OnClick is not mentioned in this text and therefore keeps its handler.
    ReadComponentText(u"object Root: TFixtureItem\r\n"
                      u"  object B: TFixtureButton\r\n"
                      u"    OnCheck = nil\r\n"
                      u"  end\r\n"
                      u"end\r\n",
                      *root);
    EXPECT_FALSE(read.OnCheck);
    EXPECT_TRUE(read.OnCheck.Name.empty());
    EXPECT_TRUE(read.GetOnClick());
}

TEST_F(FormEventTest, BadHandlersRaiseWithTheLineAndLeaveNothingBehind)
{
    const struct
    {
        const char16_t* Line;
        const char* Message;
    } cases[] = {
        {u"OnClick = Nope", "Error reading B.OnClick on line 4: Method 'Nope' not found"},
        {u"OnCheck = RootClick", "Error reading B.OnCheck on line 4: Invalid property value"},
        {u"OnClick = 'RootClick'", "Error reading B.OnClick on line 4: Invalid property value"},
        {u"OnClick = Root.RootClick", "Error reading B.OnClick on line 4: Invalid property value"},
    };
    for (const auto& c : cases) {
        auto root = MakeForm();
        String text = String(u"object Root: TFixtureItem\r\n"
                             u"  object B: TFixtureButton\r\n"
                             u"    Count = 1\r\n    ") +
                      c.Line + u"\r\n  end\r\nend\r\n";
        try {
            ReadComponentText(text, *root);
            ADD_FAILURE() << "no error for " << ToUtf8(c.Line);
        } catch (const EReadError& e) {
            EXPECT_EQ(ToUtf8(e.Message()), c.Message);
        }
        // B was created before its handler failed, so the reader has to remove it again; the root
        // itself survives.
        EXPECT_EQ(root->ComponentCount(), 0) << ToUtf8(c.Line);
    }
    TFixtureItem root(nullptr);
    // A method name must be an identifier, as it has to stand unquoted in the form text; the
    // spaces make this one invalid.
    EXPECT_THROW(root.RegisterMethod<void()>(u"Not a name", [] {}), EComponentError);
}

} // namespace
} // namespace kz::test
