#include "VCL.fKzWaitDlg.h"

#include "uKzControlsStrings.h"

#include <kz/base/Base.h>
#include <kz/desktop/Shell.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

namespace kz::vcl {

namespace {
constexpr desktop::UINT WM_USER_PROCESS = desktop::WM_USER + 1;

template <class T>
T* Find(TComponent& root, const char16_t* name)
{
    auto* c = dynamic_cast<T*>(root.FindComponent(name));
    if (!c) throw EResNotFound(Format(u"The wait dialog's form has no %s", {String(name)}));
    return c;
}

String Busy(const String& what)
{
    return Format(KzLoadResString(SBusy), {what});
}

struct TClip
{
    TCommonAVI Animation;
    Word Text;
};
TClip ClipOf(TKzProcessType type)
{
    switch (type) {
    case TKzProcessType::ptCalculate:
        return {TCommonAVI::aviFindComputer, SCalculate};
    case TKzProcessType::ptCopy:
        return {TCommonAVI::aviCopyFile, SCopy};
    case TKzProcessType::ptDelete:
        return {TCommonAVI::aviDeleteFile, SDelete};
    case TKzProcessType::ptCreate:
        return {TCommonAVI::aviFindComputer, SCreate};
    case TKzProcessType::ptProcess:
        return {TCommonAVI::aviCopyFiles, SProcess};
    default:
        return {TCommonAVI::aviFindComputer, SChange};
    }
}
} // namespace

// ---- the form

TFrmKzWaitDlg::TFrmKzWaitDlg(TComponent* owner) : TForm(owner)
{
    TResourceStream form(KZ_HINSTANCE, u"TFRMKZWAITDLG", u"RCDATA");
    ReadComponentText(form, *this);
    Panel1 = Find<TPanel>(*this, u"Panel1");
    Animation = Find<TAnimate>(*this, u"Animation");
    lblRegel1 = Find<TLabel>(*this, u"lblRegel1");
    lblRegel2 = Find<TLabel>(*this, u"lblRegel2");
    ProgressBar = Find<TProgressBar>(*this, u"ProgressBar");
    btnCancel = Find<TButton>(*this, u"btnCancel");
    SetBorderIcons(TBorderIcons());
    SetClientWidth(377);
    SetClientHeight(140);
    ProgressBar->SetEnabled(false);
    SetCursor(crHourGlass);
    for (TControl* c : {static_cast<TControl*>(Panel1), static_cast<TControl*>(Animation),
                        static_cast<TControl*>(lblRegel1), static_cast<TControl*>(lblRegel2),
                        static_cast<TControl*>(ProgressBar), static_cast<TControl*>(btnCancel)})
        c->SetCursor(crHourGlass);
    btnCancel->SetCaption(KzLoadResString(SCancel));
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    // Where the platform does not activate windows, showing the form starts the work as well.
    OnShow = [this](TObject* sender) { FormActivate(sender); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    FWindow = desktop::AllocateHWnd(
        [this](desktop::UINT m, desktop::WPARAM w, desktop::LPARAM l) { return WndProc(m, w, l); });
}

TFrmKzWaitDlg::~TFrmKzWaitDlg()
{
    desktop::DeallocateHWnd(FWindow);
}

const TClassInfo& TFrmKzWaitDlg::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TFrmKzWaitDlg, TForm>(u"TFrmKzWaitDlg", {});
    return info;
}

void TFrmKzWaitDlg::SetButton(bool enabled)
{
    btnCancel->SetEnabled(enabled);
    btnCancel->SetCursor(enabled ? crArrow : crHourGlass);
}

void TFrmKzWaitDlg::StartModal(const TKzProcessProc& process, void* data)
{
    if (InModal || !process) return;
    InModal = true;
    FProcess = process;
    FData = data;
    FPosted = false;
    try {
        ShowModal();
    } catch (...) {
        InModal = false;
        throw;
    }
    InModal = false;
}

void TFrmKzWaitDlg::FormActivate(TObject*)
{
    // Once per modal run: activations that follow must not start the work again.
    if (!InModal || InActivate || FPosted) return;
    FPosted = true;
    desktop::PostMessage(FWindow, WM_USER_PROCESS, reinterpret_cast<desktop::WPARAM>(FData), 0);
}

void TFrmKzWaitDlg::FormCloseQuery(TObject*, bool& canClose)
{
    canClose = !InActivate;
}

desktop::LRESULT TFrmKzWaitDlg::WndProc(desktop::UINT message, desktop::WPARAM wParam, desktop::LPARAM lParam)
{
    if (message != WM_USER_PROCESS) return desktop::DefWindowProc(FWindow, message, wParam, lParam);
    WMUSERProcess(reinterpret_cast<void*>(wParam));
    return 0;
}

void TFrmKzWaitDlg::WMUSERProcess(void* data)
{
    InActivate = true;
    try {
        FProcess(dynamic_cast<TKzWaitDlg*>(GetOwner()), data);
    } catch (const std::exception& e) {
        FErrorMsg = FromUtf8(e.what());
        if (FAutoClose) SetModalResult(mrCancel);
        InActivate = false;
        throw; // to the application's exception handling
    } catch (...) {
        if (FAutoClose) SetModalResult(mrCancel);
        InActivate = false;
        throw;
    }
    if (FAutoClose) SetModalResult(mrOk);
    InActivate = false;
}

// ---- the component

TKzWaitDlg::TKzWaitDlg(TComponent* owner) : TComponent(owner) {}

TKzWaitDlg::~TKzWaitDlg()
{
    // Back to idle first, so that the owner form is enabled and keeps no handler of ours.
    if (FWaitDlg || FActivateRedirected) {
        FProcessState = TKzProcessState::psRun;
        SetProcessState(TKzProcessState::psIdle);
    }
}

const TClassInfo& TKzWaitDlg::StaticClassInfo()
{
    using C = TKzWaitDlg;
    static const TEnumInfo kTypes{
        u"TKzProcessType", {u"ptChange", u"ptCalculate", u"ptCopy", u"ptDelete", u"ptCreate", u"ptProcess"}};
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TKzWaitDlg",
        {
            StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption),
            StringProperty<C>(u"MainTxt", &C::GetMainTxt, &C::SetMainTxt),
            StringProperty<C>(u"SubTxt", &C::GetSubTxt, &C::SetSubTxt),
            EnumProperty<C>(u"ProcessType", &C::GetProcessType, &C::SetProcessType, kTypes,
                            TKzProcessType::ptChange),
            BooleanProperty<C>(u"BtnCancelEnabled", &C::GetBtnCancelEnabled, &C::SetBtnCancelEnabled, false),
            EventProperty<C>(u"OnCancelClick", &C::OnCancelClick, &C::OnCancelClick),
        });
    return info;
}

