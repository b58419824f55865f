#include "FMX.fKzMAPIProperties.h"
#include "FMX.fKzMAPIViewerFrame.h"

#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

namespace kz::fmx {

namespace {
constexpr Integer kColumnWidth = 120;
} // namespace

TFrmKzMAPIProperties::TFrmKzMAPIProperties(TComponent* owner) : TForm(owner)
{
    SetName(u"FrmKzMAPIProperties");
    TViewerFrame frame = BuildViewerFrame(*this, u"MAPI Properties", u"MAPI Object Properties",
                                          u"This form displays all available properties of a MAPI object.");
    StyleBook1 = frame.Styles;
    panHeader = frame.Header;
    lblFunction = frame.Title;
    lblDescription = frame.Description;
    panFooter = frame.Footer;
    btnClose = frame.Close;
    grdTableValues = new TGrid(this);
    grdTableValues->SetParent(this);
    grdTableValues->SetAlign(TAlignLayout::Client);
    const std::pair<const char16_t*, const char16_t*> columns[] = {
        {u"clmnTag", u"Tag"},     {u"clmnPropName", u"Propname"}, {u"clmnType", u"Type"},
        {u"clmnValue", u"Value"}, {u"clmnPropID", u"PropID"},     {u"clmnPropGUID", u"PropGUID"}};
    for (auto& c : columns)
        grdTableValues->AddColumn(c.first, c.second, kColumnWidth);
    grdTableValues->OnGetValue = [this](Integer column, Integer row) { return CellText(column, row); };
}

void TFrmKzMAPIProperties::SetPropObj(TKzMAPIProp& prop)
{
    if (prop.Session() && SessionLoadsAllValues(*prop.Session())) prop.GetPropValues(nullptr);
    FMAPIProp = &prop;
    grdTableValues->SetRowCount(prop.Get_Properties().Count());
}

String TFrmKzMAPIProperties::CellText(Integer column, Integer row) const
{
    if (!FMAPIProp) return {};
    const TKzMAPIPropValue& v = FMAPIProp->Get_Properties().Items(row);
    TKzMAPIPropInfo info = GetPropInfo(v.Def, true);
    switch (column) {
    case 0:
        return u"$" + UpperCase(Format(u"%.4x", {v.Def.Tag}));
    case 1:
        return v.Name;
    case 2:
        return PropTypeToStr(v.Type());
    case 3:
        return v.AsText();
    case 4:
        if (!info.IsNamed) return {};
        return info.NameIsString ? info.Name : UpperCase(Format(u"%.8x", {info.ID}));
    case 5:
        return info.IsNamed ? GUIDToString(info.Guid) : String();
    default:
        throw EListError(u"Invalid Column Index");
    }
}

void ShowProps(TKzMAPIProp& prop)
{
    std::unique_ptr<TFrmKzMAPIProperties> form(new TFrmKzMAPIProperties(nullptr));
    form->SetPropObj(prop);
    form->ShowModal();
}

} // namespace kz::fmx
