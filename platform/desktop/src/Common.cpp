/*
 * Gives the widget layer its common Qt helpers: a save dialog, edge alignment of child widgets, a
 * blocking modal loop, and conversions of cursor numbers, icon strips and input state. The
 * functions are independent of each other and keep no state between calls. Those that open a
 * dialog or make pixmaps call EnsureApplication first, as Qt needs its application object for
 * both. The modal loop takes a window that already exists and leaves it hidden and non-modal.
 */
#include "Widgets.h"

#include <kz/desktop/User.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

namespace kz::desktop {

// Returns the chosen path, or an empty string when the dialog is cancelled.
String RunSaveDialog(const String& title, const String& defaultExt, const String& filter, Integer filterIndex,
                     const String& fileName, const String& initialDir, bool confirmOverwrite)
{
    EnsureApplication();
    QFileDialog dialog(QApplication::activeWindow(), ToQ(title), ToQ(initialDir));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The layer's own dialog, so that it behaves alike on every desktop and under test.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    QString ext = ToQ(defaultExt);
    // Makes ".txt" and "txt" mean the same suffix.
    while (ext.startsWith('.'))
        ext.remove(0, 1);
    if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
    QStringList parts = ToQ(filter).split('|');
    QStringList filters;
    // The filter is a list of label and pattern pairs, and a last label without a pattern is
    // dropped. "Text|*.txt;*.log" becomes "Text (*.txt *.log)", as Qt separates patterns with
    // spaces; a label that already contains the pattern is kept as it is.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        filters << (parts[i].contains(pattern) ? parts[i] : parts[i] + " (" + pattern + ")");
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1. Values of 0 or less select the first filter, and so does one
        // past the end.
        dialog.selectNameFilter(filters.value(std::max(0, filterIndex - 1), filters.first()));
    }
    if (!fileName.empty()) dialog.selectFile(ToQ(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return String();
    return FromQ(dialog.selectedFiles().first());
}

// Lays children out by handing each a slice of the remaining rectangle. Top and bottom go first
// and take the full width; left and right share the height that is left. In a 100 x 100 area, a
// top child 20 high leaves a left child 80 high, starting at y 20.
void Realign(QWidget* client, const std::vector<std::pair<QWidget*, TEdge>>& children)
{
    QRect r = client->contentsRect();
    for (TEdge edge : {TEdge::Top, TEdge::Bottom, TEdge::Left, TEdge::Right, TEdge::Client}) {
        // Children on the same edge stack in list order, the first one outermost.
        for (auto& [w, e] : children) {
            if (e != edge) continue;
            switch (edge) {
            case TEdge::Top:
                w->setGeometry(r.left(), r.top(), r.width(), w->height());
                r.setTop(r.top() + w->height());
                break;
            case TEdge::Bottom:
                // QRect::bottom() is the last row inside, hence the + 1: with rows 0 to 99, a
                // child 20 high starts at 80.
                w->setGeometry(r.left(), r.bottom() - w->height() + 1, r.width(), w->height());
                r.setBottom(r.bottom() - w->height());
                break;
            case TEdge::Left:
                w->setGeometry(r.left(), r.top(), w->width(), r.height());
                r.setLeft(r.left() + w->width());
                break;
            case TEdge::Right:
                w->setGeometry(r.right() - w->width() + 1, r.top(), w->width(), r.height());
                r.setRight(r.right() - w->width());
                break;
            default:
                // Nothing is cut off here, so several client children all get the same rectangle
                // and overlap.
                w->setGeometry(r);
                break;
            }
        }
    }
}

// Blocks the caller in a nested event loop, so events and timers go on running meanwhile. The
// window must still exist when the loop ends, since it is used afterwards.
void RunModal(QWidget* window, const std::function<bool()>& done)
{
    // A shown window takes its new modality when it is shown again.
    if (window->isVisible()) window->hide();
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Checked every 10 ms. A window that was closed or hidden ends the loop too, even if
        // done() never turns true.
        if (done() || !window->isVisible()) loop.quit();
    });
    poll.start(10);
    loop.exec();
    window->hide();
    window->setWindowModality(Qt::NonModal);
}

Qt::CursorShape CursorShapeOf(Integer cursor)
{
    switch (cursor) {
    case -3:
        return Qt::CrossCursor;
    case -4:
        return Qt::IBeamCursor;
    case -11:
        return Qt::WaitCursor;
    case -12:
        return Qt::DragMoveCursor;
    case -18:
        return Qt::ForbiddenCursor;
    case -19:
        return Qt::BusyCursor;
    case -20:
        return Qt::WhatsThisCursor;
    case -21:
        return Qt::PointingHandCursor;
    case -22:
        return Qt::SizeAllCursor;
    // Numbers without a case, 0 among them, show the arrow.
    default:
        return Qt::ArrowCursor;
    }
}

std::vector<QIcon> CutStrip(const QByteArray& png, int width, int height, bool& ok)
{
    EnsureApplication(); // pixmaps need the application
    std::vector<QIcon> icons;
    QImage strip;
    // Empty data counts as success with no icons; ok turns false only when data is there and
    // cannot be decoded.
    ok = png.isEmpty() || strip.loadFromData(png, "PNG");
    if (!ok || strip.isNull() || width <= 0 || height <= 0) return icons;
    // Only whole cells are cut: a strip 70 wide with cells of 16 gives 4 icons, and the last 6
    // columns are ignored.
    for (int x = 0; x + width <= strip.width(); x += width)
        icons.emplace_back(QPixmap::fromImage(strip.copy(x, 0, width, height)));
    return icons;
}

} // namespace kz::desktop

namespace kz::desktop {

// Packs the state into one bit per key or button: Shift with the left button gives 1 + 8 = 9, and
// a double click adds 64.
UInt64 ShiftBits(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool doubleClick)
{
    UInt64 bits = 0;
    auto mark = [&bits](bool on, int bit) {
        if (on) bits |= UInt64(1) << bit;
    };
    mark(modifiers & Qt::ShiftModifier, 0);
    mark(modifiers & Qt::AltModifier, 1);
    mark(modifiers & Qt::ControlModifier, 2);
    mark(buttons & Qt::LeftButton, 3);
    mark(buttons & Qt::RightButton, 4);
    mark(buttons & Qt::MiddleButton, 5);
    mark(doubleClick, 6);
    return bits;
}

} // namespace kz::desktop
