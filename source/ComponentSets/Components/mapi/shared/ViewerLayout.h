// The header and footer that both viewers of a face share: a white header with a bold title and
// a description, a bevel, and a footer panel. Included inside the face's namespace.

struct TViewerFrame
{
    TPanel* Header;
    TLabel* Title;
    TLabel* Description;
    TPanel* Footer;
};

inline TViewerFrame BuildViewerFrame(TForm& form, const String& title, const String& description)
{
    TViewerFrame f{};
    f.Header = new TPanel(&form);
    f.Header->SetParent(&form);
    f.Header->SetHeight(57);
    f.Header->SetAlign(TAlign::alTop);
    vcl::SetControlColor(*f.Header, vcl::clWhite);
    f.Title = new TLabel(&form);
    f.Title->SetParent(f.Header);
    f.Title->SetCaption(title);
    f.Title->GetFont().SetStyle(vcl::TFontStyles{vcl::TFontStyle::fsBold});
    f.Title->SetAutoSize(false);
    f.Title->SetTransparent(true);
    f.Title->SetBounds(12, 8, 500, 18);
    f.Description = new TLabel(&form);
    f.Description->SetParent(f.Header);
    f.Description->SetCaption(description);
    f.Description->SetAutoSize(false);
    f.Description->SetTransparent(true);
    f.Description->SetBounds(24, 30, 700, 18);
    f.Footer = new TPanel(&form);
    f.Footer->SetParent(&form);
    f.Footer->SetHeight(41);
    f.Footer->SetAlign(TAlign::alBottom);
    return f;
}
