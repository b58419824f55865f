// The drag engine: one running drag at a time, fed by an application-wide event filter.
#include "Widgets.h"

#include <kz/desktop/Drag.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace kz::desktop {

namespace {

QWidget* WidgetOf(const IDragParty& party)
{
    return static_cast<QWidget*>(party.DragWidget());
}

// The party behind the widget under a point of the screen, looking up through the parents.
IDragParty* PartyAt(const QPoint& global)
{
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
        if (auto* party = ControlOf<IDragParty>(w)) return party;
    return nullptr;
}

// One drag from press to end. It waits for the threshold, then follows the pointer and tells the
// parties under it, until Finish or Abandon closes it. The object deletes itself, so others reach
// it only through gDrag.
class TDragRun final : public QObject
{
public:
    TDragRun(IDragParty& source, bool immediate, Integer threshold, const QPoint& at)
        : FSource(&source), FWidget(WidgetOf(source)), FThreshold(threshold < 0 ? kDragThreshold : threshold),
          FPressAt(at), FLastAt(at)
    {
        // Filtering on the application shows the run events for other widgets too, which is how
        // Escape is caught wherever the focus is.
        qApp->installEventFilter(this);
        if (FWidget) FWidget->grabMouse();
        if (immediate) Start();
    }

    IDragParty* Source() const { return FSource; }
    void Forget(IDragParty& party)
    {
        // Clearing the target keeps the next move from sending a leave to a party that is gone.
        if (FTarget == &party) FTarget = nullptr, FAccepted = false;
    }
    /// Ends the drag: with `drop` on an accepting target, else without one.
    void Finish(bool drop);
    /// Ends the drag without telling anyone (its source is going away).
    void Abandon() { Close(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Start();
    void MoveTo(const QPoint& global);
    void Close();
    QPoint Local(IDragParty& party, const QPoint& global) const
    {
        // A party without a widget gets screen coordinates.
        QWidget* w = WidgetOf(party);
        return w ? w->mapFromGlobal(global) : global;
    }

    IDragParty* FSource;
    // Turns null when the widget is deleted, so Close does not touch a dead one.
    QPointer<QWidget> FWidget;
    Integer FThreshold;
    QPoint FPressAt;
    QPoint FLastAt;
    bool FStarted = false;
    // What DoStartDrag returned; it is handed on to each target.
    TObject* FSourceObject = nullptr;
    IDragParty* FTarget = nullptr;
    // The target's latest answer; Finish drops only when it is true.
    bool FAccepted = false;
};

TDragRun* gDrag = nullptr;

void TDragRun::Start()
{
    // Set before the source is called: if DoStartDrag ends the drag, Close must know that there is
    // an override cursor to restore.
    FStarted = true;
    QApplication::setOverrideCursor(Qt::ForbiddenCursor);
    FSourceObject = FSource->DoStartDrag();
    if (gDrag == this) MoveTo(FLastAt);
}

// Sends leave to the old target, then enter or move to the one under the pointer, whose answer
// decides the cursor and whether a drop is possible.
void TDragRun::MoveTo(const QPoint& global)
{
    FLastAt = global;
    IDragParty* target = PartyAt(global);
    TDragState state = TDragState::dsDragMove;
    if (target != FTarget) {
        if (FTarget) {
            IDragParty* left = FTarget;
            FTarget = nullptr;
            QPoint at = Local(*left, global);
            left->DoDragOver(FSourceObject, at.x(), at.y(), TDragState::dsDragLeave);
        }
        FTarget = target;
        state = TDragState::dsDragEnter;
    }
    // Reset before asking, so a handler that ends the drag from within DoDragOver does not drop on
    // an old answer.
    FAccepted = false;
    if (FTarget) {
        QPoint at = Local(*FTarget, global);
        FAccepted = FTarget->DoDragOver(FSourceObject, at.x(), at.y(), state);
    }
    // The handler may have ended the drag. Close has then restored the cursor, and changing it now
    // would affect an override that is not this run's.
    if (gDrag != this) return;
    QApplication::changeOverrideCursor(FAccepted ? CursorShapeOf(FSource->DragCursorValue())
                                                 : Qt::ForbiddenCursor);
}

void TDragRun::Close()
{
    if (gDrag == this) gDrag = nullptr;
    qApp->removeEventFilter(this);
    if (FStarted) QApplication::restoreOverrideCursor();
    if (FWidget && QWidget::mouseGrabber() == FWidget) FWidget->releaseMouse();
    // Close can run inside this object's own event filter or a party's handler, so deletion waits
    // for the event loop.
    deleteLater();
}

// Copies what it needs and closes first, so the handlers see no running drag and may begin
// another. The target hears of the drop before the source hears of the end; a drag that never
// passed the threshold ends silently.
void TDragRun::Finish(bool drop)
{
    bool started = FStarted;
    IDragParty* source = FSource;
    IDragParty* target = drop && FAccepted ? FTarget : nullptr;
    TObject* sourceObject = FSourceObject;
    QPoint at = FLastAt;
    Close();
    if (!started) return;
    // The source's DoEndDrag gets these coordinates too: they are relative to the target on a
    // drop, and to the source otherwise.
    QPoint local = Local(target ? *target : *source, at);
    if (target) target->DoDragDrop(sourceObject, local.x(), local.y());
    source->DoEndDrag(target ? dynamic_cast<TObject*>(target) : nullptr, local.x(), local.y());
}

bool TDragRun::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove: {
        if (watched != FWidget) return false;
        QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        if (!FStarted) {
            FLastAt = global;
            // The distance is the sum of both axes: 3 right and 2 down make 5, which starts a drag
            // at a threshold of 5.
            if ((global - FPressAt).manhattanLength() >= FThreshold) Start();
            return FStarted;
        }
        MoveTo(global);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (watched != FWidget || m->button() != Qt::LeftButton) return false;
        bool started = FStarted;
        // Brings the target up to date with the point of release. A handler can end the drag here,
        // hence the check that follows.
        if (started) MoveTo(m->globalPosition().toPoint());
        if (gDrag == this) Finish(true);
        // A release before the drag started goes on to the widget, so an ordinary click still
        // works.
        return started;
    }
    case QEvent::KeyPress:
        // Before the start Escape keeps its usual meaning. Qt can deliver a key to the window
        // object as well as to a widget; only the widget's event counts.
        if (!FStarted || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape || !watched->isWidgetType())
            return false;
        Finish(false);
        return true;
    default:
        return false;
    }
}

} // namespace

void BeginDragAt(IDragParty& source, bool immediate, Integer threshold, const QPoint& global)
{
    // A new drag cancels the running one, whose source is told if it had started.
    if (gDrag) gDrag->Finish(false);
    gDrag = new TDragRun(source, immediate, threshold, global);
}

void BeginDrag(IDragParty& source, bool immediate, Integer threshold)
{
    BeginDragAt(source, immediate, threshold, QCursor::pos());
}

void EndDrag(IDragParty& source, bool drop)
{
    if (gDrag && gDrag->Source() == &source) gDrag->Finish(drop);
}

bool IsDragging(const IDragParty& source)
{
    return gDrag && gDrag->Source() == &source;
}

// A vanishing source ends the drag without any call back to it; a vanishing target is only
// forgotten, and the drag goes on.
void DragPartyGone(IDragParty& party)
{
    if (!gDrag) return;
    if (gDrag->Source() == &party)
        gDrag->Abandon();
    else
        gDrag->Forget(party);
}

} // namespace kz::desktop
