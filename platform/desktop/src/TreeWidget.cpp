#include "Widgets.h"

#include <QAccessible>

#include <utility>

namespace kz::desktop {

void TTreeWidget::DeferViewWork()
{
    if (FDeferring) return;
    FDeferring = true;
    // Dropped with the widget when it goes first.
    QMetaObject::invokeMethod(
        this, [this] { CatchUp(); }, Qt::QueuedConnection);
}

// Assistive tools hear of each change as it happens, and an editor or a drag in progress keeps
// the view's own handling.
bool TTreeWidget::Deferring() const
{
    State now = state();
    return FDeferring && now != EditingState && now != DraggingState && now != DragSelectingState &&
           !QAccessible::isActive();
}

void TTreeWidget::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!Deferring()) return QTreeWidget::scrollTo(index, hint);
    // What scrolling does to the items happens now, as the base would do it: closed parents open.
    if (state() == NoState && itemsExpandable())
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            if (!isExpanded(parent)) expand(parent);
    FScrollTarget = index;
    FScrollHint = hint;
    FScrollDue = true;
}

void TTreeWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Hidden, the view does no work here that would be worth putting off.
    if (!Deferring() || !isVisible() || allColumnsShowFocus() || (editTriggers() & CurrentChanged))
        return QTreeWidget::currentChanged(current, previous);
    FRepaintDue = true;
    if (current.isValid() && hasAutoScroll()) scrollTo(current);
    setAttribute(Qt::WA_InputMethodEnabled, current.isValid() && (current.flags() & Qt::ItemIsEditable));
}

void TTreeWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!Deferring() || !isVisible()) return QTreeWidget::selectionChanged(selected, deselected);
    FRepaintDue = true;
}

void TTreeWidget::CatchUp()
{
    FDeferring = false;
    if (std::exchange(FScrollDue, false)) {
        QPersistentModelIndex target = std::exchange(FScrollTarget, QPersistentModelIndex());
        if (target.isValid()) QTreeWidget::scrollTo(target, FScrollHint);
    }
    if (std::exchange(FRepaintDue, false)) viewport()->update();
}

} // namespace kz::desktop
