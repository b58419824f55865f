/*
 * Wraps Qt widgets in a tree of controls with parents, alignment, anchors, inherited looks and
 * event handlers. Input enters through event watches on the widget, which turn Qt events into
 * calls such as MouseDown or KeyEvent; those raise the On... handlers inside desktop::Guarded.
 * SetParent is the centre of the structure: it updates the parent's FControls and FTabList, then
 * calls ChildAdded or ChildRemoved, which move the Qt widget and lay out the siblings again. Page
 * controls override those two hooks to keep their tabs in step with FPages. Forms are parentless
 * windows that add placement, closing and a modal loop driven by FModalResult. A control deletes
 * its widget in its destructor, and a parent deletes its child controls before its own widget
 * goes.
 */
#include "ImageEngine.h"
#include "Widgets.h"

#include <kz/desktop/Vcl.h>
#include <kz/rtl/Exceptions.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace kz::vcl {

extern TApplication* gApplication;

using desktop::FromQ;
using desktop::ToQ;

namespace {
QWidget* W(void* p)
{
    // Nothing checks the cast, so the pointer must be a widget whose QWidget part lies at its
    // start.
    return static_cast<QWidget*>(p);
}
} // namespace

// ---- TControl

namespace {
TMouseButton ButtonOf(const QMouseEvent& m)
{
    if (m.button() == Qt::RightButton) return TMouseButton::mbRight;
    if (m.button() == Qt::MiddleButton) return TMouseButton::mbMiddle;
    // Extra buttons, and events that carry no button at all, count as left.
    return TMouseButton::mbLeft;
}
// Key events use the defaults and so report modifiers only; mouse events pass the buttons held. On
// a release Qt has already taken the released button out of that set.
TShiftState ShiftOf(const QInputEvent& e, Qt::MouseButtons buttons = {}, bool doubleClick = false)
{
    return TShiftState::FromBits(desktop::ShiftBits(e.modifiers(), buttons, doubleClick));
}
} // namespace

TControl::TControl(TComponent* owner, void* widget) : TComponent(owner), FWidget(widget)
{
    desktop::SetControlOf(W(FWidget), this);
    QWidget* mouse = W(FWidget);
    // Qt delivers the mouse events of a scroll area to its viewport, so a watch on the outer
    // widget would miss them.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(mouse)) mouse = area->viewport();
    new desktop::TEventWatch(mouse, [this, mouse](QEvent* e) {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease &&
            e->type() != QEvent::MouseMove)
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        QPoint global = m->globalPosition().toPoint();
        // The event may have come from the viewport, so its position goes through screen
        // coordinates to become relative to the control's own widget.
        QPoint at = W(FWidget)->mapFromGlobal(global);
        // Kept in screen coordinates for BeginDrag, which a handler may call further down in the
        // same event.
        FMouseSeen = true;
        FMouseX = global.x();
        FMouseY = global.y();
        // With automatic dragging the left press starts the drag and is eaten: neither MouseDown
        // nor the widget itself sees it.
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton &&
            FDragMode == TDragMode::dmAutomatic) {
            desktop::BeginDragAt(*this, true, -1, global);
            return true;
        }
        desktop::Guarded(this, [&] {
            if (e->type() == QEvent::MouseButtonPress)
                MouseDown(ButtonOf(*m), ShiftOf(*m, m->buttons()), at.x(), at.y());
            else if (e->type() == QEvent::MouseButtonRelease)
                MouseUp(ButtonOf(*m), ShiftOf(*m, m->buttons()), at.x(), at.y());
            else
                MouseMove(ShiftOf(*m, m->buttons()), at.x(), at.y());
        });
        // Handlers only observe the mouse; the widget still gets the event for its own work.
        return false;
    });
    // Without tracking, Qt sends moves only while a button is held, and OnMouseMove would stay
    // silent on plain hovering.
    mouse->setMouseTracking(true);
    W(FWidget)->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(W(FWidget), &QWidget::customContextMenuRequested, W(FWidget), [this](const QPoint& at) {
        desktop::Guarded(this, [&] {
            QWidget* w = W(FWidget);
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            // Qt gives this position in viewport coordinates for scroll areas and in widget
            // coordinates otherwise, so the mapping has to start from the matching widget.
            QPoint global = area ? area->viewport()->mapToGlobal(at) : w->mapToGlobal(at);
            ShowPopupMenu(global.x(), global.y());
        });
    });
}

