#pragma once
// The header and footer that both viewers of the classic face share: a white header with a bold
// title and a description, a bevel, and a footer panel.
#include <kz/desktop/VclListCtrls.h>

namespace kz::vcl {

struct TViewerFrame
{
    vcl::TPanel* Header;
    vcl::TLabel* Title;
    vcl::TLabel* Description;
    vcl::TPanel* Footer;
};

inline TViewerFrame BuildViewerFrame(vcl::TForm& form, const String& title, const String& description)
{
    TViewerFrame f{};
    f.Header = new vcl::TPanel(&form);
    f.Header->SetParent(&form);
    f.Header->SetHeight(57);
    f.Header->SetAlign(vcl::TAlign::alTop);
    vcl::SetControlColor(*f.Header, vcl::clWhite);
    f.Title = new vcl::TLabel(&form);
    f.Title->SetParent(f.Header);
    f.Title->SetCaption(title);
    f.Title->GetFont().SetStyle(vcl::TFontStyles{vcl::TFontStyle::fsBold});
    f.Title->SetAutoSize(false);
    f.Title->SetTransparent(true);
    f.Title->SetBounds(12, 8, 500, 18);
    f.Description = new vcl::TLabel(&form);
    f.Description->SetParent(f.Header);
    f.Description->SetCaption(description);
    f.Description->SetAutoSize(false);
    f.Description->SetTransparent(true);
    f.Description->SetBounds(24, 30, 700, 18);
    f.Footer = new vcl::TPanel(&form);
    f.Footer->SetParent(&form);
    f.Footer->SetHeight(41);
    f.Footer->SetAlign(vcl::TAlign::alBottom);
    return f;
}

/// The footer's button that closes the viewer (also on Escape).
inline vcl::TButton* AddCloseButton(vcl::TForm& form, vcl::TPanel* footer, const String& caption)
{
    auto* button = new vcl::TButton(&form);
    button->SetParent(footer);
    button->SetCaption(caption);
    button->SetModalResult(vcl::mrCancel);
    vcl::SetCancelButton(*button);
    button->SetBounds(704, 8, 80, 25);
    return button;
}

/// The footer's button that copies the selected rows.
inline vcl::TButton* AddCopyButton(vcl::TForm& form, vcl::TPanel* footer, std::function<void()> copy)
{
    auto* button = new vcl::TButton(&form);
    button->SetParent(footer);
    button->SetCaption(u"&To Clipboard");
    button->SetBounds(8, 8, 110, 25);
    button->OnClick = [copy](TObject*) { copy(); };
    return button;
}

/// A bevel below the header.
inline vcl::TBevel* AddBevel(vcl::TForm& form)
{
    auto* bevel = new vcl::TBevel(&form);
    bevel->SetParent(&form);
    bevel->SetHeight(2);
    bevel->SetAlign(vcl::TAlign::alTop);
    return bevel;
}

} // namespace kz::vcl
