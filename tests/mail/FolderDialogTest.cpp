// The folder dialog of both faces, driven by real clicks on the classic form.
#include "MailFixture.h"
#include "UiHelpers.h"

#include <VCL.fKzMAPIFolderDialog.h>

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Strings.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kz;
using namespace mailtest;

namespace {

// Gives the tests a logged-on session component and a folder dialog attached to it, both made
// without an owner, so the two pointers alone free them. A test registers its clicks with
// WhenModal before it calls Execute, because Execute does not return until the dialog is closed.
// The static helpers work on the widget that the callback receives.
class FolderDialogTest : public MailHome
{
protected:
    void SetUp() override
    {
        // The mail home comes first: it sets KZ_HOME and writes the profile that Logon needs. The
        // application object follows, since Qt wants its QApplication before the first widget is
        // built.
        MailHome::SetUp();
        vcl::Application();
        session = std::make_unique<vcl::TKzMAPISession>(nullptr);
        session->Logon();
        dialog = std::make_unique<vcl::TKzMAPIFolderDialog>(nullptr);
        dialog->SetMAPISession(session.get());
    }
    void TearDown() override
    {
        // The dialog goes before the session it points to. Events still posted are then run while
        // the mail home exists, and the folders on disk are deleted last.
        dialog.reset();
        session.reset();
        QApplication::processEvents();
        MailHome::TearDown();
    }
    static QTreeWidget* Tree(QWidget* w) { return w->findChild<QTreeWidget*>(); }
    // Compares the whole label, so a button labelled "&OK" would not match "OK". Returns null when
    // no label matches.
    static QPushButton* Button(QWidget* w, const QString& text)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    /// Expands an item by a click on its branch arrow.
    static void Open(QTreeWidget* tree, const QString& text)
    {
        QTreeWidgetItem* item = FindItem(tree, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        // The item rectangle is in viewport coordinates, so the item has to be scrolled into view
        // before a click can hit it.
        tree->scrollToItem(item);
        QRect r = tree->visualItemRect(item);
        // The item rectangle starts right of the branch column, so half an indentation to its left
        // is the middle of the arrow. With a left edge of 40 and an indentation of 20 the click
        // lands at x = 30.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() - tree->indentation() / 2, r.center().y()));
        QApplication::processEvents();
        // A click on the arrow toggles, so opening an item that is already open would collapse it
        // and fail here. A failed ASSERT ends just this helper; the calling callback goes on.
        ASSERT_TRUE(item->isExpanded()) << text.toStdString();
    }
    // Selects an item by a click on its middle. An item below a collapsed parent has no visible
    // rectangle, so the parents must be opened first. Unlike Open, this does not scroll.
    static void Pick(QTreeWidget* tree, const QString& text)
    {
        QTreeWidgetItem* item = FindItem(tree, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    static QStringList Texts(QTreeWidget* tree)
    {
        // The iterator goes depth first, parent before children, and also visits collapsed
        // branches. The list therefore shows which items exist, not which are visible: "Work"
        // appears without "Projects" as long as nobody has opened it.
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(0);
        return out;
    }
    // The session is declared before the dialog, so that the dialog is destroyed first even
    // without TearDown.
    std::unique_ptr<vcl::TKzMAPISession> session;
    std::unique_ptr<vcl::TKzMAPIFolderDialog> dialog;
};

TEST_F(FolderDialogTest, ANestedFolderIsPickedByClicks)
{
    QStringList shown;
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Select a folder...");
        QTreeWidget* tree = Tree(w);
        Open(tree, "Work");
        Open(tree, "Projects");
        Pick(tree, "Alpha");
        // The texts are copied while the dialog is open and compared after Execute, when its
        // widgets need no longer exist.
        shown = Texts(tree);
        EXPECT_EQ(w->findChild<QLineEdit*>()->text(), "Alpha");
        Shot(w, "folder-dialog");
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->GetFolderName(), u"Alpha");
    EXPECT_EQ(dialog->GetMsgStoreName(), u"Personal Folders");
    // Names alone would not prove the identifiers right, so the store and folder are opened again
    // through the session by the returned IDs.
    Ref<IKzMAPIMsgStore> store = session->OpenMsgStore(dialog->GetMsgStoreID(), malBestAccess, false, false);
    EXPECT_EQ(store->OpenEntry(dialog->GetFolderID(), malBrowse)->GetPropString(PR_DISPLAY_NAME), u"Alpha");
    // The default kinds leave the inbox out.
    EXPECT_EQ(shown, (QStringList{"Personal Folders", "Contacts", "Drafts", "Sent", "Trash", "Work",
                                  "Projects", "Alpha"}));
}

TEST_F(FolderDialogTest, ChangingTheStoreGivesResultsOfTheNewStore)
{
    WhenModal([&](QWidget* w) {
        QTreeWidget* tree = Tree(w);
        // A folder of the first store is selected before the change. If that selection survived,
        // the result would be "Work" instead of the new store's root.
        Pick(tree, "Work");
        auto* combo = w->findChild<QComboBox*>();
        combo->setFocus();
        // Down on the focused, closed combo box moves from the first store of the profile,
        // Personal Folders, to the second, Archive.
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentText(), "Archive");
        EXPECT_EQ(Texts(tree), (QStringList{"Archive", "2025"}));
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(dialog->Execute());
    // No folder was clicked after the change, so the new store's root is the result. It carries
    // the store's own name, which is why both names are "Archive".
    EXPECT_EQ(dialog->GetMsgStoreName(), u"Archive");
    EXPECT_EQ(dialog->GetFolderName(), u"Archive");
    Ref<IKzMAPIMsgStore> store = session->OpenMsgStore(dialog->GetMsgStoreID(), malBestAccess, false, false);
    EXPECT_EQ(store->GetPropString(PR_DISPLAY_NAME), u"Archive");
    EXPECT_EQ(store->OpenEntry(dialog->GetFolderID(), malBrowse)->FolderType(), 32u)
        << "the root of the new store";
}

TEST_F(FolderDialogTest, AStoreChangeThatFailsLeavesTheDialogOnTheShownStore)
{
    std::vector<std::string> errors;
    // Errors raised while the dialog is open arrive at the application handler instead of leaving
    // Execute, so they are collected there and counted afterwards.
    vcl::Application().OnException = [&](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    std::string personal = Snapshot(Personal);
    WhenModal([&](QWidget* w) {
        QTreeWidget* tree = Tree(w);
        Pick(tree, "Work");
        // The other store's tree goes away while the dialog is open (an unmounted disk).
        fs::rename(Archive, Home / "Archive.gone");
        auto* combo = w->findChild<QComboBox*>();
        combo->setFocus();
        // The key press asks for Archive, whose folder was just renamed away. The combo box, the
        // tree, the selected item and the edit field must all still show the old store afterwards.
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentText(), "Personal Folders");
        EXPECT_TRUE(Texts(tree).contains("Work"));
        EXPECT_EQ(tree->currentItem()->text(0), "Work");
        EXPECT_EQ(w->findChild<QLineEdit*>()->text(), "Work");
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    bool ok = dialog->Execute();
    // The handler refers to the local error list and is stored in the application object, which
    // outlives this test. It is cleared before the first ASSERT, since that could return early;
    // for this reason the result of Execute is kept in a variable.
    vcl::Application().OnException = nullptr;
    ASSERT_TRUE(ok);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
    EXPECT_EQ(dialog->GetMsgStoreName(), u"Personal Folders");
    EXPECT_EQ(dialog->GetFolderName(), u"Work");
    Ref<IKzMAPIMsgStore> store = session->OpenMsgStore(dialog->GetMsgStoreID(), malBestAccess, false, false);
    EXPECT_EQ(store->GetPropString(PR_DISPLAY_NAME), u"Personal Folders");
    EXPECT_EQ(store->OpenEntry(dialog->GetFolderID(), malBrowse)->GetPropString(PR_DISPLAY_NAME), u"Work");
    // Personal is compared alone because the test itself renamed Archive.
    EXPECT_EQ(Snapshot(Personal), personal);
}

TEST_F(FolderDialogTest, AStoreWhoseFolderIsMissingIsLeftOutAndTheOthersArePicked)
{
    // The folder is never created. Its store is put in front so that it would be the first choice
    // if the dialog did not skip it.
    Stores.insert(Stores.begin(), {"Unplugged", Home / "Unplugged"});
    WriteProfiles();
    // The session logged on in SetUp with the earlier profile, so it logs off and on to take up
    // the rewritten one.
    session->Logoff();
    session->Logon();
    WhenModal([&](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>();
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText(), "Personal Folders");
        Pick(Tree(w), "Sent");
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->GetMsgStoreName(), u"Personal Folders");
    EXPECT_EQ(dialog->GetFolderName(), u"Sent");
}

TEST_F(FolderDialogTest, ServerWrittenFoldersShowDecodedAndOrphansArePickedUnderTheirParent)
{
    // The name is in the modified UTF-7 that IMAP servers use for folder names; the dialog must
    // show the umlaut, as the expected list below has it.
    MakeFolder(Personal / ".Entw&APw-rfe");
    // No ".Orphan" folder is made, yet "Orphan" has to appear as a parent that can be opened.
    MakeFolder(Personal / ".Orphan.Child");
    AddMessage(Personal / ".Orphan.Child", "1700000005.5.host", "Kept");
    // Taken after the folders and the message are in place and before the new logon. The
    // comparison at the end thus covers logon, browsing and opening the result, and shows that the
    // absent parent was not created on disk.
    std::string before = Snapshot(Home);
    session->Logoff();
    session->Logon();
    QStringList shown;
    WhenModal([&](QWidget* w) {
        QTreeWidget* tree = Tree(w);
        Open(tree, "Orphan");
        Pick(tree, "Child");
        shown = Texts(tree);
        Shot(w, "folder-dialog-server-tree");
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(shown,
              (QStringList{"Personal Folders", "Contacts", "Drafts", QString::fromUtf8("Entw\u00fcrfe"),
                           "Orphan", "Child", "Sent", "Trash", "Work"}));
    EXPECT_EQ(dialog->GetFolderName(), u"Child");
    Ref<IKzMAPIMsgStore> store = session->OpenMsgStore(dialog->GetMsgStoreID(), malBestAccess, false, false);
    EXPECT_EQ(store->OpenEntry(dialog->GetFolderID(), malBrowse)->GetContentsTable(0)->RowCount(), 1);
    EXPECT_EQ(Snapshot(Home), before);
}

TEST_F(FolderDialogTest, ANestedInitialFolderIsOpenedAndSelected)
{
    WhenModal([&](QWidget* w) {
        QTreeWidget* tree = Tree(w);
        Open(tree, "Work");
        Open(tree, "Projects");
        Pick(tree, "Alpha");
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(dialog->Execute());
    TKzMAPIEntryID alpha = dialog->GetFolderID();
    // A second dialog has no state from the first run, so the preselection can come just from the
    // two initial IDs.
    auto fresh = std::make_unique<vcl::TKzMAPIFolderDialog>(nullptr);
    fresh->SetMAPISession(session.get());
    fresh->SetInitialMsgStoreID(dialog->GetMsgStoreID());
    fresh->SetInitialFolderID(alpha);
    WhenModal([&](QWidget* w) {
        QTreeWidget* tree = Tree(w);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0), "Alpha");
        // Alpha lies two levels below the root's children, so its parents must have been opened
        // for it without a click.
        EXPECT_TRUE(FindItem(tree, "Projects")->isExpanded());
        EXPECT_EQ(w->findChild<QLineEdit*>()->text(), "Alpha");
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(fresh->Execute());
    EXPECT_EQ(fresh->GetFolderName(), u"Alpha");
    EXPECT_TRUE(fresh->GetFolderID() == alpha);
    // An initial folder of the other store opens nothing and selects the root.
    fresh->SetInitialMsgStoreID(Variant::Null{});
    // Archive now stands first and no initial store is set, so the dialog starts there. The
    // initial folder is still Alpha of Personal Folders, which Archive does not contain.
    Stores = {{"Archive", Archive}, {"Personal Folders", Personal}};
    WriteProfiles();
    session->Logoff();
    session->Logon();
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Select a folder...");
        EXPECT_EQ(Tree(w)->currentItem()->text(0), "Archive");
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(fresh->Execute());
    EXPECT_EQ(fresh->GetFolderName(), u"Archive");
}

TEST_F(FolderDialogTest, KindsAndHandlersDecideWhatIsListedAndCollapsingListsOnce)
{
    dialog->SetDisplayFolderTypes(dialog->GetDisplayFolderTypes() + vcl::TKzMAPIDisplayFolderType::dftInbox);
    // The handler changes the flag for "Work" alone and leaves the other folders as the dialog
    // judged them. Hiding "Work" also hides what lies below it.
    dialog->OnIsValidFolder = [](TObject* sender, IKzMAPIFolder* f, bool& valid) {
        if (f->GetPropString(PR_DISPLAY_NAME) == u"Work") valid = false;
    };
    QStringList shown;
    WhenModal([&](QWidget* w) {
        QTreeWidget* tree = Tree(w);
        QTreeWidgetItem* root = FindItem(tree, "Personal Folders");
        // The root is collapsed and opened again by a click. If opening filled the branch a second
        // time, the expected list would hold its folders twice.
        root->setExpanded(false);
        Open(tree, "Personal Folders");
        shown = Texts(tree);
        QTest::mouseClick(Button(w, "Cancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(dialog->Execute());
    EXPECT_EQ(shown, (QStringList{"Personal Folders", "Inbox", "Contacts", "Drafts", "Sent", "Trash"}));
}

TEST_F(FolderDialogTest, CancelKeepsThePreviousResultsAndTheInitialFolderIsPreselected)
{
    WhenModal([&](QWidget* w) {
        Pick(Tree(w), "Sent");
        QTest::mouseClick(Button(w, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(dialog->Execute());
    // The first run's result serves twice: as the initial folder of the second run and as the
    // value that Escape must leave untouched, although "Trash" is picked before it.
    TKzMAPIEntryID chosen = dialog->GetFolderID();
    dialog->SetInitialMsgStoreID(dialog->GetMsgStoreID());
    dialog->SetInitialFolderID(chosen);
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->findChild<QLineEdit*>()->text(), "Sent");
        EXPECT_EQ(Tree(w)->currentItem()->text(0), "Sent");
        Pick(Tree(w), "Trash");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->Execute());
    EXPECT_EQ(dialog->GetFolderName(), u"Sent");
    EXPECT_TRUE(dialog->GetFolderID() == chosen);
}

TEST_F(FolderDialogTest, WithoutStoreChoiceOnlyTheInitialStoreIsListed)
{
    dialog->SetAllowSelectMsgStore(false);
    // Without a choice of store and without an initial store there is nothing to list, so Execute
    // raises before a dialog appears. FAIL returns from the test and throws nothing, so the catch
    // below cannot hide it.
    try {
        dialog->Execute();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"There are no valid messagestores!");
    }
    Ref<IKzMAPITable> stores = session->GetMsgStoresTable();
    // The table follows the profile, so one step past the first row is Archive. Taking the second
    // store shows that the initial ID decides and not the order.
    stores->MoveFirst();
    stores->MoveNext();
    dialog->SetInitialMsgStoreID(stores->ColumnValue(PR_ENTRYID));
    WhenModal([&](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>();
        EXPECT_FALSE(combo->isEnabled());
        EXPECT_EQ(combo->count(), 1);
        EXPECT_EQ(combo->currentText(), "Archive");
        QTest::mouseClick(Button(w, "Cancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(dialog->Execute());
}

TEST_F(FolderDialogTest, AStoreHandlerCanHideAStore)
{
    dialog->OnIsValidMessageStore = [](TObject*, IKzMAPIMsgStore* s, bool& valid) {
        valid = s->GetPropString(PR_DISPLAY_NAME) != u"Personal Folders";
    };
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->findChild<QComboBox*>()->count(), 1);
        EXPECT_EQ(w->findChild<QComboBox*>()->currentText(), "Archive");
        QTest::mouseClick(Button(w, "Cancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(dialog->Execute());
}

TEST_F(FolderDialogTest, WithoutASessionItRaisesAndFreeingTheSessionClearsIt)
{
    // The session is freed while the dialog still refers to it. The dialog must drop its pointer,
    // or Execute would use a freed object instead of raising.
    session.reset();
    EXPECT_EQ(dialog->GetMAPISession(), nullptr);
    try {
        dialog->Execute();
        FAIL();
    } catch (const EKzMAPIException& e) {
        EXPECT_EQ(e.Message(), u"No session specified!");
        EXPECT_EQ(e.ErrorCode(), E_FAIL);
    }
}

TEST_F(FolderDialogTest, AnInactiveSessionRaisesFromExecute)
{
    // The session component stays assigned but is logged off. Execute raises in this state and
    // does not log on by itself.
    session->Logoff();
    EXPECT_THROW(dialog->Execute(), EKzMAPIException);
}

} // namespace
