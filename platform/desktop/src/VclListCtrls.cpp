/*
 * Wraps Qt widgets as a line edit, a bevel and a list view, with free functions that colour a
 * control or give a button the Escape or default role. The list view keeps two parallel lists: the
 * tree widget's top-level items and FItems, whose TListItem objects each point at one of them.
 * AddItem, ClearItems and CustomSort change both together, because Items reads FItems while
 * GetIndex asks the tree. Qt signals reach OnChange and OnColumnClick through desktop::Guarded,
 * with the control as sender.
 */
#include "Widgets.h"

#include <kz/desktop/VclListCtrls.h>
#include <kz/rtl/Exceptions.h>

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace kz::vcl {

using desktop::FromQ;
using desktop::ToQ;

namespace {
QTreeWidgetItem* QItem(void* p)
{
    return static_cast<QTreeWidgetItem*>(p);
}
} // namespace

void SetControlColor(TControl& control, TColor color)
{
    QWidget* w = static_cast<QWidget*>(control.NativeWidget());
    QPalette p = w->palette();
    // TColor keeps red in the low byte, then green, then blue: 0x336699 gives red 0x99, green 0x66
    // and blue 0x33. Bits above the low 24 are dropped.
    p.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner, desktop::MakeWidget<QLineEdit>())
{
    // Qt emits textChanged for changes made by code too, so a SetText that alters the text also
    // reaches OnChange. The handler is tested at each signal and can be assigned later.
    QObject::connect(desktop::NativeOf<QLineEdit>(this), &QLineEdit::textChanged,
                     desktop::NativeOf<QLineEdit>(this), [this] {
                         if (OnChange) desktop::Guarded(this, [&] { OnChange(this); });
                     });
}
String TEdit::GetText() const
{
    return FromQ(desktop::NativeOf<QLineEdit>(this)->text());
}
void TEdit::SetText(const String& text)
{
    desktop::NativeOf<QLineEdit>(this)->setText(ToQ(text));
}
void TEdit::SetReadOnly(bool readOnly)
{
    desktop::NativeOf<QLineEdit>(this)->setReadOnly(readOnly);
}

// ---- button roles

void SetCancelButton(TButton& button)
{
    auto* widget = desktop::NativeOf<QPushButton>(&button);
    // The shortcut is a child of the button's widget and is deleted with it. Use this for one
    // button per window: with two Escape shortcuts Qt finds the key ambiguous and emits activated
    // for neither.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), widget);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, widget,
                     [&button] { desktop::Guarded(&button, [&] { button.Click(); }); });
}

void SetDefaultButton(TButton& button)
{
    desktop::NativeOf<QPushButton>(&button)->setDefault(true);
}

// ---- TBevel

TBevel::TBevel(TComponent* owner) : TControl(owner, desktop::MakeWidget<QFrame>())
{
    desktop::NativeOf<QFrame>(this)->setFrameShape(QFrame::HLine);
    desktop::NativeOf<QFrame>(this)->setFrameShadow(QFrame::Sunken);
}

// ---- TListView

String TListItem::GetCaption() const
{
    return FromQ(QItem(FItem)->text(0));
}
void TListItem::SetCaption(const String& caption)
{
    QItem(FItem)->setText(0, ToQ(caption));
}
String TListItem::SubItem(Integer index) const
{
    // Column 0 holds the caption, so sub-item n lives in column n + 1. The limit is this item's
    // own filled columns, not the list's: with a caption and two sub-items columnCount is 3, index
    // 1 passes and index 2 raises.
    if (index < 0 || index + 1 >= QItem(FItem)->columnCount()) RaiseListIndexError(index);
    return FromQ(QItem(FItem)->text(index + 1));
}
void TListItem::AddSubItem(const String& text)
{
    QTreeWidgetItem* item = QItem(FItem);
    // columnCount is the number of columns this item has data for, so the text goes into the next
    // free one. The max keeps column 0 for the caption even when the item is still empty.
    item->setText(std::max(1, item->columnCount()), ToQ(text));
}
Integer TListItem::SubItemCount() const
{
    return std::max(0, QItem(FItem)->columnCount() - 1);
}
bool TListItem::GetSelected() const
{
    return QItem(FItem)->isSelected();
}
void TListItem::SetSelected(bool selected)
{
    QItem(FItem)->setSelected(selected);
}
Integer TListItem::GetIndex() const
{
    return QItem(FItem)->treeWidget()->indexOfTopLevelItem(QItem(FItem));
}

