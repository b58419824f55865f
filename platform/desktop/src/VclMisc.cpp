/*
 * Holds the popup menu, save dialog, clipboard, application and screen objects that sit on Qt's
 * global services. Functions that use the clipboard or the screen call desktop::EnsureApplication
 * first, since Qt needs its application object for them. A menu is a tree of TMenuItem objects
 * that do not own each other; Popup turns it into a temporary QMenu and runs the choice
 * afterwards. TApplication pumps messages in Run until Terminate is called, and receives errors
 * through the exception sink it installs, which ends in HandleException.
 */
#include "Widgets.h"

#include <kz/desktop/Vcl.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QScreen>

namespace kz::vcl {

using desktop::FromQ;
using desktop::ToQ;

TApplication* gApplication = nullptr;

// ---- menus

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem()
{
    // Child items are not owned, so they are only cut loose; a kept FParent would point at a
    // destroyed item. For the same reason the parent's list has to drop this item.
    for (TMenuItem* item : FItems)
        item->FParent = nullptr;
    if (FParent) FParent->Remove(this);
}

TMenuItem* TMenuItem::Items(Integer index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!item) return;
    // An item has one parent at a time, so it leaves the old one first. Adding it again to the
    // same menu therefore moves it to the end.
    if (item->FParent) item->FParent->Remove(item);
    FItems.push_back(item);
    item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* item)
{
    std::erase(FItems, item);
    if (item) item->FParent = nullptr;
}

