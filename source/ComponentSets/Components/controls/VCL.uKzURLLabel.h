#pragma once
// A label that shows a web or e-mail address as a link and opens it with the desktop when clicked.
//
//     auto* link = new TKzURLLabel(form);
//     link->SetParent(form);
//     link->SetURL(u"https://example.org/help");  // shown and opened as given
//
// With LabelType ultAuto it acts as a link only when the desktop can open it: a web address when
// ".html" and ".htm" files have an open command, an e-mail address when the mail library loads.
// Once the host sets Caption, address changes no longer change the caption, only the hint.
#include <kz/desktop/VclStdCtrls.h>

namespace kz::vcl {

enum class TKzURLLabelType
{
    ultAuto,
    ultPassive,
    ultLink
};

enum class TKzLinkType
{
    ltHTTP,
    ltMAILTO
};

/// The open command registered for a file extension (with its dot); empty when there is none.
KZ_EXPORT String GetProgramPathFromExt(const String& ext);

class KZ_EXPORT TKzURLLabel : public TCustomLabel
{
public:
    /// The address a new label shows, and the two that SetLinkType swaps.
    static constexpr const char16_t* DefaultWebAddress = u"http://www.example.com";
    static constexpr const char16_t* DefaultMailAddress = u"mailto:info@example.com";

    explicit TKzURLLabel(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TFont& GetLinkFont() { return *FLinkFont; }
    void SetLinkFont(const TFont& font);
    TFont& GetPassiveFont() { return *FPassiveFont; }
    void SetPassiveFont(const TFont& font);
    String GetCaption() const { return TCustomLabel::GetCaption(); }
    void SetCaption(const String& caption);
    /// The address without "http://" or "mailto:".
    String GetURL() const { return FURL; }
    void SetURL(const String& url);
    bool GetURLAsHint() const { return FURLAsHint; }
    void SetURLAsHint(bool value);
    bool GetShowPrefix() const { return FShowPrefix; }
    void SetShowPrefix(bool value);
    TKzURLLabelType GetLabelType() const { return FLabelType; }
    void SetLabelType(TKzURLLabelType value);
    TKzLinkType GetLinkType() const { return FLinkType; }
    void SetLinkType(TKzLinkType value);
    bool GetLinkable() const { return FLinkable; }

protected:
    /// Opens the address; a desktop that cannot start its opener raises an error naming it.
    void Click() override;

private:
    void CheckLinkable();
    void SetViewFont();
    void SetTheCaption();
    void SetURLCaption(const String& text);
    void UpdateHint();
    /// The address with the scheme that it is shown and opened with.
    String Target() const;

    std::unique_ptr<TFont> FLinkFont;
    std::unique_ptr<TFont> FPassiveFont;
    String FURL;
    String FURLCaption;
    bool FShowPrefix = false;
    bool FCaptionChanged = false;
    TKzURLLabelType FLabelType = TKzURLLabelType::ultAuto;
    TKzLinkType FLinkType = TKzLinkType::ltHTTP;
    bool FLinkable = false;
    bool FURLAsHint = true;
    bool FInitialized = false;
};

} // namespace kz::vcl
