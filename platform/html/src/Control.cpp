// The WebBrowser control: an engine view embedded in a host window, the host's site asked for
// ambient properties and credentials, and events fired through the connection point.
#include "Engine.h"

#include <kz/base/Com.h>
#include <kz/desktop/QtWindows.h>
#include <kz/desktop/User.h>
#include <kz/rtl/Strings.h>

#include <QAction>
#include <QApplication>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QEvent>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <map>

namespace kz::html {

namespace {

// Written documents live at an address of a scheme of the layer's own, which, unlike the blank
// page, may show local files.
constexpr const char* kBlankScheme = "kz-blank";

// The engine shares its graphics contexts with the application's and learns the layer's scheme;
// both must be said before the application object exists, so they are said when the library
// loads.
const bool kEngineSetUp = [] {
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QWebEngineUrlScheme scheme(kBlankScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

/// The engine's page with the control's answers to dialogs, navigations and certificates.
class TEnginePage final : public QWebEnginePage
{
public:
    TEnginePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
    bool Silent = false;
    std::function<void()> BeforeNavigation;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& text) override
    {
        if (!Silent) QWebEnginePage::javaScriptAlert(origin, text);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& text) override
    {
        return !Silent && QWebEnginePage::javaScriptConfirm(origin, text);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value,
                          QString* result) override
    {
        return !Silent && QWebEnginePage::javaScriptPrompt(origin, text, value, result);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    {
    }
    bool acceptNavigationRequest(const QUrl&, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && BeforeNavigation) BeforeNavigation();
        return true;
    }
};

/// Where written documents live, so that they show local images as the system's engine does.
/// A relative reference resolves to an address of the same scheme, which serves nothing: it shows
/// as a broken image. The control reports it as the blank page.
const QUrl& WritableBlank()
{
    static const QUrl url(QString::fromLatin1(kBlankScheme) + QStringLiteral(":document"));
    return url;
}

/// Written documents live at an address that may show local images; nothing else of theirs may
/// read local files: no script, frame, style sheet or other request. Their address itself serves
/// nothing.
class TLocalFileGuard final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.requestUrl().scheme() == QLatin1String(kBlankScheme)) return info.block(true);
        if (!info.requestUrl().isLocalFile() || info.firstPartyUrl() != WritableBlank()) return;
        if (info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeLink &&
            info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return; // the user follows a link
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeImage) info.block(true);
    }
};

/// Keeps an embedded view as large as the window it fills.
class TFillWatch final : public QObject
{
public:
    TFillWatch(QWidget* parent, QWidget* view) : QObject(view), FView(view)
    {
        parent->installEventFilter(this);
        view->setGeometry(parent->rect());
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && FView) FView->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> FView;
};

QRect ToQRect(const TRect& r)
{
    return QRect(r.Left, r.Top, std::max(0, r.Right - r.Left), std::max(0, r.Bottom - r.Top));
}

class TWebBrowser;

struct TOwnerHook final : TDocumentOwner
{
    TWebBrowser* Self = nullptr;
    void BeginDocument(const TDocumentStart& start) override;
    bool LocalDocument() const override;
};

