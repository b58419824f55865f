/*
 * Drives the wait dialog component and its owner form through real widgets and checks what a user
 * would see. The fixture shows an owner, creates the component under it and collects the
 * exceptions that reach the application. Its tests move the component between psIdle and psRun,
 * directly or through StartModal, then look at the form behind GetWaitDlg, the owner's enabled
 * state and the stored values. The last two tests need no fixture and check the form's resource
 * and the panel edges.
 */
#include "VCL.fKzWaitDlg.h"

#include <kz/desktop/QtHost.h>
#include <kz/rtl/FormStreams.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kz;
using namespace kz::vcl;

namespace {

class WaitDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler captures the fixture, so TearDown has to clear it before the fixture goes
        // away.
        Application().OnException = [this](TObject*, const std::exception& e) {
            handled.push_back(e.what());
        };
        owner = std::make_unique<TForm>(nullptr);
        owner->SetBounds(100, 100, 300, 200);
        owner->Show();
        dlg = new TKzWaitDlg(owner.get());
    }
    void TearDown() override
    {
        // The owner frees dlg with itself, unless a test has already deleted it. Events still
        // queued are run at the end, so that they do not reach the next test.
        owner.reset();
        Application().OnException = nullptr;
        desktop::ProcessMessages();
    }
    bool OwnerEnabled() { return desktop::IsWindowEnabled(owner->GetHandle()); }
    std::unique_ptr<TForm> owner;
    TKzWaitDlg* dlg = nullptr;
    std::vector<std::string> handled;
};

TEST_F(WaitDlgTest, TheCaptionNamesTheWork)
{
    dlg->SetProcessType(TKzProcessType::ptCopy);
    dlg->SetProcessState(TKzProcessState::psRun);
    // A process type supplies the whole phrase with its full stop. A caption set by the caller is
    // put after "Busy with" as it stands, and reaches the form that is already up.
    EXPECT_EQ(dlg->GetWaitDlg()->GetCaption(), u"Busy with copying.");
    EXPECT_FALSE(OwnerEnabled());
    EXPECT_TRUE(dlg->GetWaitDlg()->Animation->GetActive()); // without the host's clip, the common one
    dlg->SetCaption(u"export");
    EXPECT_EQ(dlg->GetWaitDlg()->GetCaption(), u"Busy with export");
    dlg->SetMainTxt(u"Reading");
    EXPECT_EQ(dlg->GetWaitDlg()->lblRegel1->GetCaption(), u"Reading");
    EXPECT_EQ(dlg->GetWaitDlg()->btnCancel->GetCaption(), u"Cancel");
    dlg->SetProcessState(TKzProcessState::psIdle);
    EXPECT_TRUE(OwnerEnabled());
}

TEST_F(WaitDlgTest, ProgressStaysInRange)
{
    struct
    {
        // With the maximum at 100, SetProgress keeps a value to the nearest end of the range: 150
        // becomes 100 and -5 becomes 0.
        Integer Set, Stored;
    } rows[] = {{150, 100}, {-5, 0}, {40, 40}};
    for (const auto& row : rows) {
        dlg->SetProgress(row.Set);
        EXPECT_EQ(dlg->GetProgress(), row.Stored);
    }
    dlg->SetProgress(80);
    // DoProgress adds to the position and does not stop at the end: 80 + 30 = 110 passes 100, so
    // it starts again at 0.
    dlg->DoProgress(30);
    EXPECT_EQ(dlg->GetProgress(), 0);
    dlg->SetProgressMax(-3);
    EXPECT_EQ(dlg->GetProgressMax(), 0);
    // A new form takes the maximum before the position, so a position above 100 shows.
    dlg->SetProgressMax(200);
    dlg->SetProgress(150);
    dlg->SetProcessState(TKzProcessState::psRun);
    EXPECT_EQ(dlg->GetWaitDlg()->ProgressBar->GetPosition(), 150);
}

