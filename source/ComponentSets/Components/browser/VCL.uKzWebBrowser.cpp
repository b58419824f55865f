#include "VCL.uKzWebBrowser.h"

#include "uKzWebBrowser/Body.h"

#include <kz/base/Utils.h>
#include <kz/rtl/Strings.h>

#include <cstring>

namespace kz::vcl {

using namespace html;

namespace {

/// What the site answers for the download control when scripts are off: images only.
constexpr Integer kNoScriptsDownloadControl = DLCTL_DLIMAGES | DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA; // 400
/// The system's "user default" locale identifier.
constexpr Integer kUserDefaultLocale = 0x0400;

/// From the last '/' or '\' to the end, that character included; all of `s` without one.
String LastPathPart(const String& s)
{
    for (std::size_t i = s.size(); i-- > 0;)
        if (KzCharInSet(s[i], u"/\\")) return s.substr(i);
    return s;
}

String Prepared(const String& s)
{
    return StringReplaceAll(LastPathPart(s), u"%20", u" ");
}

bool Designing(const TComponent& c)
{
    return c.GetComponentState().Contains(TComponentStateItem::csDesigning);
}

/// A copy in task memory for the caller to free; nullptr for an empty string.
char16_t* TaskCopy(const String& s)
{
    if (s.empty()) return nullptr;
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(char16_t)));
    if (!copy) return nullptr;
    std::memcpy(copy, s.c_str(), (s.size() + 1) * sizeof(char16_t));
    return copy;
}

bool IsText(const Variant& v)
{
    return v.VarType() == TVarType::varOleStr || v.VarType() == TVarType::varString;
}

/// References that the rewriting leaves alone: remote ones and inline data.
bool IsRemoteOrData(const String& reference)
{
    return SameText(reference.substr(0, 4), u"http") || SameText(reference.substr(0, 5), u"data:");
}

/// A CSS url() of `reference` as a quoted string, escaped so that any text stays one value.
String CssUrl(const String& reference)
{
    static const char16_t* const kHex = u"0123456789abcdef";
    String css = u"url(\"";
    for (char16_t c : reference) {
        if (c == u'"' || c == u'\\') {
            css += u'\\';
            css += c;
        } else if (c < 0x20 || c == 0x7F) {
            css += u'\\';
            if (c >= 0x10) css += kHex[c >> 4];
            css += kHex[c & 0xF];
            css += u' ';
        } else {
            css += c;
        }
    }
    return css + u"\")";
}

} // namespace

TKzWebBrowser::TKzWebBrowser(TComponent* owner) : TMsWebBrowser(owner)
{
    FScriptEnabled = true;
    SetWordBoolProp(DISPID_ADDRESSBAR, false);
    SetWordBoolProp(DISPID_MENUBAR, false);
    SetWordBoolProp(DISPID_OFFLINE, true);
    SetWordBoolProp(DISPID_THEATERMODE, false);
    SetWordBoolProp(DISPID_STATUSBAR, false);
    SetIntegerProp(DISPID_TOOLBAR, -1);
    FIgnoreSecurityAlert = false;
    FOldWindowProc = nullptr;
}

TKzWebBrowser::~TKzWebBrowser()
{
    SetIgnoreSecurityAlert(false);
    std::fill(FPassWord.begin(), FPassWord.end(), u'\0');
}

const TClassInfo& TKzWebBrowser::StaticClassInfo()
{
    using C = TKzWebBrowser;
    static const TClassInfo info = TClassInfo::Make<C, TMsWebBrowser>(
        u"TKzWebBrowser",
        {
            EventProperty<C>(u"OnGetImage", &C::OnGetImage, &C::OnGetImage),
            BooleanProperty<C>(u"Flat", &C::GetFlat, &C::SetFlat),
            BooleanProperty<C>(u"ScriptEnabled", &C::GetScriptEnabled, &C::SetScriptEnabled),
            EventProperty<C>(u"OnDocumentComplete", &C::OnDocumentComplete, &C::OnDocumentComplete),
            EventProperty<C>(u"OnAuthenticate", &C::OnAuthenticate, &C::OnAuthenticate),
        });
    return info;
}

const TClassInfo& TKzWebBrowserImageContainer::StaticClassInfo()
{
    static const TClassInfo info =
        TClassInfo::Make<TKzWebBrowserImageContainer, TComponent>(u"TKzWebBrowserImageContainer", {});
    return info;
}

