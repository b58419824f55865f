// A host of the classic face: logs on to a profile on a small mailbox that it makes, lets the user
// pick a folder, shows the folder's properties and messages, and runs send/receive.
//
//     kz-mail-folders FOLDER
//
// With $KZ_DEMO_OUT set and no display, each window is saved there as a picture and closed.
#include <VCL.fKzMAPIFolderDialog.h>
#include <VCL.uKzMAPIOutlook.h>

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Strings.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace kz;

namespace {

const char* gPictures = nullptr; // where windows are saved when there is no display

void Folder(const fs::path& p)
{
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(p / sub);
}

void Message(const fs::path& folder, int n, const std::string& from, const std::string& subject)
{
    std::ofstream(folder / "cur" / (std::to_string(1760000000 + n) + ".demo.host:2,S"))
        << "From: " << from << "\r\nTo: you@example.org\r\nSubject: " << subject
        << "\r\nDate: Mon, 1 Dec 2025 09:0" << n % 10 << ":00 +0100\r\n\r\nHello.\r\n";
}

void MakeMailbox(const fs::path& base)
{
    fs::path box = base / "Maildir";
    Folder(box);
    for (const char* f :
         {".Sent", ".Drafts", ".Trash", ".Work", ".Work.Projects", ".Work.Reports", ".Family"})
        Folder(box / f);
    Message(box, 1, "Ann Smith <ann@example.org>", "Welcome to the demo");
    Message(box / ".Work.Projects", 2, "Bob Jones <bob@example.net>", "Project plan");
    Message(box / ".Work.Projects", 3, "Carol White <carol@example.com>", "Re: Project plan");
    Message(box / ".Work.Projects", 4, "Dan Brown <dan@example.org>", "Figures for December");
    fs::create_directories(base / "home" / "mail");
    std::string program = std::system("command -v mbsync >/dev/null 2>&1") == 0 ? "mbsync" : "echo";
    std::ofstream(base / "home" / "mail" / "profiles.ini")
        << "[General]\nDefaultProfile=Demo\n\n[Profile Demo]\nStore=Personal Folders\n"
        << "Store.Personal Folders.Path=" << box.string() << "\nSendReceive=Check\n"
        << "SendReceive.Check.Program=" << program << "\nSendReceive.Check.Arg=--version\n";
    setenv("KZ_HOME", (base / "home").c_str(), 1);
}

/// Without a display: once the next modal window shows, `act` runs on it, the window is saved as
/// `name`.png and closed by its button `close`.
void WhenShown(const std::string& name, const QString& close, std::function<void(QWidget*)> act = {})
{
    if (!gPictures) return;
    auto* timer = new QTimer();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        timer->stop();
        timer->deleteLater();
        if (act) act(w);
        QApplication::processEvents();
        w->grab().save(QString::fromStdString(std::string(gPictures) + "/" + name + ".png"));
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == close) b->click();
    });
    timer->start();
}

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
    const char* out = std::getenv("KZ_DEMO_OUT");
    if (out && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        gPictures = out;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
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
