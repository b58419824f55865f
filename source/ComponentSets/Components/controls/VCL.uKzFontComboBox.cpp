#include "VCL.uKzFontComboBox.h"

#include <kz/rtl/Strings.h>

namespace kz::vcl {

TKzFontComboBox::TKzFontComboBox(TComponent* owner)
    : TCustomComboBox(owner), FBitmap(std::make_unique<TBitmap>(12, 12)),
      FCanvas(std::make_unique<TControlCanvas>())
{
    GetFont().SetName(u"MS Sans Serif");
    GetFont().SetSize(8);
    TFontStyles style = GetFont().GetStyle();
    style.Exclude(TFontStyle::fsBold);
    GetFont().SetStyle(style);
    SetSorted(true);
    SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    SetItemHeight(15);
    FCanvas->SetControl(this);
}

TKzFontComboBox::~TKzFontComboBox() = default;

const TClassInfo& TKzFontComboBox::StaticClassInfo()
{
    using C = TKzFontComboBox;
    static const TClassInfo info = TClassInfo::Make<C, TCustomComboBox>(
        u"TKzFontComboBox",
        WithInheritedRows({BooleanProperty<C>(u"DisplayItemsInFontType", &C::GetDisplayItemsInFontType,
                                              &C::SetDisplayItemsInFontType)},
                          {u"Ctl3D",       u"DragMode",       u"DragCursor", u"Enabled",    u"ParentColor",
                           u"ParentCtl3D", u"ParentShowHint", u"ShowHint",   u"TabOrder",   u"TabStop",
                           u"OnClick",     u"OnDblClick",     u"OnDragDrop", u"OnDragOver", u"OnEndDrag",
                           u"OnEnter",     u"OnExit",         u"OnKeyDown",  u"OnKeyPress", u"OnKeyUp"}));
    return info;
}

void TKzFontComboBox::CreateWnd()
{
    TCustomComboBox::CreateWnd();
    SetItems(Screen().Fonts());
    SetItemIndex(0);
}

String TKzFontComboBox::GetSelectedFontName() const
{
    Integer index = GetItemIndex();
    return index < 0 ? String() : Item(index);
}

void TKzFontComboBox::SetSelectedFontName(const String& value)
{
    String wanted = UpperCase(Trim(value));
    for (Integer i = 0; i < ItemCount(); ++i)
        if (UpperCase(Trim(Item(i))) == wanted) return SetItemIndex(i);
}

bool TKzFontComboBox::IsTrueType(Integer index)
{
    // The face name as the system's logical font holds it: 31 characters at most.
    String face = Item(index).substr(0, 31);
    TFont previous;
    previous.Assign(&FCanvas->Font());
    FCanvas->Font().SetName(face);
    FCanvas->Font().SetHeight(10);
    FCanvas->Font().SetStyle(TFontStyles());
    bool trueType = FCanvas->GetTextMetrics().tmPitchAndFamily & TMPF_TRUETYPE;
    FCanvas->Font().Assign(&previous);
    return trueType;
}

void TKzFontComboBox::DrawTT(TColor color)
{
    TCanvas& c = FBitmap->GetCanvas();
    c.Brush().SetColor(color);
    c.FillRect(Rect(0, 0, 12, 12));
    auto letter = [&](Integer x, Integer y, TColor pen) {
        c.Pen().SetColor(pen);
        c.MoveTo(x, y), c.LineTo(x + 7, y), c.LineTo(x + 7, y + 3);
        c.MoveTo(x, y), c.LineTo(x, y + 3);
        c.MoveTo(x + 1, y), c.LineTo(x + 1, y + 1);
        c.MoveTo(x + 6, y), c.LineTo(x + 6, y + 1);
        c.MoveTo(x + 3, y), c.LineTo(x + 3, y + 8);
        c.MoveTo(x + 4, y), c.LineTo(x + 4, y + 8);
        c.MoveTo(x + 1, y + 8), c.LineTo(x + 6, y + 8);
    };
    letter(0, 0, clGray);
    letter(4, 3, clBlack);
}

void TKzFontComboBox::DrawItem(Integer index, const TRect& rect, TOwnerDrawState)
{
    TCanvas& canvas = GetCanvas();
    canvas.FillRect(rect);
    // The closed box's edit part starts at x = 3: no picture and no indent there.
    bool editPart = rect.Left == 3;
    if (!editPart && IsTrueType(index)) {
        DrawTT(canvas.Brush().GetColor());
        canvas.Draw(rect.Left + 2, rect.Top + 2, *FBitmap);
    }
    if (FDisplayItemsInFontType) canvas.Font().SetName(Item(index));
    canvas.TextOut(editPart ? rect.Left : rect.Left + 16, rect.Top, Item(index));
}

} // namespace kz::vcl