TControl::~TControl()
{
    // The order matters: drag state, menu and parent let go of the control while its widget still
    // exists, because ChildRemoved may touch that widget. The widget goes last, after its link
    // back to the control is cleared.
    desktop::DragPartyGone(*this);
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    if (FParent) {
        std::erase(FParent->FControls, this);
        std::erase(FParent->FTabList, this);
        FParent->ChildRemoved(*this);
        FParent = nullptr;
    }
    if (FWidget) {
        desktop::SetControlOf(W(FWidget), nullptr);
        delete W(FWidget);
    }
}

// Moves the control between parents. The control leaves the old lists before ChildRemoved, so the
// old parent lays out only what remains. FParent and FControls are set before ChildAdded, because
// the alignment done there reads both. Inherited looks and anchor distances come last, as they
// depend on the new parent. A null parent leaves the widget as a detached top-level one.
void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent) return;
    if (parent == this) throw EInvalidOperation(u"A control cannot be its own parent");
    if (FParent) {
        std::erase(FParent->FControls, this);
        std::erase(FParent->FTabList, this);
        FParent->ChildRemoved(*this);
    }
    FParent = parent;
    if (!parent) {
        W(FWidget)->setParent(nullptr);
        return;
    }
    parent->FControls.push_back(this);
    parent->ChildAdded(*this);
    // Only windowed controls can take the focus, so FTabList may be shorter than FControls.
    if (auto* self = dynamic_cast<TWinControl*>(this)) {
        parent->FTabList.push_back(self);
        parent->ApplyTabOrder();
    }
    ParentChanged();
    KeepAnchors();
}

TComponent* TControl::GetParentComponent() const
{
    return FParent;
}

void TControl::SetParentComponent(TComponent* parent)
{
    // A component that is not a windowed control is ignored and the present parent stays.
    if (auto* p = dynamic_cast<TWinControl*>(parent)) SetParent(p);
}

void TControl::SetAlign(TAlign align)
{
    FAlign = align;
    ApplyAlign();
}

// Lays out all visible children of the parent, not just this control, since moving one aligned
// child changes the room left for the others. Children are passed in FControls order, and hidden
// ones are left out so that they take up no space.
void TControl::ApplyAlign()
{
    if (!FParent) return;
    std::vector<std::pair<QWidget*, desktop::TEdge>> children;
    // The cast relies on TAlign and desktop::TEdge listing their values in the same order; a
    // change to one must be made to the other.
    for (TControl* c : FParent->FControls)
        if (c->FVisible) children.emplace_back(W(c->FWidget), static_cast<desktop::TEdge>(c->FAlign));
    desktop::Realign(W(FParent->ClientWidget()), children);
}

Integer TControl::GetLeft() const
{
    return W(FWidget)->x();
}
Integer TControl::GetTop() const
{
    return W(FWidget)->y();
}
Integer TControl::GetWidth() const
{
    return W(FWidget)->width();
}
Integer TControl::GetHeight() const
{
    return W(FWidget)->height();
}
void TControl::SetLeft(Integer v)
{
    SetBounds(v, GetTop(), GetWidth(), GetHeight());
}
void TControl::SetTop(Integer v)
{
    SetBounds(GetLeft(), v, GetWidth(), GetHeight());
}
void TControl::SetWidth(Integer v)
{
    SetBounds(GetLeft(), GetTop(), v, GetHeight());
}
void TControl::SetHeight(Integer v)
{
    SetBounds(GetLeft(), GetTop(), GetWidth(), v);
}

