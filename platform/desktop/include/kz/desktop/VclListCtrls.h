#pragma once
// More controls of the classic face: one-line edits, bevels and report list views, and the
// keyboard roles of buttons (Escape clicks a Cancel button, Enter a Default one).
#include <kz/desktop/VclStdCtrls.h>

namespace kz::vcl {

/// Gives a control its own background colour.
KZ_EXPORT void SetControlColor(TControl& control, TColor color);
/// Escape anywhere in the button's form clicks it.
KZ_EXPORT void SetCancelButton(TButton& button);
/// Enter in the button's form clicks it.
KZ_EXPORT void SetDefaultButton(TButton& button);

/// One line of editable text.
class KZ_EXPORT TEdit : public TWinControl
{
public:
    explicit TEdit(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    String GetText() const;
    void SetText(const String& text);
    void SetReadOnly(bool readOnly);
    TNotifyEvent OnChange;
};

/// A sunken line between areas.
class KZ_EXPORT TBevel : public TControl
{
public:
    explicit TBevel(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TListView;

/// One row of a report list view: its caption (first column) and the texts of the others.
class KZ_EXPORT TListItem
{
public:
    String GetCaption() const;
    void SetCaption(const String& caption);
    /// The text of column `index` + 1.
    String SubItem(Integer index) const;
    void AddSubItem(const String& text);
    Integer SubItemCount() const;
    bool GetSelected() const;
    void SetSelected(bool selected);
    Integer GetIndex() const;
    void* NativeItem() const { return FItem; }

private:
    friend class TListView;
    TListItem(TListView& owner, void* item) : FOwner(owner), FItem(item) {}
    TListView& FOwner;
    void* FItem;
};

/// A list of rows in columns with a header. Rows are selected by the user (several with Ctrl and
/// Shift when MultiSelect is set); a click on a header runs OnColumnClick.
class KZ_EXPORT TListView : public TWinControl
{
public:
    explicit TListView(TComponent* owner);
    ~TListView() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void AddColumn(const String& caption, Integer width);
    Integer ColumnCount() const;
    String ColumnCaption(Integer index) const;
    Integer ColumnWidth(Integer index) const;
    /// The last column takes the width that is left.
    void SetLastColumnFills(bool fills);
    /// The column takes the width that the others leave, as the list grows and shrinks; the user
    /// sizes the others.
    void SetColumnFills(Integer index);
    void ClearColumns();
    TListItem& AddItem(const String& caption);
    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    TListItem& Items(Integer index) const;
    void ClearItems();
    void SetMultiSelect(bool multi);
    Integer SelCount() const;
    /// Puts the rows in the order that `less` gives; stable.
    void CustomSort(const std::function<bool(const TListItem&, const TListItem&)>& less);
    std::function<void(TObject* sender, Integer column)> OnColumnClick;

private:
    std::vector<std::unique_ptr<TListItem>> FItems;
};

} // namespace kz::vcl
