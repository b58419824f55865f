#include "VCL.uKzURLLabel.h"

#include <kz/desktop/Registry.h>
#include <kz/desktop/Shell.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

namespace kz::vcl {

namespace {
bool StartsWithScheme(const String& value, const char16_t* scheme)
{
    return LowerCase(value.substr(0, 7)) == scheme;
}
// The secure web scheme is part of the address as given: it is shown and opened as it stands.
bool HasSecureScheme(const String& value)
{
    return LowerCase(value.substr(0, 8)) == u"https://";
}
} // namespace

String GetProgramPathFromExt(const String& ext)
{
    String result;
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (registry.OpenKeyReadOnly(u"\\" + ext)) {
        String typeName = registry.ReadString(u"");
        String key = typeName.empty() ? u"\\" + ext + u"\\shell\\open\\command"
                                      : u"\\" + typeName + u"\\shell\\open\\command";
        if (registry.OpenKeyReadOnly(key)) {
            String command = registry.ReadString(u"");
            if (!command.empty()) result = command;
        }
    }
    registry.CloseKey();
    return result;
}

TKzURLLabel::TKzURLLabel(TComponent* owner)
    : TCustomLabel(owner), FLinkFont(std::make_unique<TFont>()), FPassiveFont(std::make_unique<TFont>())
{
    SetCursor(crHandPoint);
    CheckLinkable();
    FLinkFont->Assign(&GetFont());
    FLinkFont->SetColor(clBlue);
    TFontStyles style = FLinkFont->GetStyle();
    style.Include(TFontStyle::fsUnderline);
    FLinkFont->SetStyle(style);
    FPassiveFont->Assign(&GetFont());
    // A change made in place (a form file's LinkFont.Color, or through GetLinkFont) shows too.
    FLinkFont->OnChange = [this](TObject*) { SetViewFont(); };
    FPassiveFont->OnChange = [this](TObject*) { SetViewFont(); };
    FInitialized = true;
    SetURL(DefaultWebAddress);
    SetViewFont();
    SetShowAccelChar(false);
    FURLAsHint = true;
    UpdateHint();
}

void TKzURLLabel::SetLinkFont(const TFont& font)
{
    FLinkFont->Assign(&font); // shows through the font's change event
}

void TKzURLLabel::SetPassiveFont(const TFont& font)
{
    FPassiveFont->Assign(&font);
}

void TKzURLLabel::CheckLinkable()
{
    switch (FLinkType) {
    case TKzLinkType::ltHTTP:
        FLinkable = !GetProgramPathFromExt(u".html").empty() && !GetProgramPathFromExt(u".htm").empty();
        break;
    case TKzLinkType::ltMAILTO: {
        HMODULE mapi = desktop::LoadLibraryW(u"MAPI32.DLL");
        FLinkable = mapi != nullptr;
        if (mapi) desktop::FreeLibrary(mapi);
        break;
    }
    default:
        FLinkable = false;
    }
}

void TKzURLLabel::SetViewFont()
{
    bool link =
        FLabelType == TKzURLLabelType::ultLink || (FLabelType == TKzURLLabelType::ultAuto && FLinkable);
    GetFont().Assign(link ? FLinkFont.get() : FPassiveFont.get());
}

void TKzURLLabel::SetURL(const String& value)
{
    if (value == FURL) return;
    if (value.find(u'@') != String::npos) FLinkType = TKzLinkType::ltMAILTO;
    if (value.find(u'/') != String::npos) FLinkType = TKzLinkType::ltHTTP;
    if (StartsWithScheme(value, u"mailto:") || StartsWithScheme(value, u"http://"))
        FURL = value.substr(7);
    else
        FURL = value;
    SetTheCaption();
}

void TKzURLLabel::SetLinkType(TKzLinkType value)
{
    if (value == FLinkType) return;
    FLinkType = value;
    CheckLinkable();
    // The defaults are kept as addresses without their scheme, as every stored address is.
    String web = String(DefaultWebAddress).substr(7), mail = String(DefaultMailAddress).substr(7);
    if (value == TKzLinkType::ltHTTP && FURL == mail) FURL = web;
    if (value == TKzLinkType::ltMAILTO && FURL == web) FURL = mail;
    SetTheCaption();
}

String TKzURLLabel::Target() const
{
    if (FLinkType == TKzLinkType::ltMAILTO) return u"mailto:" + FURL;
    return HasSecureScheme(FURL) ? FURL : u"http://" + FURL;
}

void TKzURLLabel::SetTheCaption()
{
    SetURLCaption(FShowPrefix ? Target() : FURL);
}

void TKzURLLabel::SetURLCaption(const String& text)
{
    if (!FCaptionChanged) TCustomLabel::SetCaption(text);
    FURLCaption = text;
    UpdateHint();
}

void TKzURLLabel::SetCaption(const String& caption)
{
    FCaptionChanged = true;
    TCustomLabel::SetCaption(caption);
}

void TKzURLLabel::UpdateHint()
{
    SetHint(FURLAsHint ? FURLCaption : String());
}

void TKzURLLabel::SetURLAsHint(bool value)
{
    if (value == FURLAsHint) return;
    FURLAsHint = value;
    UpdateHint();
}

void TKzURLLabel::SetShowPrefix(bool value)
{
    FShowPrefix = value;
    SetTheCaption();
}

void TKzURLLabel::SetLabelType(TKzURLLabelType value)
{
    if (value == FLabelType) return;
    FLabelType = value;
    SetViewFont();
}

void TKzURLLabel::Click()
{
    TCustomLabel::Click();
    bool link =
        FLabelType == TKzURLLabelType::ultLink || (FLabelType == TKzURLLabelType::ultAuto && FLinkable);
    if (!link) return;
    String target = Target();
    if (desktop::ShellExecuteW(0, u"open", target, String(), String(), desktop::SW_SHOWNORMAL) <= 32)
        throw Exception(target + u": " + Char(13) + SysErrorMessage(GetLastError()));
}

const TClassInfo& TKzURLLabel::StaticClassInfo()
{
    using C = TKzURLLabel;
    static const TEnumInfo kLabelTypes{u"TKzURLLabelType", {u"ultAuto", u"ultPassive", u"ultLink"}};
    static const TEnumInfo kLinkTypes{u"TKzLinkType", {u"ltHTTP", u"ltMAILTO"}};
    // The label's own rows, then the inherited ones that it publishes (Transparent, Alignment,
    // AutoSize, WordWrap, ShowHint, ParentShowHint, Align, PopupMenu and Visible come with TCustomLabel
    // and TControl).
    static const TClassInfo info = TClassInfo::Make<C, TCustomLabel>(
        u"TKzURLLabel",
        WithInheritedRows(
            {
                PersistentProperty<C>(u"LinkFont", &C::FLinkFont),
                PersistentProperty<C>(u"PassiveFont", &C::FPassiveFont),
                StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption)
                    .StoredWhen(
                        [](const TPersistent& o) { return static_cast<const C&>(o).FCaptionChanged; }),
                StringProperty<C>(u"URL", &C::GetURL, &C::SetURL),
                BooleanProperty<C>(u"URLAsHint", &C::GetURLAsHint, &C::SetURLAsHint),
                BooleanProperty<C>(u"ShowPrefix", &C::GetShowPrefix, &C::SetShowPrefix),
                EnumProperty<C>(u"LabelType", &C::GetLabelType, &C::SetLabelType, kLabelTypes),
                EnumProperty<C>(u"LinkType", &C::GetLinkType, &C::SetLinkType, kLinkTypes),
                ColorRow(clBtnFace),
            },
            {u"Enabled", u"OnClick", u"OnDblClick", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp"}));
    return info;
}

} // namespace kz::vcl