// The common path of the four position and size setters. Negative sizes become 0, so a width of -5
// gives 0. The anchor distances are noted from the geometry asked for, before alignment may change
// it.
void TControl::SetBounds(Integer left, Integer top, Integer width, Integer height)
{
    W(FWidget)->setGeometry(left, top, std::max(0, width), std::max(0, height));
    KeepAnchors();
    ApplyAlign();
}

void TControl::SetVisible(bool visible)
{
    FVisible = visible;
    // A control without parent is a window; it shows through its form's Show.
    if (FParent || !visible) W(FWidget)->setVisible(visible);
    ApplyAlign();
}

bool TControl::GetEnabled() const
{
    return W(FWidget)->isEnabled();
}
void TControl::SetEnabled(bool enabled)
{
    W(FWidget)->setEnabled(enabled);
}
String TControl::GetHint() const
{
    return FHint;
}
void TControl::SetHint(const String& hint)
{
    FHint = hint;
    ApplyHint();
}

void TControl::ApplyHint()
{
    // FHint keeps its text while hints are off, so turning them on again brings it back.
    W(FWidget)->setToolTip(FShowHint ? ToQ(FHint) : QString());
}

void TControl::SetShowHint(bool value)
{
    // Setting the value directly ends the inheritance from the parent; SetColor and SetCtl3D do
    // the same with their own flags.
    FParentShowHint = false;
    FShowHint = value;
    ApplyHint();
    TellChildren();
}

// The children that take their parent's hints, colour or frame follow this control's.
void TControl::TellChildren()
{
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* c : self->FControls)
            c->ParentChanged();
}

void TControl::SetParentShowHint(bool value)
{
    FParentShowHint = value;
    ParentChanged();
}

void TControl::SetColor(TColor color)
{
    FParentColor = false;
    FColor = color;
    ColorChanged();
    TellChildren();
}

void TControl::SetParentColor(bool value)
{
    FParentColor = value;
    ParentChanged();
}

void TControl::SetCtl3D(bool value)
{
    FParentCtl3D = false;
    FCtl3D = value;
    Ctl3DChanged();
    TellChildren();
}

void TControl::SetParentCtl3D(bool value)
{
    FParentCtl3D = value;
    ParentChanged();
}

// Takes over those values whose FParent... flag is set, then passes the call on to the children,
// so one change runs down the whole subtree. A child with its flag off keeps its own value, and
// its descendants then follow that child. Colour and frame are applied again only when they
// differ.
void TControl::ParentChanged()
{
    if (FParent) {
        if (FParentShowHint) FShowHint = FParent->FShowHint;
        if (FParentColor && FColor != FParent->FColor) FColor = FParent->FColor, ColorChanged();
        if (FParentCtl3D && FCtl3D != FParent->FCtl3D) FCtl3D = FParent->FCtl3D, Ctl3DChanged();
    }
    ApplyHint();
    TellChildren();
}

void TControl::ColorChanged()
{
    QWidget* w = W(FWidget);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, desktop::ToQColor(FColor));
    w->setPalette(palette);
    // Qt does not paint a child widget's Window colour by itself; without this the palette change
    // could stay invisible.
    w->setAutoFillBackground(true);
}

void TControl::Ctl3DChanged()
{
    if (auto* frame = qobject_cast<QFrame*>(W(FWidget)))
        if (frame->frameShape() != QFrame::NoFrame)
            frame->setFrameShadow(FCtl3D ? QFrame::Sunken : QFrame::Plain);
}

void TControl::SetAnchors(TAnchors anchors)
{
    FAnchors = anchors;
    KeepAnchors();
}

// Notes the distances of the right and bottom edges to the parent's, which resizing keeps.
void TControl::KeepAnchors()
{
    if (!FParent) return;
    QWidget* client = W(FParent->ClientWidget());
    QRect r = W(FWidget)->geometry();
    // For example, a child at x 300 with width 80 in a client 400 wide notes 400 - 380 = 20. The
    // resize watch in TWinControl uses that 20 to place the right edge.
    FAnchorRight = client->width() - (r.x() + r.width());
    FAnchorBottom = client->height() - (r.y() + r.height());
}

