// The styled face's panels, labels and buttons.
#include "Widgets.h"

#include <kz/desktop/Fmx.h>

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace kz::fmx {

using desktop::FromQ;
using desktop::ToQ;

TPanel::TPanel(TComponent* owner) : TStyledControl(owner, desktop::MakeWidget<QWidget>()) {}

const TClassInfo& TPanel::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TPanel, TStyledControl>(u"TPanel", {});
    return info;
}

TLabel::TLabel(TComponent* owner) : TStyledControl(owner, desktop::MakeWidget<QLabel>()) {}

const TClassInfo& TLabel::StaticClassInfo()
{
    using C = TLabel;
    static const TClassInfo info = TClassInfo::Make<C, TStyledControl>(
        u"TLabel", {StringProperty<C>(u"Text", &C::GetText, &C::SetText)});
    return info;
}

String TLabel::GetText() const
{
    return FromQ(desktop::NativeOf<QLabel>(this)->text());
}

void TLabel::SetText(const String& text)
{
    desktop::NativeOf<QLabel>(this)->setText(ToQ(text));
}

TButton::TButton(TComponent* owner) : TStyledControl(owner, desktop::MakeWidget<QPushButton>())
{
    auto* button = desktop::NativeOf<QPushButton>(this);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { desktop::Guarded(this, [&] { Click(); }); });
}

const TClassInfo& TButton::StaticClassInfo()
{
    using C = TButton;
    static const TClassInfo info = TClassInfo::Make<C, TStyledControl>(
        u"TButton", {StringProperty<C>(u"Text", &C::GetText, &C::SetText),
                     IntegerProperty<C>(u"ModalResult", &C::GetModalResult, &C::SetModalResult, mrNone),
                     BooleanProperty<C>(u"Cancel", &C::GetCancel, &C::SetCancel, false),
                     BooleanProperty<C>(u"Default", &C::GetDefault, &C::SetDefault, false)});
    return info;
}

String TButton::GetText() const
{
    return FromQ(desktop::NativeOf<QPushButton>(this)->text());
}

void TButton::SetText(const String& text)
{
    desktop::NativeOf<QPushButton>(this)->setText(ToQ(text));
}

void TButton::SetCancel(bool cancel)
{
    FCancel = cancel;
    auto* button = desktop::NativeOf<QPushButton>(this);
    if (!cancel) {
        delete static_cast<QShortcut*>(FCancelKey);
        FCancelKey = nullptr;
        return;
    }
    if (FCancelKey) return;
    // The key belongs to the button's window, whichever control has the focus.
    auto* key = new QShortcut(QKeySequence(Qt::Key_Escape), button);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, button,
                     [this] { desktop::Guarded(this, [&] { Click(); }); });
    FCancelKey = key;
}

bool TButton::GetDefault() const
{
    return desktop::NativeOf<QPushButton>(this)->isDefault();
}

void TButton::SetDefault(bool isDefault)
{
    desktop::NativeOf<QPushButton>(this)->setDefault(isDefault);
}

void TButton::Click()
{
    if (OnClick) OnClick(this);
    if (FModalResult == mrNone) return;
    if (TCommonCustomForm* form = GetForm()) form->SetModalResult(FModalResult);
}

} // namespace kz::fmx
