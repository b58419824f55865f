#include "Widgets.h"

#include <kz/desktop/Fmx.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>

#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace kz::fmx {

extern TApplication* gApplication;

using desktop::FromQ;
using desktop::ToQ;

namespace {
QWidget* W(void* p)
{
    return static_cast<QWidget*>(p);
}
QWidget* NewWidget()
{
    desktop::EnsureApplication();
    return new QWidget();
}
std::vector<TCommonCustomForm*>& AllForms()
{
    static std::vector<TCommonCustomForm*> forms;
    return forms;
}
} // namespace

// ---- objects

TFmxObject::TFmxObject(TComponent* owner) : TComponent(owner) {}

TFmxObject::~TFmxObject()
{
    while (!FChildren.empty())
        delete FChildren.back();
    SetParent(nullptr);
}

void TFmxObject::SetParent(TFmxObject* parent)
{
    if (parent == FParent) return;
    if (parent == this) throw EInvalidOperation(u"An object cannot be its own parent");
    if (FParent) {
        TFmxObject* old = FParent;
        old->ChildRemoved(*this);
        std::erase(old->FChildren, this);
        FParent = nullptr;
    }
    if (!parent) return;
    FParent = parent;
    parent->FChildren.push_back(this);
    parent->ChildAdded(*this);
}

TFmxObject* TFmxObject::Children(Integer index) const
{
    if (index < 0 || index >= ChildrenCount()) RaiseListIndexError(index);
    return FChildren[static_cast<std::size_t>(index)];
}

void TFmxObject::AddObject(TFmxObject* child)
{
    if (child) child->SetParent(this);
}

void TFmxObject::RemoveObject(TFmxObject* child)
{
    if (child && child->FParent == this) child->SetParent(nullptr);
}

Integer TFmxObject::GetIndex() const
{
    if (!FParent) return -1;
    auto& siblings = FParent->FChildren;
    return static_cast<Integer>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void TFmxObject::SetParentComponent(TComponent* parent)
{
    if (auto* p = dynamic_cast<TFmxObject*>(parent)) SetParent(p);
}

void TFmxObject::GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root)
{
    for (TFmxObject* c : FChildren)
        if (c->GetOwner() == &root) proc(*c);
}

// ---- controls

TControl::TControl(TComponent* owner, void* widget) : TFmxObject(owner), FWidget(widget)
{
    if (!FWidget) return;
    desktop::SetControlOf(W(FWidget), this);
    W(FWidget)->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(W(FWidget), &QWidget::customContextMenuRequested, W(FWidget), [this](const QPoint& at) {
        desktop::Guarded(this, [&] {
            if (!FPopupMenu) return;
            QWidget* w = W(FWidget);
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            QPoint global = area ? area->viewport()->mapToGlobal(at) : w->mapToGlobal(at);
            FPopupMenu->SetPopupComponent(this);
            FPopupMenu->Popup(global.x(), global.y());
        });
    });
    new desktop::TEventWatch(W(FWidget), [this](QEvent* e) {
        if (e->type() == QEvent::Resize) {
            Realign();
            Resized();
        }
        if (e->type() == QEvent::Move) Placed();
        return false;
    });
}

TControl::TControl(TComponent* owner) : TControl(owner, NewWidget()) {}

void TControl::Resized()
{
    // A hidden widget hears of its new size only when shown; the setters report it at once, and
    // the event that follows finds nothing new.
    if (!FWidget) return;
    double width = W(FWidget)->width();
    double height = W(FWidget)->height();
    if (width == FResizedWidth && height == FResizedHeight) return;
    FResizedWidth = width;
    FResizedHeight = height;
    Resize();
}

void TControl::TellMoved(TFmxObject& object)
{
    for (Integer i = 0; i < object.ChildrenCount(); ++i) {
        TFmxObject* child = object.Children(i);
        if (auto* control = dynamic_cast<TControl*>(child)) control->Moved();
        TellMoved(*child);
    }
}

void TControl::Placed()
{
    if (!FWidget) return;
    QPoint at = W(FWidget)->pos();
    if (at.x() == FPlacedX && at.y() == FPlacedY) return;
    FPlacedX = at.x();
    FPlacedY = at.y();
    Moved();
    TellMoved(*this); // the children moved in the window with it
}

