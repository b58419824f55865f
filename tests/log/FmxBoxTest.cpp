#include "FMX.uKzBoxes.h"
#include "Support.h"

#include <kz/base/Logger.h>

#include <gtest/gtest.h>

using namespace kz;
using namespace kz::fmx;

namespace {

TEST(FmxBoxTest, BoxesAnswerThePressedButtonAndTimeOutAsCancel)
{
    Application().SetTitle(u"Kz styled");
    QString title;
    {
        test::TLater later(
            50, [&] { test::ClickBoxButton("Yes", nullptr, &title); }, test::IsBoxOpen);
        EXPECT_EQ(fmx::KzMsgBoxYesNo(u"Go on?", u""), desktop::IDYES);
    }
    EXPECT_EQ(title, "Kz styled");
    EXPECT_EQ(fmx::KzMsgBoxYesNoCancel(u"Nobody answers", 300, u"Waiting"), desktop::IDCANCEL);
    test::TLater later(
        50, [] { test::ClickBoxButton("No"); }, test::IsBoxOpen);
    EXPECT_FALSE(::kz::KzMsgBoxYesNo(u"Through the base library?", u""));
}

} // namespace