TEST_F(WaitDlgTest, ARealClickOnCancelCancelsTheWork)
{
    dlg->SetBtnCancelEnabled(true);
    bool sawCancel = false;
    int steps = 0;
    dlg->StartModal(
        [&](TKzWaitDlg* d, void* data) {
            EXPECT_EQ(data, &steps);
            auto* button = desktop::NativeWidget(*d->GetWaitDlg()->btnCancel);
            // The click must arrive while the procedure is busy, so a timer sends it. With the
            // button as the timer's context, nothing is clicked if the button is gone by then.
            QTimer::singleShot(30, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
            // Each qWait lets events run, which is how the timer and the click get through. If no
            // cancel arrives, the limit of 2000 ends the loop and the check on steps fails.
            for (; steps < 2000 && !d->GetCanceled(); ++steps)
                QTest::qWait(1);
            // Read inside the procedure, because the component is idle again once StartModal
            // returns.
            sawCancel = d->GetCanceled();
        },
        &steps);
    EXPECT_TRUE(sawCancel);
    EXPECT_LT(steps, 2000);
    EXPECT_EQ(dlg->GetProcessState(), TKzProcessState::psIdle);
    EXPECT_TRUE(OwnerEnabled());
}

TEST_F(WaitDlgTest, OnCancelClickCanRefuse)
{
    // The handler gets the flag by reference and has the last word: with false, the click leaves
    // the work running.
    dlg->OnCancelClick = [](bool& cancel) { cancel = false; };
    dlg->SetBtnCancelEnabled(true);
    dlg->SetProcessState(TKzProcessState::psRun);
    QTest::mouseClick(desktop::NativeWidget(*dlg->GetWaitDlg()->btnCancel), Qt::LeftButton);
    EXPECT_FALSE(dlg->GetCanceled());
    EXPECT_EQ(dlg->GetProcessState(), TKzProcessState::psRun);
}

TEST_F(WaitDlgTest, AFailingProcedureEndsNormallyWithItsMessage)
{
    // The exception does not leave StartModal. Its text is kept in ErrorMsg, it goes once to the
    // application's OnException, and the owner is enabled as after a normal end.
    dlg->StartModal([](TKzWaitDlg*, void*) { throw Exception(u"disk full"); }, nullptr);
    EXPECT_EQ(dlg->GetErrorMsg(), u"disk full");
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], "disk full");
    EXPECT_TRUE(OwnerEnabled());
    EXPECT_FALSE(dlg->GetInModal());
}

TEST_F(WaitDlgTest, StartAndStopNeedAModalRunAndHideGoesIdle)
{
    // Outside StartModal, Start does not leave psIdle and Stop does not leave psRun, while Hide
    // does end the run.
    dlg->Start();
    EXPECT_EQ(dlg->GetProcessState(), TKzProcessState::psIdle);
    dlg->SetProcessState(TKzProcessState::psRun);
    dlg->Stop();
    EXPECT_EQ(dlg->GetProcessState(), TKzProcessState::psRun);
    dlg->Hide();
    EXPECT_EQ(dlg->GetProcessState(), TKzProcessState::psIdle);
}

TEST_F(WaitDlgTest, TheOwnersActivateHandlerComesBack)
{
    dlg->SetProcessState(TKzProcessState::psRun);
    EXPECT_TRUE(owner->OnActivate); // redirected while the dialog is up
    dlg->SetProcessState(TKzProcessState::psIdle);
    EXPECT_FALSE(owner->OnActivate);
    int activated = 0;
    owner->OnActivate = [&](TObject*) { ++activated; };
    dlg->SetProcessState(TKzProcessState::psRun);
    // Freeing the component while it runs returns it to idle first.
    delete dlg;
    // ASSERT, because calling an empty handler on the next line would throw.
    ASSERT_TRUE(owner->OnActivate);
    owner->OnActivate(owner.get());
    EXPECT_EQ(activated, 1);
    EXPECT_TRUE(OwnerEnabled());
}

TEST_F(WaitDlgTest, AQuitMessageMetWhileWorkingIsDropped)
{
    desktop::HWND window =
        desktop::AllocateHWnd([](desktop::UINT, desktop::WPARAM, desktop::LPARAM) { return 0; });
    desktop::PostMessage(window, desktop::WM_QUIT, 0, 0);
    // GetCanceled also works through waiting messages, so this one call takes WM_QUIT off the
    // queue without counting it as a cancel. PM_NOREMOVE then only looks.
    EXPECT_FALSE(dlg->GetCanceled());
    desktop::TMsg msg;
    EXPECT_FALSE(desktop::PeekMessage(msg, window, 0, 0, desktop::PM_NOREMOVE));
    desktop::DeallocateHWnd(window);
}