TCustomForm* TKzWaitDlg::OwnerForm() const
{
    return dynamic_cast<TCustomForm*>(GetOwner());
}

String TKzWaitDlg::GetStr(Integer index) const
{
    return index == 0 ? FCaption : index == 1 ? FMainTxt : FSubTxt;
}

void TKzWaitDlg::SetStr(Integer index, const String& value)
{
    String& stored = index == 0 ? FCaption : index == 1 ? FMainTxt : FSubTxt;
    if (value != stored) {
        stored = value;
        if (FWaitDlg) {
            if (index == 0) {
                FWaitDlg->SetCaption(Busy(value));
                FWaitDlg->Repaint();
            } else {
                TLabel* label = index == 1 ? FWaitDlg->lblRegel1 : FWaitDlg->lblRegel2;
                label->SetCaption(value);
                label->Repaint();
            }
        }
    }
    ProcessMessages();
}

void TKzWaitDlg::SetProcessType(TKzProcessType value)
{
    FProcessType = value;
    SetAVI();
}

void TKzWaitDlg::SetProgress(Integer value)
{
    if (value != FProgress) {
        FProgress = std::clamp(value, 0, FProgressMax);
        if (FWaitDlg) {
            FWaitDlg->ProgressBar->SetPosition(FProgress);
            FWaitDlg->ProgressBar->Update();
        }
    }
    ProcessMessages();
}

