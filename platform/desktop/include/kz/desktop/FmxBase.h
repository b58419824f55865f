#pragma once
// The styled face's objects, controls, forms and screen, as far as hosts of native windows need
// them: a control has a position and size inside its form and no window of its own; a form is a
// real window with a handle.
#include <kz/desktop/User.h>
#include <kz/rtl/Classes.h>

#include <functional>
#include <memory>

namespace kz::fmx {

using desktop::HWND;
using TNotifyEvent = std::function<void(TObject* sender)>;

/// An object of the face: a component with a parent and ordered children.
class KZ_EXPORT TFmxObject : public TComponent
{
public:
    explicit TFmxObject(TComponent* owner);
    /// Leaves the parent; the children stay with their owners.
    ~TFmxObject() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TFmxObject* GetParent() const { return FParent; }
    /// Makes this object the last child of `parent` (nullptr: takes it out).
    void SetParent(TFmxObject* parent);
    Integer ChildrenCount() const { return static_cast<Integer>(FChildren.size()); }
    TFmxObject* Children(Integer index) const;

    bool HasParent() const override { return FParent != nullptr; }
    TComponent* GetParentComponent() const override { return FParent; }
    void SetParentComponent(TComponent* parent) override;
    /// The children that `root` owns, in order.
    void GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root) override;

private:
    TFmxObject* FParent = nullptr;
    std::vector<TFmxObject*> FChildren;
};

struct TPointF
{
    double X = 0;
    double Y = 0;
};

/// A visible object placed inside its parent.
class KZ_EXPORT TControl : public TFmxObject
{
public:
    explicit TControl(TComponent* owner) : TFmxObject(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TPointF GetPosition() const { return FPosition; }
    void SetPosition(TPointF position);
    double GetWidth() const { return FWidth; }
    double GetHeight() const { return FHeight; }
    void SetWidth(double v) { SetBounds(FPosition.X, FPosition.Y, v, FHeight); }
    void SetHeight(double v) { SetBounds(FPosition.X, FPosition.Y, FWidth, v); }
    void SetBounds(double x, double y, double width, double height);
    /// The position in the form's client area.
    TPointF GetAbsolutePosition() const;
    bool GetVisible() const { return FVisible; }
    virtual void SetVisible(bool visible) { FVisible = visible; }
    /// The form that holds the control, or nullptr.
    class TCommonCustomForm* GetForm() const;

protected:
    /// Called after every change of size.
    virtual void Resize() {}

private:
    TPointF FPosition;
    double FWidth = 100;
    double FHeight = 100;
    bool FVisible = true;
};

/// A top-level window.
class KZ_EXPORT TCommonCustomForm : public TFmxObject
{
public:
    explicit TCommonCustomForm(TComponent* owner);
    /// Frees the form's components first, then its window.
    ~TCommonCustomForm() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetCaption() const;
    void SetCaption(const String& caption);
    Integer GetWidth() const;
    Integer GetHeight() const;
    void SetWidth(Integer v);
    void SetHeight(Integer v);
    void Show();
    void Hide();
    /// True while the form is the active window.
    bool GetActive() const;
    void Activate();
    /// The form's handle; FormToHWND gives its window.
    HWND GetHandle() const { return FHandle; }
    void* NativeWidget() const { return FWidget; }

private:
    void* FWidget;
    HWND FHandle = 0;
};

class KZ_EXPORT TForm : public TCommonCustomForm
{
public:
    explicit TForm(TComponent* owner) : TCommonCustomForm(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

/// The native window of a form.
KZ_EXPORT HWND FormToHWND(const TCommonCustomForm* form);

/// The screen: its forms in the order they were made.
class KZ_EXPORT TScreen
{
public:
    Integer FormCount() const;
    TCommonCustomForm* Forms(Integer index) const;
    TCommonCustomForm* GetActiveForm() const;
};
KZ_EXPORT TScreen& Screen();

} // namespace kz::fmx
