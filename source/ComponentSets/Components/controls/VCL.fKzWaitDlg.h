#pragma once
// A "busy" dialog with an animation, two lines of text, a progress bar and a Cancel button,
// driven by the component TKzWaitDlg.
//
// Modal use: StartModal shows the dialog and, once it is active, runs the host's procedure in it;
// the dialog closes when the procedure returns:
//
//     waitDlg->StartModal([](TKzWaitDlg* dlg, void*) {
//         for (int i = 0; i < 100 && !dlg->GetCanceled(); ++i) dlg->SetProgress(i);
//     }, nullptr);
//
// Non-modal use: set ProcessState to psRun, work while updating the component, set psIdle.
//
// While the dialog exists its owner form (when the owner is a form) is disabled. Every change of
// text, state, progress or maximum, and every read of Canceled, handles one pending message, so
// the dialog stays alive and its Cancel button works while the host works on this thread. An
// exception of the host's procedure closes the dialog with Cancel, goes to the application's
// exception handling, and leaves its message in ErrorMsg; StartModal then returns normally.
#include <kz/desktop/VclStdCtrls.h>

namespace kz::vcl {

enum class TKzProcessType
{
    ptChange,
    ptCalculate,
    ptCopy,
    ptDelete,
    ptCreate,
    ptProcess
};

enum class TKzProcessState
{
    psIdle,
    psRun,
    psStop,
    psCanceled
};

class TKzWaitDlg;
using TKzProcessProc = std::function<void(TKzWaitDlg* waitDlg, void* data)>;
using TOnCancelClick = TEvent<void(bool& cancel)>;

/// The dialog's form, made from the library's form resource.
class KZ_EXPORT TFrmKzWaitDlg : public TForm
{
public:
    explicit TFrmKzWaitDlg(TComponent* owner);
    ~TFrmKzWaitDlg() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TPanel* Panel1 = nullptr;
    TAnimate* Animation = nullptr;
    TLabel* lblRegel1 = nullptr;
    TLabel* lblRegel2 = nullptr;
    TProgressBar* ProgressBar = nullptr;
    TButton* btnCancel = nullptr;

    bool InModal = false;
    bool InActivate = false;
    String GetErrorMsg() const { return FErrorMsg; }
    void SetErrorMsg(const String& message) { FErrorMsg = message; }
    bool GetAutoClose() const { return FAutoClose; }
    void SetAutoClose(bool value) { FAutoClose = value; }

    void SetButton(bool enabled);
    /// Shows the form modally and runs `process` in it once it is active.
    void StartModal(const TKzProcessProc& process, void* data);

private:
    void FormActivate(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    desktop::LRESULT WndProc(desktop::UINT message, desktop::WPARAM wParam, desktop::LPARAM lParam);
    void WMUSERProcess(void* data);

    String FErrorMsg;
    TKzProcessProc FProcess;
    void* FData = nullptr;
    bool FAutoClose = true;
    bool FPosted = false;
    desktop::HWND FWindow = 0;
};

/// The non-visual component that drives the dialog.
class KZ_EXPORT TKzWaitDlg : public TComponent
{
public:
    explicit TKzWaitDlg(TComponent* owner);
    /// Returns to idle first, so that the owner form is enabled and has its handler back.
    ~TKzWaitDlg() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetStr(Integer index) const;
    void SetStr(Integer index, const String& value);
    String GetCaption() const { return GetStr(0); }
    void SetCaption(const String& v) { SetStr(0, v); }
    String GetMainTxt() const { return GetStr(1); }
    void SetMainTxt(const String& v) { SetStr(1, v); }
    String GetSubTxt() const { return GetStr(2); }
    void SetSubTxt(const String& v) { SetStr(2, v); }
    TKzProcessType GetProcessType() const { return FProcessType; }
    void SetProcessType(TKzProcessType value);
    bool GetBtnCancelEnabled() const { return FBtnCancelEnabled; }
    void SetBtnCancelEnabled(bool value);
    /// Handles one pending message first.
    bool GetCanceled();
    TOnCancelClick OnCancelClick;

    /// The form; reading it makes the form.
    TFrmKzWaitDlg* GetWaitDlg();
    TKzProcessState GetProcessState() const { return FProcessState; }
    void SetProcessState(TKzProcessState value);
    Integer GetProgress() const { return FProgress; }
    /// Kept between 0 and ProgressMax.
    void SetProgress(Integer value);
    Integer GetProgressMax() const { return FProgressMax; }
    /// A negative maximum becomes 0.
    void SetProgressMax(Integer value);
    String GetErrorMsg() const { return FErrorMsg; }
    void SetErrorMsg(const String& message) { FErrorMsg = message; }
    bool GetInModal() const { return FInModal; }

    /// Frees the form and makes a new one at once, when there is one.
    void Reset();
    void StartModal(const TKzProcessProc& process, void* data);
    /// Only while modal: psRun and psStop.
    void Start();
    void Stop();
    /// While modal hides the form; otherwise returns to idle.
    void Hide();
    /// Handles one pending message; a quit message is dropped.
    void ProcessMessages();
    /// Adds to the progress (back to 0 past the maximum), then handles every pending message.
    void DoProgress(Integer count);

private:
    friend class TFrmKzWaitDlg;
    void SetFormState();
    void SetAVI();
    void SelectAnimation(TAnimate& animation);
    void WaitCancelClick(TObject* sender);
    TCustomForm* OwnerForm() const;

    TFrmKzWaitDlg* FWaitDlg = nullptr;
    TKzProcessType FProcessType = TKzProcessType::ptChange;
    TKzProcessState FProcessState = TKzProcessState::psIdle;
    String FCaption;
    String FMainTxt;
    String FSubTxt;
    Integer FProgress = 0;
    Integer FProgressMax = 100;
    bool FCanceled = false;
    bool FBtnCancelEnabled = false;
    String FErrorMsg;
    bool FInModal = false;
    TNotifyEvent FOnFormActivate;
    bool FActivateRedirected = false;
};

} // namespace kz::vcl
