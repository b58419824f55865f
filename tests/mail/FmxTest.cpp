// The FireMonkey face: the shared session body, the dialog that reports Cancel and the virtual
// grids of the viewers.
#include "MailFixture.h"
#include "UiHelpers.h"

#include <FMX.fKzMAPIFields.h>
#include <FMX.fKzMAPIProperties.h>
#include <FMX.uKzMAPIFolderDialog.h>

#include <kz/desktop/QtHost.h>

#include <QTableView>
#include <QTest>

using namespace kz;
using namespace mailtest;

namespace {

class FmxTest : public MailHome
{
protected:
    void SetUp() override
    {
        MailHome::SetUp();
        vcl::Application();
        session = std::make_unique<fmx::TKzMAPISession>(nullptr);
        session->Logon();
    }
    void TearDown() override
    {
        session.reset();
        MailHome::TearDown();
    }
    std::unique_ptr<fmx::TKzMAPISession> session;
};

/// Counts the cells that a viewer reads.
class TCountingTable final : public TInterfaced<IKzMAPITableBase>
{
public:
    explicit TCountingTable(Ref<IKzMAPITable> inner) : FInner(std::move(inner)) {}
    Integer FieldCount() override { return FInner->FieldCount(); }
    String FieldName(Integer i) override { return FInner->FieldName(i); }
    String FieldText(Integer i) override { return ++Reads, FInner->FieldText(i); }
    void MoveFirst() override { FInner->MoveFirst(); }
    bool Eof() override { return FInner->Eof(); }
    void MoveNext() override { FInner->MoveNext(); }
    void MovePrev() override { FInner->MovePrev(); }
    Integer RowCount() override { return FInner->RowCount(); }
    int Reads = 0;

private:
    Ref<IKzMAPITable> FInner;
};

TEST_F(FmxTest, TheSessionSharesTheBodyAndAnswersForItsFace)
{
    EXPECT_EQ(session->GetVersion(), u"8.2.3.13 64-bit");
    EXPECT_EQ(session->GetMsgStoresTable()->RowCount(), 2);
    LongWord handle = 1, tag = 0, pid = 0;
    EXPECT_EQ(session->GetAppHandle(nullptr, handle), S_OK);
    EXPECT_EQ(handle, 0u);
    session->GetProcessID(nullptr, tag, pid);
    EXPECT_EQ(tag, 5000u);
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_EQ(session->OutlookFlushQueues(nullptr, 0), S_OK);
}

TEST_F(FmxTest, TheParentWindowIsTheActiveFireMonkeyFormElseTheMainForm)
{
    fmx::TForm main(nullptr), active(nullptr);
    fmx::Application().SetMainForm(&main);
    LongWord handle = 0;
    EXPECT_EQ(session->GetParentWindow(nullptr, handle), S_OK);
    EXPECT_EQ(handle, main.GetHandle());
    active.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWidget*>(active.NativeWidget())));
    EXPECT_EQ(session->GetParentWindow(nullptr, handle), S_OK);
    EXPECT_EQ(handle, active.GetHandle());
    EXPECT_NE(handle, 0u);
    fmx::Application().SetMainForm(nullptr);
}

TEST_F(FmxTest, TheInProcessFolderDialogReportsCancel)
{
    fmx::TKzMAPIFolderDialog dialog(nullptr);
    dialog.SetMAPISession(session.get());
    EXPECT_EQ(dialog.GetCaption(), u"Select a folder..");
    EXPECT_EQ(dialog.GetDisplayFolderTypes().ToBits(), 0x1FFFDu);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(dialog.GetFolderID().IsEmpty());
}

TEST_F(FmxTest, PropertyCellsAreReadWhole)
{
    Ref<IKzMAPIMsgStore> store = session->OpenDefaultMsgStore(malBestAccess, false);
    fmx::TFrmKzMAPIProperties form(nullptr);
    Ref<IKzMAPIFolder> inbox = store->GetDefaultFolder(2, 0, 0);
    form.SetPropObj(*inbox);
    EXPECT_EQ(form.grdTableValues->GetRowCount(), inbox->Get_Properties().Count());
    EXPECT_EQ(form.CellText(0, 0), u"$FFF0102");
    EXPECT_EQ(form.CellText(2, 0), u"PT_BINARY");
    EXPECT_THROW(form.CellText(6, 0), EListError);

    Ref<IKzMAPIMessage> message;
    MAPICheck(session->GetIntSession()->OpenMsgFile(
        FromUtf8(AddMessage(Personal, "1700000007.7.host", std::string(60, 's')).string()), message));
    fmx::TFrmKzMAPIProperties second(nullptr);
    second.SetPropObj(message->Props());
    bool sawSubject = false, sawHeader = false;
    for (Integer r = 0; r < second.grdTableValues->GetRowCount(); ++r) {
        if (second.CellText(1, r) == u"PR_SUBJECT") sawSubject = second.CellText(3, r) == String(60, u's');
        if (second.CellText(1, r) == u"X-Mailer")
            sawHeader = second.CellText(4, r) == u"x-mailer" &&
                        second.CellText(5, r) == GUIDToString(PS_INTERNET_HEADERS);
    }
    EXPECT_TRUE(sawSubject) << "the FireMonkey grid shows the whole text";
    EXPECT_TRUE(sawHeader);
}

