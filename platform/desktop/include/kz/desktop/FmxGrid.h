#pragma once
// A grid for FireMonkey hosts whose cells are asked for when drawn.
#include <kz/desktop/Fmx.h>

#include <functional>

namespace kz::fmx {

/// A grid whose cells are asked for when drawn: OnGetValue(column, row) gives a cell's text. Only
/// the cells in view are asked for, in whatever order the grid draws them.
class KZ_EXPORT TGrid : public TStyledControl
{
public:
    explicit TGrid(TComponent* owner);
    ~TGrid() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    /// Adds a read-only text column.
    void AddColumn(const String& name, const String& header, Integer width);
    Integer ColumnCount() const;
    String ColumnHeader(Integer index) const;
    Integer GetRowCount() const { return FRowCount; }
    void SetRowCount(Integer count);
    /// Scrolls so that a row is in view.
    void ScrollToRow(Integer row);
    std::function<String(Integer column, Integer row)> OnGetValue;

private:
    struct TModel;
    TModel* FModel;
    Integer FRowCount = 0;
};

} // namespace kz::fmx
