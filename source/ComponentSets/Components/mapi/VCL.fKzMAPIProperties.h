#pragma once
// The classic face's property viewer: every property of a MAPI object in a sortable list whose
// selected rows can be copied to the clipboard.
#include <kz/desktop/VclListCtrls.h>
#include <kz/mail/MailCore.h>

namespace kz::vcl {

class KZ_EXPORT TFrmKzMAPIProperties : public TForm
{
public:
    explicit TFrmKzMAPIProperties(TComponent* owner);
    /// Lists the object's properties, sorted by tag.
    void SetPropObj(TKzMAPIProp& prop);
    /// Sorts by a column's text, ignoring case, ascending.
    void SortByColumn(Integer column);
    /// The selected rows as text, one line each.
    void CopyToClipboard();

    TPanel* TopPanel;
    TLabel* lblFunction;
    TLabel* lblDescription;
    TBevel* Bevel1;
    TListView* lvProps;
    TPanel* panFooter;
    TButton* btnCopy;
    TButton* btnClose;
    Integer FSortIndex = 0;
};

/// Shows the properties of an object in a modal viewer.
KZ_EXPORT void ShowProps(TKzMAPIProp& prop);

/// The row texts of one property, as the viewer shows them: Tag, PropName, Type, Value, PropID,
/// PropGUID.
KZ_EXPORT std::vector<String> PropertyRowTexts(const TKzMAPIPropValue& value);

} // namespace kz::vcl
