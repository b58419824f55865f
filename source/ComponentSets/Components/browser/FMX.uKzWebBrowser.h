#pragma once
// TKzWebBrowser for the styled face: the control is its own container for the WebBrowser
// control, whose window it places over the active form's window at the control's place.
//
// Nothing is made before Initialize; Source, Clear and EditState before it raise
// EInvalidOperation, except that an EditState read from a form file is applied by Initialize.
// The destructor closes the embedded control and takes its site away. Handlers' exceptions go to
// the application's exception handling and never into the control. Document calls run no host
// code, except while Source or Clear waits for the first document: timers, input, posted messages
// and the browser's events wait until the call has returned.
#include <kz/desktop/Fmx.h>
#include <kz/html/MsHtml.h>

#include <memory>

namespace kz::fmx {

using TKzWebBrowserOnComplete = TEvent<void(TFmxObject* Sender, const String& AURL)>;

class TKzWebBrowser;

/// Receives the embedded control's navigation events for its browser.
class KZ_EXPORT TKzWebBrowserEventDispatch : public TFmxObject, public IDispatch
{
public:
    explicit TKzWebBrowserEventDispatch(TKzWebBrowser* control);
    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return static_cast<LongWord>(-1); }
    LongWord _Release() override { return static_cast<LongWord>(-1); }
    HRESULT GetTypeInfoCount(Integer& count) override;
    HRESULT GetTypeInfo(Integer index, LCID lcid, Ref<IInterface>& typeInfo) override;
    HRESULT GetIDsOfNames(const TGUID& iid, const std::vector<String>& names, LCID lcid,
                          std::vector<DISPID>& dispIds) override;
    /// NavigateComplete2 and DocumentComplete reach the browser; everything is answered S_OK.
    HRESULT Invoke(DISPID dispId, const TGUID& iid, LCID lcid, Word flags, TDispParams& params,
                   Variant* result, TExcepInfo* excepInfo, LongWord* argErr) override;
    void Detach() { FControl = nullptr; }

private:
    TKzWebBrowser* FControl;
};

