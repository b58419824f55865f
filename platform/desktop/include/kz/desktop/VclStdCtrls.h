#pragma once
// Standard controls of the classic face: labels, buttons, progress bars, animation controls and
// combo boxes with owner-drawn items, as real widgets; and the window functions that the faces
// need of the system.
#include <kz/desktop/Graphics.h>
#include <kz/desktop/Vcl.h>
#include <kz/rtl/Resources.h>

namespace kz::vcl {

enum class TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter
};

/// A line of text. A click anywhere on it runs Click (and OnClick).
class KZ_EXPORT TCustomLabel : public TControl
{
public:
    explicit TCustomLabel(TComponent* owner);
    ~TCustomLabel() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    /// The font; changing it shows at once.
    TFont& GetFont() { return *FFont; }
    void SetFont(const TFont& font) { FFont->Assign(&font); }
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    /// False shows an '&' as it stands; True marks the next character as the accelerator.
    bool GetShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);

protected:
    void Click() override;
    void ColorChanged() override { Apply(); }

private:
    void Apply();
    String FCaption;
    std::unique_ptr<TFont> FFont;
    bool FTransparent = false;
    bool FAutoSize = true;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
};

class KZ_EXPORT TLabel : public TCustomLabel
{
public:
    using TCustomLabel::TCustomLabel;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

/// A push button; a click runs OnClick and sets its form's modal result to ModalResult.
class KZ_EXPORT TButton : public TWinControl
{
public:
    explicit TButton(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    String GetCaption() const;
    /// '&' marks the accelerator.
    void SetCaption(const String& caption);
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result) { FModalResult = result; }
    /// Runs the click as the user's would.
    void Click() override;

private:
    TModalResult FModalResult = mrNone;
};

/// A bar that shows a position between Min and Max.
class KZ_EXPORT TProgressBar : public TWinControl
{
public:
    explicit TProgressBar(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    Integer GetMin() const { return FMin; }
    Integer GetMax() const { return FMax; }
    /// The position is kept between Min and Max, as the system's bar keeps it.
    Integer GetPosition() const { return FPosition; }
    void SetMin(Integer v);
    void SetMax(Integer v);
    void SetPosition(Integer v);
    Integer GetStep() const { return FStep; }
    void SetStep(Integer v) { FStep = v; }
    void StepIt() { SetPosition(FPosition + FStep); }
    /// Paints the bar now.
    void Update();

private:
    void Apply();
    Integer FMin = 0;
    Integer FMax = 100;
    Integer FPosition = 0;
    Integer FStep = 10;
};

/// The system's common animation clips.
enum class TCommonAVI
{
    aviNone,
    aviFindFolder,
    aviFindFile,
    aviFindComputer,
    aviCopyFiles,
    aviCopyFile,
    aviRecycleFile,
    aviEmptyRecycle,
    aviDeleteFile
};

/// Plays a clip: one of the common animations, or an animated picture (GIF) that a library holds
/// as a resource of type "AVI". Open loads the clip, Active plays it.
class KZ_EXPORT TAnimate : public TWinControl
{
public:
    explicit TAnimate(TComponent* owner);
    ~TAnimate() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    TCommonAVI GetCommonAVI() const { return FCommonAVI; }
    /// Selects a common clip (the resource name is cleared); an open clip is reopened.
    void SetCommonAVI(TCommonAVI value);
    String GetResName() const { return FResName; }
    /// Selects a clip from the resource handle's library. Raises EInvalidOperation "Cannot open
    /// AVI" when the resource is not there; the selection is then unchanged.
    void SetResName(const String& name);
    HINSTANCE GetResHandle() const { return FResHandle; }
    void SetResHandle(HINSTANCE module) { FResHandle = module; }
    bool GetOpen() const { return FOpen; }
    /// Raises EInvalidOperation "Cannot open AVI" when no clip is selected.
    void SetOpen(bool value);
    bool GetActive() const { return FActive; }
    /// Playing opens the clip first.
    void SetActive(bool value);
    void Play(Integer fromFrame, Integer toFrame, Integer count);
    void Stop();
    Integer GetStopFrame() const { return FStopFrame; }
    void SetStopFrame(Integer frame) { FStopFrame = frame; }
    Integer GetFrameCount() const;
    /// The frame on show, from 1.
    Integer GetCurrentFrame() const { return FFrame; }
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);
    void Update();

private:
    struct TClip;
    void Advance();
    std::unique_ptr<TClip> FClip;
    TCommonAVI FCommonAVI = TCommonAVI::aviNone;
    String FResName;
    HINSTANCE FResHandle = nullptr;
    bool FOpen = false;
    bool FActive = false;
    bool FTransparent = true;
    Integer FStopFrame = 0;
    Integer FFrame = 1;
};

enum class TComboBoxStyle
{
    csDropDown,
    csSimple,
    csDropDownList,
    csOwnerDrawFixed,
    csOwnerDrawVariable
};

enum class TOwnerDrawStateItem
{
    odSelected,
    odGrayed,
    odDisabled,
    odChecked,
    odFocused,
    odDefault,
    odHotLight,
    odInactive,
    odNoAccel,
    odNoFocusRect,
    odReserved1,
    odReserved2,
    odComboBoxEdit
};
using TOwnerDrawState = Set<TOwnerDrawStateItem, 16>;

/// A combo box. With an owner-drawn style every item, and the closed box's edit part, are painted
/// by DrawItem on Canvas; the edit part's rectangle starts at x = 3.
class KZ_EXPORT TCustomComboBox : public TWinControl
{
public:
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    Integer ItemCount() const;
    String Item(Integer index) const;
    /// Adds an item, in sorted place (ignoring case) when Sorted; answers its index.
    Integer AddItem(const String& text);
    void ClearItems();
    void SetItems(const std::vector<String>& items);
    bool GetSorted() const { return FSorted; }
    void SetSorted(bool value);
    Integer GetItemIndex() const;
    void SetItemIndex(Integer index);
    TComboBoxStyle GetStyle() const { return FStyle; }
    void SetStyle(TComboBoxStyle style);
    Integer GetItemHeight() const { return FItemHeight; }
    void SetItemHeight(Integer height);
    Integer GetDropDownCount() const;
    void SetDropDownCount(Integer count);
    TFont& GetFont() { return *FFont; }
    TCanvas& GetCanvas() { return FCanvas; }
    /// Makes the window now: CreateWnd runs once, before the box is first shown.
    void HandleNeeded();
    bool GetDroppedDown() const;
    void SetDroppedDown(bool value);

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;

protected:
    void ColorChanged() override;
    void Ctl3DChanged() override;
    /// Runs once when the box's window is made; subclasses fill their items here.
    virtual void CreateWnd() {}
    /// Paints one item; the default fills the rectangle and writes the text.
    virtual void DrawItem(Integer index, const TRect& rect, TOwnerDrawState state);

private:
    friend struct TComboAccess;
    void PaintItem(void* painter, Integer index, const TRect& rect, TOwnerDrawState state);
    std::unique_ptr<TFont> FFont;
    TCanvas FCanvas;
    bool FSorted = false;
    bool FWndCreated = false;
    TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
    Integer FItemHeight = 16;
};

/// A canvas that measures with a control's font and paints while that control paints.
class KZ_EXPORT TControlCanvas : public TCanvas
{
public:
    TControl* GetControl() const { return FControl; }
    void SetControl(TControl* control) { FControl = control; }

private:
    TControl* FControl = nullptr;
};

/// Registers the standard controls for form files, as RegisterVclClasses does the others.
KZ_EXPORT void RegisterVclStdClasses();

} // namespace kz::vcl