void TKzWaitDlg::SetProgressMax(Integer value)
{
    if (value != FProgressMax) {
        FProgressMax = std::max(0, value);
        if (FWaitDlg) {
            FWaitDlg->ProgressBar->SetMax(FProgressMax);
            FWaitDlg->ProgressBar->Update();
        }
    }
    ProcessMessages();
}

void TKzWaitDlg::DoProgress(Integer count)
{
    Integer next = FProgress + count;
    SetProgress(next > FProgressMax ? 0 : next);
    desktop::ProcessMessages();
}

bool TKzWaitDlg::GetCanceled()
{
    ProcessMessages();
    return FCanceled;
}

void TKzWaitDlg::SetBtnCancelEnabled(bool value)
{
    if (value == FBtnCancelEnabled) return;
    FBtnCancelEnabled = value;
    if (FWaitDlg) FWaitDlg->SetButton(value);
}

void TKzWaitDlg::ProcessMessages()
{
    desktop::TMsg msg;
    if (desktop::PeekMessage(msg, 0, 0, 0, desktop::PM_NOREMOVE) && msg.message == desktop::WM_QUIT) {
        desktop::PeekMessage(msg, 0, 0, 0, desktop::PM_REMOVE); // dropped
        return;
    }
    desktop::HandleOneMessage();
}

TFrmKzWaitDlg* TKzWaitDlg::GetWaitDlg()
{
    if (FWaitDlg) return FWaitDlg;
    FWaitDlg = new TFrmKzWaitDlg(this);
    TCustomForm* owner = OwnerForm();
    if (!FInModal && owner) {
        FWaitDlg->SetFormStyle(owner->GetFormStyle());
        if (!FActivateRedirected) {
            FOnFormActivate = owner->OnActivate;
            FActivateRedirected = true;
            owner->OnActivate = [this](TObject*) {
                if (FWaitDlg && FWaitDlg->GetVisible() && FWaitDlg->GetEnabled()) FWaitDlg->SetFocus();
            };
        }
    }
    SetFormState();
    if (owner) desktop::EnableWindow(owner->GetHandle(), false);
    return FWaitDlg;
}

void TKzWaitDlg::SetFormState()
{
    FWaitDlg->SetCaption(Busy(FCaption));
    FWaitDlg->lblRegel1->SetCaption(FMainTxt);
    FWaitDlg->lblRegel2->SetCaption(FSubTxt);
    SetAVI();
    FWaitDlg->btnCancel->OnClick = [this](TObject* sender) { WaitCancelClick(sender); };
    // The maximum first: a position above the bar's old maximum would be cut to it.
    FWaitDlg->ProgressBar->SetMax(FProgressMax);
    FWaitDlg->ProgressBar->SetPosition(FProgress);
    FWaitDlg->SetButton(FBtnCancelEnabled);
}

void TKzWaitDlg::SelectAnimation(TAnimate& animation)
{
    TClip clip = ClipOf(FProcessType);
    Word version = KzGetWindowsVersion();
    if (version >= 601) {
        try {
            animation.SetResHandle(desktop::MainInstance());
            animation.SetResName(u"CopyFiles");
            return;
        } catch (const EInvalidOperation&) {
            // The host has no such clip: the common one of the process type serves instead.
        }
    }
    animation.SetCommonAVI(clip.Animation);
    if (version >= 500 && version < 600 &&
        (clip.Animation == TCommonAVI::aviFindFolder || clip.Animation == TCommonAVI::aviFindComputer)) {
        try {
            animation.SetCommonAVI(TCommonAVI::aviNone);
            animation.SetResHandle(desktop::MainInstance());
            animation.SetCommonAVI(clip.Animation);
        } catch (const Exception&) {
        }
    }
}