class TWebBrowser final : public TInterfaced<IWebBrowser2, IOleObject, IOleInPlaceObject,
                                             IOleInPlaceActiveObject, IConnectionPointContainer>
{
public:
    TWebBrowser() : FPoints(static_cast<IWebBrowser2*>(this)), FHook(std::make_shared<TOwnerHook>())
    {
        FHook->Self = this;
        FPoints.CreateConnectionPoint(DIID_DWebBrowserEvents2);
        FProperties[DISPID_VISIBLE] = true;
        FProperties[DISPID_REGISTERASDROPTARGET] = true;
        FProperties[DISPID_RESIZABLE] = true;
        FProperties[DISPID_TOOLBAR] = Integer(0);
        FProperties[DISPID_STATUSTEXT] = String();
    }
    ~TWebBrowser() override { Close(OLECLOSE_NOSAVE); }

    void SetStorage(IStorage* storage) { FStorage = storage; }

    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override
    {
        FSite = site;
        return S_OK;
    }
    HRESULT GetClientSite(Ref<IOleClientSite>& site) override
    {
        site = FSite;
        return S_OK;
    }
    HRESULT Close(LongWord) override;
    HRESULT DoVerb(Integer verb, const desktop::TMsg*, IOleClientSite* activeSite, Integer, HWND parent,
                   const TRect& position) override;

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    HRESULT GetWindow(HWND& window) override
    {
        window = FWindow;
        return FWindow ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(bool) override { return S_OK; }
    HRESULT InPlaceDeactivate() override;
    HRESULT UIDeactivate() override { return S_OK; }
    HRESULT SetObjectRects(const TRect& position, const TRect&) override
    {
        if (FView && !FFills) FView->setGeometry(ToQRect(position));
        return S_OK;
    }
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(const desktop::TMsg*) override { return S_FALSE; }
    HRESULT EnableModeless(bool) override { return S_OK; }

    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point) override
    {
        return FPoints.FindConnectionPoint(iid, point);
    }

    // IWebBrowser2
    HRESULT Navigate2(const Variant& url, const Variant&, const Variant&, const Variant&,
                      const Variant&) override;
    HRESULT get_Document(Ref<IDispatch>& document) override;
    HRESULT put_Silent(bool silent) override
    {
        FProperties[DISPID_SILENT] = silent;
        if (FPage) FPage->Silent = silent;
        return S_OK;
    }
    HRESULT get_LocationURL(String& url) override
    {
        url = FOnWritableBlank ? String(u"about:blank") : FPage ? FromQ(FPage->url().toString()) : String();
        return S_OK;
    }
    HRESULT Stop() override { return Trigger(QWebEnginePage::Stop); }
    HRESULT GoBack() override { return Trigger(QWebEnginePage::Back); }
    HRESULT GoForward() override { return Trigger(QWebEnginePage::Forward); }
    HRESULT GoHome() override { return Navigate2(Variant(String(u"about:blank")), {}, {}, {}, {}); }
    HRESULT Refresh() override { return Trigger(QWebEnginePage::Reload); }
    HRESULT GoSearch() override { return GoHome(); }
    HRESULT Refresh2(const Variant& level) override
    {
        bool completely = !level.IsEmpty() && !level.IsNull() && level.AsInteger() == REFRESH_COMPLETELY;
        return Trigger(completely ? QWebEnginePage::ReloadAndBypassCache : QWebEnginePage::Reload);
    }
    HRESULT Quit() override { return S_OK; }
    HRESULT ClientToWindow(Integer&, Integer&) override { return S_OK; }
    HRESULT PutProperty(const String& name, const Variant& value) override
    {
        FBag[UpperCase(name)] = value;
        return S_OK;
    }
    HRESULT GetProperty(const String& name, Variant& value) override
    {
        auto it = FBag.find(UpperCase(name));
        value = it == FBag.end() ? Variant() : it->second;
        return S_OK;
    }
    HRESULT QueryStatusWB(Integer command, Integer& flags) override;
    HRESULT ExecWB(Integer command, Integer options, const Variant& in, Variant* out) override;
    HRESULT ShowBrowserBar(const Variant&, const Variant&, const Variant&) override { return E_NOTIMPL; }

    // IDispatch: the control's properties by identifier.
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
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID dispId, const TGUID&, LCID, Word flags, TDispParams& params, Variant* result,
                   TExcepInfo*, LongWord*) override;

    void BeginDocument(const TDocumentStart& start);
    bool OnWritableBlank() const { return FOnWritableBlank; }

private:
    HRESULT Trigger(QWebEnginePage::WebAction action)
    {
        if (!FPage) return E_FAIL;
        FPage->triggerAction(action);
        return S_OK;
    }
    void MakeView(QWidget* parent);
    /// Asks the site for its download control and sets the page up for the next document; true
    /// when the page's script switch changes.
    bool ApplyDownloadControl();
    void LoadFinished(const QUrl& url);
    void Authenticate(const QUrl& url, QAuthenticator* authenticator);
    void Fire(DISPID event, const String& url);

    TKzConnectionPoints FPoints;
    std::shared_ptr<TOwnerHook> FHook;
    Ref<IOleClientSite> FSite;
    Ref<IStorage> FStorage;
    Ref<IOleInPlaceSite> FInPlaceSite;
    QPointer<QWebEngineView> FView;
    QMetaObject::Connection FFocusConnection;
    QPointer<QWebEngineProfile> FProfile;
    QPointer<TEnginePage> FPage;
    TSessionRef FSession;
    HWND FWindow = 0;
    bool FFills = false;
    bool FHasDocument = false;
    bool FInternalNavigation = false;
    bool FOnWritableBlank = false; // the page is the local blank page that documents are written into
    bool FScriptsOn = true;
    Integer FAuthTries = 0;
    QString FLastUser, FLastPassword;
    std::map<DISPID, Variant> FProperties;
    std::map<String, Variant> FBag;
};

