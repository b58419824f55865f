#pragma once
// Widgets of the layer shared by both faces.
#include "QtSupport.h"

#include <kz/desktop/Drag.h>
#include <kz/desktop/User.h>

#include <QEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <functional>

namespace kz::desktop {

/// A new widget of type Q, the application made first.
template <class Q>
Q* MakeWidget()
{
    EnsureApplication();
    return new Q();
}

/// The widget of type Q behind a control of either face.
template <class Q, class Control>
Q* NativeOf(const Control* control)
{
    return static_cast<Q*>(control->NativeWidget());
}

/// A tree widget that reports double clicks anywhere in its area, and that can put off its view
/// work to the event loop's next turn.
class TTreeWidget final : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
    std::function<void()> DoubleClicked;

    /// Until the event loop next gets its turn, scrolling (scrollTo, and the scrolling to a new
    /// current item) and the repainting of a changed current item or selection wait; then the
    /// last scroll asked for and one repaint run. Each of them lays the rows out afresh when rows
    /// came or went, so a tree changed many times in one turn lays them out once instead of once
    /// per change. The items, the current item, the selection and their signals change at once
    /// as ever.
    void DeferViewWork();
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    /// Unlike the base's scrollToItem, goes through scrollTo above.
    void ScrollToItem(const QTreeWidgetItem* item) { scrollTo(indexFromItem(item)); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QTreeWidget::mouseDoubleClickEvent(e);
        if (DoubleClicked) DoubleClicked();
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    bool Deferring() const;
    void CatchUp();
    bool FDeferring = false;
    bool FRepaintDue = false;
    bool FScrollDue = false;
    QPersistentModelIndex FScrollTarget;
    ScrollHint FScrollHint = EnsureVisible;
};

/// Runs a callback for chosen events of a watched object; the callback answers whether it ate
/// the event.
class TEventWatch final : public QObject
{
public:
    TEventWatch(QObject* watched, std::function<bool(QEvent*)> callback)
        : QObject(watched), FCallback(std::move(callback))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override { return FCallback(e); }

private:
    std::function<bool(QEvent*)> FCallback;
};

/// The object behind a widget of the layer, or nullptr.
template <class T>
T* ControlOf(const QObject* widget)
{
    if (!widget) return nullptr;
    QVariant v = widget->property("kzControl");
    return v.isValid() ? dynamic_cast<T*>(reinterpret_cast<TObject*>(v.value<quintptr>())) : nullptr;
}
inline void SetControlOf(QObject* widget, TObject* control)
{
    widget->setProperty("kzControl", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(control)));
}

/// Where a child widget sits in its parent's client area.
enum class TEdge
{
    None,
    Top,
    Bottom,
    Left,
    Right,
    Client
};
/// Lays out aligned children: those at the edges in order, then the client ones in what is left.
void Realign(QWidget* client, const std::vector<std::pair<QWidget*, TEdge>>& children);

/// Runs an event loop, with `window` modal to the application, until `done` holds or the window
/// is hidden; the window is hidden afterwards.
void RunModal(QWidget* window, const std::function<bool()>& done);

/// Shows a save-file dialog; the chosen name, or empty when cancelled.
String RunSaveDialog(const String& title, const String& defaultExt, const String& filter, Integer filterIndex,
                     const String& fileName, const String& initialDir, bool confirmOverwrite);

/// The shape for a screen cursor value of the classic face.
Qt::CursorShape CursorShapeOf(Integer cursor);

/// Starts a drag as BeginDrag does, from a press at a point of the screen.
void BeginDragAt(IDragParty& source, bool immediate, Integer threshold, const QPoint& global);

/// The face's shift state bits (shift, alt, ctrl, left, right, middle, double) of an input event.
UInt64 ShiftBits(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool doubleClick = false);

/// The virtual-key code of a key of the engine; 0 for a key that has none.
Word VirtualKeyOf(int key);

/// Pictures of a PNG strip cut into pieces.
std::vector<QIcon> CutStrip(const QByteArray& png, int width, int height, bool& ok);

} // namespace kz::desktop
