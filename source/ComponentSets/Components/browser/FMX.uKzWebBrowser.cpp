/*
 * Hosts the system's web browser control inside an FMX control by acting as its OLE site.
 * Initialize creates the embedded object, connects the event sink, activates the object in place
 * and opens a blank page; until then page operations throw, do nothing or, for the edit state
 * during loading, are put off. From activation on, the embedded object calls back through the
 * site, storage and ambient-property interfaces, while size, position and visibility changes go to
 * it as verbs and rectangles. Page events take a separate path, through the dispatch object to the
 * two On...Complete handlers. The destructor undoes these links before it drops its references.
 */
#include "FMX.uKzWebBrowser.h"

#include "uKzWebBrowser/Body.h"

#include <kz/base/Com.h>
#include <kz/desktop/Redraw.h>

#include <cmath>

namespace kz::fmx {

using namespace html;

namespace {
/// What the site answers for the download control when scripts are off: silent, images only.
constexpr Integer kNoScriptsDownloadControl =
    DLCTL_SILENT | DLCTL_NO_JAVA | DLCTL_NO_SCRIPTS | DLCTL_DLIMAGES;
// Passed as the clip rectangle wherever the control is placed, so that its position alone bounds
// it.
const TRect kUnclipped{0, 0, 32767, 32767};

// Cuts toward zero, so 10.9 gives 10 and -0.5 gives 0.
Integer Whole(double v)
{
    return static_cast<Integer>(std::trunc(v));
}

bool Designing(const TComponent& c)
{
    return c.GetComponentState().Contains(TComponentStateItem::csDesigning);
}
} // namespace

// Takes the first active form, or the first form in the screen's list when none is active, so an
// inactive application still gets a parent window. With no forms at all the result is 0, which
// GetWindow reports as a failure.
desktop::HWND FindActiveForm()
{
    TScreen& screen = Screen();
    TCommonCustomForm* found = nullptr;
    for (Integer i = 0; i < screen.FormCount() && !found; ++i)
        if (screen.Forms(i)->GetActive()) found = screen.Forms(i);
    if (!found && screen.FormCount() > 0) found = screen.Forms(0);
    if (!found) return 0;
    if (!dynamic_cast<TForm*>(found)) throw EConvertError(u"Invalid class typecast");
    return found->GetHandle();
}

// ---- event dispatch

TKzWebBrowserEventDispatch::TKzWebBrowserEventDispatch(TKzWebBrowser* control)
    : TFmxObject(nullptr), FControl(control)
{
}

HRESULT TKzWebBrowserEventDispatch::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // The browser event interface is offered only while a control is attached.
    if (iid == IInterface::IID || iid == IDispatch::IID || (FControl && iid == DIID_DWebBrowserEvents2))
        *out = static_cast<IDispatch*>(this);
    return *out ? S_OK : E_NOINTERFACE;
}

HRESULT TKzWebBrowserEventDispatch::GetTypeInfoCount(Integer& count)
{
    count = 0;
    return S_OK;
}

