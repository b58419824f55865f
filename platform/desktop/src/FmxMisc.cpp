#include "Widgets.h"

#include <kz/desktop/Fmx.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScreen>

namespace kz::fmx {

using desktop::FromQ;
using desktop::ToQ;

TApplication* gApplication = nullptr;

// ---- menus

void TMenuItem::Click()
{
    if (OnClick) OnClick(this);
}

namespace {
void FillMenu(QMenu& menu, TFmxObject& parent, TMenuItem*& chosen)
{
    for (Integer i = 0; i < parent.ChildrenCount(); ++i) {
        auto* item = dynamic_cast<TMenuItem*>(parent.Children(i));
        if (!item) continue;
        if (item->GetText() == u"-") {
            menu.addSeparator();
        } else if (item->ChildrenCount()) {
            FillMenu(*menu.addMenu(ToQ(item->GetText())), *item, chosen);
        } else {
            QAction* action = menu.addAction(ToQ(item->GetText()));
            action->setEnabled(item->GetEnabled());
            QObject::connect(action, &QAction::triggered, &menu, [&chosen, item] { chosen = item; });
        }
    }
}
} // namespace

void TPopupMenu::Popup(double x, double y)
{
    desktop::EnsureApplication();
    QMenu menu;
    TMenuItem* chosen = nullptr;
    FillMenu(menu, *this, chosen);
    menu.exec(QPoint(static_cast<int>(x), static_cast<int>(y)));
    if (chosen) chosen->Click();
}

// ---- the save dialog

TSaveDialog::TSaveDialog(TComponent* owner) : TFmxObject(owner)
{
    Options.Include(TOpenOption::ofHideReadOnly);
    Options.Include(TOpenOption::ofEnableSizing);
}

bool TSaveDialog::Execute()
{
    String name = desktop::RunSaveDialog(Title, DefaultExt, Filter, FilterIndex, FileName, InitialDir,
                                         Options.Contains(TOpenOption::ofOverwritePrompt));
    if (name.empty()) return false;
    FileName = name;
    return true;
}

// ---- platform services

namespace {
class TClipboardService final : public TInterfaced<IFMXClipboardService>
{
public:
    Variant GetClipboard() override
    {
        desktop::EnsureApplication();
        return Variant(FromQ(QGuiApplication::clipboard()->text()));
    }
    void SetClipboard(const Variant& value) override
    {
        desktop::EnsureApplication();
        QGuiApplication::clipboard()->setText(ToQ(value.AsString()));
    }
};
} // namespace

TPlatformServices& TPlatformServices::Current()
{
    static TPlatformServices services;
    return services;
}

Ref<IInterface> TPlatformServices::GetPlatformService(const TGUID& iid)
{
    static Ref<IFMXClipboardService> clipboard(new TClipboardService());
    if (iid == IFMXClipboardService::IID) return Ref<IInterface>(clipboard.Get());
    return nullptr;
}

// ---- messages

TMessageBase::~TMessageBase() = default;

TMessageManager& TMessageManager::DefaultManager()
{
    static TMessageManager manager;
    return manager;
}

Integer TMessageManager::Subscribe(const char* type, TListener listener)
{
    FEntries.push_back({FNextId, type, std::move(listener)});
    return FNextId++;
}

void TMessageManager::Unsubscribe(Integer id)
{
    std::erase_if(FEntries, [&](const TEntry& e) { return e.Id == id; });
}

void TMessageManager::SendMessage(TObject* sender, const TMessageBase& message)
{
    const char* type = typeid(message).name();
    // A listener may subscribe or unsubscribe others; go by id over a snapshot.
    std::vector<Integer> ids;
    for (const TEntry& e : FEntries)
        if (std::strcmp(e.Type, type) == 0) ids.push_back(e.Id);
    for (Integer id : ids) {
        auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Id == id; });
        if (it != FEntries.end()) {
            TListener listener = it->Listener;
            listener(sender, message);
        }
    }
}

// ---- the application and the screen

TApplication::TApplication(TComponent* owner) : TComponent(owner)
{
    desktop::EnsureApplication();
    String program = ExtractFileName(ModuleFileName(nullptr));
    auto dot = program.rfind(u'.');
    FTitle = dot == String::npos || dot == 0 ? program : program.substr(0, dot);
    desktop::SetExceptionSink([this](TObject* sender, std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (...) {
            HandleException(sender);
        }
    });
}

TApplication::~TApplication()
{
    desktop::SetExceptionSink(nullptr);
    if (gApplication == this) gApplication = nullptr;
}

void TApplication::HandleException(TObject* sender)
{
    desktop::DeliverException(sender, OnException, [this](const std::exception& e) { ShowException(e); });
}

void TApplication::ShowException(const std::exception& e)
{
    desktop::MessageBoxW(desktop::GetActiveWindow(), FromUtf8(e.what()), FTitle,
                         desktop::MB_OK | desktop::MB_ICONERROR);
}

void TApplication::ProcessMessages()
{
    desktop::ProcessMessages();
}

TApplication& Application()
{
    if (!gApplication) gApplication = new TApplication(nullptr); // lives as long as the process
    return *gApplication;
}

