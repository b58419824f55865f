#include "VCL.fKzMAPIProperties.h"
#include "VCL.fKzMAPIViewerFrame.h"

#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

namespace kz::vcl {

namespace {

constexpr std::size_t kStringCut = 40;
constexpr Integer kValueColumn = 3;

String TypeName(Word type)
{
    static const std::vector<std::pair<Word, const char16_t*>> names = {
        {2, u"SHORT"},          {3, u"LONG"},          {4, u"FLOAT"},         {5, u"DOUBLE"},
        {7, u"APPTIME"},        {11, u"BOOLEAN"},      {20, u"INT64"},        {30, u"STRING8"},
        {31, u"UNICODE"},       {64, u"SYSTIME"},      {72, u"CLSID (GUID)"}, {258, u"BINARY"},
        {4098, u"MV_I2"},       {4099, u"MV_LONG"},    {4100, u"MV_R4"},      {4101, u"MV_DOUBLE"},
        {4102, u"MV_CURRENCY"}, {4103, u"MV_APPTIME"}, {4116, u"MV_I8"},      {4126, u"MV_STRING"},
        {4127, u"MV_UNICODE"},  {4160, u"MV_SYSTIME"}, {4168, u"MV_CLSID"},   {4354, u"MV_BINARY"}};
    for (auto& n : names)
        if (n.first == type) return n.second;
    return Format(u"type %d is not implemented.", {type});
}

String ValueText(const TKzMAPIPropValue& v)
{
    Word type = v.Type();
    if (type == PT_ERROR) return u"<error>";
    String text = v.AsText();
    if (type == PT_STRING8 || type == PT_UNICODE) return text.substr(0, kStringCut);
    if (type == PT_BINARY) {
        text += u" (";
        for (Byte b : v.Value.IsArray() ? v.Value.AsBytes() : TBytes())
            text += b > 32 ? String(1, static_cast<char16_t>(b)) : Format(u" %d", {b});
        text += u")";
    }
    return text;
}
} // namespace

std::vector<String> PropertyRowTexts(const TKzMAPIPropValue& v)
{
    TKzMAPIPropInfo info = GetPropInfo(v.Def, true);
    String id, guid;
    if (info.IsNamed) {
        id =
            info.NameIsString ? info.Name : (info.ID == 0 ? String() : UpperCase(Format(u"%.8x", {info.ID})));
        guid = GUIDToString(info.Guid);
    }
    return {
        u"$" + UpperCase(Format(u"%.4x", {v.Def.Tag})), v.Name, TypeName(v.Type()), ValueText(v), id, guid};
}

TFrmKzMAPIProperties::TFrmKzMAPIProperties(TComponent* owner) : TForm(owner)
{
    SetName(u"FrmKzMAPIProperties");
    SetCaption(u"MAPI Properties");
    SetBounds(0, 0, 800, 562);
    SetPosition(TPosition::poScreenCenter);
    TViewerFrame frame = BuildViewerFrame(*this, u"MAPI Object Properties",
                                          u"This form displays all available properties of a MAPI object.");
    TopPanel = frame.Header;
    lblFunction = frame.Title;
    lblDescription = frame.Description;
    panFooter = frame.Footer;
    Bevel1 = AddBevel(*this);
    btnCopy = AddCopyButton(*this, panFooter, [this] { CopyToClipboard(); });
    btnClose = AddCloseButton(*this, panFooter, u"&Close");
    lvProps = new TListView(this);
    lvProps->SetParent(this);
    lvProps->SetAlign(TAlign::alClient);
    lvProps->SetMultiSelect(true);
    lvProps->AddColumn(u"Tag", 80);
    lvProps->AddColumn(u"PropName", 150);
    lvProps->AddColumn(u"Type", 70);
    lvProps->AddColumn(u"Value", 250);
    lvProps->AddColumn(u"PropID", 75);
    lvProps->AddColumn(u"PropGUID", 150);
    lvProps->SetColumnFills(kValueColumn);
    lvProps->OnColumnClick = [this](TObject*, Integer column) { SortByColumn(column); };
}

void TFrmKzMAPIProperties::SetPropObj(TKzMAPIProp& prop)
{
    if (prop.Session() && SessionLoadsAllValues(*prop.Session())) prop.GetPropValues(nullptr);
    lvProps->ClearItems();
    const TKzMAPIProperties& props = prop.Get_Properties();
    for (Integer i = 0; i < props.Count(); ++i) {
        std::vector<String> texts = PropertyRowTexts(props.Items(i));
        TListItem& item = lvProps->AddItem(texts[0]);
        for (std::size_t c = 1; c < texts.size(); ++c)
            item.AddSubItem(texts[c]);
    }
    SortByColumn(0);
}

void TFrmKzMAPIProperties::SortByColumn(Integer column)
{
    FSortIndex = column;
    auto text = [column](const TListItem& item) {
        return LowerCase(column == 0                        ? item.GetCaption()
                         : column - 1 < item.SubItemCount() ? item.SubItem(column - 1)
                                                            : String());
    };
    lvProps->CustomSort([&](const TListItem& a, const TListItem& b) { return text(a) < text(b); });
}

void TFrmKzMAPIProperties::CopyToClipboard()
{
    String text;
    for (Integer i = 0; i < lvProps->Count(); ++i) {
        TListItem& item = lvProps->Items(i);
        if (!item.GetSelected()) continue;
        text +=
            Format(u"%-40s - %-15s - %-15s - %-20s - %s ",
                   {item.GetCaption(), item.SubItem(0), item.SubItem(2), item.SubItem(3), item.SubItem(1)}) +
            u"\r\n";
    }
    Clipboard().SetAsText(text);
}

void ShowProps(TKzMAPIProp& prop)
{
    std::unique_ptr<TFrmKzMAPIProperties> form(new TFrmKzMAPIProperties(nullptr));
    form->SetPropObj(prop);
    form->ShowModal();
}

} // namespace kz::vcl
