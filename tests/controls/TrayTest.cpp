// The tray icon in a real notification area: run under a virtual display with a tray (with-tray).
#include "VCL.uKzTrayIcon.h"

#include <kz/desktop/QtHost.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace kz;
using namespace kz::vcl;

namespace {

// Finds Qt's internal widgets by their meta-object class name, as they have no public type to cast
// to. Hidden widgets are passed over, and null means that nothing matches yet, which lets callers
// poll while the event loop creates the widget.
QWidget* WidgetOfClass(const char* name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (std::strcmp(w->metaObject()->className(), name) == 0 && w->isVisible()) return w;
    return nullptr;
}

class TrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves SetUp before anything is created and the test body does not run.
        // TearDown still does, and resetting an empty owner does nothing.
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb")
            GTEST_SKIP() << "needs a virtual display with a tray";
        setenv("KZ_HOME", std::filesystem::temp_directory_path().c_str(), 1);
        Application();
        // The tray may register some time after the display starts, so this polls for up to 100 x
        // 50 ms = 5 s. qWait runs the event loop meanwhile; a plain sleep would keep Qt from
        // noticing the tray.
        for (int i = 0; i < 100 && !QSystemTrayIcon::isSystemTrayAvailable(); ++i)
            QTest::qWait(50);
        ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
        // The form is the owner passed to the tray icon, the menu and its items. Their raw
        // pointers are never deleted here; TearDown resets the form alone.
        owner = std::make_unique<TForm>(nullptr);
        tray = new TKzTrayIcon(owner.get());
        menu = new TPopupMenu(owner.get());
        open = new TMenuItem(owner.get());
        open->SetCaption(u"Open");
        open->SetDefault(true);
        open->OnClick = [this](TObject*) { ++opened; };
        quit = new TMenuItem(owner.get());
        quit->SetCaption(u"Quit");
        quit->OnClick = [this](TObject*) { ++quits; };
        menu->Items().Add(open);
        menu->Items().Add(quit);
        tray->SetPopupMenu(menu);
        TBitmap picture(22, 22);
        picture.GetCanvas().Brush().SetColor(RGB(40, 120, 220));
        picture.GetCanvas().FillRect(Rect(3, 3, 19, 19));
        picture.GetCanvas().Brush().SetColor(clWhite);
        picture.GetCanvas().FillRect(Rect(8, 6, 14, 16));
        TIcon icon;
        icon.SetHandle(TIcon::CreateHandle(picture.NativeImage()));
        tray->SetIconHint(u"Kz|Kz controls");
        tray->SetIcon(icon);
        // Waits up to 2 s for the icon's widget but asserts nothing; the tests that click the icon
        // look it up again and check it for null.
        for (int i = 0; i < 40 && !WidgetOfClass("QSystemTrayIconSys"); ++i)
            QTest::qWait(50);
    }
    void TearDown() override { owner.reset(); }
    std::unique_ptr<TForm> owner;
    TKzTrayIcon* tray = nullptr;
    TPopupMenu* menu = nullptr;
    TMenuItem* open = nullptr;
    TMenuItem* quit = nullptr;
    int opened = 0, quits = 0;
};

TEST_F(TrayTest, ADoubleClickOnTheIconRunsTheDefaultItem)
{
    EXPECT_TRUE(tray->GetIconVisible());
    QWidget* icon = WidgetOfClass("QSystemTrayIconSys");
    ASSERT_NE(icon, nullptr);
    QTest::mouseDClick(icon, Qt::LeftButton);
    // The loop ends at the first run of the item, and the exact count then also fails if the one
    // double click has already run it twice.
    for (int i = 0; i < 40 && !opened; ++i)
        QTest::qWait(25);
    EXPECT_EQ(opened, 1);
}

