#include "Widgets.h"

#include <kz/desktop/FmxGrid.h>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

namespace kz::fmx {

using desktop::FromQ;
using desktop::ToQ;

struct TGrid::TModel final : QAbstractTableModel
{
    explicit TModel(TGrid& grid) : FGrid(grid) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FGrid.FRowCount; }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(FHeaders.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !FGrid.OnGetValue) return {};
        String text;
        desktop::Guarded(&FGrid, [&] { text = FGrid.OnGetValue(index.column(), index.row()); });
        return ToQ(text);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Vertical) return section + 1;
        return section < static_cast<int>(FHeaders.size()) ? ToQ(FHeaders[section]) : QVariant();
    }
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    TGrid& FGrid;
    std::vector<String> FHeaders;
};

namespace {
QTableView* NewTable()
{
    desktop::EnsureApplication();
    auto* view = new QTableView();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}
QTableView* View(const TGrid* g)
{
    return static_cast<QTableView*>(g->NativeWidget());
}
} // namespace

TGrid::TGrid(TComponent* owner) : TStyledControl(owner, NewTable()), FModel(new TModel(*this))
{
    View(this)->setModel(FModel);
    FModel->setParent(View(this));
}

TGrid::~TGrid()
{
    View(this)->setModel(nullptr);
}

const TClassInfo& TGrid::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TGrid, TStyledControl>(u"TGrid", {});
    return info;
}

void TGrid::AddColumn(const String&, const String& header, Integer width)
{
    FModel->FHeaders.push_back(header);
    FModel->Reset();
    View(this)->setColumnWidth(ColumnCount() - 1, width);
}

Integer TGrid::ColumnCount() const
{
    return static_cast<Integer>(FModel->FHeaders.size());
}

String TGrid::ColumnHeader(Integer index) const
{
    if (index < 0 || index >= ColumnCount()) RaiseListIndexError(index);
    return FModel->FHeaders[index];
}

void TGrid::SetRowCount(Integer count)
{
    FRowCount = std::max(0, count);
    FModel->Reset();
}

void TGrid::ScrollToRow(Integer row)
{
    View(this)->scrollTo(FModel->index(row, 0), QAbstractItemView::PositionAtTop);
}

} // namespace kz::fmx