// The page action behind a command of QueryStatusWB and ExecWB, or NoWebAction.
QWebEnginePage::WebAction CommandAction(Integer command)
{
    switch (command) {
    case OLECMDID_CUT:
        return QWebEnginePage::Cut;
    case OLECMDID_COPY:
        return QWebEnginePage::Copy;
    case OLECMDID_PASTE:
        return QWebEnginePage::Paste;
    case OLECMDID_UNDO:
        return QWebEnginePage::Undo;
    case OLECMDID_REDO:
        return QWebEnginePage::Redo;
    case OLECMDID_SELECTALL:
        return QWebEnginePage::SelectAll;
    case OLECMDID_CLEARSELECTION:
        return QWebEnginePage::Unselect;
    case OLECMDID_REFRESH:
        return QWebEnginePage::Reload;
    case OLECMDID_STOP:
        return QWebEnginePage::Stop;
    default:
        return QWebEnginePage::NoWebAction;
    }
}

HRESULT TWebBrowser::QueryStatusWB(Integer command, Integer& flags)
{
    flags = 0;
    QWebEnginePage::WebAction action = CommandAction(command);
    if (action == QWebEnginePage::NoWebAction) return S_OK;
    flags = OLECMDF_SUPPORTED;
    QAction* a = FPage ? FPage->action(action) : nullptr;
    if (FPage && (!a || a->isEnabled())) flags |= OLECMDF_ENABLED;
    return S_OK;
}

HRESULT TWebBrowser::ExecWB(Integer command, Integer, const Variant&, Variant* out)
{
    QWebEnginePage::WebAction action = CommandAction(command);
    if (action == QWebEnginePage::NoWebAction) return OLECMDERR_E_NOTSUPPORTED;
    if (!FPage) return OLECMDERR_E_DISABLED;
    FPage->triggerAction(action);
    if (out) *out = Variant();
    return S_OK;
}

void TOwnerHook::BeginDocument(const TDocumentStart& start)
{
    if (Self) Self->BeginDocument(start);
}

bool TOwnerHook::LocalDocument() const
{
    return Self && Self->OnWritableBlank();
}

