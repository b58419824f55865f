#pragma once
// An icon in the notification area for the host: its hint, a popup menu on a right click, the
// menu's default item (or OnDblClick) on a double click, and balloon tips.
//
//     auto* tray = new TKzTrayIcon(form);
//     tray->SetIcon(appIcon);          // the icon shows once it has a picture
//     tray->SetIconHint(u"Syncing|Syncing the mail folders");  // the tip is "Syncing"
//     tray->ShowBalloonTip(TKzTrayIconBalloonType::btInfo, u"Done", u"All folders are up to date");
//
// Balloons are not shown when the user's policy (TaskbarNoNotification = 1) or setting
// (EnableBalloonTips = 0) switches them off; a balloon stays for BalloonTipTimeout milliseconds.
#include <kz/desktop/Tray.h>
#include <kz/desktop/Vcl.h>

namespace kz::vcl {

enum class TKzTrayIconBalloonType
{
    btNone,
    btInfo,
    btWarning,
    btError
};

/// The notification data block in the system's layout.
using TKzNotifyIconData = desktop::NOTIFYICONDATAW;
using PKzNotifyIconData = TKzNotifyIconData*;
/// Its 32 bits at offset 816: the balloon's time-out or the interface version.
using TKzNotifyIconDataUnion = desktop::NOTIFYICONDATAW::TUnion;

class KZ_EXPORT TKzTrayIcon : public TComponent
{
public:
    explicit TKzTrayIcon(TComponent* owner);
    ~TKzTrayIcon() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool GetActive() const { return FActive; }
    void SetActive(bool value);
    String GetIconHint() const { return FIconHint; }
    void SetIconHint(const String& value);
    TIcon& GetIcon() { return *FIcon; }
    const TIcon& GetIcon() const { return *FIcon; }
    /// Copies the picture.
    void SetIcon(const TIcon& icon);
    Integer GetBalloonTipTimeout() const { return FBalloonTipTimeout; }
    void SetBalloonTipTimeout(Integer ms) { FBalloonTipTimeout = ms; }
    TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    bool GetIconVisible() const { return FIconVisible; }
    /// The hidden window that receives the shell's callbacks.
    desktop::HWND GetHandle() const { return FHandle; }
    const TKzNotifyIconData& GetIconData() const { return FIconData; }

    void AddIcon() { SetActive(true); }
    void RemoveIcon() { SetActive(false); }
    /// True when the balloon was handed to the shell.
    bool ShowBalloonTip(TKzTrayIconBalloonType type, const String& title, const String& message);

    TNotifyEvent OnDblClick;
    TNotifyEvent OnBalloonShow;
    TNotifyEvent OnBalloonHide;
    TNotifyEvent OnBalloonClose;
    TNotifyEvent OnBalloonClicked;

protected:
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void ShowIcon();
    void HideIcon();
    void DataChanged();
    void UpdateNotifyData();
    void IconChanged();
    void DoDblClick();
    void DoRightClick();
    bool DefaultItemClicked();
    void SendCancelMode();
    desktop::LRESULT WndProc(desktop::UINT message, desktop::WPARAM wParam, desktop::LPARAM lParam);

private:
    bool Designing() const;
    desktop::HWND FHandle = 0;
    bool FActive = true;
    bool FIconVisible = false;
    TKzNotifyIconData FIconData;
    std::unique_ptr<TIcon> FIcon;
    String FIconHint;
    TPopupMenu* FPopupMenu = nullptr;
    Integer FBalloonTipTimeout = 3000;
};

} // namespace kz::vcl
