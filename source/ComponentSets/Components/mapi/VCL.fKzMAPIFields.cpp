#include "VCL.fKzMAPIFields.h"
#include "VCL.fKzMAPIViewerFrame.h"

#include <kz/rtl/Format.h>

namespace kz::vcl {

namespace {
constexpr Integer kColumnWidth = 150;
} // namespace

TFrmKzMAPIFields::TFrmKzMAPIFields(TComponent* owner) : TForm(owner)
{
    SetName(u"FrmKzMAPIFields");
    SetCaption(u"MAPI Fields");
    SetBounds(0, 0, 800, 560);
    SetPosition(TPosition::poScreenCenter);
    TViewerFrame frame = BuildViewerFrame(*this, u"MAPI Table Fields",
                                          u"This form displays all available fields of a MAPI table.");
    panTop = frame.Header;
    lblFunction = frame.Title;
    lblDescription = frame.Description;
    panFooter = frame.Footer;
    Bevel1 = AddBevel(*this);
    btnCopy = AddCopyButton(*this, panFooter, [this] { CopyToClipboard(); });
    btnClose = AddCloseButton(*this, panFooter, u"&Close");
    lvFields = new TListView(this);
    lvFields->SetParent(this);
    lvFields->SetAlign(TAlign::alClient);
    lvFields->SetMultiSelect(true);
}

void TFrmKzMAPIFields::SetTable(IKzMAPITableBase* table)
{
    if (!table) throw CreateKzMAPIException(E_INVALIDARG, u"No table supplied");
    for (Integer i = 0; i < table->FieldCount(); ++i)
        lvFields->AddColumn(table->FieldName(i), kColumnWidth);
    for (table->MoveFirst(); !table->Eof(); table->MoveNext()) {
        TListItem& item = lvFields->AddItem(table->FieldCount() > 0 ? table->FieldText(0) : String());
        for (Integer i = 1; i < table->FieldCount(); ++i)
            item.AddSubItem(table->FieldText(i));
    }
}

void TFrmKzMAPIFields::CopyToClipboard()
{
    String text;
    for (Integer i = 0; i < lvFields->Count(); ++i) {
        TListItem& item = lvFields->Items(i);
        if (!item.GetSelected()) continue;
        for (Integer c = 0; c < lvFields->ColumnCount(); ++c)
            text += lvFields->ColumnCaption(c) + u" = " +
                    (c == 0                        ? item.GetCaption()
                     : c - 1 < item.SubItemCount() ? item.SubItem(c - 1)
                                                   : String()) +
                    u"\r\n";
    }
    Clipboard().SetAsText(text);
}

void ShowFields(IKzMAPITableBase* table)
{
    if (!table) throw CreateKzMAPIException(E_INVALIDARG, u"No table supplied");
    std::unique_ptr<TFrmKzMAPIFields> form(new TFrmKzMAPIFields(nullptr));
    form->SetTable(table);
    form->ShowModal();
}

} // namespace kz::vcl