void TWebBrowser::MakeView(QWidget* parent)
{
    // Each control has its own private profile: nothing is kept on disk, and credentials and
    // cookies of one control are not another's.
    WatchEngine();
    FProfile = new QWebEngineProfile();
    FProfile->setUrlRequestInterceptor(new TLocalFileGuard(FProfile));
    FView = new QWebEngineView(parent);
    // The profile must outlive its page, which the view owns.
    QObject::connect(FView, &QObject::destroyed, FProfile, &QObject::deleteLater);
    FPage = new TEnginePage(FProfile, FView);
    FPage->Silent = FProperties[DISPID_SILENT].IsEmpty() ? false : FProperties[DISPID_SILENT].AsBoolean();
    FView->setPage(FPage);
    FSession = std::make_shared<TSession>(FPage);
    FPage->BeforeNavigation = [this] { ApplyDownloadControl(); };
    QObject::connect(FPage, &QWebEnginePage::loadStarted, FPage, [this] {
        if (!FInternalNavigation) FOnWritableBlank = false;
        FAuthTries = 0;
        FLastUser.clear();
        FLastPassword.clear();
        if (FSession) FSession->Writing = false;
    });
    // The load's own address: the page's may be told later than the end of the load.
    QObject::connect(FPage, &QWebEnginePage::loadingChanged, FPage,
                     [this](const QWebEngineLoadingInfo& info) {
                         if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                             LoadFinished(info.url());
                     });
    QObject::connect(FPage, &QWebEnginePage::authenticationRequired, FPage,
                     [this](const QUrl& url, QAuthenticator* a) { Authenticate(url, a); });
    QObject::connect(FPage, &QWebEnginePage::proxyAuthenticationRequired, FPage,
                     [](const QUrl&, QAuthenticator* a, const QString&) { *a = QAuthenticator(); });
    // Certificate errors are refused, whatever the host has said about security alerts.
    QObject::connect(FPage, &QWebEnginePage::certificateError, FPage,
                     [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    TSessionRef session = FSession;
    QObject::connect(FPage, &QWebEnginePage::renderProcessTerminated, FPage,
                     [session](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                         if (status != QWebEnginePage::NormalTerminationStatus) session->SetProcessGone();
                     });
    // The site hears when the focus enters or leaves the view or the engine's input widget.
    FFocusConnection =
        QObject::connect(qApp, &QApplication::focusChanged, FView, [this](QWidget* before, QWidget* now) {
            auto inside = [this](QWidget* w) { return w && FView && (w == FView || FView->isAncestorOf(w)); };
            if (inside(before) == inside(now)) return;
            if (Ref<IOleControlSite> site = Supports<IOleControlSite>(FSite)) site->OnFocus(inside(now));
        });
    FWindow = desktop::AllocateHWnd([this](desktop::UINT m, desktop::WPARAM w, desktop::LPARAM l) {
        return desktop::DefWindowProc(FWindow, m, w, l);
    });
    desktop::RegisterNativeWindow(FWindow, FView);
}

HRESULT TWebBrowser::DoVerb(Integer verb, const desktop::TMsg*, IOleClientSite* activeSite, Integer,
                            HWND parent, const TRect& position)
{
    if (verb == OLEIVERB_HIDE) {
        if (FView) FView->hide();
        return S_OK;
    }
    if (!FView) {
        QWidget* parentWidget = desktop::NativeWindowWidget(parent);
        if (!parentWidget) return E_INVALIDARG;
        MakeView(parentWidget);
        FInPlaceSite = Supports<IOleInPlaceSite>(activeSite ? activeSite : FSite.Get());
        if (FInPlaceSite) {
            FInPlaceSite->CanInPlaceActivate();
            FInPlaceSite->OnInPlaceActivate();
        } else {
            FFills = true;
            new TFillWatch(parentWidget, FView);
        }
    }
    // An in-place site places the object itself; the rectangle of the verb serves otherwise.
    if (FInPlaceSite) {
        Ref<IInterface> frame, document;
        TRect placed = position, clip;
        TOleInPlaceFrameInfo info;
        if (Succeeded(FInPlaceSite->GetWindowContext(frame, document, placed, clip, info)))
            FView->setGeometry(ToQRect(placed));
        else
            FView->setGeometry(ToQRect(position));
    } else if (!FFills) {
        FView->setGeometry(ToQRect(position));
    }
    if (FProperties[DISPID_VISIBLE].AsBoolean()) FView->show();
    if (FSite) FSite->ShowObject();
    return S_OK;
}

HRESULT TWebBrowser::InPlaceDeactivate()
{
    if (Ref<IOleInPlaceSite> site = std::move(FInPlaceSite)) site->OnInPlaceDeactivate();
    return S_OK;
}

HRESULT TWebBrowser::Close(LongWord)
{
    FHook->Self = nullptr;
    InPlaceDeactivate();
    FSite = nullptr;
    FStorage = nullptr;
    if (FSession) FSession->Detach();
    FSession.reset();
    if (FWindow) desktop::DeallocateHWnd(FWindow);
    FWindow = 0;
    // The view may be inside one of its own signals: it goes once control returns to the loop.
    if (FPage) {
        FPage->BeforeNavigation = nullptr;
        QObject::disconnect(FPage, nullptr, nullptr, nullptr);
    }
    // The view outlives this object until the loop deletes it; its focus handler must not.
    QObject::disconnect(FFocusConnection);
    if (FView) {
        FView->hide();
        FView->setParent(nullptr);
        FView->deleteLater();
    }
    FView = nullptr;
    FPage = nullptr;
    FProfile = nullptr;
    FHasDocument = false;
    return S_OK;
}

bool TWebBrowser::ApplyDownloadControl()
{
    bool scripts = true;
    bool images = true;
    if (Ref<IDispatch> ambient = Supports<IDispatch>(FSite)) {
        TDispParams none;
        Variant answer;
        if (ambient->Invoke(DISPID_AMBIENT_DLCONTROL, TGUID(), 0, DISPATCH_PROPERTYGET, none, &answer,
                            nullptr, nullptr) == S_OK &&
            !answer.IsEmpty() && !answer.IsNull()) {
            Integer flags = answer.AsInteger();
            scripts = !(flags & DLCTL_NO_SCRIPTS);
            images = (flags & DLCTL_DLIMAGES) != 0;
            if (flags & DLCTL_SILENT) put_Silent(true);
        }
    }
    if (!FPage) return false;
    QWebEngineSettings* settings = FPage->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, images);
    bool changed = scripts != FScriptsOn;
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts);
    FScriptsOn = scripts;
    return changed;
}