TEST_F(WaitDlgTest, ItsFormTextReadsBack)
{
    dlg->SetName(u"Wait1");
    dlg->SetCaption(u"export");
    dlg->SetMainTxt(u"Line one");
    dlg->SetProcessType(TKzProcessType::ptDelete);
    dlg->SetBtnCancelEnabled(true);
    owner->SetName(u"Main");
    String text = WriteComponentText(*owner);
    EXPECT_NE(text.find(u"ProcessType = ptDelete"), String::npos);
    TForm again(nullptr);
    ReadComponentText(text, again);
    // Comparing the whole text catches any written property that is lost or changed on the way,
    // not just those checked below.
    EXPECT_EQ(WriteComponentText(again), text);
    auto* read = dynamic_cast<TKzWaitDlg*>(again.FindComponent(u"Wait1"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCaption(), u"export");
    EXPECT_TRUE(read->GetBtnCancelEnabled());
}

// The dialog's own form comes from its form resource: the font, the common clip that the
// animation shows before a process type chooses one, and the borderless panel under the controls.
TEST(WaitDlgForm, ItsResourceHoldsFontAndClip)
{
    Application();
    TFrmKzWaitDlg form(nullptr);
    EXPECT_EQ(form.GetFont().GetName(), u"MS Sans Serif");
    EXPECT_EQ(form.GetFont().GetHeight(), -11);
    ASSERT_NE(form.Animation, nullptr);
    EXPECT_EQ(form.Animation->GetCommonAVI(), TCommonAVI::aviCopyFile);
    EXPECT_EQ(form.Animation->GetStopFrame(), 22);
    EXPECT_EQ(form.Panel1->GetAlign(), TAlign::alClient);
    EXPECT_EQ(form.Panel1->GetBevelOuter(), TBevelCut::bvNone);
}

// A new panel has the frameworks' raised edge; the edge is streamed where it differs and drawn.
TEST(WaitDlgForm, PanelsStreamAndDrawTheirOuterEdge)
{
    Application();
    TForm form(nullptr);
    form.SetName(u"Host");
    auto* raised = new TPanel(&form);
    raised->SetName(u"Raised");
    raised->SetParent(&form);
    auto* flat = new TPanel(&form);
    flat->SetName(u"Flat");
    flat->SetParent(&form);
    flat->SetBevelOuter(TBevelCut::bvNone);
    auto* lowered = new TPanel(&form);
    lowered->SetName(u"Lowered");
    lowered->SetParent(&form);
    lowered->SetBevelOuter(TBevelCut::bvLowered);
    // The raised edge is light at the top left and dark at the bottom right; no edge is plain.
    auto edges = [](TPanel* panel) {
        panel->SetBounds(0, 0, 40, 30);
        // grab paints the panel by itself, so it does not matter that the form is hidden and the
        // panels overlap. The two pixels are opposite corners of the 40 by 30 image.
        const QImage image = static_cast<QWidget*>(panel->NativeWidget())->grab().toImage();
        return std::pair(image.pixel(0, 0), image.pixel(39, 29));
    };
    const auto [raisedTop, raisedBottom] = edges(raised);
    const auto [flatTop, flatBottom] = edges(flat);
    EXPECT_NE(raisedTop, raisedBottom);
    EXPECT_EQ(flatTop, flatBottom);
    EXPECT_NE(edges(lowered).first, raisedTop);
    const String text = WriteComponentText(form);
    // bvRaised is the default and is not written, so the raised panel read back below gets its
    // edge from the constructor.
    EXPECT_EQ(text.find(u"BevelOuter = bvRaised"), String::npos);
    EXPECT_NE(text.find(u"BevelOuter = bvNone"), String::npos);
    EXPECT_NE(text.find(u"BevelOuter = bvLowered"), String::npos);
    TForm again(nullptr);
    ReadComponentText(text, again);
    auto bevel = [&](const char16_t* name) {
        return dynamic_cast<TPanel*>(again.FindComponent(name))->GetBevelOuter();
    };
    EXPECT_EQ(bevel(u"Raised"), TBevelCut::bvRaised);
    EXPECT_EQ(bevel(u"Flat"), TBevelCut::bvNone);
    EXPECT_EQ(bevel(u"Lowered"), TBevelCut::bvLowered);
}

} // namespace
