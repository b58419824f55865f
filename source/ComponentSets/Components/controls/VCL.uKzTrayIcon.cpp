#include "VCL.uKzTrayIcon.h"

#include <kz/desktop/Registry.h>
#include <kz/desktop/VclStdCtrls.h>

#include <cstring>

namespace kz::vcl {

namespace {
constexpr desktop::UINT WM_TRAYNOTIFY = desktop::WM_USER + 1;
constexpr LongWord kDataSize = sizeof(TKzNotifyIconData);

void CopyText(char16_t* into, std::size_t capacity, const String& text)
{
    std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(into, text.data(), n * sizeof(char16_t));
    into[n] = 0;
}

// The short form of a hint: the text before a '|'.
String ShortHint(const String& hint)
{
    auto bar = hint.find(u'|');
    return bar == String::npos ? hint : hint.substr(0, bar);
}
} // namespace

TKzTrayIcon::TKzTrayIcon(TComponent* owner) : TComponent(owner), FIcon(std::make_unique<TIcon>())
{
    FHandle = desktop::AllocateHWnd(
        [this](desktop::UINT m, desktop::WPARAM w, desktop::LPARAM l) { return WndProc(m, w, l); });
    FIcon->OnChange = [this](TObject*) { IconChanged(); };
}

TKzTrayIcon::~TKzTrayIcon()
{
    HideIcon();
    desktop::DeallocateHWnd(FHandle);
    FIcon->OnChange = nullptr;
}

const TClassInfo& TKzTrayIcon::StaticClassInfo()
{
    using C = TKzTrayIcon;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TKzTrayIcon",
        {
            BooleanProperty<C>(u"Active", &C::GetActive, &C::SetActive, true),
            StringProperty<C>(u"IconHint", &C::GetIconHint, &C::SetIconHint),
            PersistentProperty<C>(u"Icon", [](const C& tray) -> const TIcon& { return tray.GetIcon(); }),
            IntegerProperty<C>(u"BalloonTipTimeout", &C::GetBalloonTipTimeout, &C::SetBalloonTipTimeout),
            ComponentProperty<C>(u"PopupMenu", &C::GetPopupMenu, &C::SetPopupMenu),
            EventProperty<C>(u"OnDblClick", &C::OnDblClick, &C::OnDblClick),
            EventProperty<C>(u"OnBalloonShow", &C::OnBalloonShow, &C::OnBalloonShow),
            EventProperty<C>(u"OnBalloonHide", &C::OnBalloonHide, &C::OnBalloonHide),
            EventProperty<C>(u"OnBalloonClose", &C::OnBalloonClose, &C::OnBalloonClose),
            EventProperty<C>(u"OnBalloonClicked", &C::OnBalloonClicked, &C::OnBalloonClicked),
        });
    return info;
}

bool TKzTrayIcon::Designing() const
{
    return GetComponentState().Contains(TComponentStateItem::csDesigning);
}

void TKzTrayIcon::Loaded()
{
    TComponent::Loaded();
    if (FActive && !Designing()) ShowIcon();
}

void TKzTrayIcon::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TKzTrayIcon::UpdateNotifyData()
{
    FIconData.cbSize = kDataSize;
    FIconData.hWnd = FHandle;
    FIconData.uFlags = desktop::NIF_MESSAGE | desktop::NIF_ICON | desktop::NIF_TIP;
    FIconData.hIcon = FIcon ? FIcon->GetHandle() : static_cast<std::uintptr_t>(-1);
    CopyText(FIconData.szTip, 128, ShortHint(FIconHint));
    FIconData.uCallbackMessage = WM_TRAYNOTIFY;
    FIconData.uID = 0;
    // The interface version whose callbacks carry the event alone in lParam.
    FIconData.Union.uVersion = desktop::NOTIFYICON_VERSION;
}

void TKzTrayIcon::ShowIcon()
{
    HideIcon();
    if (!FIcon || FIcon->GetEmpty()) return;
    UpdateNotifyData();
    FIconVisible = desktop::Shell_NotifyIconW(desktop::NIM_ADD, &FIconData);
    desktop::Shell_NotifyIconW(desktop::NIM_SETVERSION, &FIconData);
}

void TKzTrayIcon::HideIcon()
{
    desktop::Shell_NotifyIconW(desktop::NIM_DELETE, &FIconData);
    FIconVisible = false;
}

void TKzTrayIcon::DataChanged()
{
    if (FIconVisible) {
        if (!FIcon || FIcon->GetEmpty()) return HideIcon();
        UpdateNotifyData();
        desktop::Shell_NotifyIconW(desktop::NIM_MODIFY, &FIconData);
        return;
    }
    if (FActive && !Designing()) ShowIcon();
}