double TScreen::GetWidth() const
{
    desktop::EnsureApplication();
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

double TScreen::GetHeight() const
{
    desktop::EnsureApplication();
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

TCommonCustomForm* TScreen::GetActiveForm() const
{
    desktop::EnsureApplication();
    return desktop::ControlOf<TCommonCustomForm>(QApplication::activeWindow());
}

TScreen& Screen()
{
    static TScreen screen;
    return screen;
}

// ---- classes for form files

namespace {
const TEnumInfo kAlignLayout{u"TAlignLayout", {u"None", u"Top", u"Bottom", u"Left", u"Right", u"Client"}};
const TEnumInfo kFormPosition{u"TFormPosition",
                              {u"Designed", u"Default", u"DefaultPosOnly", u"DefaultSizeOnly",
                               u"ScreenCenter", u"DesktopCenter", u"MainFormCenter", u"OwnerFormCenter"}};
} // namespace

const TClassInfo& TFmxObject::StaticClassInfo()
{
    using C = TFmxObject;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TFmxObject", {StringProperty<C>(u"StyleName", &C::GetStyleName, &C::SetStyleName)});
    return info;
}

const TClassInfo& TControl::StaticClassInfo()
{
    using C = TControl;
    static const TClassInfo info = TClassInfo::Make<C, TFmxObject>(
        u"TControl",
        {
            EnumProperty<C>(u"Align", &C::GetAlign, &C::SetAlign, kAlignLayout, TAlignLayout::None),
            BooleanProperty<C>(u"Visible", &C::GetVisible, &C::SetVisible, true),
            ComponentProperty<C>(u"PopupMenu", &C::GetPopupMenu, &C::SetPopupMenu),
        });
    return info;
}

const TClassInfo& TStyledControl::StaticClassInfo()
{
    using C = TStyledControl;
    static const TClassInfo info = TClassInfo::Make<C, TControl>(
        u"TStyledControl", {StringProperty<C>(u"StyleLookup", &C::GetStyleLookup, &C::SetStyleLookup)});
    return info;
}

const TClassInfo& TStyleBook::StaticClassInfo()
{
    using C = TStyleBook;
    static const TClassInfo info = TClassInfo::Make<C, TFmxObject>(
        u"TStyleBook", {StringsProperty<C>(u"Resource", &C::GetResource, &C::SetResource)});
    return info;
}

const TClassInfo& TCommonCustomForm::StaticClassInfo()
{
    using C = TCommonCustomForm;
    static const TClassInfo info = TClassInfo::Make<C, TFmxObject>(
        u"TCommonCustomForm", {
                                  StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption),
                                  IntegerProperty<C>(u"ClientWidth", &C::GetWidth, &C::SetWidth),
                                  IntegerProperty<C>(u"ClientHeight", &C::GetHeight, &C::SetHeight),
                                  EnumProperty<C>(u"Position", &C::GetPosition, &C::SetPosition,
                                                  kFormPosition, TFormPosition::DefaultPosOnly),
                                  ComponentProperty<C>(u"StyleBook", &C::GetStyleBook, &C::SetStyleBook),
                              });
    return info;
}

const TClassInfo& TForm::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TForm, TCommonCustomForm>(u"TForm", {});
    return info;
}

const TClassInfo& TTabItem::StaticClassInfo()
{
    using C = TTabItem;
    static const TClassInfo info = TClassInfo::Make<C, TStyledControl>(
        u"TTabItem", {StringProperty<C>(u"Text", &C::GetText, &C::SetText)});
    return info;
}

const TClassInfo& TTabControl::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TTabControl, TStyledControl>(u"TTabControl", {});
    return info;
}

const TClassInfo& TTreeViewItem::StaticClassInfo()
{
    using C = TTreeViewItem;
    static const TClassInfo info = TClassInfo::Make<C, TStyledControl>(
        u"TTreeViewItem", {StringProperty<C>(u"Text", &C::GetText, &C::SetText)});
    return info;
}

const TClassInfo& TTreeView::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TTreeView, TStyledControl>(u"TTreeView", {});
    return info;
}

const TClassInfo& TMenuItem::StaticClassInfo()
{
    using C = TMenuItem;
    static const TClassInfo info = TClassInfo::Make<C, TFmxObject>(
        u"TMenuItem", {
                          StringProperty<C>(u"Text", &C::GetText, &C::SetText),
                          BooleanProperty<C>(u"Enabled", &C::GetEnabled, &C::SetEnabled, true),
                      });
    return info;
}

const TClassInfo& TPopupMenu::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TPopupMenu, TFmxObject>(u"TPopupMenu", {});
    return info;
}

const TClassInfo& TSaveDialog::StaticClassInfo()
{
    using C = TSaveDialog;
    static const TClassInfo info = TClassInfo::Make<C, TFmxObject>(
        u"TSaveDialog", {
                            StringProperty<C>(u"Title", &C::Title, &C::Title),
                            StringProperty<C>(u"DefaultExt", &C::DefaultExt, &C::DefaultExt),
                            StringProperty<C>(u"Filter", &C::Filter, &C::Filter),
                            IntegerProperty<C>(u"FilterIndex", &C::FilterIndex, &C::FilterIndex, 1),
                        });
    return info;
}

void RegisterFmxClasses()
{
    // The face's classes form one group, so that the classic face may use the same names.
    StartClassGroup(TFmxObject::StaticClassInfo());
    for (const TClassInfo* info :
         {&TForm::StaticClassInfo(), &TStyleBook::StaticClassInfo(), &TTabControl::StaticClassInfo(),
          &TTabItem::StaticClassInfo(), &TTreeView::StaticClassInfo(), &TTreeViewItem::StaticClassInfo(),
          &TMenuItem::StaticClassInfo(), &TPopupMenu::StaticClassInfo(), &TSaveDialog::StaticClassInfo()})
        desktop::RegisterFaceClass(*info);
}

void RegisterFaceComponent(const TClassInfo& info)
{
    GroupDescendentsWith(info, TFmxObject::StaticClassInfo());
    RegisterClass(info);
}

} // namespace kz::fmx