TEST_F(FmxTest, FieldCellsAreTheSameScrolledOrJumpedAndOnlyDrawnCellsAreRead)
{
    for (int i = 0; i < 300; ++i)
        AddMessage(Personal / ".Work", "1700001" + std::to_string(1000 + i) + ".x.host",
                   "Subject " + std::to_string(i));
    Ref<IKzMAPIMsgStore> store = session->OpenDefaultMsgStore(malBestAccess, false);
    Ref<IKzMAPIFolder> work = store->GetDefaultFolder(32, 0, 0);
    Ref<IKzMAPITable> top = work->GetHierarchyTable(0);
    for (top->MoveFirst(); top->ColumnString(PR_DISPLAY_NAME) != u"Work"; top->MoveNext()) {
    }
    work = store->OpenEntry(top->ColumnValue(PR_ENTRYID), malBrowse);

    auto counting = MakeRef<TCountingTable>(work->GetContentsTable(0));
    fmx::TFrmKzMAPIFields shown(nullptr);
    shown.SetTable(counting.Get());
    shown.Show();
    QTest::qWait(50);
    auto* view = static_cast<QTableView*>(shown.grdTableValues->NativeWidget());
    EXPECT_EQ(view->model()->rowCount(), 301);
    EXPECT_GT(counting->Reads, 0);
    EXPECT_LT(counting->Reads, 301 * 5 / 4) << "only the cells in view are read";
    Shot(desktop::NativeWidget(shown), "fmx-field-viewer");
    shown.Close();

    fmx::TFrmKzMAPIFields stepped(nullptr), jumped(nullptr);
    stepped.SetTable(work->GetContentsTable(0).Get());
    jumped.SetTable(work->GetContentsTable(0).Get());
    std::vector<String> forward;
    for (Integer r = 0; r < 301; ++r)
        forward.push_back(stepped.CellText(1, r));
    EXPECT_EQ(forward[1], u"Subject 0");
    for (Integer r : {250, 3, 299, 298, 297, 0, 120, 121})
        EXPECT_EQ(jumped.CellText(1, r), forward[r]) << r;
    for (Integer r = 300; r >= 0; r -= 7)
        EXPECT_EQ(stepped.CellText(1, r), forward[r]) << r;
}

TEST_F(FmxTest, FieldCellsShowTheirRowsWhereverTheTablesCursorStood)
{
    Ref<IKzMAPIMsgStore> store = session->OpenDefaultMsgStore(malBestAccess, false);
    Ref<IKzMAPITable> table = store->GetDefaultFolder(32, 0, 0)->GetHierarchyTable(0);
    std::vector<String> names;
    for (table->MoveFirst(); !table->Eof(); table->MoveNext())
        names.push_back(table->FieldText(1));
    ASSERT_GE(names.size(), 3u);
    // At its first row, past its end (as an earlier viewer leaves it), and in the middle.
    for (int at : {0, static_cast<int>(names.size()), 1}) {
        table->MoveFirst();
        for (int i = 0; i < at; ++i)
            table->MoveNext();
        fmx::TFrmKzMAPIFields form(nullptr);
        form.SetTable(table.Get());
        for (Integer r = 0; r < static_cast<Integer>(names.size()); ++r)
            EXPECT_EQ(form.CellText(1, r), names[r]) << "cursor at " << at << ", row " << r;
    }
}

TEST_F(FmxTest, FmxViewersShowTheirCaptions)
{
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Form4");
        // The viewer is a form of this face: the face's screen and the session's parent window
        // name it, and the classic face knows nothing of it.
        fmx::TCommonCustomForm* active = fmx::Screen().GetActiveForm();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->GetCaption(), u"Form4");
        LongWord handle = 0;
        EXPECT_EQ(session->GetParentWindow(nullptr, handle), S_OK);
        EXPECT_EQ(handle, active->GetHandle());
        EXPECT_EQ(vcl::Screen().GetActiveForm(), nullptr);
        Shot(w, "fmx-field-viewer-window");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    Ref<IKzMAPIMsgStore> store = session->OpenDefaultMsgStore(malBestAccess, false);
    KzShowFields(store->GetDefaultFolder(32, 0, 0)->GetHierarchyTable(0).Get());
    Ref<IKzMAPIFolder> inbox = store->GetDefaultFolder(2, 0, 0);
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "MAPI Properties");
        Shot(w, "fmx-property-viewer");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    KzShowProperties(*inbox);
}

} // namespace
