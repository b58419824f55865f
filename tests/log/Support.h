#pragma once
// Helpers of the log tests: acting on boxes, menus and dialogs as a user would.
#include <kz/desktop/Messages.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

namespace kz::test {

/// Runs `action` once, at the first look every `ms` at which `ready` holds (from the start when
/// none is given), unless the object goes first.
class TLater
{
public:
    TLater(int ms, std::function<void()> action, std::function<bool()> ready = nullptr);
    ~TLater();

private:
    QTimer FTimer;
    bool FDone = false;
};

/// What is open: a message box, the save dialog, a popup menu.
bool IsBoxOpen();
bool IsSaveDialogOpen();
bool IsMenuOpen();

/// Clicks the button whose text (without '&') is `text` in the active modal box; answers the
/// box's text through `boxText` when given.
void ClickBoxButton(const QString& text, QString* boxText = nullptr, QString* title = nullptr);
/// Types a file name into the active save dialog and presses Return.
void AcceptSaveDialog(const QString& fileName);
/// Chooses the item of the open popup menu whose text is `text`.
void ChooseMenuItem(const QString& text);
/// A right click or a double click, as the window system would deliver it, on a point of a
/// widget that sits in a shown window.
void RightClick(QWidget* widget, QPoint at);
void DoubleClick(QWidget* widget, QPoint at);
/// Lets the event loop run until `done` holds or `ms` pass; answers `done()`.
bool WaitFor(const std::function<bool()>& done, int ms = 5000);
/// A fresh folder under the temporary folder, removed with the object.
struct TTempFolder
{
    TTempFolder();
    ~TTempFolder();
    std::filesystem::path Path;
};
std::string ReadFile(const std::filesystem::path& path);

} // namespace kz::test
