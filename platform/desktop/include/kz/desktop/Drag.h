#pragma once
// Drag and drop between controls of a face, on real mouse input.
//
// A drag belongs to one source at a time. While it runs the mouse is the source's: every move asks
// the control under the pointer whether it accepts the drag, and the cursor shows the answer (the
// source's drag cursor, or the no-entry cursor). Releasing the left button drops on a control that
// accepted, or ends the drag without a target; Escape cancels it.
#include <kz/rtl/Objects.h>

namespace kz::desktop {

enum class TDragState
{
    dsDragEnter,
    dsDragLeave,
    dsDragMove
};

/// A control as the drag engine sees it. The face's control classes implement it; the engine
/// finds the party behind a widget through the widget's control.
class KZ_EXPORT IDragParty
{
public:
    virtual ~IDragParty() = default;
    /// The widget (a QWidget*) that takes the mouse; positions are in its coordinates.
    virtual void* DragWidget() const = 0;
    /// The drag starts: answers the object that the targets see as its source.
    virtual TObject* DoStartDrag() = 0;
    /// Whether the party accepts `source` at (x, y).
    virtual bool DoDragOver(TObject* source, Integer x, Integer y, TDragState state) = 0;
    virtual void DoDragDrop(TObject* source, Integer x, Integer y) = 0;
    /// The drag ended on `target` (nullptr: cancelled or refused); (x, y) in the source's widget.
    virtual void DoEndDrag(TObject* target, Integer x, Integer y) = 0;
    /// The face's cursor value shown over an accepting target.
    virtual Integer DragCursorValue() const = 0;
};

/// The distance the mouse moves before a drag that is not immediate begins.
constexpr Integer kDragThreshold = 5;

/// Starts a drag from `source`, at once or once the left button held down has moved `threshold`
/// pixels (-1: kDragThreshold). A drag already running is cancelled first.
KZ_EXPORT void BeginDrag(IDragParty& source, bool immediate, Integer threshold);
/// Ends the running drag of `source`: a drop where the mouse is, or a cancel. Nothing when
/// `source` has none.
KZ_EXPORT void EndDrag(IDragParty& source, bool drop);
/// True while `source` has a drag running (also while one waits for its threshold).
KZ_EXPORT bool IsDragging(const IDragParty& source);
/// Forgets `party` as the source or last target of the running drag; called as it goes away.
KZ_EXPORT void DragPartyGone(IDragParty& party);

} // namespace kz::desktop
