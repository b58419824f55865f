#include "VCL.uKzSHDocVw_TLB.h"

#include <kz/base/Com.h>

namespace kz::vcl {

using namespace html;

/// Receives the control's events for the component while it lives.
class TMsWebBrowser::TEventSink final : public TInterfaced<IDispatch>
{
public:
    explicit TEventSink(TMsWebBrowser* owner) : FOwner(owner) {}
    void Detach() { FOwner = nullptr; }

    HRESULT QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == DIID_DWebBrowserEvents2) return TInterfaced::QueryInterface(IDispatch::IID, out);
        return TInterfaced::QueryInterface(iid, out);
    }
    HRESULT GetTypeInfoCount(Integer& count) override
    {
        count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(Integer, LCID, Ref<IInterface>& typeInfo) override
    {
        typeInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const TGUID&, const std::vector<String>&, LCID, std::vector<DISPID>&) override
    {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, const TGUID&, LCID, Word, TDispParams& params, Variant*, TExcepInfo*,
                   LongWord*) override
    {
        if (FOwner) FOwner->DispatchEvent(id, params);
        return S_OK;
    }

private:
    TMsWebBrowser* FOwner;
};

TMsWebBrowser::TMsWebBrowser(TComponent* owner) : TPanel(owner)
{
    SetWidth(100);
    SetHeight(50);
    SetColor(clWindow);
    SetTabStop(true);
    void* out = nullptr;
    OleCheck(OleCreate(CLSID_WebBrowser, IOleObject::IID, OLERENDER_DRAW, nullptr,
                       static_cast<IOleClientSite*>(this), nullptr, &out));
    FOleObject = Ref<IOleObject>::Adopt(static_cast<IOleObject*>(out));
    FIntf = Supports<IWebBrowser2>(FOleObject);
    FSink = MakeRef<TEventSink>(this);
    KzInterfaceConnect(FOleObject.Get(), DIID_DWebBrowserEvents2, static_cast<IDispatch*>(FSink.Get()),
                       FCookie);
    OleCheck(FOleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, -1, GetHandle(),
                                html::TRect{0, 0, GetWidth(), GetHeight()}));
}

TMsWebBrowser::~TMsWebBrowser()
{
    FAlive.reset();
    FSink->Detach();
    if (FOleObject) {
        KzInterfaceDisconnect(FOleObject.Get(), DIID_DWebBrowserEvents2, FCookie);
        FOleObject->SetClientSite(nullptr);
        FOleObject->Close(OLECLOSE_NOSAVE);
    }
    FIntf = nullptr;
    FOleObject = nullptr;
}

const TClassInfo& TMsWebBrowser::StaticClassInfo()
{
    // The control's own properties (Visible, Offline, Silent...) live in the control, not in form
    // files; what is streamed is the frame's.
    static const TClassInfo info = TClassInfo::Make<TMsWebBrowser, TPanel>(
        u"TMsWebBrowser",
        WithInheritedRows({}, {u"Anchors", u"DragCursor", u"DragMode", u"ParentShowHint", u"ShowHint",
                               u"TabOrder", u"TabStop", u"OnDragDrop", u"OnDragOver", u"OnEndDrag",
                               u"OnEnter", u"OnExit", u"OnStartDrag"}));
    return info;
}

HRESULT TMsWebBrowser::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IInterface::IID || iid == IOleClientSite::IID)
        *out = static_cast<IOleClientSite*>(this);
    else if (iid == IOleControlSite::IID)
        *out = static_cast<IOleControlSite*>(this);
    else if (iid == IDispatch::IID)
        *out = static_cast<IDispatch*>(this);
    return *out ? S_OK : E_NOINTERFACE;
}

IWebBrowser2& TMsWebBrowser::Control() const
{
    if (!FIntf) throw EInvalidOperation(u"The browser control is gone");
    return *FIntf;
}

namespace {
Variant GetProp(IWebBrowser2& control, DISPID id)
{
    TDispParams none;
    Variant result;
    OleCheck(control.Invoke(id, TGUID(), 0, DISPATCH_PROPERTYGET, none, &result, nullptr, nullptr));
    return result;
}
void PutProp(IWebBrowser2& control, DISPID id, const Variant& value)
{
    TDispParams params;
    params.Args = {value};
    OleCheck(control.Invoke(id, TGUID(), 0, DISPATCH_PROPERTYPUT, params, nullptr, nullptr, nullptr));
}
} // namespace

Ref<IDispatch> TMsWebBrowser::GetIDispatchProp(DISPID id)
{
    Variant v = GetProp(Control(), id);
    if (v.IsNull() || v.IsEmpty()) return nullptr;
    return Supports<IDispatch>(v.AsInterface());
}

String TMsWebBrowser::GetWideStringProp(DISPID id)
{
    Variant v = GetProp(Control(), id);
    return v.IsNull() || v.IsEmpty() ? String() : v.AsString();
}

bool TMsWebBrowser::GetWordBoolProp(DISPID id)
{
    Variant v = GetProp(Control(), id);
    return !v.IsNull() && !v.IsEmpty() && v.AsBoolean();
}

void TMsWebBrowser::SetWordBoolProp(DISPID id, bool value)
{
    PutProp(Control(), id, Variant(value));
}

void TMsWebBrowser::SetIntegerProp(DISPID id, Integer value)
{
    PutProp(Control(), id, Variant(value));
}

