// The styled face's objects, controls, forms and screen.
#include "QtSupport.h"

#include <kz/desktop/FmxBase.h>

#include <QApplication>

#include <algorithm>

namespace kz::fmx {

namespace {
// Forms in the order of their creation, not owned by the list. As a function's static it is built
// at first use, so it does not depend on initialization order between source files.
std::vector<TCommonCustomForm*>& AllForms()
{
    static std::vector<TCommonCustomForm*> forms;
    return forms;
}
QWidget* W(void* p)
{
    return static_cast<QWidget*>(p);
}
} // namespace

TFmxObject::TFmxObject(TComponent* owner) : TComponent(owner) {}

// Children are detached, not deleted. Their FParent is cleared directly because SetParent would
// erase from FChildren while the loop walks it.
TFmxObject::~TFmxObject()
{
    for (TFmxObject* child : FChildren)
        child->FParent = nullptr;
    SetParent(nullptr);
}

// Keeps both sides in step: an object is in its parent's FChildren exactly while FParent points
// there. Setting the same parent again keeps its place; a new parent appends it at the end.
void TFmxObject::SetParent(TFmxObject* parent)
{
    if (parent == FParent) return;
    if (FParent) std::erase(FParent->FChildren, this);
    FParent = parent;
    if (FParent) FParent->FChildren.push_back(this);
}

TFmxObject* TFmxObject::Children(Integer index) const
{
    if (index < 0 || index >= ChildrenCount()) throw EListError(u"List index out of bounds");
    return FChildren[static_cast<std::size_t>(index)];
}

void TFmxObject::GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root)
{
    // Children with another owner are left out, even though they sit under this object.
    for (TFmxObject* child : FChildren)
        if (child->GetOwner() == &root) proc(*child);
}

void TFmxObject::SetParentComponent(TComponent* parent)
{
    // A null parent, or one that is not a TFmxObject, leaves this object without a parent.
    SetParent(dynamic_cast<TFmxObject*>(parent));
}

void TControl::SetPosition(TPointF position)
{
    SetBounds(position.X, position.Y, FWidth, FHeight);
}

void TControl::SetBounds(double x, double y, double width, double height)
{
    bool resized = width != FWidth || height != FHeight;
    FPosition = {x, y};
    FWidth = width;
    FHeight = height;
    // Called only on a change of size, and after all fields are set, so an override sees the new
    // geometry. A plain move through SetPosition does not trigger it.
    if (resized) Resize();
}

// Adds up the offsets of the enclosing controls and stops at the first parent that is not a
// TControl, such as the form. A control at (5, 5) inside one at (10, 20) gives (15, 25).
TPointF TControl::GetAbsolutePosition() const
{
    TPointF p = FPosition;
    for (auto* up = dynamic_cast<TControl*>(GetParent()); up; up = dynamic_cast<TControl*>(up->GetParent())) {
        p.X += up->FPosition.X;
        p.Y += up->FPosition.Y;
    }
    return p;
}

TCommonCustomForm* TControl::GetForm() const
{
    // Starts at the parent; the result is null for a control that is not placed on a form.
    for (TFmxObject* up = GetParent(); up; up = up->GetParent())
        if (auto* form = dynamic_cast<TCommonCustomForm*>(up)) return form;
    return nullptr;
}

TCommonCustomForm::TCommonCustomForm(TComponent* owner) : TFmxObject(owner)
{
    desktop::EnsureApplication();
    auto* widget = new QWidget();
    // Closing the window must only hide it, as the destructor deletes the widget.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    widget->resize(640, 480);
    FWidget = widget;
    // The handle's messages go to the default procedure. The callback holds this, so the handle
    // must be released before the form is gone.
    FHandle = desktop::AllocateHWnd([this](desktop::UINT m, desktop::WPARAM w, desktop::LPARAM l) {
        return desktop::DefWindowProc(FHandle, m, w, l);
    });
    // Ties the handle to the widget, so the form can also be found by code that works with window
    // handles.
    desktop::RegisterWindowWidget(FHandle, widget);
    AllForms().push_back(this);
}

TCommonCustomForm::~TCommonCustomForm()
{
    // The controls go while the window they sit in still exists.
    DestroyComponents();
    // Leaves the list before the window goes, so Screen() no longer hands out a form without a
    // widget.
    std::erase(AllForms(), this);
    // The handle is released while its registered widget still exists; the widget goes last.
    desktop::DeallocateHWnd(FHandle);
    delete W(FWidget);
}

String TCommonCustomForm::GetCaption() const
{
    return desktop::FromQ(W(FWidget)->windowTitle());
}
void TCommonCustomForm::SetCaption(const String& caption)
{
    W(FWidget)->setWindowTitle(desktop::ToQ(caption));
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
    W(FWidget)->resize(v, GetHeight());
}
void TCommonCustomForm::SetHeight(Integer v)
{
    W(FWidget)->resize(GetWidth(), v);
}
void TCommonCustomForm::Show()
{
    W(FWidget)->show();
    // Follows show(), since a hidden window cannot become the active one.
    Activate();
}
void TCommonCustomForm::Hide()
{
    W(FWidget)->hide();
}
bool TCommonCustomForm::GetActive() const
{
    return W(FWidget)->isActiveWindow();
}
void TCommonCustomForm::Activate()
{
    W(FWidget)->activateWindow();
}

HWND FormToHWND(const TCommonCustomForm* form)
{
    // No form gives the null handle 0, so callers may pass a null pointer.
    return form ? form->GetHandle() : 0;
}

Integer TScreen::FormCount() const
{
    return static_cast<Integer>(AllForms().size());
}

TCommonCustomForm* TScreen::Forms(Integer index) const
{
    // Indexes run from 0 in order of creation and shift down when an earlier form is destroyed.
    if (index < 0 || index >= FormCount()) throw EListError(u"List index out of bounds");
    return AllForms()[static_cast<std::size_t>(index)];
}

TCommonCustomForm* TScreen::GetActiveForm() const
{
    // Null when none of the forms is active, for example while another program's window is in
    // front.
    for (TCommonCustomForm* form : AllForms())
        if (form->GetActive()) return form;
    return nullptr;
}

TScreen& Screen()
{
    // Holds no list of its own; its methods read AllForms, so the one instance serves all callers.
    static TScreen screen;
    return screen;
}

const TClassInfo& TFmxObject::StaticClassInfo()
{
    // Built once at the first call, so the reference returned stays valid until the program ends.
    static const TClassInfo info = TClassInfo::Make<TFmxObject, TComponent>(u"TFmxObject", {});
    return info;
}

const TClassInfo& TControl::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TControl, TFmxObject>(u"TControl", {});
    return info;
}

const TClassInfo& TCommonCustomForm::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TCommonCustomForm, TFmxObject>(u"TCommonCustomForm", {});
    return info;
}

const TClassInfo& TForm::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TForm, TCommonCustomForm>(u"TForm", {});
    return info;
}

} // namespace kz::fmx