void TControl::BeginDrag(bool immediate, Integer threshold)
{
    // Called from a mouse handler, the drag starts where that press was.
    if (FMouseSeen)
        desktop::BeginDragAt(*this, immediate, threshold, QPoint(FMouseX, FMouseY));
    else
        desktop::BeginDrag(*this, immediate, threshold);
}

void TControl::EndDrag(bool drop)
{
    desktop::EndDrag(*this, drop);
}

bool TControl::Dragging() const
{
    return desktop::IsDragging(*this);
}

// The handler may supply its own drag object; if it leaves the pointer null, the control itself is
// the source.
TObject* TControl::DoStartDrag()
{
    TObject* dragObject = nullptr;
    if (OnStartDrag) desktop::Guarded(this, [&] { OnStartDrag(this, dragObject); });
    return dragObject ? dragObject : this;
}

bool TControl::DoDragOver(TObject* source, Integer x, Integer y, TDragState state)
{
    // A control without a handler refuses every drag.
    bool accept = static_cast<bool>(OnDragOver);
    if (OnDragOver) {
        bool answered = false;
        desktop::Guarded(this, [&] {
            OnDragOver(this, source, x, y, state, accept);
            answered = true;
        });
        // An answer counts only if the handler ran to its end; one left by an exception never sets
        // answered, and the drag is refused.
        accept = accept && answered;
    }
    return accept;
}

void TControl::DoDragDrop(TObject* source, Integer x, Integer y)
{
    if (OnDragDrop) desktop::Guarded(this, [&] { OnDragDrop(this, source, x, y); });
}