void TMenuItem::Click()
{
    if (OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(std::make_unique<TMenuItem>(nullptr)) {}

TPopupMenu::~TPopupMenu()
{
    // The items belong to their owners; they only leave the menu.
    while (FItems->Count())
        FItems->Remove(FItems->Items(FItems->Count() - 1));
}

namespace {
// Builds menu from items and calls itself for an item that has children. Such an item becomes a
// submenu without an action connected here, so choosing it does not set chosen. That reference
// leads to a variable in Popup that outlives the menu; the lambda only records the item there.
void FillMenu(QMenu& menu, TMenuItem& items, TMenuItem*& chosen)
{
    for (Integer i = 0; i < items.Count(); ++i) {
        TMenuItem* item = items.Items(i);
        if (item->GetCaption() == u"-") {
            menu.addSeparator();
            continue;
        }
        if (item->Count()) {
            QMenu* sub = menu.addMenu(ToQ(item->GetCaption()));
            FillMenu(*sub, *item, chosen);
            continue;
        }
        QAction* action = menu.addAction(ToQ(item->GetCaption()));
        action->setEnabled(item->GetEnabled());
        if (item->GetDefault()) {
            QFont f = action->font();
            f.setBold(true);
            action->setFont(f);
        }
        QObject::connect(action, &QAction::triggered, &menu, [&chosen, item] { chosen = item; });
    }
}
} // namespace

void TPopupMenu::Popup(Integer x, Integer y)
{
    desktop::EnsureApplication();
    // OnPopup runs before the menu is built, so a handler can still change the items. If the user
    // dismisses the menu, chosen stays null and nothing is clicked.
    if (OnPopup) OnPopup(this);
    QMenu menu;
    TMenuItem* chosen = nullptr;
    FillMenu(menu, *FItems, chosen);
    menu.exec(QPoint(x, y));
    // The chosen item runs once the menu is gone, as a click does.
    if (chosen) chosen->Click();
}

// ---- dialogs and the clipboard

TSaveDialog::TSaveDialog(TComponent* owner) : TComponent(owner)
{
    Options.Include(TOpenOption::ofHideReadOnly);
    Options.Include(TOpenOption::ofEnableSizing);
}

bool TSaveDialog::Execute()
{
    String name = desktop::RunSaveDialog(Title, DefaultExt, Filter, FilterIndex, FileName, InitialDir,
                                         Options.Contains(TOpenOption::ofOverwritePrompt));
    // An empty name means that nothing was chosen, and FileName is then not assigned.
    if (name.empty()) return false;
    FileName = name;
    return true;
}

String TClipboard::GetAsText() const
{
    desktop::EnsureApplication();
    return FromQ(QGuiApplication::clipboard()->text());
}

void TClipboard::SetAsText(const String& text)
{
    desktop::EnsureApplication();
    QGuiApplication::clipboard()->setText(ToQ(text));
}

void TClipboard::Clear()
{
    desktop::EnsureApplication();
    QGuiApplication::clipboard()->clear();
}

TClipboard& Clipboard()
{
    static TClipboard clipboard;
    return clipboard;
}

// ---- the application

TApplication::TApplication(TComponent* owner) : TComponent(owner)
{
    desktop::EnsureApplication();
    String program = ExtractFileName(ModuleFileName(nullptr));
    auto dot = program.rfind(u'.');
    // Cuts the last extension: "tool.v2.exe" becomes "tool.v2". A name without a dot, or with its
    // only dot in front as in ".tool", is kept whole.
    FTitle = dot == String::npos || dot == 0 ? program : program.substr(0, dot);
    FHandle = desktop::AllocateHWnd([this](desktop::UINT m, desktop::WPARAM w, desktop::LPARAM l) {
        return desktop::DefWindowProc(FHandle, m, w, l);
    });
    desktop::SetExceptionSink([this](TObject* sender, std::exception_ptr error) {
        try {
            // HandleException gets no error argument, so the stored exception is thrown again to
            // be the current one while it runs. A null pointer is ignored.
            if (error) std::rethrow_exception(error);
        } catch (...) {
            HandleException(sender);
        }
    });
}

TApplication::~TApplication()
{
    // The sink holds this object's address, so it is removed before anything is torn down.
    desktop::SetExceptionSink(nullptr);
    desktop::DeallocateHWnd(FHandle);
    if (gApplication == this) gApplication = nullptr;
}

Integer TApplication::MessageBox(const String& text, const String& caption, desktop::UINT flags)
{
    desktop::HWND owner = desktop::GetActiveWindow();
    return desktop::MessageBoxW(owner, text, caption.empty() ? FTitle : caption, flags);
}

void TApplication::HandleException(TObject* sender)
{
    desktop::DeliverException(sender, OnException, [this](const std::exception& e) { ShowException(e); });
}

void TApplication::ShowException(const std::exception& e)
{
    String text = FromUtf8(e.what());
    // "Disk full" is shown as "Disk full."; an empty text stays empty.
    if (!text.empty() && text.back() != u'.') text += u'.';
    MessageBox(text, FTitle, desktop::MB_OK | desktop::MB_ICONERROR);
}

void TApplication::ProcessMessages()
{
    desktop::ProcessMessages();
}

void TApplication::HandleMessage()
{
    // Waits for events only when no message was handled, so Run does not spin while idle.
    if (desktop::HandleOneMessage()) return;
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void TApplication::Run()
{
    while (!FTerminated)
        HandleMessage();
}

void TApplication::Terminate()
{
    // The flag is set before the wake-up message, so that Run finds it when it looks again. Run
    // does not reset it, so a later Run returns at once.
    FTerminated = true;
    desktop::PostMessage(FHandle, desktop::WM_NULL, 0, 0); // wakes a waiting Run
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FMainForm) FMainForm = nullptr;
}

TApplication& Application()
{
    if (!gApplication) gApplication = new TApplication(nullptr); // lives as long as the process
    return *gApplication;
}

// ---- the screen

void TScreen::SetCursor(TCursor cursor)
{
    desktop::EnsureApplication();
    if (cursor == FCursor) return;
    // Qt keeps override cursors on a stack. Taking the old one off first leaves at most one entry
    // from here, so going back to crDefault needs a single restore.
    if (FCursor != crDefault) QApplication::restoreOverrideCursor();
    FCursor = cursor;
    if (cursor != crDefault) QApplication::setOverrideCursor(QCursor(desktop::CursorShapeOf(cursor)));
}

TCustomForm* TScreen::GetActiveForm() const
{
    desktop::EnsureApplication();
    return desktop::ControlOf<TCustomForm>(QApplication::activeWindow());
}

namespace {
QRect ScreenArea()
{
    desktop::EnsureApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}
} // namespace

Integer TScreen::GetWidth() const
{
    return ScreenArea().width();
}

Integer TScreen::GetHeight() const
{
    return ScreenArea().height();
}

Integer TScreen::GetPixelsPerInch() const
{
    // A nonzero FPixelsPerInch wins over the screen's own value.
    if (FPixelsPerInch) return FPixelsPerInch;
    desktop::EnsureApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

namespace {
// Collected anew on each call, hidden forms included, in the order in which Qt lists its top-level
// widgets. Don't keep an index across the creation or destruction of a form.
std::vector<TCustomForm*> AllForms()
{
    desktop::EnsureApplication();
    std::vector<TCustomForm*> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = desktop::ControlOf<TCustomForm>(w)) forms.push_back(form);
    return forms;
}
} // namespace

Integer TScreen::FormCount() const
{
    return static_cast<Integer>(AllForms().size());
}

TCustomForm* TScreen::Forms(Integer index) const
{
    auto forms = AllForms();
    if (index < 0 || index >= static_cast<Integer>(forms.size())) RaiseListIndexError(index);
    return forms[static_cast<std::size_t>(index)];
}

std::vector<String> TScreen::Fonts() const
{
    desktop::EnsureApplication();
    std::vector<String> names;
    for (const QString& family : QFontDatabase::families())
        names.push_back(FromQ(family));
    std::sort(names.begin(), names.end());
    return names;
}

TScreen& Screen()
{
    static TScreen screen;
    return screen;
}

} // namespace kz::vcl
