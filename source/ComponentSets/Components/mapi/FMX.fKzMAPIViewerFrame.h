#pragma once
// The header and footer that both viewers of the FireMonkey face share: a header panel with a
// title and a description, and a footer panel with the button that closes the viewer.
#include <kz/desktop/Fmx.h>

namespace kz::fmx {

struct TViewerFrame
{
    TStyleBook* Styles;
    TPanel* Header;
    TLabel* Title;
    TLabel* Description;
    TPanel* Footer;
    TButton* Close;
};

/// Builds the frame on a viewer form: caption, size, centred on the screen, its own style book.
inline TViewerFrame BuildViewerFrame(TForm& form, const String& caption, const String& title,
                                     const String& description)
{
    form.SetCaption(caption);
    form.SetBounds(0, 0, 800, 560);
    form.SetPosition(TFormPosition::ScreenCenter);
    TViewerFrame f{};
    f.Styles = new TStyleBook(&form);
    form.SetStyleBook(f.Styles);
    f.Header = new TPanel(&form);
    f.Header->SetParent(&form);
    f.Header->SetHeight(57);
    f.Header->SetAlign(TAlignLayout::Top);
    f.Title = new TLabel(&form);
    f.Title->SetParent(f.Header);
    f.Title->SetText(title);
    f.Title->SetBounds(12, 8, 500, 18);
    f.Description = new TLabel(&form);
    f.Description->SetParent(f.Header);
    f.Description->SetText(description);
    f.Description->SetBounds(24, 30, 700, 18);
    f.Footer = new TPanel(&form);
    f.Footer->SetParent(&form);
    f.Footer->SetHeight(41);
    f.Footer->SetAlign(TAlignLayout::Bottom);
    // Closes the viewer, also on Escape.
    f.Close = new TButton(&form);
    f.Close->SetParent(f.Footer);
    f.Close->SetText(u"Close");
    f.Close->SetModalResult(mrCancel);
    f.Close->SetCancel(true);
    f.Close->SetBounds(704, 8, 80, 25);
    return f;
}

} // namespace kz::fmx
