#pragma once
// What both mail hosts do: make a small mailbox and a profile on it, and, without a display,
// save each modal window as a picture and close it.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace host {

namespace fs = std::filesystem;

inline const char* gPictures = nullptr; // where windows are saved when there is no display

inline void Folder(const fs::path& p)
{
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(p / sub);
}

inline void Message(const fs::path& folder, int n, const std::string& from, const std::string& subject)
{
    std::ofstream(folder / "cur" / (std::to_string(1760000000 + n) + ".demo.host:2,S"))
        << "From: " << from << "\r\nTo: you@example.org\r\nSubject: " << subject
        << "\r\nDate: Mon, 1 Dec 2025 09:0" << n % 10 << ":00 +0100\r\n\r\nHello.\r\n";
}

inline void MakeMailbox(const fs::path& base)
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
inline void WhenShown(const std::string& name, const QString& close, std::function<void(QWidget*)> act = {})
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

/// Without a display, windows are saved under $KZ_DEMO_OUT on Qt's offscreen platform.
inline void PicturesWithoutDisplay()
{
    const char* out = std::getenv("KZ_DEMO_OUT");
    if (out && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        gPictures = out;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

} // namespace host
