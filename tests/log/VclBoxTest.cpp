/*
 * Checks how button sets become box types, what the box functions show and answer, and that the
 * cursor stack unwinds. A box call blocks until it is answered, so a TLater set up before the call
 * presses the button from within it, and the braces end that helper before the next box opens. The
 * timeout test sets none and lets the box run out.
 */
#include "Support.h"
#include "VCL.uKzBoxes.h"

#include <kz/base/Logger.h>
#include <kz/rtl/Exceptions.h>

#include <QMessageBox>

#include <gtest/gtest.h>

using namespace kz;
using namespace kz::vcl;

namespace {

TEST(VclBoxTest, ButtonSetsGiveTheSystemsBoxTypes)
{
    struct Case
    {
        TKzButtons Buttons;
        desktop::UINT Type;
    };
    // The type is a button set plus an icon: {bYes, bNo, bIconQuestion} gives 4 + 32. Two icons do
    // not add up, since error beats question and leaves 16. {bNo, bIgnore} matches no set, so only
    // the icon's 48 remains.
    for (const Case& c :
         {Case{{bOK, bIconInformation}, 0 + 64}, Case{{bYes, bNo, bIconQuestion}, 4 + 32},
          Case{{bCancel, bYes, bNo, bIconQuestion}, 3 + 32}, Case{{bCancel, bRetry, bIconQuestion}, 5 + 32},
          Case{{bAbort, bRetry, bIgnore, bIconQuestion}, 2 + 32}, Case{{bOK, bCancel}, 1},
          Case{{bOK, bIconError, bIconQuestion}, 16}, Case{{bNo, bIgnore, bIconExclamation}, 48},
          Case{{}, 0}})
        EXPECT_EQ(boxes::BoxType(c.Buttons), c.Type) << c.Buttons.ToBits();
}

TEST(VclBoxTest, ACaptionOfBlanksShowsTheApplicationsTitle)
{
    Application().SetTitle(u"Kz test");
    QString title;
    {
        test::TLater later(
            50, [&] { test::ClickBoxButton("OK", nullptr, &title); }, test::IsBoxOpen);
        KzMsgBoxInfo(u"Hello", u"   ");
    }
    EXPECT_EQ(title, "Kz test");
    {
        test::TLater later(
            50, [&] { test::ClickBoxButton("OK", nullptr, &title); }, test::IsBoxOpen);
        // Blanks around real text stay; only a caption of nothing but blanks gives way to the
        // title.
        KzMsgBoxWarning(u"Hello", u" Own ");
    }
    EXPECT_EQ(title, " Own ");
}

TEST(VclBoxTest, WrappersShowTheirButtonsAndAnswerThePressedOne)
{
    QString text;
    {
        test::TLater later(
            50, [&] { test::ClickBoxButton("Ignore", &text); }, test::IsBoxOpen);
        EXPECT_EQ(KzMsgBoxAbortRetryIgnore(u"Disk \u00e9 full", u""), desktop::IDIGNORE);
    }
    EXPECT_EQ(text, QString::fromUtf8("Disk \u00e9 full"));
    {
        test::TLater later(
            50, [] { test::ClickBoxButton("No"); }, test::IsBoxOpen);
        EXPECT_EQ(KzMsgBoxYesNoCancel(u"Save?", u""), desktop::IDNO);
    }
    {
        test::TLater later(
            50, [] { test::ClickBoxButton("Retry"); }, test::IsBoxOpen);
        // The 5000 ms limit lies far beyond the press at about 50 ms, so the answer comes from the
        // button.
        EXPECT_EQ(KzMsgBoxRetryCancel(u"Again?", 5000, u""), desktop::IDRETRY);
    }
}

TEST(VclBoxTest, ABoxThatTimesOutAnswersCancel)
{
    auto start = GetTickCount64();
    EXPECT_EQ(KzMsgBoxYesNo(u"Nobody answers", 300, u""), desktop::IDCANCEL);
    // The bound stays 50 ms below the timeout, leaving room for coarse clocks and timers.
    EXPECT_GE(GetTickCount64() - start, 250u);
}

TEST(VclBoxTest, TheBaseLibraryAsksThroughTheYesNoBox)
{
    test::TLater later(
        50, [] { test::ClickBoxButton("Yes"); }, test::IsBoxOpen);
    // The qualified name picks the base library's function, which answers a truth value; the one
    // in kz::vcl answers a button id.
    EXPECT_TRUE(::kz::KzMsgBoxYesNo(u"Proceed?", u"Question"));
}

TEST(VclBoxTest, CursorsComeBackInPushOrder)
{
    TCursor first = Screen().GetCursor();
    KzPushCursor(crHourGlass);
    KzPushCursor(crHandPoint);
    EXPECT_EQ(Screen().GetCursor(), crHandPoint);
    KzPopCursor();
    EXPECT_EQ(Screen().GetCursor(), crHourGlass);
    KzPopCursor();
    EXPECT_EQ(Screen().GetCursor(), first);
    try {
        // Two pushes allow two pops. The third finds nothing to restore, throws, and leaves the
        // cursor as it was.
        KzPopCursor();
        FAIL() << "a third pop must fail";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Assertion failure (VCL.uKzBoxes, line ", 0), 0u) << e.what();
    }
    EXPECT_EQ(Screen().GetCursor(), first);
}

} // namespace