class KZ_EXPORT TKzWebBrowser : public TControl,
                                public html::IStorage,
                                public html::IOleInPlaceSite,
                                public html::IOleClientSite,
                                public IDispatch
{
public:
    explicit TKzWebBrowser(TComponent* owner);
    ~TKzWebBrowser() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    /// Creates the embedded control, activates it over the active form and opens the blank page.
    /// Call once, after the control has its place and size.
    void Initialize();
    void Navigate(const Variant& url);
    /// Repaints the embedded window when it is shown.
    void Repaint();
    void Clear();
    /// nullptr before Initialize and until the control has a document.
    Ref<IDispatch> GetDocument();
    String GetSource();
    void SetSource(const String& value);
    bool GetFlat() const { return FFlat; }
    void SetFlat(bool value);
    bool GetEditState() const { return FEditState; }
    void SetEditState(bool value);
    bool GetScriptEnabled() const { return FScriptEnabled; }
    void SetScriptEnabled(bool value) { FScriptEnabled = value; }
    /// Sets the framework's visibility and shows or hides the embedded control with it.
    void SetVisible(bool value) override;
    /// The embedded control's window; 0 until it is shown.
    desktop::HWND EmbeddedWindow() const { return FOleObjectHWND; }

    void DoDocumentComplete(const String& url);
    void DoNavigateComplete(const String& url);
    TKzWebBrowserOnComplete OnDocumentComplete;
    TKzWebBrowserOnComplete OnNavigateComplete;

    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return static_cast<LongWord>(-1); }
    LongWord _Release() override { return static_cast<LongWord>(-1); }

    // IStorage
    HRESULT CreateStream(const String&, LongWord, Ref<IInterface>& stream) override;
    HRESULT OpenStream(const String&, LongWord, Ref<IInterface>& stream) override;
    HRESULT CreateStorage(const String&, LongWord, Ref<html::IStorage>& storage) override;
    HRESULT OpenStorage(const String&, LongWord, Ref<html::IStorage>& storage) override;
    HRESULT CopyTo(html::IStorage*) override { return E_NOTIMPL; }
    HRESULT MoveElementTo(const String&, html::IStorage*, const String&, LongWord) override
    {
        return E_NOTIMPL;
    }
    HRESULT Commit(LongWord) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT EnumElements(Ref<IInterface>& enumerator) override;
    HRESULT DestroyElement(const String&) override { return E_NOTIMPL; }
    HRESULT RenameElement(const String&, const String&) override { return E_NOTIMPL; }
    HRESULT SetElementTimes(const String&) override { return E_NOTIMPL; }
    HRESULT SetClass(const TGUID&) override { return S_OK; }
    HRESULT SetStateBits(LongWord, LongWord) override { return E_NOTIMPL; }
    HRESULT Stat(LongWord) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceSite
    HRESULT GetWindow(desktop::HWND& window) override;
    HRESULT ContextSensitiveHelp(bool) override { return S_OK; }
    HRESULT CanInPlaceActivate() override { return S_OK; }
    HRESULT OnInPlaceActivate() override;
    HRESULT OnUIActivate() override { return S_OK; }
    HRESULT GetWindowContext(Ref<IInterface>& frame, Ref<IInterface>& document, html::TRect& position,
                             html::TRect& clip, html::TOleInPlaceFrameInfo& frameInfo) override;
    HRESULT Scroll(Integer, Integer) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(bool) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override;
    HRESULT DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT DeactivateAndUndo() override;
    HRESULT OnPosRectChange(const html::TRect& position) override;

    // IOleClientSite
    HRESULT SaveObject() override { return S_OK; }
    HRESULT GetMoniker(LongWord, LongWord, Ref<IInterface>& moniker) override;
    HRESULT GetContainer(Ref<IInterface>& container) override;
    HRESULT ShowObject() override;
    HRESULT OnShowWindow(bool) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override;

    // IDispatch: the ambient properties.
    HRESULT GetTypeInfoCount(Integer& count) override;
    HRESULT GetTypeInfo(Integer index, LCID lcid, Ref<IInterface>& typeInfo) override;
    HRESULT GetIDsOfNames(const TGUID& iid, const std::vector<String>& names, LCID lcid,
                          std::vector<DISPID>& dispIds) override;
    HRESULT Invoke(DISPID dispId, const TGUID& iid, LCID lcid, Word flags, TDispParams& params,
                   Variant* result, TExcepInfo* excepInfo, LongWord* argErr) override;

protected:
    /// Hides the embedded control and shows it again at the new size; the framework's visibility
    /// stays what the host set.
    void Resize() override;
    /// The embedded control follows the control to its new place.
    void Moved() override;

private:
    html::TRect LocalRect() const;
    /// The embedded control's place in the form's window: one pixel inside the control.
    html::TRect EmbeddedRect() const;
    void ShowEmbedded();
    void RequireControl() const;
    Variant EmptyParam;
    bool FFlat = true;
    bool FScriptEnabled = true;
    bool FEditState = false;
    bool FPendingEditState = false;
    Ref<html::IOleObject> FOleObject;
    desktop::HWND FOleObjectHWND = 0;
    bool FVisible = false;
    Ref<html::IOleInPlaceObject> FOleInPlaceObject;
    Ref<html::IOleInPlaceActiveObject> FOleInPlaceActiveObject;
    Ref<html::IWebBrowser2> FWebBrowser;
    LongWord FWebBrowserEvents = 0;
    TKzWebBrowserEventDispatch* FEventDispatch = nullptr;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

/// The native window of the active form, or of the first form when none is active; 0 without
/// forms.
KZ_EXPORT desktop::HWND FindActiveForm();

} // namespace kz::fmx