void TMsWebBrowser::Navigate(const String& url, const Variant& flags, const Variant& targetFrameName,
                             const Variant& postData, const Variant& headers)
{
    Navigate2(Variant(url), flags, targetFrameName, postData, headers);
}

void TMsWebBrowser::Navigate2(const Variant& url, const Variant& flags, const Variant& targetFrameName,
                              const Variant& postData, const Variant& headers)
{
    OleCheck(Control().Navigate2(url, flags, targetFrameName, postData, headers));
}

void TMsWebBrowser::GoSearch()
{
    OleCheck(Control().GoSearch());
}

void TMsWebBrowser::Refresh2(const Variant& level)
{
    OleCheck(Control().Refresh2(level));
}

void TMsWebBrowser::Quit()
{
    OleCheck(Control().Quit());
}

void TMsWebBrowser::ClientToWindow(Integer& width, Integer& height)
{
    OleCheck(Control().ClientToWindow(width, height));
}

void TMsWebBrowser::PutProperty(const String& property, const Variant& value)
{
    OleCheck(Control().PutProperty(property, value));
}

Variant TMsWebBrowser::GetProperty(const String& property)
{
    Variant value;
    OleCheck(Control().GetProperty(property, value));
    return value;
}

Integer TMsWebBrowser::QueryStatusWB(Integer command)
{
    Integer flags = 0;
    OleCheck(Control().QueryStatusWB(command, flags));
    return flags;
}

void TMsWebBrowser::ExecWB(Integer command, Integer options, const Variant& in, Variant* out)
{
    OleCheck(Control().ExecWB(command, options, in, out));
}

void TMsWebBrowser::ShowBrowserBar(const Variant& barClsid, const Variant& show, const Variant& size)
{
    OleCheck(Control().ShowBrowserBar(barClsid, show, size));
}

void TMsWebBrowser::Stop()
{
    OleCheck(Control().Stop());
}

void TMsWebBrowser::GoBack()
{
    OleCheck(Control().GoBack());
}

void TMsWebBrowser::GoForward()
{
    OleCheck(Control().GoForward());
}

void TMsWebBrowser::GoHome()
{
    OleCheck(Control().GoHome());
}

void TMsWebBrowser::Refresh()
{
    OleCheck(Control().Refresh());
}

HRESULT TMsWebBrowser::GetExtendedControl(Ref<IDispatch>& control)
{
    control = static_cast<IDispatch*>(this);
    return S_OK;
}

HRESULT TMsWebBrowser::OnFocus(bool gotFocus)
{
    if (const TNotifyEvent& handler = gotFocus ? OnEnter : OnExit)
        desktop::Guarded(this, [&] { handler(this); });
    return S_OK;
}

void TMsWebBrowser::DispatchEvent(DISPID id, TDispParams& params)
{
    if (params.Args.size() < 2) return;
    // Arguments arrive last first: the URL, then the control.
    Variant& url = params.Args[0];
    Ref<IDispatch> disp = Supports<IDispatch>(params.Args[1].AsInterface());
    auto& handler = id == DISPID_DOCUMENTCOMPLETE    ? OnDocumentComplete
                    : id == DISPID_NAVIGATECOMPLETE2 ? OnNavigateComplete2
                                                     : OnDocumentComplete;
    if (id != DISPID_DOCUMENTCOMPLETE && id != DISPID_NAVIGATECOMPLETE2) return;
    if (auto h = handler) desktop::Guarded(this, [&] { h(this, disp.Get(), url); });
}

Ref<IDispatch> TMsWebBrowser::AmbientFont()
{
    auto* form = dynamic_cast<TCustomForm*>(GetParent());
    const TFont& font = FParentFont && form ? form->GetFont() : FFont;
    Ref<TKzAutoIntfObject> object = MakeRef<TKzAutoIntfObject>();
    auto constant = [&](const String& name, Variant value) {
        object->AddMember(name, [value](TDispParams&, Word) { return value; });
    };
    TFontStyles style = font.GetStyle();
    constant(u"Name", Variant(font.GetName()));
    constant(u"Size", Variant(font.GetSize()));
    constant(u"Bold", Variant(style.Contains(TFontStyle::fsBold)));
    constant(u"Italic", Variant(style.Contains(TFontStyle::fsItalic)));
    constant(u"Underline", Variant(style.Contains(TFontStyle::fsUnderline)));
    constant(u"Strikethrough", Variant(style.Contains(TFontStyle::fsStrikeOut)));
    return Ref<IDispatch>(object.Get());
}

HRESULT TMsWebBrowser::GetMoniker(LongWord, LongWord, Ref<IInterface>& moniker)
{
    moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT TMsWebBrowser::GetContainer(Ref<IInterface>& container)
{
    container = nullptr;
    return E_NOINTERFACE;
}

HRESULT TMsWebBrowser::GetTypeInfoCount(Integer& count)
{
    count = 0;
    return S_OK;
}

HRESULT TMsWebBrowser::GetTypeInfo(Integer, LCID, Ref<IInterface>& typeInfo)
{
    typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT TMsWebBrowser::GetIDsOfNames(const TGUID&, const std::vector<String>&, LCID, std::vector<DISPID>&)
{
    return E_NOTIMPL;
}

HRESULT TMsWebBrowser::Invoke(DISPID, const TGUID&, LCID, Word, TDispParams&, Variant*, TExcepInfo*,
                              LongWord*)
{
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace kz::vcl