void TWebBrowser::BeginDocument(const TDocumentStart& start)
{
    // The engine takes a new script switch with a navigation only, and writes HTML documents
    // only. A document that shows local files goes to the local blank page, one that does not
    // to the plain one, where its relative references name nothing.
    bool scriptsChanged = ApplyDownloadControl();
    if (!FPage) return;
    if (start.NoScripts && FScriptsOn) {
        FPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        FScriptsOn = false;
        scriptsChanged = true;
    }
    bool placeChanged = start.Local ? !FOnWritableBlank : FOnWritableBlank;
    if (!scriptsChanged && !start.Replace && !placeChanged) return;
    Ref<TWebBrowser> keep(this);
    TSessionRef session = FSession;
    bool loaded = false;
    auto c1 =
        QObject::connect(FPage, &QWebEnginePage::loadFinished, FPage, [&loaded](bool) { loaded = true; });
    FInternalNavigation = true;
    FPage->BeforeNavigation = nullptr;
    if (start.Local)
        FPage->setHtml(QString(), WritableBlank());
    else
        FPage->load(QUrl(QStringLiteral("about:blank")));
    session->Wait([&] { return loaded; });
    QObject::disconnect(c1);
    FInternalNavigation = false;
    if (!FPage) return;
    FOnWritableBlank = start.Local;
    FPage->BeforeNavigation = [this] { ApplyDownloadControl(); };
}

void TWebBrowser::LoadFinished(const QUrl& address)
{
    FHasDocument = true;
    if (FInternalNavigation || !FPage) return;
    String url = FromQ(address.toString());
    // A load that ends while a document call waits for the engine is told once that call has
    // returned: the host's handlers never run inside one.
    Ref<TWebBrowser> keep(this);
    AfterHold([keep, url] {
        if (!keep->FPage) return; // closed meanwhile
        keep->Fire(DISPID_NAVIGATECOMPLETE2, url);
        keep->Fire(DISPID_DOCUMENTCOMPLETE, url);
    });
}

