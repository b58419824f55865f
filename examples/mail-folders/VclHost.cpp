// A host of the classic face: logs on to a profile on a small mailbox that it makes, lets the user
// pick a folder, shows the folder's properties and messages, and runs send/receive.
//
//     kz-mail-folders FOLDER
//
// With $KZ_DEMO_OUT set and no display, each window is saved there as a picture and closed.
#include <VCL.fKzMAPIFolderDialog.h>
#include <VCL.uKzMAPIOutlook.h>

#include "Host.h"

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Strings.h>

#include <QTreeWidget>

#include <iostream>

using namespace kz;
using namespace host;

namespace {

void OpenProjects(QWidget* w)
{
    auto* tree = w->findChild<QTreeWidget*>();
    auto items = tree->findItems("Work", Qt::MatchExactly | Qt::MatchRecursive);
    if (items.isEmpty()) return;
    items.first()->setExpanded(true); // lists the subfolders, as a click on the arrow does
    auto projects = tree->findItems("Projects", Qt::MatchExactly | Qt::MatchRecursive);
    if (!projects.isEmpty()) tree->setCurrentItem(projects.first());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: kz-mail-folders FOLDER\n";
        return 2;
    }
    PicturesWithoutDisplay();
    MakeMailbox(argv[1]);
    try {
        vcl::Application().SetTitle(u"Mail folders");
        vcl::TKzMAPISession session(nullptr);
        session.Logon();
        vcl::TKzMAPIFolderDialog dialog(nullptr);
        dialog.SetMAPISession(&session);
        // The default kinds leave the inbox out; this host lists every kind.
        dialog.SetDisplayFolderTypes(dialog.GetDisplayFolderTypes() +
                                     vcl::TKzMAPIDisplayFolderType::dftInbox);
        WhenShown("mail-folder-dialog", "OK", OpenProjects);
        if (!dialog.Execute()) return 0;
        std::cout << "chosen: " << ToUtf8(dialog.GetMsgStoreName()) << " / " << ToUtf8(dialog.GetFolderName())
                  << "\n";

        Ref<IKzMAPIMsgStore> store =
            session.OpenMsgStore(dialog.GetMsgStoreID(), malBestAccess, false, false);
        Ref<IKzMAPIFolder> folder = store->OpenEntry(dialog.GetFolderID(), malBestAccess);
        WhenShown("mail-properties", "&Close");
        KzShowProperties(*folder);
        WhenShown("mail-fields", "&Close");
        KzShowFields(folder->GetContentsTable(0).Get());

        vcl::TKzOutlookSyncObjects sync(session.GetIntSession().Get(), nullptr);
        sync.OnProgress = [](vcl::TKzOutlookSyncObject*, vcl::TKzSyncObjectState, const String& line, Integer,
                             Integer) { std::cout << "send/receive: " << ToUtf8(line) << "\n"; };
        sync.OnSyncEnd = [](vcl::TKzOutlookSyncObject*) { std::cout << "send/receive ended\n"; };
        sync.FlushQueues(true);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