void TControl::DoEndDrag(TObject* target, Integer x, Integer y)
{
    if (OnEndDrag) desktop::Guarded(this, [&] { OnEndDrag(this, target, x, y); });
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, Integer x, Integer y)
{
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::SetCursor(TCursor cursor)
{
    FCursor = cursor;
    W(FWidget)->setCursor(desktop::CursorShapeOf(cursor));
}

void TControl::SetPopupMenu(TPopupMenu* menu)
{
    // The old menu must drop its notification before the pointer is replaced. The new one is asked
    // to report its destruction, so that Notification can clear FPopupMenu instead of leaving it
    // dangling.
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = menu;
    if (menu) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::ShowPopupMenu(Integer x, Integer y)
{
    if (!FPopupMenu || !FPopupMenu->GetAutoPopup()) return;
    // Set before the popup opens, so the menu already knows which control it was called for.
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(x, y);
}

void TControl::Repaint()
{
    W(FWidget)->repaint();
}

void TControl::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void TControl::Click()
{
    if (OnClick) OnClick(this);
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner, void* widget) : TControl(owner, widget)
{
    QWidget* client = W(ClientWidget());
    // Keeps anchored children at their noted distances when the client area changes size. Aligned
    // children are skipped here and laid out by ApplyAlign afterwards.
    FResizeWatch = new desktop::TEventWatch(client, [this, client](QEvent* e) {
        if (e->type() != QEvent::Resize || FControls.empty()) return false;
        for (TControl* c : FControls) {
            if (c->FAlign != TAlign::alNone) continue;
            QRect r = W(c->FWidget)->geometry();
            bool left = c->FAnchors.Contains(TAnchorKind::akLeft);
            bool top = c->FAnchors.Contains(TAnchorKind::akTop);
            int right = client->width() - c->FAnchorRight;
            int bottom = client->height() - c->FAnchorBottom;
            // With the left edge anchored too, the child stretches; otherwise it moves. QRect's
            // right edge is x + width - 1, hence the -1. Take a child at x 300, width 80, noted
            // distance 20: if the client grows to 500, right is 480. Stretching gives width 180 at
            // x 300, moving gives x 400 with width 80.
            if (c->FAnchors.Contains(TAnchorKind::akRight))
                left ? r.setRight(right - 1) : r.moveRight(right - 1);
            if (c->FAnchors.Contains(TAnchorKind::akBottom))
                top ? r.setBottom(bottom - 1) : r.moveBottom(bottom - 1);
            // Goes straight to the widget rather than through SetBounds, so the noted distances
            // stay as they were during a run of resizes.
            W(c->FWidget)->setGeometry(r);
        }
        // One child is enough, since ApplyAlign handles all children of the parent.
        FControls.front()->ApplyAlign();
        return false;
    });
    FTabStop = W(widget)->focusPolicy() & Qt::TabFocus;
    // The focus enters once however many of the control's own widgets take it in turn, and
    // leaves when it goes to a widget outside the control (not when the window is deactivated).
    FFocusWatch = new desktop::TEventWatch(W(widget), [this, w = W(widget)](QEvent* e) {
        bool eaten = false;
        desktop::Guarded(this, [&] {
            if (e->type() == QEvent::FocusIn && !FFocusInside) {
                FFocusInside = true;
                if (OnEnter) OnEnter(this);
            }
            // Only key events can be eaten; focus events always go on to the widget.
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) eaten = KeyEvent(e);
            if (e->type() != QEvent::FocusOut) return;
            // Another window or the control's own popup taking the focus is no exit.
            Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
            QWidget* now = QApplication::focusWidget();
            if (FFocusInside && !(now && (now == w || w->isAncestorOf(now)))) {
                FFocusInside = false;
                if (OnExit) OnExit(this);
            }
        });
        return eaten;
    });
}

// Raises the key events; answers whether a handler ate the key.
bool TWinControl::KeyEvent(void* event)
{
    // The event must be a key press or release, as the cast is unchecked. A press goes to
    // OnKeyDown first and, if that leaves the key, to OnKeyPress with the first UTF-16 unit of its
    // text. Either handler eats the key by setting its argument to 0. Keys without text, such as
    // the arrows, do not reach OnKeyPress.
    auto* k = static_cast<QKeyEvent*>(event);
    bool down = k->type() == QEvent::KeyPress;
    Word key = desktop::VirtualKeyOf(k->key());
    TShiftState shift = ShiftOf(*k);
    const TKeyEvent& handler = down ? OnKeyDown : OnKeyUp;
    if (handler) {
        handler(this, key, shift);
        if (key == 0) return true;
    }
    if (down && OnKeyPress && !k->text().isEmpty()) {
        Char c = k->text().at(0).unicode();
        OnKeyPress(this, c);
        return c == 0;
    }
    return false;
}

Integer TWinControl::GetTabOrder() const
{
    if (!GetParent()) return -1;
    const auto& list = GetParent()->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<Integer>(it - list.begin());
}

// The position counts after the control has been taken out of the list. With A, B, C, giving C
// order 0 yields C, A, B; order 9 is cut to the remaining size 2 and puts it last. A negative
// order or a missing parent changes nothing.
void TWinControl::SetTabOrder(Integer order)
{
    TWinControl* parent = GetParent();
    if (!parent || order < 0) return;
    auto& list = parent->FTabList;
    std::erase(list, this);
    list.insert(list.begin() + std::min<std::size_t>(static_cast<std::size_t>(order), list.size()), this);
    parent->ApplyTabOrder();
}

void TWinControl::SetTabStop(bool value)
{
    FTabStop = value;
    QWidget* w = W(NativeWidget());
    Qt::FocusPolicy policy = w->focusPolicy();
    // A widget that takes no focus itself (a panel, or a frame whose embedded content takes it)
    // keeps its policy.
    if (policy == Qt::NoFocus) return;
    // A control that is no tab stop can still take the focus by a click.
    w->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::ApplyTabOrder()
{
    // Qt only knows "this widget after that one", so the list is applied as a chain of
    // neighbouring pairs; fewer than two entries need no call.
    for (std::size_t i = 1; i < FTabList.size(); ++i)
        QWidget::setTabOrder(W(FTabList[i - 1]->NativeWidget()), W(FTabList[i]->NativeWidget()));
}

TWinControl::~TWinControl()
{
    // The widget outlives this part of the control: what it reports from now on is not ours.
    delete static_cast<QObject*>(FResizeWatch);
    delete static_cast<QObject*>(FFocusWatch);
    // The children go with their parent, the last first, each marked going before its own
    // destructor runs.
    while (!FControls.empty()) {
        TControl* child = FControls.back();
        child->Destroying();
        delete child;
    }
    if (FHandle) desktop::DeallocateHWnd(FHandle);
}

TControl* TWinControl::Controls(Integer index) const
{
    if (index < 0 || index >= ControlCount()) RaiseListIndexError(index);
    return FControls[static_cast<std::size_t>(index)];
}

// Creates the window handle on first use and keeps it until the destructor. Messages go to
// FWindowProc if one is set, otherwise to the default handling. The method is copied before the
// call, so a handler may replace FWindowProc while it runs.
HWND TWinControl::GetHandle()
{
    if (!FHandle) {
        FHandle = desktop::AllocateHWnd([this](desktop::UINT m, desktop::WPARAM w, desktop::LPARAM l) {
            if (desktop::TWndMethod method = FWindowProc) return method(m, w, l);
            return desktop::DefWindowProc(FHandle, m, w, l);
        });
        desktop::RegisterWindowWidget(FHandle, W(NativeWidget()));
    }
    return FHandle;
}

void TWinControl::SetFocus()
{
    W(NativeWidget())->setFocus();
}

bool TWinControl::Focused() const
{
    return W(NativeWidget())->hasFocus();
}

void TWinControl::ChildAdded(TControl& child)
{
    QWidget* w = W(child.NativeWidget());
    w->setParent(W(ClientWidget()));
    // Qt hides a widget when setParent gives it a new parent, so its visibility has to be set
    // again afterwards.
    w->setVisible(child.GetVisible());
    child.ApplyAlign();
}

void TWinControl::ChildRemoved(TControl& child)
{
    // The child has already left FControls, so any remaining sibling can trigger the layout that
    // fills the gap.
    if (!FControls.empty()) FControls.front()->ApplyAlign();
}

void TWinControl::GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root)
{
    for (TControl* c : FControls)
        if (c->GetOwner() == &root) proc(*c);
}

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TWinControl(owner, desktop::MakeWidget<QFrame>())
{
    // Applies the field's initial value to the frame, which otherwise would keep Qt's own style.
    SetBevelOuter(FBevelOuter);
}

void TPanel::SetBevelOuter(TBevelCut value)
{
    FBevelOuter = value;
    auto* frame = static_cast<QFrame*>(NativeWidget());
    switch (value) {
    case TBevelCut::bvNone:
        frame->setFrameStyle(QFrame::NoFrame);
        break;
    case TBevelCut::bvLowered:
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case TBevelCut::bvRaised:
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    case TBevelCut::bvSpace:
        frame->setFrameStyle(QFrame::NoFrame);
        break; // an edge of blank space
    }
    frame->setLineWidth(1);
}

// ---- forms

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner, desktop::MakeWidget<QWidget>())
{
    QWidget* w = W(NativeWidget());
    w->setWindowFlag(Qt::Window);
    w->resize(320, 240);
    // The control owns the widget and deletes it in its destructor, so Qt must not do so on
    // closing.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    GetHandle();
    new desktop::TEventWatch(w, [this](QEvent* e) {
        if (e->type() == QEvent::Close) {
            // Qt's own close is refused and Close decides instead: OnCloseQuery may keep the
            // window open, and OnClose may choose what happens to it.
            e->ignore();
            desktop::Guarded(this, [&] { Close(); });
            return true;
        }
        if (e->type() == QEvent::WindowActivate && OnActivate)
            desktop::Guarded(this, [&] { OnActivate(this); });
        return false;
    });
}

