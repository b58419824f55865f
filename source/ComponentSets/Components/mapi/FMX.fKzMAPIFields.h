#pragma once
// The FireMonkey face's field viewer: a grid whose cells are read from the table when drawn, the
// table's cursor moved to the asked row.
#include <kz/desktop/Fmx.h>
#include <kz/desktop/FmxGrid.h>
#include <kz/mail/MailCore.h>

namespace kz::fmx {

class KZ_EXPORT TFrmKzMAPIFields : public TForm
{
public:
    explicit TFrmKzMAPIFields(TComponent* owner);
    /// Raises "No table supplied" (E_INVALIDARG) without a table. Brings the table's cursor before
    /// its first row, wherever it stood.
    void SetTable(IKzMAPITableBase* table);
    String CellText(Integer column, Integer row);

    TStyleBook* StyleBook1;
    TPanel* panHeader;
    TLabel* lblFunction;
    TLabel* lblDescription;
    TPanel* panFooter;
    TButton* btnClose;
    TGrid* grdTableValues;

private:
    Integer FCurRow = -1;
    Ref<IKzMAPITableBase> FMAPITable;
};

KZ_EXPORT void ShowFields(IKzMAPITableBase* table);

} // namespace kz::fmx
