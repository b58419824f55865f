#pragma once
// The FireMonkey face: forms, panels, labels, buttons, style books and virtual grids. Forms,
// panels, labels and buttons share the classic face's widgets; the grid is the face's own.
#include <kz/desktop/VclListCtrls.h>

namespace kz::fmx {

using vcl::mrCancel;
using vcl::mrNone;
using vcl::mrOk;
using vcl::TAlign;
using vcl::TModalResult;
using vcl::TNotifyEvent;
using vcl::TPosition;

class KZ_EXPORT TForm : public vcl::TForm
{
public:
    explicit TForm(TComponent* owner) : vcl::TForm(owner) {}
};

class KZ_EXPORT TPanel : public vcl::TPanel
{
public:
    explicit TPanel(TComponent* owner) : vcl::TPanel(owner) {}
};

class KZ_EXPORT TLabel : public vcl::TLabel
{
public:
    explicit TLabel(TComponent* owner) : vcl::TLabel(owner) {}
    String GetText() const { return GetCaption(); }
    void SetText(const String& text) { SetCaption(text); }
};

class KZ_EXPORT TButton : public vcl::TButton
{
public:
    explicit TButton(TComponent* owner) : vcl::TButton(owner) {}
    String GetText() const { return GetCaption(); }
    void SetText(const String& text) { SetCaption(text); }
};

/// The styles of a form; the face draws with its platform style.
class KZ_EXPORT TStyleBook : public TComponent
{
public:
    explicit TStyleBook(TComponent* owner) : TComponent(owner) {}
};

/// A grid whose cells are asked for when drawn: OnGetValue(column, row) gives a cell's text. Only
/// the cells in view are asked for, in whatever order the grid draws them.
class KZ_EXPORT TGrid : public vcl::TWinControl
{
public:
    explicit TGrid(TComponent* owner);
    ~TGrid() override;
    /// Adds a read-only text column.
    void AddColumn(const String& name, const String& header, Integer width);
    Integer ColumnCount() const;
    String ColumnHeader(Integer index) const;
    Integer GetRowCount() const { return FRowCount; }
    void SetRowCount(Integer count);
    /// Scrolls so that a row is in view.
    void ScrollToRow(Integer row);
    std::function<String(Integer column, Integer row)> OnGetValue;

private:
    struct TModel;
    TModel* FModel;
    Integer FRowCount = 0;
};

} // namespace kz::fmx