TCustomForm::~TCustomForm()
{
    // The application must not keep pointing at a main form that is being destroyed.
    if (gApplication && gApplication->GetMainForm() == this) gApplication->SetMainForm(nullptr);
}

String TCustomForm::GetCaption() const
{
    return FromQ(W(NativeWidget())->windowTitle());
}
void TCustomForm::SetCaption(const String& caption)
{
    W(NativeWidget())->setWindowTitle(ToQ(caption));
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style)
{
    FBorderStyle = style;
    QWidget* w = W(NativeWidget());
    // Both styles get the same fixed-size dialog hint.
    bool dialog = style == TFormBorderStyle::bsDialog || style == TFormBorderStyle::bsSingle;
    w->setWindowFlag(Qt::FramelessWindowHint, style == TFormBorderStyle::bsNone);
    w->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, dialog);
}

Integer TCustomForm::GetClientWidth() const
{
    return W(NativeWidget())->contentsRect().width();
}
Integer TCustomForm::GetClientHeight() const
{
    return W(NativeWidget())->contentsRect().height();
}
void TCustomForm::SetClientWidth(Integer v)
{
    W(NativeWidget())->resize(v, W(NativeWidget())->height());
}
void TCustomForm::SetClientHeight(Integer v)
{
    W(NativeWidget())->resize(W(NativeWidget())->width(), v);
}