HRESULT TKzWebBrowser::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IServiceProvider::IID) {
        *out = static_cast<IServiceProvider*>(this);
        return S_OK;
    }
    if (iid == IAuthenticate::IID) {
        *out = static_cast<IAuthenticate*>(this);
        return S_OK;
    }
    return TMsWebBrowser::QueryInterface(iid, out);
}

void TKzWebBrowser::Loaded()
{
    TMsWebBrowser::Loaded();
    SetIgnoreSecurityAlert(FIgnoreSecurityAlert);
}

Ref<IDispatch> TKzWebBrowser::WaitForDocument()
{
    return KzWaitForDocument([this] { return GetDocument(); }, [this] { Navigate(u"about:blank"); },
                             Liveness());
}

String TKzWebBrowser::GetSource()
{
    return KzDocumentSource(GetDocument());
}

void TKzWebBrowser::SetSource(const String& value)
{
    Ref<IHTMLDocument2> document = KzHtmlDocument(WaitForDocument());
    KzWriteDocument(*document, value);
    SetFlat(FFlat);
    if (OnGetImage) ProcessHtmlDoc(*document);
    OleCheck(document->close());
}

void TKzWebBrowser::Load(const String& value)
{
    Ref<IHTMLDocument2> document = KzHtmlDocument(WaitForDocument());
    KzLoadDocument(*document, value);
    SetFlat(FFlat);
    OleCheck(document->close());
}

String TKzWebBrowser::GetText()
{
    return KzBodyText(GetDocument());
}

void TKzWebBrowser::SetFlat(bool value)
{
    FFlat = value;
    KzApplyFlat(GetDocument(), value);
}

void TKzWebBrowser::SetEditState(bool value)
{
    if (value == FEditState) return;
    if (!Supports<IHTMLDocument2>(GetDocument())) SetSource(kEmptyPage);
    Ref<IDispatch> document = GetDocument();
    if (!Supports<IHTMLDocument2>(document)) throw Exception(u"No document loaded");
    KzApplyEditState(document, value);
    FEditState = value;
}

void TKzWebBrowser::SetIgnoreSecurityAlert(bool value)
{
    if (Designing(*this)) return;
    FIgnoreSecurityAlert = value;
    if (value && !FHookedForm) {
        auto* form = dynamic_cast<TCustomForm*>(GetOwner());
        if (!form || !form->HandleAllocated()) return; // Loaded tries again
        FOldWindowProc = form->GetWindowProc();
        FHookedForm = form;
        form->SetWindowProc(
            [this](desktop::UINT m, desktop::WPARAM w, desktop::LPARAM l) { return FormWndProc(m, w, l); });
    } else if (!value && FHookedForm) {
        // A form that is being destroyed has no window procedure left to give back.
        if (!FHookedForm->GetComponentState().Contains(TComponentStateItem::csDestroying))
            FHookedForm->SetWindowProc(std::move(FOldWindowProc));
        FOldWindowProc = nullptr;
        FHookedForm = nullptr;
    }
}

desktop::LRESULT TKzWebBrowser::FormWndProc(desktop::UINT message, desktop::WPARAM wParam,
                                            desktop::LPARAM lParam)
{
    // When the form loses the activation to a security alert, the window that takes it could be
    // told here; no window is treated specially, so every message passes on as it came.
    if (FOldWindowProc) return FOldWindowProc(message, wParam, lParam);
    return desktop::DefWindowProc(FHookedForm->GetHandle(), message, wParam, lParam);
}

Ref<IHTMLFormElement> TKzWebBrowser::GetFormByName(const String& formName)
{
    Ref<IHTMLDocument2> document = KzHtmlDocument(GetDocument());
    if (!document) return nullptr;
    Ref<IHTMLElementCollection> forms;
    OleCheck(document->get_forms(forms));
    if (!forms) return nullptr;
    Ref<IDispatch> found;
    OleCheck(forms->item(Variant(formName), Variant(String()), found));
    return Supports<IHTMLFormElement>(found);
}

void TKzWebBrowser::SetFormFieldValue(IHTMLFormElement* form, const String& fieldName, const String& newValue)
{
    if (!form) throw EArgumentException(u"The form must not be nil");
    Ref<IDispatch> found;
    OleCheck(form->item(Variant(fieldName), Variant(String()), found));
    Ref<IHTMLElement> field = Supports<IHTMLElement>(found);
    if (!field) return;
    String tag;
    OleCheck(field->get_tagName(tag));
    if (SameText(tag, u"INPUT")) {
        if (auto input = Supports<IHTMLInputElement>(field)) OleCheck(input->put_value(newValue));
    } else if (SameText(tag, u"SELECT")) {
        if (auto select = Supports<IHTMLSelectElement>(field)) OleCheck(select->put_value(newValue));
    } else if (SameText(tag, u"TEXTAREA")) {
        if (auto area = Supports<IHTMLTextAreaElement>(field)) OleCheck(area->put_value(newValue));
    }
}