void TKzTrayIcon::SetActive(bool value)
{
    if (value == FActive) return;
    FActive = value;
    if (Designing()) return;
    if (value)
        ShowIcon();
    else
        HideIcon();
}

void TKzTrayIcon::SetIconHint(const String& value)
{
    if (value == FIconHint) return;
    FIconHint = value;
    DataChanged();
}

void TKzTrayIcon::SetIcon(const TIcon& icon)
{
    FIcon->Assign(&icon);
}

void TKzTrayIcon::IconChanged()
{
    DataChanged();
}

void TKzTrayIcon::SetPopupMenu(TPopupMenu* menu)
{
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = menu;
    if (menu) menu->FreeNotification(this);
}

desktop::LRESULT TKzTrayIcon::WndProc(desktop::UINT message, desktop::WPARAM wParam, desktop::LPARAM lParam)
{
    if (message != WM_TRAYNOTIFY) return desktop::DefWindowProc(FHandle, message, wParam, lParam);
    desktop::Guarded(this, [&] {
        auto fire = [this](const TNotifyEvent& e) {
            if (e) e(this);
        };
        switch (static_cast<LongWord>(lParam)) {
        case desktop::WM_LBUTTONDBLCLK:
            return DoDblClick();
        case desktop::WM_RBUTTONUP:
            return DoRightClick();
        case desktop::NIN_BALLOONSHOW:
            return fire(OnBalloonShow);
        case desktop::NIN_BALLOONHIDE:
            return fire(OnBalloonHide);
        case desktop::NIN_BALLOONTIMEOUT:
            return fire(OnBalloonClose);
        case desktop::NIN_BALLOONUSERCLICK:
            return fire(OnBalloonClicked);
        default:
            return;
        }
    });
    return 0;
}

void TKzTrayIcon::DoDblClick()
{
    if (!DefaultItemClicked() && OnDblClick) OnDblClick(this);
}

bool TKzTrayIcon::DefaultItemClicked()
{
    if (Designing() || !FActive || !FPopupMenu || FPopupMenu->Items().Count() == 0) return false;
    TMenuItem& items = FPopupMenu->Items();
    for (Integer i = 0; i < items.Count(); ++i) {
        TMenuItem* item = items.Items(i);
        if (item->GetDefault() && item->GetEnabled()) {
            item->Click();
            return true;
        }
    }
    return false;
}

void TKzTrayIcon::SendCancelMode()
{
    if (GetComponentState().Contains(TComponentStateItem::csDestroying)) return;
    TCustomForm* form = Screen().GetActiveForm();
    if (!form) form = Application().GetMainForm();
    // Ends the form's mouse capture and drags, as the framework's cancel mode does.
    if (form) desktop::SendMessage(form->GetHandle(), 0x001F /* WM_CANCELMODE */, 0, 0);
}

void TKzTrayIcon::DoRightClick()
{
    desktop::POINT at;
    desktop::GetCursorPos(at);
    if (Designing() || !FActive || !FPopupMenu || !FPopupMenu->GetAutoPopup()) return;
    FPopupMenu->SetPopupComponent(this);
    SendCancelMode();
    if (desktop::IsWindowEnabled(FHandle)) desktop::SetForegroundWindow(FHandle);
    Application().ProcessMessages();
    struct TForeground
    {
        desktop::HWND Handle;
        ~TForeground()
        {
            if (desktop::IsWindowEnabled(Handle)) desktop::SetForegroundWindow(Handle);
        }
    } again{FHandle};
    FPopupMenu->Popup(at.x, at.y);
}

bool TKzTrayIcon::ShowBalloonTip(TKzTrayIconBalloonType type, const String& title, const String& message)
{
    bool allowed = true;
    {
        TRegistry registry(KEY_READ);
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (registry.OpenKey(u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", false) &&
            registry.ValueExists(u"TaskbarNoNotification") &&
            registry.ReadInteger(u"TaskbarNoNotification") == 1)
            allowed = false;
        registry.CloseKey();
        if (allowed &&
            registry.OpenKey(u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", false) &&
            registry.ValueExists(u"EnableBalloonTips") && registry.ReadInteger(u"EnableBalloonTips") == 0)
            allowed = false;
        registry.CloseKey();
    }
    if (!allowed) return false;
    FIconData.cbSize = kDataSize;
    FIconData.uFlags = desktop::NIF_INFO;
    CopyText(FIconData.szInfo, 256, message);
    CopyText(FIconData.szInfoTitle, 64, title);
    FIconData.dwInfoFlags = static_cast<LongWord>(type);
    // The balloon stays as long as the component says.
    FIconData.Union.uTimeout = static_cast<desktop::UINT>(std::max(0, FBalloonTipTimeout));
    return desktop::Shell_NotifyIconW(desktop::NIM_MODIFY, &FIconData);
}

} // namespace kz::vcl