void TCustomForm::CenterOnScreen()
{
    QWidget* w = W(NativeWidget());
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    // With an available area of 1920 by 1040 at the origin, the centre is (959, 519), so a 320 by
    // 240 window moves to (799, 399).
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

// Acts on the first Show only, so a form the user has moved reappears where it was left. The four
// centring positions are treated alike: the form is centred on its screen.
void TCustomForm::PlaceOnShow()
{
    if (FPlaced) return;
    FPlaced = true;
    if (FPosition == TPosition::poScreenCenter || FPosition == TPosition::poDesktopCenter ||
        FPosition == TPosition::poMainFormCenter || FPosition == TPosition::poOwnerFormCenter)
        CenterOnScreen();
}

void TCustomForm::Show()
{
    PlaceOnShow();
    SetVisible(true);
    QWidget* w = W(NativeWidget());
    // SetVisible does not show a control without a parent, so the window is shown here explicitly.
    w->show();
    w->raise();
    w->activateWindow();
    if (OnShow) OnShow(this);
}

TModalResult TCustomForm::ShowModal()
{
    if (FInModal) throw EInvalidOperation(u"Cannot make a visible window modal");
    QWidget* w = W(NativeWidget());
    // Cleared before the loop starts, as a result left from earlier would end it at once.
    FModalResult = mrNone;
    FInModal = true;
    Show();
    // Runs until FModalResult is set, either by SetModalResult or by Close, which turns mrNone
    // into mrCancel. If the loop ends without a result, the caller gets mrCancel.
    desktop::RunModal(w, [&] { return FModalResult != mrNone; });
    FInModal = false;
    TModalResult result = FModalResult == mrNone ? mrCancel : FModalResult;
    FModalResult = mrNone;
    return result;
}

void TCustomForm::SetModalResult(TModalResult result)
{
    FModalResult = result;
}

// Asks OnCloseQuery first and then lets OnClose change the action; a refusal or caNone leaves the
// form open and a modal loop running.
void TCustomForm::Close()
{
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = FInModal ? TCloseAction::caHide : TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    if (FInModal && FModalResult == mrNone) FModalResult = mrCancel;
    SetVisible(false);
    W(NativeWidget())->hide();
    // Deletion waits for the event loop, because Close may have been called from one of the form's
    // own handlers, which still needs the object after the return.
    if (action == TCloseAction::caFree) QTimer::singleShot(0, [this] { delete this; });
}

bool TCustomForm::GetActive() const
{
    return W(NativeWidget())->isActiveWindow();
}

void TCustomForm::GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root)
{
    TComponent::GetChildren(proc, root);
    TWinControl::GetChildren(proc, root);
}

// ---- page controls

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner, desktop::MakeWidget<QWidget>()) {}