HRESULT TKzWebBrowserEventDispatch::GetTypeInfo(Integer, LCID, Ref<IInterface>& typeInfo)
{
    typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT TKzWebBrowserEventDispatch::GetIDsOfNames(const TGUID&, const std::vector<String>&, LCID,
                                                  std::vector<DISPID>&)
{
    return E_NOTIMPL;
}

HRESULT TKzWebBrowserEventDispatch::Invoke(DISPID id, const TGUID&, LCID, Word, TDispParams& params, Variant*,
                                           TExcepInfo*, LongWord*)
{
    // Arguments arrive last first; in declaration order the URL is the second.
    std::vector<Variant> args(params.Args.rbegin(), params.Args.rend());
    // The page events carry the browser object first and the URL second, so DocumentComplete
    // arrives as {URL, browser} and is turned into {browser, URL}, with the URL at index 1. Events
    // with fewer than two arguments are accepted and ignored, as is everything once FControl is
    // null.
    if (!FControl || args.size() < 2) return S_OK;
    String url = args[1].IsNull() || args[1].IsEmpty() ? String() : args[1].AsString();
    if (id == DISPID_NAVIGATECOMPLETE2) FControl->DoNavigateComplete(url);
    if (id == DISPID_DOCUMENTCOMPLETE) FControl->DoDocumentComplete(url);
    return S_OK;
}

// ---- the browser

TKzWebBrowser::TKzWebBrowser(TComponent* owner) : TControl(owner)
{
    FFlat = true;
    FOleObjectHWND = 0;
    // Stands in for the four optional arguments of Navigate2.
    EmptyParam = Variant(Variant::Null{});
    FEditState = false;
    FScriptEnabled = true;
    FEventDispatch = new TKzWebBrowserEventDispatch(this);
    // Zero means that no event connection exists; the destructor disconnects only for another
    // value.
    FWebBrowserEvents = 0;
}

TKzWebBrowser::~TKzWebBrowser()
{
    // SetSource hands this token to KzWaitForDocument, so it is given up before anything else is
    // torn down.
    FAlive.reset();
    FEventDispatch->Detach();
    if (FOleObject) {
        if (FWebBrowserEvents != 0)
            KzInterfaceDisconnect(FOleObject.Get(), DIID_DWebBrowserEvents2, FWebBrowserEvents);
        // Closed and without a site, the control can call into this object no more.
        FOleObject->SetClientSite(nullptr);
        FOleObject->Close(OLECLOSE_NOSAVE);
    }
    // The control was given this raw pointer as its event sink, so it may be deleted only after
    // the disconnect and the close.
    delete FEventDispatch;
    FWebBrowser = nullptr;
    FOleObject = nullptr;
    FOleInPlaceObject = nullptr;
    FOleInPlaceActiveObject = nullptr;
}

const TClassInfo& TKzWebBrowser::StaticClassInfo()
{
    using C = TKzWebBrowser;
    static const TClassInfo info = TClassInfo::Make<C, TControl>(
        u"TKzWebBrowser",
        {
            BooleanProperty<C>(u"Flat", &C::GetFlat, &C::SetFlat),
            BooleanProperty<C>(u"EditState", &C::GetEditState, &C::SetEditState),
            BooleanProperty<C>(u"ScriptEnabled", &C::GetScriptEnabled, &C::SetScriptEnabled),
            EventProperty<C>(u"OnDocumentComplete", &C::OnDocumentComplete, &C::OnDocumentComplete),
            EventProperty<C>(u"OnNavigateComplete", &C::OnNavigateComplete, &C::OnNavigateComplete),
        });
    return info;
}

HRESULT TKzWebBrowser::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // The class has several interface bases, so each cast picks the one whose method table the
    // caller expects; a plain pointer to this object would not do. The event interface is refused
    // while FOleObject is empty, which includes the time OleCreate is still running.
    if (iid == IInterface::IID || iid == IOleClientSite::IID)
        *out = static_cast<IOleClientSite*>(this);
    else if (iid == IStorage::IID)
        *out = static_cast<IStorage*>(this);
    else if (iid == IOleInPlaceSite::IID || iid == IOleWindow::IID)
        *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IDispatch::IID)
        *out = static_cast<IDispatch*>(this);
    else if (iid == DIID_DWebBrowserEvents2 && FOleObject)
        *out = static_cast<IDispatch*>(this);
    return *out ? S_OK : E_NOINTERFACE;
}

TRect TKzWebBrowser::LocalRect() const
{
    return TRect{0, 0, Whole(GetWidth()), Whole(GetHeight())};
}

// The rectangle in form coordinates, one unit inside the control on each side. At (10.6, 20.2)
// with size 200 by 100, left is 11, top 21, right 11 + 200 - 2 = 209 and bottom 119.
TRect TKzWebBrowser::EmbeddedRect() const
{
    TPointF at = GetAbsolutePosition();
    Integer left = Whole(at.X) + 1;
    Integer top = Whole(at.Y) + 1;
    return TRect{left, top, left + Whole(GetWidth()) - 2, top + Whole(GetHeight()) - 2};
}

void TKzWebBrowser::RequireControl() const
{
    if (!FWebBrowser) throw EInvalidOperation(u"The browser is not initialized");
}

void TKzWebBrowser::Initialize()
{
    FVisible = true;
    TRect position = LocalRect();
    IOleClientSite* site = this;
    void* out = nullptr;
    OleCheck(OleCreate(CLSID_WebBrowser, IOleObject::IID, OLERENDER_DRAW, nullptr, site,
                       static_cast<IStorage*>(this), &out));
    // OleCreate returns a reference that the caller owns, so it is adopted without adding another.
    // The member must be set before the activation verb below, because OnInPlaceActivate queries
    // it.
    FOleObject = Ref<IOleObject>::Adopt(static_cast<IOleObject*>(out));
    KzInterfaceConnect(FOleObject.Get(), DIID_DWebBrowserEvents2, static_cast<IDispatch*>(FEventDispatch),
                       FWebBrowserEvents);
    FOleObject->SetClientSite(site);
    FOleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, -1, FindActiveForm(), position);
    // An object without the browser interface leaves FWebBrowser null, which the next call turns
    // into an exception.
    FWebBrowser = Supports<IWebBrowser2>(FOleObject);
    RequireControl();
    OleCheck(FWebBrowser->put_Silent(true));
    Navigate(Variant(String(u"about:blank")));
    if (FPendingEditState) {
        // Cleared first, because SetEditState skips its early return for an unchanged value while
        // a state is pending.
        FPendingEditState = false;
        SetEditState(true);
    }
}