namespace {
QTreeWidget* NewList()
{
    desktop::EnsureApplication();
    auto* w = new QTreeWidget();
    w->setRootIsDecorated(false);
    w->setUniformRowHeights(true);
    w->setColumnCount(0);
    w->setHeaderLabels({});
    w->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    w->header()->setSectionsClickable(true);
    w->header()->setStretchLastSection(false);
    return w;
}
} // namespace

TListView::TListView(TComponent* owner) : TWinControl(owner, NewList())
{
    QObject::connect(desktop::NativeOf<QTreeWidget>(this)->header(), &QHeaderView::sectionClicked,
                     desktop::NativeOf<QTreeWidget>(this), [this](int section) {
                         if (OnColumnClick) desktop::Guarded(this, [&] { OnColumnClick(this, section); });
                     });
}
TListView::~TListView()
{
    FItems.clear();
}
void TListView::AddColumn(const String& caption, Integer width)
{
    QTreeWidget* w = desktop::NativeOf<QTreeWidget>(this);
    int n = w->columnCount();
    w->setColumnCount(n + 1);
    QTreeWidgetItem* header = w->headerItem();
    header->setText(n, ToQ(caption));
    w->setColumnWidth(n, width);
}
Integer TListView::ColumnCount() const
{
    return desktop::NativeOf<QTreeWidget>(this)->columnCount();
}
String TListView::ColumnCaption(Integer index) const
{
    if (index < 0 || index >= ColumnCount()) RaiseListIndexError(index);
    return FromQ(desktop::NativeOf<QTreeWidget>(this)->headerItem()->text(index));
}
Integer TListView::ColumnWidth(Integer index) const
{
    return desktop::NativeOf<QTreeWidget>(this)->columnWidth(index);
}
void TListView::SetLastColumnFills(bool fills)
{
    desktop::NativeOf<QTreeWidget>(this)->header()->setStretchLastSection(fills);
}
void TListView::SetColumnFills(Integer index)
{
    if (index < 0 || index >= ColumnCount()) RaiseListIndexError(index);
    desktop::NativeOf<QTreeWidget>(this)->header()->setSectionResizeMode(index, QHeaderView::Stretch);
}
void TListView::ClearColumns()
{
    desktop::NativeOf<QTreeWidget>(this)->setColumnCount(0);
}
TListItem& TListView::AddItem(const String& caption)
{
    auto* item = new QTreeWidgetItem(desktop::NativeOf<QTreeWidget>(this));
    item->setText(0, ToQ(caption));
    // The constructor above has already appended the native item to the tree, so the wrapper is
    // appended too and both get the same index. The unique_ptr keeps the returned reference valid
    // while FItems grows or is sorted; ClearItems ends it.
    FItems.push_back(std::unique_ptr<TListItem>(new TListItem(*this, item)));
    return *FItems.back();
}
TListItem& TListView::Items(Integer index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return *FItems[index];
}
void TListView::ClearItems()
{
    FItems.clear();
    desktop::NativeOf<QTreeWidget>(this)->clear();
}
void TListView::SetMultiSelect(bool multi)
{
    desktop::NativeOf<QTreeWidget>(this)->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                                                 : QAbstractItemView::SingleSelection);
}
Integer TListView::SelCount() const
{
    return static_cast<Integer>(desktop::NativeOf<QTreeWidget>(this)->selectedItems().size());
}
void TListView::CustomSort(const std::function<bool(const TListItem&, const TListItem&)>& less)
{
    QTreeWidget* w = desktop::NativeOf<QTreeWidget>(this);
    // Sorts the wrappers, equal items keeping their order; the tree is then rebuilt to match. less
    // has to be a strict ordering: std::stable_sort does not allow true for equal items.
    std::stable_sort(FItems.begin(), FItems.end(), [&](auto& a, auto& b) { return less(*a, *b); });
    std::vector<bool> selected;
    // Taking an item out of the tree loses its selection, so it is read beforehand, in the sorted
    // order that the last loop uses.
    for (auto& item : FItems)
        selected.push_back(item->GetSelected());
    while (w->topLevelItemCount() > 0)
        w->takeTopLevelItem(0);
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        w->addTopLevelItem(QItem(FItems[i]->NativeItem()));
        // The selection is kept by the tree, so it is restored once the item is back in.
        FItems[i]->SetSelected(selected[i]);
    }
}

// ---- metadata

const TClassInfo& TEdit::StaticClassInfo()
{
    // Built on the first call and kept until exit; the empty list means no property rows of its
    // own.
    static const TClassInfo info = TClassInfo::Make<TEdit, TWinControl>(u"TEdit", {});
    return info;
}
const TClassInfo& TBevel::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TBevel, TControl>(u"TBevel", {});
    return info;
}
const TClassInfo& TListView::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TListView, TWinControl>(u"TListView", {});
    return info;
}

} // namespace kz::vcl
