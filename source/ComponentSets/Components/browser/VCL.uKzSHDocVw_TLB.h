#pragma once
// The WebBrowser control as a control of the classic face: it creates the control, embeds it in
// its own window, connects the control's events and reaches its properties by identifier.
#include <kz/desktop/Graphics.h>
#include <kz/desktop/Vcl.h>
#include <kz/html/MsHtml.h>

#include <memory>

namespace kz::vcl {

using TMsWebBrowserDocumentComplete = TEvent<void(TObject* sender, IDispatch* pDisp, Variant& URL)>;

/// Hosts one WebBrowser control, made by the constructor, which fills the component's area.
/// The component is the control's client site and answers its ambient properties. Interfaces of
/// the component count no references: the owner frees it. Events raised by the control reach
/// their handlers on the user-interface thread; a handler's exception goes to the application's
/// exception handling.
class KZ_EXPORT TMsWebBrowser : public TPanel,
                                public html::IOleClientSite,
                                public html::IOleControlSite,
                                public IDispatch
{
public:
    explicit TMsWebBrowser(TComponent* owner);
    /// Disconnects the events, takes the site away from the control, closes and releases it.
    ~TMsWebBrowser() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return static_cast<LongWord>(-1); }
    LongWord _Release() override { return static_cast<LongWord>(-1); }

    /// The control's properties by dispatch identifier; a failing HRESULT raises EOleSysError.
    Ref<IDispatch> GetIDispatchProp(DISPID id);
    String GetWideStringProp(DISPID id);
    void SetWordBoolProp(DISPID id, bool value);
    void SetIntegerProp(DISPID id, Integer value);
    bool GetWordBoolProp(DISPID id);

    /// The optional arguments are empty variants when left out.
    void Navigate(const String& url, const Variant& flags = {}, const Variant& targetFrameName = {},
                  const Variant& postData = {}, const Variant& headers = {});
    void Navigate2(const Variant& url, const Variant& flags = {}, const Variant& targetFrameName = {},
                   const Variant& postData = {}, const Variant& headers = {});
    void Stop();
    void GoBack();
    void GoForward();
    void GoHome();
    /// The control has no search provider: the search page is the blank page.
    void GoSearch();
    void Refresh();
    /// A level of 3 (REFRESH_COMPLETELY) reloads past the cache.
    void Refresh2(const Variant& level = {});
    /// Does nothing for an embedded control, as on the system.
    void Quit();
    /// The window size for a client size (the same: the control has no frame).
    void ClientToWindow(Integer& width, Integer& height);
    /// A value kept by the control under a name; an unknown name reads empty.
    void PutProperty(const String& property, const Variant& value);
    Variant GetProperty(const String& property);
    /// The OLECMDF_ flags of an OLECMDID_ command: 0 for one the control does not know.
    Integer QueryStatusWB(Integer command);
    /// Runs an OLECMDID_ command; an unknown or disabled one raises EOleSysError.
    void ExecWB(Integer command, Integer options, const Variant& in = {}, Variant* out = nullptr);
    /// The embedded control has no explorer bars: raises EOleSysError (E_NOTIMPL).
    void ShowBrowserBar(const Variant& barClsid, const Variant& show = {}, const Variant& size = {});

    /// nullptr until the control has a document.
    Ref<IDispatch> GetDocument() { return GetIDispatchProp(html::DISPID_DOCUMENT); }
    Ref<IDispatch> GetParentDisp() { return GetIDispatchProp(html::DISPID_PARENT); }
    bool GetOffline() { return GetWordBoolProp(html::DISPID_OFFLINE); }
    void SetOffline(bool v) { SetWordBoolProp(html::DISPID_OFFLINE, v); }
    bool GetSilent() { return GetWordBoolProp(html::DISPID_SILENT); }
    void SetSilent(bool v) { SetWordBoolProp(html::DISPID_SILENT, v); }
    /// The control itself, for callers that use its interface directly.
    html::IWebBrowser2* DefaultInterface() const { return FIntf.Get(); }

    /// The component's own font; with ParentFont (the default) a form parent's font serves the
    /// embedded control instead.
    TFont& GetFont() { return FFont; }
    bool GetParentFont() const { return FParentFont; }
    void SetParentFont(bool value) { FParentFont = value; }

    TMsWebBrowserDocumentComplete OnDocumentComplete;
    TEvent<void(TObject* sender, IDispatch* pDisp, Variant& URL)> OnNavigateComplete2;
    // OnEnter and OnExit (inherited) fire when the focus enters or leaves the embedded control.
    // The drag events are inherited too: the component's frame takes part in drags like any
    // control, while the embedded page keeps the mouse input of its own area.

    // IOleClientSite
    HRESULT SaveObject() override { return S_OK; }
    HRESULT GetMoniker(LongWord, LongWord, Ref<IInterface>& moniker) override;
    HRESULT GetContainer(Ref<IInterface>& container) override;
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(bool) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleControlSite: OnFocus raises OnEnter and OnExit.
    HRESULT OnControlInfoChanged() override { return S_OK; }
    HRESULT LockInPlaceActive(bool) override { return S_OK; }
    HRESULT GetExtendedControl(Ref<IDispatch>& control) override;
    HRESULT TransformCoords(Integer&, Integer&, LongWord) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(const desktop::TMsg*, LongWord) override { return S_FALSE; }
    HRESULT OnFocus(bool gotFocus) override;
    HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }

    // IDispatch: the ambient properties. Subclasses replace Invoke.
    HRESULT GetTypeInfoCount(Integer& count) override;
    HRESULT GetTypeInfo(Integer index, LCID lcid, Ref<IInterface>& typeInfo) override;
    HRESULT GetIDsOfNames(const TGUID& iid, const std::vector<String>& names, LCID lcid,
                          std::vector<DISPID>& dispIds) override;
    HRESULT Invoke(DISPID dispId, const TGUID& iid, LCID lcid, Word flags, TDispParams& params,
                   Variant* result, TExcepInfo* excepInfo, LongWord* argErr) override;

protected:
    /// The ambient font: an automation object with the font's Name, Size, Bold, Italic, Underline
    /// and Strikethrough, from the parent form's font or the component's own.
    Ref<IDispatch> AmbientFont();
    /// Expires when the component is destroyed: waits that process messages watch it.
    std::weak_ptr<bool> Liveness() const { return FAlive; }
    /// Raises EInvalidOperation when the control is gone.
    html::IWebBrowser2& Control() const;

private:
    class TEventSink;
    void DispatchEvent(DISPID id, TDispParams& params);
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    Ref<html::IOleObject> FOleObject;
    Ref<html::IWebBrowser2> FIntf;
    Ref<TEventSink> FSink;
    LongWord FCookie = 0;
    TFont FFont;
    bool FParentFont = true;
};

} // namespace kz::vcl
