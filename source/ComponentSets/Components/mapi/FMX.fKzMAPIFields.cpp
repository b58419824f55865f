#include "FMX.fKzMAPIFields.h"
#include "FMX.fKzMAPIViewerFrame.h"

namespace kz::fmx {

namespace {
constexpr Integer kColumnWidth = 150;
} // namespace

TFrmKzMAPIFields::TFrmKzMAPIFields(TComponent* owner) : TForm(owner)
{
    SetName(u"FrmKzMAPIFields");
    TViewerFrame frame = BuildViewerFrame(*this, u"Form4", u"MAPI Table Fields",
                                          u"This form displays all available fields of a MAPI table.");
    StyleBook1 = frame.Styles;
    panHeader = frame.Header;
    lblFunction = frame.Title;
    lblDescription = frame.Description;
    panFooter = frame.Footer;
    btnClose = frame.Close;
    grdTableValues = new TGrid(this);
    grdTableValues->SetParent(this);
    grdTableValues->SetAlign(TAlignLayout::Client);
    grdTableValues->OnGetValue = [this](Integer column, Integer row) { return CellText(column, row); };
}

void TFrmKzMAPIFields::SetTable(IKzMAPITableBase* table)
{
    if (!table) throw CreateKzMAPIException(E_INVALIDARG, u"No table supplied");
    FMAPITable = table;
    // The cells step from the row before the first one; a table may come with its cursor
    // anywhere, such as past its end after an earlier viewer.
    table->MoveFirst();
    table->MovePrev();
    FCurRow = -1;
    for (Integer i = 0; i < table->FieldCount(); ++i)
        grdTableValues->AddColumn(table->FieldName(i), table->FieldName(i), kColumnWidth);
    grdTableValues->SetRowCount(table->RowCount());
}

String TFrmKzMAPIFields::CellText(Integer column, Integer row)
{
    if (!FMAPITable) return {};
    if (row == FCurRow + 1) {
        FMAPITable->MoveNext();
    } else if (row == FCurRow - 1) {
        FMAPITable->MovePrev();
    } else if (row != FCurRow) {
        FMAPITable->MoveFirst();
        for (Integer r = 0; r < row; ++r)
            FMAPITable->MoveNext();
    }
    FCurRow = row;
    return FMAPITable->FieldText(column);
}

void ShowFields(IKzMAPITableBase* table)
{
    if (!table) throw CreateKzMAPIException(E_INVALIDARG, u"No table supplied");
    std::unique_ptr<TFrmKzMAPIFields> form(new TFrmKzMAPIFields(nullptr));
    form->SetTable(table);
    form->ShowModal();
}

} // namespace kz::fmx