void TKzWebBrowser::Navigate(const Variant& url)
{
    RequireControl();
    OleCheck(FWebBrowser->Navigate2(url, EmptyParam, EmptyParam, EmptyParam, EmptyParam));
}

void TKzWebBrowser::Repaint()
{
    if (FOleObject && FVisible)
        desktop::RedrawWindow(FOleObjectHWND, nullptr, nullptr,
                              desktop::RDW_INVALIDATE | desktop::RDW_NOERASE | desktop::RDW_ALLCHILDREN);
}

void TKzWebBrowser::Clear()
{
    SetSource(kEmptyPage);
}

Ref<IDispatch> TKzWebBrowser::GetDocument()
{
    // Null before Initialize instead of an exception, so that SetFlat can be called on a control
    // that has no browser yet.
    if (!FWebBrowser) return nullptr;
    Ref<IDispatch> document;
    OleCheck(FWebBrowser->get_Document(document));
    return document;
}

String TKzWebBrowser::GetSource()
{
    return KzDocumentSource(GetDocument());
}

void TKzWebBrowser::SetSource(const String& value)
{
    RequireControl();
    Ref<IDispatch> found = KzWaitForDocument([this] { return GetDocument(); },
                                             [this] { Navigate(Variant(String(u"about:blank"))); }, FAlive);
    Ref<IHTMLDocument2> document = KzHtmlDocument(found);
    KzWriteDocument(*document, value);
    // The written text makes a new page, so the stored flat setting is applied again before the
    // document is closed.
    SetFlat(FFlat);
    OleCheck(document->close());
}

void TKzWebBrowser::SetFlat(bool value)
{
    FFlat = value;
    KzApplyFlat(GetDocument(), value);
}

void TKzWebBrowser::SetEditState(bool value)
{
    // A pending state must get past this check: if loading sets true and then false, FEditState is
    // still false, yet the second call has to cancel the first.
    if (value == FEditState && !FPendingEditState) return;
    if (!FWebBrowser) {
        // A form file sets the state before the host can initialize: it waits for Initialize.
        if (!GetComponentState().Contains(TComponentStateItem::csLoading))
            throw EInvalidOperation(u"The browser is not initialized");
        FPendingEditState = value;
        return;
    }
    if (!GetDocument()) SetSource(kEmptyPage);
    Ref<IDispatch> document = GetDocument();
    if (!document) throw Exception(u"No document loaded");
    KzApplyEditState(document, value);
    // Recorded only after the state has been applied, so an exception above leaves the old value
    // in place.
    FEditState = value;
}

void TKzWebBrowser::SetVisible(bool value)
{
    TControl::SetVisible(value);
    FVisible = value;
    ShowEmbedded();
}

void TKzWebBrowser::ShowEmbedded()
{
    if (!FOleObject) return;
    TRect rect = LocalRect();
    // The object is hidden even when it is to stay visible, then shown again with the current
    // rectangle. When FVisible is false it simply remains hidden.
    FOleObject->DoVerb(OLEIVERB_HIDE, nullptr, this, -1, FindActiveForm(), rect);
    if (FVisible) FOleObject->DoVerb(OLEIVERB_SHOW, nullptr, this, -1, FindActiveForm(), rect);
}

void TKzWebBrowser::Resize()
{
    TControl::Resize();
    ShowEmbedded();
}

void TKzWebBrowser::Moved()
{
    TControl::Moved();
    // A move needs only new rectangles, not the hide and show of a resize. The pointer is null
    // before activation and after deactivation, and the move is then not passed on;
    // GetWindowContext computes the position afresh at the next activation.
    if (FOleInPlaceObject) FOleInPlaceObject->SetObjectRects(EmbeddedRect(), kUnclipped);
}

void TKzWebBrowser::DoDocumentComplete(const String& url)
{
    // The handler is copied first, so the call still has a valid target if the handler reassigns
    // the event.
    if (auto handler = OnDocumentComplete) desktop::Guarded(this, [&] { handler(this, url); });
}

void TKzWebBrowser::DoNavigateComplete(const String& url)
{
    if (auto handler = OnNavigateComplete) desktop::Guarded(this, [&] { handler(this, url); });
}

