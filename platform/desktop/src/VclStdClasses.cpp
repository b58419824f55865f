// The standard controls' classes for form files.
#include <kz/desktop/User.h>
#include <kz/desktop/VclStdCtrls.h>

namespace kz::vcl {

namespace {
// A name's position is its only link to a TAlignment value, so the order has to follow the
// enumeration's.
const TEnumInfo kAlignment{u"TAlignment", {u"taLeftJustify", u"taRightJustify", u"taCenter"}};
}

// Describes the label's properties to the form-file code, most of them by name with a getter and a
// setter; an InheritedRow gives a name alone. The table is a function-local static, built on the
// first call and kept until exit, so references to it stay valid.
const TClassInfo& TCustomLabel::StaticClassInfo()
{
    using C = TCustomLabel;
    static const TClassInfo info = TClassInfo::Make<C, TControl>(
        u"TCustomLabel",
        {
            BooleanProperty<C>(u"Transparent", &C::GetTransparent, &C::SetTransparent, false),
            BooleanProperty<C>(u"AutoSize", &C::GetAutoSize, &C::SetAutoSize, true),
            EnumProperty<C>(u"Alignment", &C::GetAlignment, &C::SetAlignment, kAlignment,
                            TAlignment::taLeftJustify),
            BooleanProperty<C>(u"WordWrap", &C::GetWordWrap, &C::SetWordWrap, false),
            InheritedRow(u"ShowHint"),
            InheritedRow(u"ParentShowHint"),
        });
    return info;
}

const TClassInfo& TLabel::StaticClassInfo()
{
    using C = TLabel;
    // Names TCustomLabel as the parent class and adds Caption, which the parent's own table does
    // not list.
    static const TClassInfo info = TClassInfo::Make<C, TCustomLabel>(
        u"TLabel", {StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption)});
    return info;
}

const TClassInfo& TButton::StaticClassInfo()
{
    using C = TButton;
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TButton", {StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption)});
    return info;
}

const TClassInfo& TProgressBar::StaticClassInfo()
{
    using C = TProgressBar;
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TProgressBar", {
                             IntegerProperty<C>(u"Min", &C::GetMin, &C::SetMin, 0),
                             IntegerProperty<C>(u"Max", &C::GetMax, &C::SetMax, 100),
                             IntegerProperty<C>(u"Position", &C::GetPosition, &C::SetPosition, 0),
                             IntegerProperty<C>(u"Step", &C::GetStep, &C::SetStep, 10),
                         });
    return info;
}

namespace {
// As with kAlignment, the order has to follow the enumeration, here TCommonAVI, with aviNone
// first.
const TEnumInfo kCommonAVI{u"TCommonAVI",
                           {u"aviNone", u"aviFindFolder", u"aviFindFile", u"aviFindComputer", u"aviCopyFiles",
                            u"aviCopyFile", u"aviRecycleFile", u"aviEmptyRecycle", u"aviDeleteFile"}};
} // namespace

const TClassInfo& TAnimate::StaticClassInfo()
{
    using C = TAnimate;
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TAnimate", {
                         EnumProperty<C>(u"CommonAVI", &C::GetCommonAVI, &C::SetCommonAVI, kCommonAVI,
                                         TCommonAVI::aviNone),
                         IntegerProperty<C>(u"StopFrame", &C::GetStopFrame, &C::SetStopFrame, 0),
                     });
    return info;
}

const TClassInfo& TCustomComboBox::StaticClassInfo()
{
    using C = TCustomComboBox;
    // The 8 equals the count that the constructor passes to setMaxVisibleItems; change the two
    // together.
    static const TClassInfo info = TClassInfo::Make<C, TWinControl>(
        u"TCustomComboBox",
        {
            IntegerProperty<C>(u"DropDownCount", &C::GetDropDownCount, &C::SetDropDownCount, 8),
            ColorRow(clWindow),
            EventProperty<C>(u"OnChange", &C::OnChange, &C::OnChange),
            EventProperty<C>(u"OnDropDown", &C::OnDropDown, &C::OnDropDown),
        });
    return info;
}

// Registers the tables of four concrete classes; TCustomLabel and TCustomComboBox are described
// above but not registered here. Asking for the tables also builds them if this is their first
// use, and the references handed over stay valid until exit.
void RegisterVclStdClasses()
{
    for (const TClassInfo* info : {&TLabel::StaticClassInfo(), &TButton::StaticClassInfo(),
                                   &TProgressBar::StaticClassInfo(), &TAnimate::StaticClassInfo()})
        desktop::RegisterFaceClass(*info);
}

} // namespace kz::vcl