void TKzWaitDlg::SetAVI()
{
    if (!FWaitDlg) return;
    TAnimate& animation = *FWaitDlg->Animation;
    SelectAnimation(animation);
    try {
        if (FProcessState == TKzProcessState::psRun)
            animation.SetActive(true);
        else
            animation.Stop();
    } catch (const Exception&) {
        animation.SetCommonAVI(TCommonAVI::aviNone);
        animation.SetResName(String());
        animation.SetResHandle(nullptr);
    }
    animation.SetTransparent(true);
    animation.Update();
    if (FCaption.empty()) FWaitDlg->SetCaption(Busy(KzLoadResString(ClipOf(FProcessType).Text)));
    ProcessMessages();
}

void TKzWaitDlg::SetProcessState(TKzProcessState value)
{
    if (value != FProcessState) {
        FProcessState = value;
        switch (value) {
        case TKzProcessState::psIdle:
            if (FWaitDlg || FActivateRedirected) {
                TCustomForm* owner = OwnerForm();
                if (owner) {
                    desktop::EnableWindow(owner->GetHandle(), true);
                    if (owner->GetVisible() && owner->GetEnabled()) {
                        try {
                            owner->SetFocus();
                        } catch (const std::exception&) {
                        }
                    }
                    if (FActivateRedirected) owner->OnActivate = FOnFormActivate;
                }
                FActivateRedirected = false;
                FOnFormActivate = nullptr;
                delete FWaitDlg;
                FWaitDlg = nullptr;
            }
            break;
        case TKzProcessState::psRun: {
            FCanceled = false;
            TFrmKzWaitDlg* form = GetWaitDlg();
            if (!FInModal) form->Show();
            try {
                form->Animation->SetActive(true);
            } catch (const Exception&) {
            }
            if (!FInModal) form->Repaint();
            break;
        }
        case TKzProcessState::psStop: {
            TFrmKzWaitDlg* form = GetWaitDlg();
            form->Show();
            form->Repaint();
            form->Animation->Stop();
            form->Repaint();
            break;
        }
        case TKzProcessState::psCanceled: {
            TFrmKzWaitDlg* form = GetWaitDlg();
            form->Show();
            form->Animation->Stop();
            form->SetButton(false);
            form->Repaint();
            FCanceled = true;
            break;
        }
        }
    }
    ProcessMessages();
}

void TKzWaitDlg::WaitCancelClick(TObject*)
{
    bool cancel = true;
    if (OnCancelClick) OnCancelClick(cancel);
    if (cancel) SetProcessState(TKzProcessState::psCanceled);
}

void TKzWaitDlg::StartModal(const TKzProcessProc& process, void* data)
{
    if (FInModal) return;
    if (FProcessState != TKzProcessState::psIdle) SetProcessState(TKzProcessState::psIdle);
    FInModal = true;
    FCanceled = false;
    SetProcessState(TKzProcessState::psRun);
    FErrorMsg.clear();
    try {
        FWaitDlg->StartModal(process, data);
        if (Trim(FErrorMsg).empty()) FErrorMsg = FWaitDlg->GetErrorMsg();
    } catch (const std::exception& e) {
        FErrorMsg = FromUtf8(e.what());
        FInModal = false;
        SetProcessState(TKzProcessState::psIdle);
        throw;
    }
    FInModal = false;
    SetProcessState(TKzProcessState::psIdle);
}

void TKzWaitDlg::Start()
{
    if (FInModal) SetProcessState(TKzProcessState::psRun);
}

void TKzWaitDlg::Stop()
{
    if (FInModal) SetProcessState(TKzProcessState::psStop);
}

void TKzWaitDlg::Hide()
{
    if (FInModal) {
        if (FWaitDlg) FWaitDlg->SetVisible(false);
        return;
    }
    SetProcessState(TKzProcessState::psIdle);
}

void TKzWaitDlg::Reset()
{
    if (!FWaitDlg) return;
    delete FWaitDlg;
    FWaitDlg = nullptr;
    GetWaitDlg();
}

} // namespace kz::vcl