TTabSheet::~TTabSheet()
{
    // Leaves the page control while the TTabSheet part still exists, since RemovePage writes to
    // FPageControl. The base destructor then finds no parent and skips its own removal.
    SetPageControl(nullptr);
}

void TTabSheet::SetPageControl(TPageControl* control)
{
    // FPageControl is not set here: SetParent leads to the page control's ChildAdded or
    // ChildRemoved, which set or clear it.
    SetParent(control);
}

void TTabSheet::SetParent(TWinControl* parent)
{
    TWinControl::SetParent(parent);
}

void TTabSheet::SetCaption(const String& caption)
{
    // Kept even without a page control, so InsertPage can label the tab later.
    FCaption = caption;
    if (FPageControl) {
        auto* tabs = static_cast<QTabWidget*>(FPageControl->NativeWidget());
        tabs->setTabText(tabs->indexOf(W(NativeWidget())), ToQ(caption));
    }
}

Integer TTabSheet::GetPageIndex() const
{
    if (!FPageControl) return -1;
    auto& pages = FPageControl->FPages;
    return static_cast<Integer>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* owner)
    : TWinControl(owner, (desktop::EnsureApplication(), new QTabWidget()))
{
    auto* tabs = static_cast<QTabWidget*>(NativeWidget());
    tabs->setDocumentMode(false);
    // Qt emits this for changes made in code as well as by the user, so SetActivePage can raise
    // OnChange too.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int) {
        if (OnChange) desktop::Guarded(this, [&] { OnChange(this); });
    });
}

TPageControl::~TPageControl()
{
    // Pages are children; the base destroys them. Forget them first so that their leaving is quick.
}

TTabSheet* TPageControl::Pages(Integer index) const
{
    if (index < 0 || index >= PageCount()) RaiseListIndexError(index);
    return FPages[static_cast<std::size_t>(index)];
}

TTabSheet* TPageControl::GetActivePage() const
{
    auto* tabs = static_cast<QTabWidget*>(NativeWidget());
    return desktop::ControlOf<TTabSheet>(tabs->currentWidget());
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    // Null and pages of another control are ignored.
    if (page && page->FPageControl == this)
        static_cast<QTabWidget*>(NativeWidget())->setCurrentWidget(W(page->NativeWidget()));
}

Integer TPageControl::GetActivePageIndex() const
{
    TTabSheet* page = GetActivePage();
    return page ? page->GetPageIndex() : -1;
}

void TPageControl::SetActivePageIndex(Integer index)
{
    // An index outside the range, -1 included, raises the list index error in Pages.
    SetActivePage(Pages(index));
}

void TPageControl::ChildAdded(TControl& child)
{
    // Tab sheets become tabs; other controls are placed as ordinary children.
    if (auto* page = dynamic_cast<TTabSheet*>(&child)) return InsertPage(*page);
    TWinControl::ChildAdded(child);
}

void TPageControl::ChildRemoved(TControl& child)
{
    auto it = std::find(FPages.begin(), FPages.end(), &child);
    if (it != FPages.end()) return RemovePage(**it);
    TWinControl::ChildRemoved(child);
}

void TPageControl::InsertPage(TTabSheet& page)
{
    // The list and the back pointer are set before addTab, because adding the first tab makes Qt
    // emit currentChanged, and an OnChange handler may then ask for the active page's index.
    // Appending to both keeps FPages and the tabs in the same order.
    FPages.push_back(&page);
    page.FPageControl = this;
    static_cast<QTabWidget*>(NativeWidget())->addTab(W(page.NativeWidget()), ToQ(page.FCaption));
}

void TPageControl::RemovePage(TTabSheet& page)
{
    std::erase(FPages, &page);
    page.FPageControl = nullptr;
    auto* tabs = static_cast<QTabWidget*>(NativeWidget());
    tabs->removeTab(tabs->indexOf(W(page.NativeWidget())));
    // Qt's removeTab does not delete the page widget, so it is detached here; otherwise it could
    // still be destroyed together with the tab widget.
    W(page.NativeWidget())->setParent(nullptr);
}

} // namespace kz::vcl