TControl::~TControl()
{
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    // Children and the parent go first, while this object is still a control.
    while (ChildrenCount())
        delete Children(ChildrenCount() - 1);
    SetParent(nullptr);
    if (FWidget) {
        desktop::SetControlOf(W(FWidget), nullptr);
        delete W(FWidget);
    }
}

void TControl::SetAlign(TAlignLayout align)
{
    FAlign = align;
    if (auto* parent = dynamic_cast<TControl*>(GetParent())) parent->Realign();
    if (auto* form = dynamic_cast<TCommonCustomForm*>(GetParent())) form->Realign();
}

void TControl::Realign()
{
    if (!FWidget) return;
    std::vector<std::pair<QWidget*, desktop::TEdge>> children;
    for (Integer i = 0; i < ChildrenCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(Children(i)); c && c->FWidget && c->FVisible)
            children.emplace_back(W(c->FWidget), static_cast<desktop::TEdge>(c->FAlign));
    desktop::Realign(W(ClientWidget()), children);
}

double TControl::GetWidth() const
{
    return FWidget ? W(FWidget)->width() : 0;
}
double TControl::GetHeight() const
{
    return FWidget ? W(FWidget)->height() : 0;
}
void TControl::SetWidth(double v)
{
    if (!FWidget) return;
    W(FWidget)->resize(static_cast<int>(v), W(FWidget)->height());
    Resized();
}
void TControl::SetHeight(double v)
{
    if (!FWidget) return;
    W(FWidget)->resize(W(FWidget)->width(), static_cast<int>(v));
    Resized();
}

TPointF TControl::GetPosition() const
{
    if (!FWidget) return {};
    QPoint at = W(FWidget)->pos();
    return {static_cast<double>(at.x()), static_cast<double>(at.y())};
}
void TControl::SetPosition(TPointF position)
{
    if (!FWidget) return;
    W(FWidget)->move(static_cast<int>(position.X), static_cast<int>(position.Y));
    Placed();
}
void TControl::SetBounds(double x, double y, double width, double height)
{
    if (!FWidget) return;
    W(FWidget)->setGeometry(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                            static_cast<int>(height));
    Resized();
    Placed();
}