void TKzWebBrowser::ProcessHtmlDoc(IHTMLDocument2& document)
{
    if (!OnGetImage) return;
    // One read of every reference, the handler for each in the document's order, one write.
    Ref<IDocumentBatch> batch = KzDocumentBatch(document);
    TImageReferences found;
    OleCheck(batch->ReadImageReferences(found));
    TImageRewrites rewrites;
    rewrites.Document = found.Document;
    RewriteStyleRules(found, rewrites);
    RewriteElements(found, rewrites);
    OleCheck(batch->WriteImageReferences(rewrites));
}

void TKzWebBrowser::RewriteStyleRules(const TImageReferences& found, TImageRewrites& rewrites)
{
    for (const TImageReferences::TRule& rule : found.Rules) {
        String p = rule.Image;
        if (auto open = p.find(u'('); open != String::npos) p = p.substr(open + 1);
        auto close = p.find(u')');
        p = close == String::npos ? String() : p.substr(0, close);
        if (IsRemoteOrData(p)) continue;
        p = Prepared(p);
        OnGetImage(this, rule.Image, p);
        rewrites.Rules.push_back({rule.Sheet, rule.Rule, CssUrl(p)});
    }
}

void TKzWebBrowser::RewriteElements(const TImageReferences& found, TImageRewrites& rewrites)
{
    for (const TImageReferences::TElement& element : found.Elements) {
        String lower = LowerCase(element.Tag);
        bool skipSrc =
            lower.starts_with(u"shape") || lower.starts_with(u"frame") || lower.starts_with(u"rect");
        if (skipSrc || !IsText(element.Src)) {
            if (!IsText(element.Background)) continue;
            String old = element.Background.AsString();
            String p = Prepared(old);
            if (p.empty()) continue;
            OnGetImage(this, old, p);
            rewrites.Attributes.push_back({element.Index, u"background", p});
            continue;
        }
        String value = element.Src.AsString();
        if (IsRemoteOrData(value)) continue;
        String p = Prepared(value);
        if (p.empty()) continue;
        OnGetImage(this, value, p);
        rewrites.Attributes.push_back({element.Index, u"src", p});
    }
}

HRESULT TKzWebBrowser::QueryService(const TGUID&, const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IAuthenticate::IID)) return E_NOINTERFACE;
    if (QueryInterface(iid, out) == S_OK && *out) return S_OK;
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT TKzWebBrowser::Authenticate(desktop::HWND& window, char16_t*& userName, char16_t*& password)
{
    window = GetHandle();
    userName = nullptr;
    password = nullptr;
    bool answered = true;
    if (OnAuthenticate) {
        answered = false;
        desktop::Guarded(this, [&] {
            OnAuthenticate(this, FUserName, FPassWord);
            answered = true;
        });
    }
    // A handler that raised hands out nothing, so that the challenge ends.
    if (!answered) return S_OK;
    userName = TaskCopy(FUserName);
    password = TaskCopy(FPassWord);
    return S_OK;
}

HRESULT TKzWebBrowser::Invoke(DISPID dispId, const TGUID&, LCID, Word flags, TDispParams&, Variant* result,
                              TExcepInfo*, LongWord*)
{
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    switch (dispId) {
    case DISPID_AMBIENT_BACKCOLOR:
        *result = Variant(GetColor());
        return S_OK;
    case DISPID_AMBIENT_DISPLAYNAME:
        *result = Variant(GetWideStringProp(DISPID_NAME));
        return S_OK;
    case DISPID_AMBIENT_FONT:
        *result = Variant(Ref<IInterface>(AmbientFont().Get()));
        return S_OK;
    case DISPID_AMBIENT_FORECOLOR:
        *result = Variant(GetFont().GetColor());
        return S_OK;
    case DISPID_AMBIENT_LOCALEID:
        *result = Variant(kUserDefaultLocale);
        return S_OK;
    default:
        return KzCommonAmbient(dispId, FScriptEnabled, kNoScriptsDownloadControl, Designing(*this), *result);
    }
}

} // namespace kz::vcl
