// The classic face's classes for form files.
#include <kz/desktop/Vcl.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

namespace kz::vcl {

namespace {
// The tables give names without numbers, so position is what ties a name to its value; a new name
// has to go where its enumerator stands.
const TEnumInfo kBevelCut{u"TBevelCut", {u"bvNone", u"bvLowered", u"bvRaised", u"bvSpace"}};
const TEnumInfo kAlign{u"TAlign", {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient"}};
const TEnumInfo kPosition{u"TPosition",
                          {u"poDesigned", u"poDefault", u"poDefaultPosOnly", u"poDefaultSizeOnly",
                           u"poScreenCenter", u"poDesktopCenter", u"poMainFormCenter", u"poOwnerFormCenter"}};
const TEnumInfo kBorderStyle{
    u"TFormBorderStyle",
    {u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog", u"bsToolWindow", u"bsSizeToolWin"}};
const TEnumInfo kDragMode{u"TDragMode", {u"dmManual", u"dmAutomatic"}};
// A set uses one bit for each name, in this order: 0x3, the default in ControlRows, is bits 0 and
// 1, which are akLeft and akTop.
const TEnumInfo kAnchors{u"TAnchors", {u"akLeft", u"akTop", u"akRight", u"akBottom"}};

// The form makes its font on first use; reading it from a form file is such a use.
const TFont& FormFont(const TCustomForm& form)
{
    // GetFont may change the form, so the cast relies on the form not having been declared const
    // itself.
    return const_cast<TCustomForm&>(form).GetFont();
}

// Rows that TControl's own class info leaves out. A class takes the ones it wants by name through
// InheritedRow. The accessors belong to TControl, so a row works for whatever control descends
// from it.
std::vector<TPropertyInfo> ControlRows()
{
    using C = TControl;
    // ShowHint has a condition: while ParentShowHint is true the value follows the parent, so the
    // control's own is not stored.
    return {
        BooleanProperty<C>(u"Enabled", &C::GetEnabled, &C::SetEnabled, true),
        SetProperty<C>(u"Anchors", &C::GetAnchors, &C::SetAnchors, kAnchors, TAnchors::FromBits(0x3)),
        BooleanProperty<C>(u"ShowHint", &C::GetShowHint, &C::SetShowHint)
            .StoredWhen([](const TPersistent& o) { return !static_cast<const C&>(o).GetParentShowHint(); }),
        BooleanProperty<C>(u"ParentShowHint", &C::GetParentShowHint, &C::SetParentShowHint, true),
        BooleanProperty<C>(u"ParentColor", &C::GetParentColor, &C::SetParentColor, false),
        BooleanProperty<C>(u"Ctl3D", &C::GetCtl3D, &C::SetCtl3D).StoredWhen([](const TPersistent& o) {
            // The same rule as for ShowHint: Ctl3D is stored once the control has stopped
            // following its parent.
            return !static_cast<const C&>(o).GetParentCtl3D();
        }),
        BooleanProperty<C>(u"ParentCtl3D", &C::GetParentCtl3D, &C::SetParentCtl3D, true),
        EnumProperty<C>(u"DragMode", &C::GetDragMode, &C::SetDragMode, kDragMode, TDragMode::dmManual),
        IntegerProperty<C>(u"DragCursor", &C::GetDragCursor, &C::SetDragCursor, crDrag),
        EventProperty<C>(u"OnClick", &C::OnClick, &C::OnClick),
        EventProperty<C>(u"OnDblClick", &C::OnDblClick, &C::OnDblClick),
        EventProperty<C>(u"OnMouseDown", &C::OnMouseDown, &C::OnMouseDown),
        EventProperty<C>(u"OnMouseMove", &C::OnMouseMove, &C::OnMouseMove),
        EventProperty<C>(u"OnMouseUp", &C::OnMouseUp, &C::OnMouseUp),
        EventProperty<C>(u"OnDragDrop", &C::OnDragDrop, &C::OnDragDrop),
        EventProperty<C>(u"OnDragOver", &C::OnDragOver, &C::OnDragOver),
        EventProperty<C>(u"OnEndDrag", &C::OnEndDrag, &C::OnEndDrag),
        EventProperty<C>(u"OnStartDrag", &C::OnStartDrag, &C::OnStartDrag),
    };
}

// The counterpart of ControlRows for focus and keyboard, with accessors that need a TWinControl. A
// class that descends from TControl alone must not take these rows.
std::vector<TPropertyInfo> WinControlRows()
{
    using C = TWinControl;
    return {
        IntegerProperty<C>(u"TabOrder", &C::GetTabOrder, &C::SetTabOrder, -1),
        BooleanProperty<C>(u"TabStop", &C::GetTabStop, &C::SetTabStop, true),
        EventProperty<C>(u"OnEnter", &C::OnEnter, &C::OnEnter),
        EventProperty<C>(u"OnExit", &C::OnExit, &C::OnExit),
        EventProperty<C>(u"OnKeyDown", &C::OnKeyDown, &C::OnKeyDown),
        EventProperty<C>(u"OnKeyPress", &C::OnKeyPress, &C::OnKeyPress),
        EventProperty<C>(u"OnKeyUp", &C::OnKeyUp, &C::OnKeyUp),
    };
}
} // namespace

// Finds a row by name without regard to case and returns a copy, so a caller can put its own
// condition on it without changing the shared lists.
TPropertyInfo InheritedRow(const String& name)
{
    // Both lists are built on the first call and kept, so later lookups do no more than search
    // them.
    static const std::vector<TPropertyInfo> control = ControlRows();
    static const std::vector<TPropertyInfo> winControl = WinControlRows();
    for (const auto* rows : {&control, &winControl})
        for (const TPropertyInfo& row : *rows)
            if (SameText(row.Name(), name)) return row;
    // A misspelt name fails loudly when the rows are put together, instead of leaving a property
    // out unnoticed.
    throw EArgumentException(Format(u"No inherited property %s", {name}));
}

// Color is in neither shared list, so asking InheritedRow for it throws. The default differs
// between classes, and each passes its own as def.
TPropertyInfo ColorRow(TColor def)
{
    using C = TControl;
    return IntegerProperty<C>(u"Color", &C::GetColor, &C::SetColor, def).StoredWhen([](const TPersistent& o) {
        // A colour taken from the parent is not the control's own, so it is stored just when
        // ParentColor is false.
        return !static_cast<const C&>(o).GetParentColor();
    });
}

// Appends the shared rows after the class's own, in the order named. Two own rows with Enabled and
// OnClick make four. Duplicates are not checked, so a name must not repeat a row already there.
std::vector<TPropertyInfo> WithInheritedRows(std::vector<TPropertyInfo> rows,
                                             std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names)
        rows.push_back(InheritedRow(name));
    return rows;
}

// The base of the face's controls, with the rows they all share. The static object is built once
// and its address stays the same, which matters because RegisterVclClasses uses this very object
// to stand for the group.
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

// Adds no rows of its own but is a link in the chain: TPanel names it as parent, and it names
// TControl, which brings Left, Top and the rest. Its keyboard and focus rows wait in
// WinControlRows.
const TClassInfo& TWinControl::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TWinControl, TControl>(u"TWinControl", {});
    return info;
}

// Lists just what the panel adds; position and size come through the parent chain and should not
// be repeated here.
const TClassInfo& TPanel::StaticClassInfo()
{
    using C = TPanel;
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TPanel", {EnumProperty<C>(u"BevelOuter", &C::GetBevelOuter, &C::SetBevelOuter, kBevelCut,
                                    TBevelCut::bvRaised)});
    return info;
}