TEST_F(TrayTest, ARightClickPopsTheMenuUp)
{
    QWidget* icon = WidgetOfClass("QSystemTrayIconSys");
    ASSERT_NE(icon, nullptr);
    bool shown = false;
    // The timer is armed before the click because a popup menu may run its own event loop, in
    // which case the click would not return until the menu closes. The timer can fire inside that
    // loop and choose the item. The later wait of up to 2 s outlasts its 300 ms, so the captured
    // locals are still alive.
    QTimer::singleShot(300, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        shown = true;
        // Quit was added after Open, so the last action is the one that raises quits.
        QAction* last = popup->actions().last();
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(last).center());
    });
    QTest::mouseClick(icon, Qt::RightButton);
    for (int i = 0; i < 80 && !quits; ++i)
        QTest::qWait(25);
    EXPECT_TRUE(shown);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(menu->GetPopupComponent(), tray);
}

TEST_F(TrayTest, ABalloonShowsAndAClickOnItIsReported)
{
    int shown = 0, clicked = 0;
    tray->OnBalloonShow = [&](TObject*) { ++shown; };
    tray->OnBalloonClicked = [&](TObject*) { ++clicked; };
    ASSERT_TRUE(tray->ShowBalloonTip(TKzTrayIconBalloonType::btInfo, u"Kz", u"All folders are up to date"));
    QWidget* balloon = nullptr;
    for (int i = 0; i < 40 && !(balloon = WidgetOfClass("QBalloonTip")); ++i)
        QTest::qWait(25);
    ASSERT_NE(balloon, nullptr);
    QTest::qWait(300);
    // The picture is taken only when the variable names a folder: a 280 x 100 strip from the top
    // right corner of the screen, grabbed before the click below can close the balloon.
    if (const char* docs = std::getenv("KZ_SCREENSHOTS")) {
        QScreen* screen = QGuiApplication::primaryScreen();
        screen->grabWindow(0, screen->geometry().width() - 280, 0, 280, 100)
            .save(QString(docs) + "/tray.png");
    }
    QTest::mouseClick(balloon, Qt::LeftButton, {}, QPoint(20, 20));
    for (int i = 0; i < 40 && !clicked; ++i)
        QTest::qWait(25);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(clicked, 1);
}

// A balloon that goes without a click or a time-out, replaced by another or taken with the icon,
// reports its hide; one that timed out or was clicked does not.
TEST_F(TrayTest, ABalloonThatGoesUnansweredReportsItsHide)
{
    int shown = 0, hidden = 0, closed = 0;
    tray->OnBalloonShow = [&](TObject*) { ++shown; };
    tray->OnBalloonHide = [&](TObject*) { ++hidden; };
    tray->OnBalloonClose = [&](TObject*) { ++closed; };
    // Takes the counter by reference, so it sees what the handlers add while qWait runs them.
    // After at most 2 s it returns the value reached, and the caller's comparison then shows the
    // real count.
    auto waitFor = [](const int& count, int value) {
        for (int i = 0; i < 80 && count < value; ++i)
            QTest::qWait(25);
        return count;
    };
    ASSERT_TRUE(tray->ShowBalloonTip(TKzTrayIconBalloonType::btInfo, u"Kz", u"First"));
    ASSERT_EQ(waitFor(shown, 1), 1);
    ASSERT_TRUE(tray->ShowBalloonTip(TKzTrayIconBalloonType::btWarning, u"Kz", u"Second"));
    ASSERT_EQ(waitFor(shown, 2), 2);
    EXPECT_EQ(hidden, 1); // the first, replaced
    tray->RemoveIcon();
    EXPECT_EQ(waitFor(hidden, 2), 2); // the second, with the icon
    EXPECT_EQ(closed, 0);

    tray->AddIcon();
    tray->SetBalloonTipTimeout(100);
    ASSERT_TRUE(tray->ShowBalloonTip(TKzTrayIconBalloonType::btInfo, u"Kz", u"Short"));
    ASSERT_EQ(waitFor(closed, 1), 1);
    tray->RemoveIcon();
    // No hide is expected here, so there is no count to wait for; the fixed pause gives a wrongly
    // sent one time to arrive before the total is compared with the earlier 2.
    QTest::qWait(100);
    EXPECT_EQ(hidden, 2);
}

} // namespace
