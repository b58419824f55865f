// mail-dialog-scaling: the time to open the folder dialog on a store whose folders hold 20,000
// messages against the same store with empty folders. The dialog reads folders, never messages,
// so the ratio (empty over full) should stay near 1.
#include "Bench.h"

#include <VCL.fKzMAPIFolderDialog.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 20;
constexpr int kMessages = 20000;
constexpr int kRuns = 15;

void MakeStore(const fs::path& root, int messages)
{
    fs::remove_all(root);
    auto folder = [](const fs::path& p) {
        for (const char* sub : {"cur", "new", "tmp"})
            fs::create_directories(p / sub);
    };
    folder(root);
    for (int f = 0; f < kFolders; ++f) {
        fs::path dir = root / (".Folder" + std::to_string(f));
        folder(dir);
        folder(root / (".Folder" + std::to_string(f) + ".Sub"));
        for (int m = f; m < messages; m += kFolders)
            std::ofstream(dir / "cur" / (std::to_string(1700000000 + m) + ".b.host:2,S"))
                << "From: a@example.org\r\nSubject: message " << m << "\r\n\r\nbody\r\n";
    }
}

/// The median time from Execute until the dialog is on screen, in milliseconds.
double OpenTime(const fs::path& home, const fs::path& store)
{
    std::ofstream(home / "mail" / "profiles.ini")
        << "[Profile Main]\nStore=Bench\nStore.Bench.Path=" << store.string() << "\n";
    kz::vcl::TKzMAPISession session(nullptr);
    session.Logon();
    kz::vcl::TKzMAPIFolderDialog dialog(nullptr);
    dialog.SetMAPISession(&session);
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        Clock::time_point start = Clock::now();
        QTimer::singleShot(0, [&] {
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        dialog.Execute();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

kz::bench::Figures DialogScaling()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fs::path base = fs::temp_directory_path() / ("kz-mail-bench-" + std::to_string(getpid()));
    fs::create_directories(base / "home" / "mail");
    setenv("KZ_HOME", (base / "home").c_str(), 1);
    kz::vcl::Application();
    MakeStore(base / "empty", 0);
    MakeStore(base / "full", kMessages);
    double empty = OpenTime(base / "home", base / "empty");
    double full = OpenTime(base / "home", base / "full");
    fs::remove_all(base);
    return {full, empty, empty / full};
}

const kz::bench::Registrar kDialogScaling("mail-dialog-scaling", DialogScaling);

} // namespace