void TWebBrowser::Fire(DISPID event, const String& url)
{
    Ref<TWebBrowser> keep(this);
    for (const Ref<IInterface>& sink : FPoints.Sinks(DIID_DWebBrowserEvents2)) {
        Ref<IDispatch> dispatch = Supports<IDispatch>(sink);
        if (!dispatch) continue;
        // Arguments travel last first: URL, then the control.
        TDispParams params;
        params.Args = {Variant(url), Variant(Ref<IInterface>(static_cast<IWebBrowser2*>(this)))};
        desktop::Guarded(nullptr, [&] {
            dispatch->Invoke(event, TGUID(), 0, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
        });
        if (!FPage) return; // the host closed the control from its event
    }
}

void TWebBrowser::Authenticate(const QUrl&, QAuthenticator* authenticator)
{
    auto refuse = [&] { *authenticator = QAuthenticator(); };
    // A server that refuses the credentials asks again: the same answer twice, or a fourth
    // question in one load, ends the load.
    if (++FAuthTries > 3) return refuse();
    Ref<IServiceProvider> services = Supports<IServiceProvider>(FSite);
    if (!services) return refuse();
    void* out = nullptr;
    if (services->QueryService(IAuthenticate::IID, IAuthenticate::IID, &out) != S_OK || !out) return refuse();
    Ref<IAuthenticate> answer = Ref<IAuthenticate>::Adopt(static_cast<IAuthenticate*>(out));
    HWND window = 0;
    char16_t* user = nullptr;
    char16_t* password = nullptr;
    HRESULT hr = answer->Authenticate(window, user, password);
    QString u = user ? QString::fromUtf16(user) : QString();
    QString p = password ? QString::fromUtf16(password) : QString();
    if (password) std::fill(password, password + p.size(), u'\0');
    CoTaskMemFree(user);
    CoTaskMemFree(password);
    if (hr != S_OK || u.isEmpty() || (FAuthTries > 1 && u == FLastUser && p == FLastPassword))
        return refuse();
    FLastUser = u;
    FLastPassword = p;
    authenticator->setUser(u);
    authenticator->setPassword(p);
}

HRESULT TWebBrowser::Navigate2(const Variant& url, const Variant&, const Variant&, const Variant&,
                               const Variant&)
{
    if (!FPage) return E_FAIL;
    if (FSession && !FSession->Alive()) return E_FAIL;
    QUrl target = QUrl::fromUserInput(ToQ(url.IsNull() || url.IsEmpty() ? String() : url.AsString()));
    if (!target.isValid()) return E_INVALIDARG;
    FPage->load(target);
    return S_OK;
}

HRESULT TWebBrowser::get_Document(Ref<IDispatch>& document)
{
    document = nullptr;
    if (!FSession) return S_OK;
    if (!FSession->Alive()) return E_FAIL; // the engine process has ended
    if (FHasDocument) document = MakeDocument(FSession, FHook);
    return S_OK;
}

HRESULT TWebBrowser::Invoke(DISPID dispId, const TGUID&, LCID, Word flags, TDispParams& params,
                            Variant* result, TExcepInfo*, LongWord*)
{
    if (flags & DISPATCH_PROPERTYPUT) {
        if (params.Args.empty()) return DISP_E_BADPARAMCOUNT;
        if (dispId == DISPID_SILENT) return put_Silent(params.Args.front().AsBoolean());
        if (dispId == DISPID_VISIBLE && FView) FView->setVisible(params.Args.front().AsBoolean());
        if (!FProperties.count(dispId) && dispId < DISPID_VISIBLE) return DISP_E_MEMBERNOTFOUND;
        FProperties[dispId] = params.Args.front();
        return S_OK;
    }
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    switch (dispId) {
    case DISPID_DOCUMENT: {
        Ref<IDispatch> document;
        HRESULT hr = get_Document(document);
        *result = document ? Variant(Ref<IInterface>(document.Get())) : Variant(Variant::Null{});
        return hr;
    }
    case DISPID_PARENT:
        *result = Variant(Variant::Null{});
        return S_OK;
    case DISPID_NAME:
        *result = Variant(String(u"Web Browser Control"));
        return S_OK;
    default:
        break;
    }
    auto it = FProperties.find(dispId);
    if (it != FProperties.end()) {
        *result = it->second;
        return S_OK;
    }
    if (dispId >= DISPID_VISIBLE && dispId <= DISPID_RESIZABLE) {
        *result = Variant(false);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace

HRESULT OleCreate(const TGUID& clsid, const TGUID& iid, LongWord, void*, IOleClientSite* site,
                  IStorage* storage, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(clsid == CLSID_WebBrowser)) return REGDB_E_CLASSNOTREG;
    desktop::EnsureApplication();
    Ref<TWebBrowser> browser = MakeRef<TWebBrowser>();
    browser->SetStorage(storage);
    if (site) browser->SetClientSite(site);
    return browser->QueryInterface(iid, out);
}

void* CoTaskMemAlloc(std::size_t size) noexcept
{
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* block) noexcept
{
    std::free(block);
}

TStreamAdapter::~TStreamAdapter()
{
    if (FOwns) delete FStream;
}

HRESULT TStreamAdapter::QueryInterface(const TGUID& iid, void** out)
{
    return TInterfaced::QueryInterface(iid, out);
}

LongWord TStreamAdapter::_AddRef()
{
    return TInterfaced::_AddRef();
}

LongWord TStreamAdapter::_Release()
{
    return TInterfaced::_Release();
}

HRESULT TStreamAdapter::Read(void* buffer, LongWord count, LongWord* read)
{
    try {
        Int64 n = FStream->Read(buffer, count);
        if (read) *read = static_cast<LongWord>(n);
        return n < count ? S_FALSE : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::Write(const void* buffer, LongWord count, LongWord* written)
{
    try {
        Int64 n = FStream->Write(buffer, count);
        if (written) *written = static_cast<LongWord>(n);
        return n < count ? E_FAIL : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::Seek(Int64 offset, LongWord origin, UInt64* newPosition)
{
    try {
        Int64 p = FStream->Seek(offset, static_cast<TSeekOrigin>(origin));
        if (newPosition) *newPosition = static_cast<UInt64>(p);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace kz::html