TPointF TControl::GetAbsolutePosition() const
{
    if (!FWidget) return {};
    QWidget* w = W(FWidget);
    QPoint at = w->pos();
    for (QWidget* up = w->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        at += up->pos();
    return {static_cast<double>(at.x()), static_cast<double>(at.y())};
}

void TControl::SetVisible(bool visible)
{
    FVisible = visible;
    if (FWidget && GetParent()) W(FWidget)->setVisible(visible);
}

bool TControl::GetEnabled() const
{
    return !FWidget || W(FWidget)->isEnabled();
}
void TControl::SetEnabled(bool enabled)
{
    if (FWidget) W(FWidget)->setEnabled(enabled);
}

void TControl::SetPopupMenu(TPopupMenu* menu)
{
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = menu;
    if (menu) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    TFmxObject::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::ChildAdded(TFmxObject& child)
{
    auto* c = dynamic_cast<TControl*>(&child);
    if (!c || !c->FWidget || !ClientWidget()) return;
    W(c->FWidget)->setParent(W(ClientWidget()));
    W(c->FWidget)->setVisible(c->FVisible);
    Realign();
}

void TControl::ChildRemoved(TFmxObject& child)
{
    auto* c = dynamic_cast<TControl*>(&child);
    if (c && c->FWidget && W(c->FWidget)->parentWidget() == W(ClientWidget()))
        W(c->FWidget)->setParent(nullptr);
}

void TControl::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void TStyledControl::SetStyleLookup(const String& name)
{
    FStyleLookup = name;
    ApplyStyleLookup();
}

TCommonCustomForm* TStyledControl::GetForm() const
{
    for (TFmxObject* p = GetParent(); p; p = p->GetParent())
        if (auto* form = dynamic_cast<TCommonCustomForm*>(p)) return form;
    return nullptr;
}

// ---- forms

TCommonCustomForm::TCommonCustomForm(TComponent* owner) : TFmxObject(owner), FWidget(NewWidget())
{
    QWidget* w = W(FWidget);
    w->setWindowFlag(Qt::Window);
    w->resize(640, 480);
    desktop::SetControlOf(w, this);
    FHandle = desktop::AllocateHWnd([this](desktop::UINT m, desktop::WPARAM wp, desktop::LPARAM lp) {
        return desktop::DefWindowProc(FHandle, m, wp, lp);
    });
    desktop::RegisterWindowWidget(FHandle, w);
    AllForms().push_back(this);
    new desktop::TEventWatch(w, [this](QEvent* e) {
        if (e->type() == QEvent::Close) {
            e->ignore();
            desktop::Guarded(this, [&] { Close(); });
            return true;
        }
        if (e->type() == QEvent::Resize) Realign();
        return false;
    });
}

TCommonCustomForm::~TCommonCustomForm()
{
    if (FStyleBook) FStyleBook->RemoveFreeNotification(this);
    if (gApplication && gApplication->GetMainForm() == this) gApplication->SetMainForm(nullptr);
    while (ChildrenCount())
        delete Children(ChildrenCount() - 1);
    std::erase(AllForms(), this);
    desktop::DeallocateHWnd(FHandle);
    desktop::SetControlOf(W(FWidget), nullptr);
    delete W(FWidget);
}

String TCommonCustomForm::GetCaption() const
{
    return FromQ(W(FWidget)->windowTitle());
}
void TCommonCustomForm::SetCaption(const String& caption)
{
    W(FWidget)->setWindowTitle(ToQ(caption));
}

void TCommonCustomForm::SetStyleBook(TStyleBook* book)
{
    if (FStyleBook) FStyleBook->RemoveFreeNotification(this);
    FStyleBook = book;
    if (book) book->FreeNotification(this);
}

void TCommonCustomForm::Notification(TComponent* component, TOperation operation)
{
    TFmxObject::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FStyleBook) FStyleBook = nullptr;
}

Integer TCommonCustomForm::GetWidth() const
{
    return W(FWidget)->width();
}
Integer TCommonCustomForm::GetHeight() const
{
    return W(FWidget)->height();
}
void TCommonCustomForm::SetWidth(Integer v)
{
    W(FWidget)->resize(v, W(FWidget)->height());
    Realign();
}
void TCommonCustomForm::SetHeight(Integer v)
{
    W(FWidget)->resize(W(FWidget)->width(), v);
    Realign();
}
void TCommonCustomForm::SetBounds(Integer left, Integer top, Integer width, Integer height)
{
    W(FWidget)->setGeometry(left, top, width, height);
    Realign();
}

void TCommonCustomForm::Realign()
{
    std::vector<std::pair<QWidget*, desktop::TEdge>> children;
    for (Integer i = 0; i < ChildrenCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(Children(i)); c && c->NativeWidget() && c->GetVisible())
            children.emplace_back(W(c->NativeWidget()), static_cast<desktop::TEdge>(c->GetAlign()));
    desktop::Realign(W(FWidget), children);
}

void TCommonCustomForm::ChildAdded(TFmxObject& child)
{
    auto* c = dynamic_cast<TControl*>(&child);
    if (!c || !c->NativeWidget()) return;
    W(c->NativeWidget())->setParent(W(FWidget));
    W(c->NativeWidget())->setVisible(c->GetVisible());
    Realign();
}

void TCommonCustomForm::ChildRemoved(TFmxObject& child)
{
    auto* c = dynamic_cast<TControl*>(&child);
    if (c && c->NativeWidget()) W(c->NativeWidget())->setParent(nullptr);
}

void TCommonCustomForm::Show()
{
    QWidget* w = W(FWidget);
    if (!FPlaced) {
        FPlaced = true;
        if (FPosition == TFormPosition::ScreenCenter || FPosition == TFormPosition::DesktopCenter ||
            FPosition == TFormPosition::MainFormCenter || FPosition == TFormPosition::OwnerFormCenter) {
            QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
            if (screen)
                w->move(screen->availableGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
        }
    }
    w->show();
    w->raise();
    w->activateWindow();
    Realign();
}

TModalResult TCommonCustomForm::ShowModal()
{
    if (FInModal) throw EInvalidOperation(u"Cannot make a visible window modal");
    QWidget* w = W(FWidget);
    FModalResult = mrNone;
    FInModal = true;
    Show();
    desktop::RunModal(w, [&] { return FModalResult != mrNone; });
    FInModal = false;
    TModalResult result = FModalResult == mrNone ? mrCancel : FModalResult;
    FModalResult = mrNone;
    return result;
}

void TCommonCustomForm::Close()
{
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    if (OnClose) OnClose(this);
    if (FInModal && FModalResult == mrNone) FModalResult = mrCancel;
    W(FWidget)->hide();
}

bool TCommonCustomForm::GetActive() const
{
    return W(FWidget)->isActiveWindow();
}

void TCommonCustomForm::GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root)
{
    // Components without a parent first, then the children.
    TComponent::GetChildren(proc, root);
    TFmxObject::GetChildren(proc, root);
}

// ---- tab controls

TTabItem::TTabItem(TComponent* owner) : TStyledControl(owner, NewWidget()) {}

void TTabItem::SetText(const String& text)
{
    FText = text;
    if (TTabControl* tabs = GetTabControl()) {
        auto* w = static_cast<QTabWidget*>(tabs->NativeWidget());
        w->setTabText(w->indexOf(W(NativeWidget())), ToQ(text));
    }
}

TTabControl* TTabItem::GetTabControl() const
{
    return dynamic_cast<TTabControl*>(GetParent());
}

TTabControl::TTabControl(TComponent* owner)
    : TStyledControl(owner, (desktop::EnsureApplication(), new QTabWidget()))
{
    auto* tabs = static_cast<QTabWidget*>(NativeWidget());
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int) {
        if (OnChange) desktop::Guarded(this, [&] { OnChange(this); });
    });
}

