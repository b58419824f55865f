// The classic face's classes for form files.
#include <kz/desktop/Vcl.h>

namespace kz::vcl {

namespace {
const TEnumInfo kAlign{u"TAlign", {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient"}};
const TEnumInfo kPosition{u"TPosition",
                          {u"poDesigned", u"poDefault", u"poDefaultPosOnly", u"poDefaultSizeOnly",
                           u"poScreenCenter", u"poDesktopCenter", u"poMainFormCenter", u"poOwnerFormCenter"}};
const TEnumInfo kBorderStyle{
    u"TFormBorderStyle",
    {u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog", u"bsToolWindow", u"bsSizeToolWin"}};
} // namespace

const TClassInfo& TControl::StaticClassInfo()
{
    using C = TControl;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TControl", {
                         IntegerProperty<C>(u"Left", &C::GetLeft, &C::SetLeft),
                         IntegerProperty<C>(u"Top", &C::GetTop, &C::SetTop),
                         IntegerProperty<C>(u"Width", &C::GetWidth, &C::SetWidth),
                         IntegerProperty<C>(u"Height", &C::GetHeight, &C::SetHeight),
                         EnumProperty<C>(u"Align", &C::GetAlign, &C::SetAlign, kAlign, TAlign::alNone),
                         BooleanProperty<C>(u"Visible", &C::GetVisible, &C::SetVisible, true),
                         StringProperty<C>(u"Hint", &C::GetHint, &C::SetHint),
                         ComponentProperty<C>(u"PopupMenu", &C::GetPopupMenu, &C::SetPopupMenu),
                     });
    return info;
}

const TClassInfo& TWinControl::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TWinControl, TControl>(u"TWinControl", {});
    return info;
}

const TClassInfo& TPanel::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TPanel, TWinControl>(u"TPanel", {});
    return info;
}

const TClassInfo& TCustomForm::StaticClassInfo()
{
    using C = TCustomForm;
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TCustomForm", {
                            StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption),
                            EnumProperty<C>(u"Position", &C::GetPosition, &C::SetPosition, kPosition,
                                            TPosition::poDefaultPosOnly),
                            EnumProperty<C>(u"BorderStyle", &C::GetBorderStyle, &C::SetBorderStyle,
                                            kBorderStyle, TFormBorderStyle::bsSizeable),
                        });
    return info;
}

const TClassInfo& TForm::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TForm, TCustomForm>(u"TForm", {});
    return info;
}

const TClassInfo& TTabSheet::StaticClassInfo()
{
    using C = TTabSheet;
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TTabSheet", {StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption)});
    return info;
}

const TClassInfo& TPageControl::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TPageControl, TWinControl>(u"TPageControl", {});
    return info;
}

const TClassInfo& TImageList::StaticClassInfo()
{
    using C = TImageList;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TImageList", {
                           IntegerProperty<C>(u"Width", &C::GetWidth, &C::SetWidth, 16),
                           IntegerProperty<C>(u"Height", &C::GetHeight, &C::SetHeight, 16),
                           BinaryProperty<C>(u"Bitmap", &C::GetBitmap, &C::SetBitmap),
                       });
    return info;
}

const TClassInfo& TTreeView::StaticClassInfo()
{
    using C = TTreeView;
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TTreeView", {
                          ComponentProperty<C>(u"Images", &C::GetImages, &C::SetImages),
                          BooleanProperty<C>(u"ShowRoot", &C::GetShowRoot, &C::SetShowRoot, true),
                          BooleanProperty<C>(u"ReadOnly", &C::GetReadOnly, &C::SetReadOnly, false),
                          IntegerProperty<C>(u"Indent", &C::GetIndent, &C::SetIndent, 19),
                      });
    return info;
}

const TClassInfo& TMenuItem::StaticClassInfo()
{
    using C = TMenuItem;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TMenuItem", {
                          StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption),
                          BooleanProperty<C>(u"Enabled", &C::GetEnabled, &C::SetEnabled, true),
                          BooleanProperty<C>(u"Default", &C::GetDefault, &C::SetDefault, false),
                      });
    return info;
}

const TClassInfo& TPopupMenu::StaticClassInfo()
{
    using C = TPopupMenu;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TPopupMenu", {BooleanProperty<C>(u"AutoPopup", &C::GetAutoPopup, &C::SetAutoPopup, true)});
    return info;
}

const TClassInfo& TSaveDialog::StaticClassInfo()
{
    using C = TSaveDialog;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TSaveDialog", {
                            StringProperty<C>(u"Title", &C::Title, &C::Title),
                            StringProperty<C>(u"DefaultExt", &C::DefaultExt, &C::DefaultExt),
                            StringProperty<C>(u"Filter", &C::Filter, &C::Filter),
                            IntegerProperty<C>(u"FilterIndex", &C::FilterIndex, &C::FilterIndex, 1),
                        });
    return info;
}

void RegisterVclClasses()
{
    for (const TClassInfo* info :
         {&TPanel::StaticClassInfo(), &TForm::StaticClassInfo(), &TTabSheet::StaticClassInfo(),
          &TPageControl::StaticClassInfo(), &TImageList::StaticClassInfo(), &TTreeView::StaticClassInfo(),
          &TMenuItem::StaticClassInfo(), &TPopupMenu::StaticClassInfo(), &TSaveDialog::StaticClassInfo()})
        desktop::RegisterFaceClass(*info);
}

} // namespace kz::vcl
