#pragma once
// The classic face's field viewer: every row of a MAPI table in a list whose selected rows can be
// copied to the clipboard.
#include <kz/desktop/VclListCtrls.h>
#include <kz/mail/MailCore.h>

namespace kz::vcl {

class KZ_EXPORT TFrmKzMAPIFields : public TForm
{
public:
    explicit TFrmKzMAPIFields(TComponent* owner);
    /// Raises "No table supplied" (E_INVALIDARG) without a table.
    void SetTable(IKzMAPITableBase* table);
    void CopyToClipboard();

    TPanel* panTop;
    TLabel* lblFunction;
    TLabel* lblDescription;
    TBevel* Bevel1;
    TListView* lvFields;
    TPanel* panFooter;
    TButton* btnCopy;
    TButton* btnClose;
};

/// Shows the rows of a table in a modal viewer.
KZ_EXPORT void ShowFields(IKzMAPITableBase* table);

} // namespace kz::vcl