// Holds the form's rows, so that TForm can add none. Font has a getter but no setter: the row
// hands out the form's own font object to be filled in place.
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
                            PersistentProperty<C>(u"Font", &FormFont).StoredWhen([](const TPersistent& o) {
                                // The font is stored when it differs from a newly made TFont.
                                // Asking this creates the form's font if it had none yet.
                                return !FormFont(static_cast<const C&>(o)).SameAs(TFont());
                            }),
                        });
    return info;
}

// Adds nothing to TCustomForm, but it is the one of the two that RegisterVclClasses lists.
const TClassInfo& TForm::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TForm, TCustomForm>(u"TForm", {});
    return info;
}

// The caption is declared here again because TWinControl has none; the row of TCustomForm belongs
// to another branch.
const TClassInfo& TTabSheet::StaticClassInfo()
{
    using C = TTabSheet;
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TTabSheet", {StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption)});
    return info;
}

// Has no rows of its own; what it shows beyond a plain window control comes from its sheets, which
// are described separately.
const TClassInfo& TPageControl::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TPageControl, TWinControl>(u"TPageControl", {});
    return info;
}

// Descends from TComponent and not from TControl, so it has no position rows and has to be put
// into the face's group by hand. Images default to 16 by 16, and the pictures travel as one binary
// value.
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

// Images refers to another component, unlike the plain values beside it, which carry their
// defaults as last arguments.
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

// Another component that is no control, so Enabled is declared here with accessors of its own; the
// row in ControlRows works on a TControl and would not fit.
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

// Controls point to this class through their PopupMenu row, though it is no control itself and is
// grouped by hand.
const TClassInfo& TPopupMenu::StaticClassInfo()
{
    using C = TPopupMenu;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TPopupMenu", {BooleanProperty<C>(u"AutoPopup", &C::GetAutoPopup, &C::SetAutoPopup, true)});
    return info;
}

// A component without a window of its own in the form. Each row names the same member for reading
// and for writing.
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
    // The face's classes form one group, so that the other face may use the same names: the
    // controls, and the components of the face that are no controls.
    StartClassGroup(TControl::StaticClassInfo());
    // These four descend from TComponent, so grouping TControl does not take them in. They join
    // before the loop below registers them, so that their names already count within the face's
    // group.
    for (const TClassInfo* info : {&TImageList::StaticClassInfo(), &TMenuItem::StaticClassInfo(),
                                   &TPopupMenu::StaticClassInfo(), &TSaveDialog::StaticClassInfo()})
        GroupDescendentsWith(*info, TControl::StaticClassInfo());
    // TControl, TWinControl and TCustomForm are not listed, being ancestors of those that are.
    // RegisterFaceClass passes over a name that is taken, so one clash does not keep the remaining
    // classes out.
    for (const TClassInfo* info :
         {&TPanel::StaticClassInfo(), &TForm::StaticClassInfo(), &TTabSheet::StaticClassInfo(),
          &TPageControl::StaticClassInfo(), &TImageList::StaticClassInfo(), &TTreeView::StaticClassInfo(),
          &TMenuItem::StaticClassInfo(), &TPopupMenu::StaticClassInfo(), &TSaveDialog::StaticClassInfo()})
        desktop::RegisterFaceClass(*info);
}

// Adds a further component to the group that RegisterVclClasses starts, grouping before
// registering as it does. It calls RegisterClass directly, so a name clash reaches the caller as
// an exception instead of being passed over.
void RegisterFaceComponent(const TClassInfo& info)
{
    GroupDescendentsWith(info, TControl::StaticClassInfo());
    RegisterClass(info);
}

} // namespace kz::vcl
