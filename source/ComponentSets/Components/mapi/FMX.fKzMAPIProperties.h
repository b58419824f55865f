#pragma once
// The FireMonkey face's property viewer: a grid whose cells are read from the object when drawn.
#include <kz/desktop/Fmx.h>
#include <kz/desktop/FmxGrid.h>
#include <kz/mail/MailCore.h>

namespace kz::fmx {

class KZ_EXPORT TFrmKzMAPIProperties : public TForm
{
public:
    explicit TFrmKzMAPIProperties(TComponent* owner);
    void SetPropObj(TKzMAPIProp& prop);
    /// A cell's text; a column outside 0..5 raises EListError "Invalid Column Index".
    String CellText(Integer column, Integer row) const;

    TStyleBook* StyleBook1;
    TPanel* panHeader;
    TLabel* lblFunction;
    TLabel* lblDescription;
    TPanel* panFooter;
    TButton* btnClose;
    TGrid* grdTableValues;

private:
    TKzMAPIProp* FMAPIProp = nullptr;
};

KZ_EXPORT void ShowProps(TKzMAPIProp& prop);

} // namespace kz::fmx
