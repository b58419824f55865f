#pragma once
// A sorted, owner-drawn combo box of the screen's fonts; TrueType fonts carry a small "TT"
// picture, and with DisplayItemsInFontType each name is drawn in its own font.
#include <kz/desktop/VclStdCtrls.h>

namespace kz::vcl {

class KZ_EXPORT TKzFontComboBox : public TCustomComboBox
{
public:
    explicit TKzFontComboBox(TComponent* owner);
    ~TKzFontComboBox() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool GetDisplayItemsInFontType() const { return FDisplayItemsInFontType; }
    void SetDisplayItemsInFontType(bool value) { FDisplayItemsInFontType = value; }
    /// The selected font's name; empty while nothing is selected.
    String GetSelectedFontName() const;
    /// Selects the first font whose name matches, ignoring blanks around it and letter case; no
    /// match leaves the selection as it is.
    void SetSelectedFontName(const String& value);
    /// Whether the item's font is an outline font.
    bool IsTrueType(Integer index);
    /// The 12 x 12 picture that marks TrueType items.
    TBitmap& GetTTBitmap() { return *FBitmap; }

protected:
    void CreateWnd() override;
    void DrawItem(Integer index, const TRect& rect, TOwnerDrawState state) override;

private:
    void DrawTT(TColor color);
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TControlCanvas> FCanvas;
    bool FDisplayItemsInFontType = false;
};

} // namespace kz::vcl
