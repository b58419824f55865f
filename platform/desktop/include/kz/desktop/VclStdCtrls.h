#pragma once
// Standard controls of the classic face: labels, edits, buttons, combo boxes, bevels and report
// list views, as real widgets of the layer.
#include <kz/desktop/Vcl.h>

namespace kz::vcl {

/// A colour as $00BBGGRR.
using TColor = LongWord;
constexpr TColor clWhite = 0x00FFFFFF;
/// Gives a control its own background colour.
KZ_EXPORT void SetControlColor(TControl& control, TColor color);

/// Text that the user does not edit.
class KZ_EXPORT TLabel : public TControl
{
public:
    explicit TLabel(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    String GetCaption() const;
    void SetCaption(const String& caption);
    void SetBold(bool bold);
    void SetWordWrap(bool wrap);
};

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

/// A push button. A click runs OnClick, then hands ModalResult (when not mrNone) to its form.
/// A Cancel button is clicked by Escape, a Default button by Enter.
class KZ_EXPORT TButton : public TWinControl
{
public:
    explicit TButton(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    String GetCaption() const;
    void SetCaption(const String& caption);
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result) { FModalResult = result; }
    void SetCancel(bool cancel);
    void SetDefault(bool isDefault);
    /// As a click of the user.
    void Click() override;

private:
    TModalResult FModalResult = mrNone;
};

/// A drop-down list of texts, each with an object that the caller owns. OnChange runs when the
/// user picks an item, not when ItemIndex is set.
class KZ_EXPORT TComboBox : public TWinControl
{
public:
    explicit TComboBox(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    Integer Count() const;
    Integer AddItem(const String& text, TObject* object);
    String Item(Integer index) const;
    TObject* Object(Integer index) const;
    void Clear();
    Integer GetItemIndex() const;
    void SetItemIndex(Integer index);
    /// The selected item's text.
    String GetText() const;
    TNotifyEvent OnChange;

private:
    std::vector<TObject*> FObjects;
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
