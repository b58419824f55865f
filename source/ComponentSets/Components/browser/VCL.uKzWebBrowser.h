#pragma once
// TKzWebBrowser: the WebBrowser control as an HTML view and editor for the classic face.
//
// Source, Load and Clear wait for a document while processing messages when there is none yet,
// so the host's events (OnDocumentComplete among them) can run inside them; destroying the
// browser from such an event makes the waiting call raise EInvalidOperation. Apart from that wait,
// document calls run no host code but the OnGetImage handler: timers, input, posted messages and
// the browser's events wait until the call has returned. Handlers' exceptions go to the application's
// exception handling and never into the control. Certificate errors are never accepted.
#include "VCL.uKzSHDocVw_TLB.h"

namespace kz::vcl {

class TKzWebBrowser;
using TKzWebBrowser_OnGetImage =
    TEvent<void(TMsWebBrowser* Sender, const String& OldSource, String& NewSource)>;
using TKzWebBrowser_OnAuthenticate = TEvent<void(TMsWebBrowser* Sender, String& UserName, String& Password)>;

class KZ_EXPORT TKzWebBrowser : public TMsWebBrowser,
                                public html::IServiceProvider,
                                public html::IAuthenticate
{
public:
    explicit TKzWebBrowser(TComponent* owner);
    ~TKzWebBrowser() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return static_cast<LongWord>(-1); }
    LongWord _Release() override { return static_cast<LongWord>(-1); }

    /// The document's HTML; empty when there is none (and nothing is navigated).
    String GetSource();
    /// Replaces the document by `value`, rewriting image references through OnGetImage.
    void SetSource(const String& value);
    /// Replaces the document by `value` through its stream persistence; no image rewriting.
    void Load(const String& value);
    void Clear() { SetSource(u"<html><body></body></html>"); }
    /// The body's text without markup; empty without a document or body.
    String GetText();

    bool GetFlat() const { return FFlat; }
    void SetFlat(bool value);
    bool GetEditState() const { return FEditState; }
    /// Makes the body editable; makes an empty document first when there is none. Raises
    /// "No document loaded" when none can be had.
    void SetEditState(bool value);
    /// Takes effect when the control next asks for its download control (the next document).
    bool GetScriptEnabled() const { return FScriptEnabled; }
    void SetScriptEnabled(bool value) { FScriptEnabled = value; }
    bool GetIgnoreSecurityAlert() const { return FIgnoreSecurityAlert; }
    /// True hooks the owner form's window procedure once the form has a window (else Loaded tries
    /// again); its messages pass on unchanged. Certificate errors are refused all the same.
    void SetIgnoreSecurityAlert(bool value);

    /// The document's form of that name; nullptr when there is none or no document.
    Ref<html::IHTMLFormElement> GetFormByName(const String& formName);
    /// Sets the value of an INPUT, SELECT or TEXTAREA field of `form`; other fields and unknown
    /// names are left alone. `form` must not be nullptr (EArgumentException).
    void SetFormFieldValue(html::IHTMLFormElement* form, const String& fieldName, const String& newValue);

    TKzWebBrowser_OnGetImage OnGetImage;
    TKzWebBrowser_OnAuthenticate OnAuthenticate;

    // IServiceProvider, IAuthenticate
    HRESULT QueryService(const TGUID& service, const TGUID& iid, void** out) override;
    HRESULT Authenticate(desktop::HWND& window, char16_t*& userName, char16_t*& password) override;
    // The ambient properties.
    HRESULT Invoke(DISPID dispId, const TGUID& iid, LCID lcid, Word flags, TDispParams& params,
                   Variant* result, TExcepInfo* excepInfo, LongWord* argErr) override;

protected:
    void Loaded() override;

private:
    Ref<IDispatch> WaitForDocument();
    void ProcessHtmlDoc(html::IHTMLDocument2& document);
    void RewriteStyleRules(const html::TImageReferences& found, html::TImageRewrites& rewrites);
    void RewriteElements(const html::TImageReferences& found, html::TImageRewrites& rewrites);
    bool FFlat = false;
    bool FEditState = false;
    bool FScriptEnabled = true;
    desktop::LRESULT FormWndProc(desktop::UINT message, desktop::WPARAM wParam, desktop::LPARAM lParam);
    /// The owner form's window procedure while the hook is in place.
    desktop::TWndMethod FOldWindowProc;
    TCustomForm* FHookedForm = nullptr;
    bool FIgnoreSecurityAlert = false;
    String FUserName;
    String FPassWord;
};

/// Holds a list for hosts; it has no behaviour of its own.
class KZ_EXPORT TKzWebBrowserImageContainer : public TComponent
{
public:
    explicit TKzWebBrowserImageContainer(TComponent* owner) : TComponent(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

private:
    TList<void*> FImageList;
};

} // namespace kz::vcl
