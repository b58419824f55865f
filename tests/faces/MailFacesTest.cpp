// Both mail libraries in one process, linked in either order: the library whose start-up ran last
// installed the core's hooks last, yet each face's session shows its own face's dialog and viewers.
// The program is built twice, once for each order (KZ_FACES_SUITE, KZ_CLASSIC_STARTS_LAST).
#include "../mail/MailFixture.h"

#include <FMX.uKzMAPIFolderDialog.h>
#include <VCL.uKzMAPIFolderDialog.h>

#include <kz/desktop/Vcl.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>

using namespace kz;
using namespace mailtest;

namespace {

const bool kOffscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

/// The modal windows that `run` showed, each as its title and its buttons' texts; each window is
/// closed as soon as it shows.
std::vector<QStringList> ModalsDuring(const std::function<void()>& run)
{
    std::vector<QStringList> seen;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        QStringList about{w->windowTitle()};
        for (QPushButton* b : w->findChildren<QPushButton*>())
            about << b->text();
        seen.push_back(about);
        w->close();
    });
    timer.start();
    run();
    return seen;
}

class KZ_FACES_SUITE : public MailHome
{
protected:
    void SetUp() override
    {
        MailHome::SetUp();
        vcl::Application();
    }
    /// A logged-on session component of a face, its store's root and that root's hierarchy table.
    template <class Session>
    struct Face
    {
        Face()
        {
            session.Logon();
            root = session.OpenDefaultMsgStore(malBestAccess, false)->GetDefaultFolder(32, 0, 0);
            table = root->GetHierarchyTable(0);
        }
        Session session{nullptr};
        Ref<IKzMAPIFolder> root;
        Ref<IKzMAPITable> table;
    };
};

TEST_F(KZ_FACES_SUITE, TheLinkOrderDecidesWhichStartUpRanLast)
{
    // A session that no face made gets the hooks installed last.
    Ref<IKzMAPIFolderDialog> dialog;
    MAPICheck(LoggedOnSession()->CreateFolderDialog(dialog));
    bool classicLast = dynamic_cast<vcl::TKzMAPIFolderDialogImpl*>(dialog.Get()) != nullptr;
    EXPECT_EQ(classicLast, KZ_CLASSIC_STARTS_LAST);
    EXPECT_EQ(dynamic_cast<fmx::TKzMAPIFolderDialogImpl*>(dialog.Get()) != nullptr, !KZ_CLASSIC_STARTS_LAST);
}

TEST_F(KZ_FACES_SUITE, EachFacesSessionShowsItsOwnFolderDialog)
{
    Face<vcl::TKzMAPISession> classic;
    vcl::TKzMAPIFolderDialog classicDialog(nullptr);
    classicDialog.SetMAPISession(&classic.session);
    bool answer = true;
    std::vector<QStringList> shown = ModalsDuring([&] { answer = classicDialog.Execute(); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first(), "Select a folder...");
    EXPECT_TRUE(shown[0].contains("OK"));
    EXPECT_FALSE(answer);

    Face<fmx::TKzMAPISession> styled;
    fmx::TKzMAPIFolderDialog styledDialog(nullptr);
    styledDialog.SetMAPISession(&styled.session);
    answer = true;
    shown = ModalsDuring([&] { answer = styledDialog.Execute(); });
    EXPECT_TRUE(shown.empty()) << "the FireMonkey picker shows nothing";
    EXPECT_FALSE(answer);
}

TEST_F(KZ_FACES_SUITE, EachFacesObjectsAndTablesShowInItsOwnViewers)
{
    Face<vcl::TKzMAPISession> classic;
    Face<fmx::TKzMAPISession> styled;
    std::vector<QStringList> shown = ModalsDuring([&] {
        KzShowProperties(*classic.root);
        KzShowProperties(*styled.root);
        KzShowFields(classic.table.Get());
        KzShowFields(styled.table.Get());
    });
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], (QStringList{"MAPI Properties", "&To Clipboard", "&Close"}));
    EXPECT_EQ(shown[1], (QStringList{"MAPI Properties", "Close"}));
    EXPECT_EQ(shown[2], (QStringList{"MAPI Fields", "&To Clipboard", "&Close"}));
    EXPECT_EQ(shown[3], (QStringList{"Form4", "Close"}));
}

TEST_F(KZ_FACES_SUITE, AnObjectKeepsItsFacesViewerAfterItsSessionHasGone)
{
    Ref<IKzMAPIFolder> classicRoot, styledRoot;
    {
        Face<vcl::TKzMAPISession> classic;
        Face<fmx::TKzMAPISession> styled;
        classicRoot = classic.root;
        styledRoot = styled.root;
    }
    std::vector<QStringList> shown = ModalsDuring([&] {
        KzShowProperties(*classicRoot);
        KzShowProperties(*styledRoot);
    });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (QStringList{"MAPI Properties", "&To Clipboard", "&Close"}));
    EXPECT_EQ(shown[1], (QStringList{"MAPI Properties", "Close"}));
}

} // namespace