Integer TTabControl::TabCount() const
{
    Integer n = 0;
    for (Integer i = 0; i < ChildrenCount(); ++i)
        n += dynamic_cast<TTabItem*>(Children(i)) != nullptr;
    return n;
}

TTabItem* TTabControl::Tabs(Integer index) const
{
    Integer n = 0;
    for (Integer i = 0; i < ChildrenCount(); ++i)
        if (auto* tab = dynamic_cast<TTabItem*>(Children(i)); tab && n++ == index) return tab;
    RaiseListIndexError(index);
}

TTabItem* TTabControl::GetActiveTab() const
{
    return desktop::ControlOf<TTabItem>(static_cast<QTabWidget*>(NativeWidget())->currentWidget());
}

void TTabControl::SetActiveTab(TTabItem* tab)
{
    if (tab && tab->GetParent() == this)
        static_cast<QTabWidget*>(NativeWidget())->setCurrentWidget(W(tab->NativeWidget()));
}

Integer TTabControl::GetTabIndex() const
{
    return static_cast<QTabWidget*>(NativeWidget())->currentIndex();
}

void TTabControl::SetTabIndex(Integer index)
{
    SetActiveTab(Tabs(index));
}

void TTabControl::ChildAdded(TFmxObject& child)
{
    auto* tab = dynamic_cast<TTabItem*>(&child);
    if (!tab) return TStyledControl::ChildAdded(child);
    static_cast<QTabWidget*>(NativeWidget())->addTab(W(tab->NativeWidget()), ToQ(tab->GetText()));
}

void TTabControl::ChildRemoved(TFmxObject& child)
{
    auto* tab = dynamic_cast<TTabItem*>(&child);
    if (!tab) return TStyledControl::ChildRemoved(child);
    auto* tabs = static_cast<QTabWidget*>(NativeWidget());
    tabs->removeTab(tabs->indexOf(W(tab->NativeWidget())));
    W(tab->NativeWidget())->setParent(nullptr);
}

// ---- the screen's forms

Integer TScreen::FormCount() const
{
    return static_cast<Integer>(AllForms().size());
}

TCommonCustomForm* TScreen::Forms(Integer index) const
{
    if (index < 0 || index >= FormCount()) RaiseListIndexError(index);
    return AllForms()[static_cast<std::size_t>(index)];
}

} // namespace kz::fmx