// ---- storage

HRESULT TKzWebBrowser::CreateStream(const String&, LongWord, Ref<IInterface>& stream)
{
    // OleCreate requires a storage, which is why this object supplies one, but nothing is kept in
    // it: the methods of this group clear their result and decline.
    stream = nullptr;
    return E_NOTIMPL;
}
HRESULT TKzWebBrowser::OpenStream(const String&, LongWord, Ref<IInterface>& stream)
{
    stream = nullptr;
    return E_NOTIMPL;
}
HRESULT TKzWebBrowser::CreateStorage(const String&, LongWord, Ref<IStorage>& storage)
{
    storage = nullptr;
    return E_NOTIMPL;
}
HRESULT TKzWebBrowser::OpenStorage(const String&, LongWord, Ref<IStorage>& storage)
{
    storage = nullptr;
    return E_NOTIMPL;
}
HRESULT TKzWebBrowser::EnumElements(Ref<IInterface>& enumerator)
{
    enumerator = nullptr;
    return E_NOTIMPL;
}

// ---- in-place site

HRESULT TKzWebBrowser::GetWindow(desktop::HWND& window)
{
    window = FindActiveForm();
    return window ? S_OK : E_FAIL;
}

HRESULT TKzWebBrowser::OnInPlaceActivate()
{
    // Runs during the activation verb in Initialize. Moves, rectangle changes and ShowObject
    // depend on the pointers fetched here.
    FOleInPlaceObject = Supports<IOleInPlaceObject>(FOleObject);
    FOleInPlaceActiveObject = Supports<IOleInPlaceActiveObject>(FOleObject);
    return S_OK;
}

HRESULT TKzWebBrowser::GetWindowContext(Ref<IInterface>& frame, Ref<IInterface>& document, TRect& position,
                                        TRect& clip, TOleInPlaceFrameInfo& frameInfo)
{
    frame = nullptr;
    document = nullptr;
    // The parent is the form's window, so the position is given in form coordinates and not by
    // LocalRect.
    position = EmbeddedRect();
    clip = kUnclipped;
    frameInfo = TOleInPlaceFrameInfo{false, FindActiveForm(), nullptr, 0};
    return S_OK;
}

HRESULT TKzWebBrowser::OnInPlaceDeactivate()
{
    // Dropping both pointers turns later moves and rectangle requests into no-ops until the next
    // activation.
    FOleInPlaceActiveObject = nullptr;
    FOleInPlaceObject = nullptr;
    return S_OK;
}

HRESULT TKzWebBrowser::DeactivateAndUndo()
{
    if (FOleInPlaceObject) FOleInPlaceObject->UIDeactivate();
    return S_OK;
}

HRESULT TKzWebBrowser::OnPosRectChange(const TRect& position)
{
    // The rectangle the control asks for is granted unchanged.
    if (FOleInPlaceObject) FOleInPlaceObject->SetObjectRects(position, kUnclipped);
    return S_OK;
}

// ---- client site

HRESULT TKzWebBrowser::GetMoniker(LongWord, LongWord, Ref<IInterface>& moniker)
{
    moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT TKzWebBrowser::GetContainer(Ref<IInterface>& container)
{
    container = nullptr;
    return E_NOINTERFACE;
}

HRESULT TKzWebBrowser::ShowObject()
{
    // Stores the window handle that Repaint redraws.
    if (FOleInPlaceObject) FOleInPlaceObject->GetWindow(FOleObjectHWND);
    return S_OK;
}

HRESULT TKzWebBrowser::RequestNewObjectLayout()
{
    // The control keeps its place; it asks for no layout of its own.
    return S_OK;
}

// ---- ambient properties

HRESULT TKzWebBrowser::GetTypeInfoCount(Integer& count)
{
    count = 0;
    return S_OK;
}

HRESULT TKzWebBrowser::GetTypeInfo(Integer, LCID, Ref<IInterface>& typeInfo)
{
    typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT TKzWebBrowser::GetIDsOfNames(const TGUID&, const std::vector<String>&, LCID, std::vector<DISPID>&)
{
    return E_NOTIMPL;
}

HRESULT TKzWebBrowser::Invoke(DISPID dispId, const TGUID&, LCID, Word flags, TDispParams&, Variant* result,
                              TExcepInfo*, LongWord*)
{
    // The control reads ambient properties through this call, so anything but a property read with
    // room for a result is refused.
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    return KzCommonAmbient(dispId, FScriptEnabled, kNoScriptsDownloadControl, Designing(*this), *result);
}

} // namespace kz::fmx