namespace kz::desktop {

/// Enables or disables input to a window (a form's handle); answers whether it was disabled.
KZ_EXPORT bool EnableWindow(HWND window, bool enable);
KZ_EXPORT bool IsWindowEnabled(HWND window);
KZ_EXPORT bool IsWindowVisible(HWND window);
/// Raises and activates a window; False for a handle without a visible window.
KZ_EXPORT bool SetForegroundWindow(HWND window);

struct POINT
{
    Integer x = 0;
    Integer y = 0;
};
KZ_EXPORT bool GetCursorPos(POINT& point);

/// A device context of the screen, for its metrics.
using HDC = std::uintptr_t;
constexpr Integer LOGPIXELSX = 88;
constexpr Integer LOGPIXELSY = 90;
KZ_EXPORT HDC GetDC(HWND window);
KZ_EXPORT Integer GetDeviceCaps(HDC dc, Integer index);
KZ_EXPORT Integer ReleaseDC(HWND window, HDC dc);

/// The handle under which LoadLibraryW("user32.dll") finds the window functions of this layer,
/// so that callers can bind "SetProcessDPIAware" by name.
KZ_EXPORT HMODULE User32Module();
/// Whether SetProcessDPIAware has been called in this process.
KZ_EXPORT bool ProcessDPIAware();

} // namespace kz::desktop

extern "C" {
/// Declares the process DPI-aware: from then on the screen's DPI is its real one. Exported by
/// name, so that callers can find it at run time.
KZ_EXPORT int SetProcessDPIAware();
}
