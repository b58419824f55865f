#pragma once
// The engine side of the layer: a page of the engine, reached synchronously from the calling
// thread. Never included by the suite.
#include <kz/html/MsHtml.h>

#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <functional>
#include <memory>

namespace kz::html {

/// What the page answered to one request.
struct TReply
{
    HRESULT Result = S_OK;
    QVariant Value;      // a string, number or Boolean; invalid for null
    Integer Handle = -1; // an object of the page, or -1
    QString Class;       // its class, e.g. "HTMLInputElement"
    QString Tag;         // its tag name, upper case, for elements
    QString Token;       // the document world that answered
    QString Error;       // what the page said when it failed: "stale", "nothtml" or its exception
};

/// Starts looking for the engine's own scheduler of its work on this thread; called before the
/// engine's first page exists.
void WatchEngine();
/// Runs `work` once no document call waits for the engine any more: at once outside one, else
/// after the outermost call has returned, in the order of the requests, through the event loop.
void AfterHold(std::function<void()> work);

/// The link to one page. Requests travel to the page as encoded data. While one waits for its
/// answer, only the engine's own work runs: the host's timers, input, posted events and window
/// messages stay queued, in their order, until the call has returned. The wait ends early when
/// the page or its engine process goes.
class TSession
{
public:
    explicit TSession(QWebEnginePage* page) : FPage(page) {}
    TReply Call(const QString& op, Integer handle, const QString& token, const QVariantMap& fields);
    /// Lets the engine work, and nothing else, until `done` holds; false when the page or its
    /// process went first.
    bool Wait(const std::function<bool()>& done);
    bool Alive() const { return FPage && !FProcessGone; }
    void SetProcessGone() { FProcessGone = true; }
    void Detach() { FPage = nullptr; }
    QWebEnginePage* Page() const { return FPage; }

private:
    QPointer<QWebEnginePage> FPage;
    bool FProcessGone = false;

public:
    /// A document is open for writing: the next write goes on with it.
    bool Writing = false;
};
using TSessionRef = std::shared_ptr<TSession>;

/// What a new document asks of the page it is written into.
struct TDocumentStart
{
    bool Replace = false;   // the page cannot be written into (it is not HTML)
    bool Local = false;     // the document shows local files
    bool NoScripts = false; // the document's scripts must not run, whatever the site says
};

/// Hooks of the control that the document calls.
struct TDocumentOwner
{
    virtual ~TDocumentOwner() = default;
    /// A new document begins: applies the site's download control, and moves to the blank page
    /// or to the local one when the document needs it.
    virtual void BeginDocument(const TDocumentStart& start) = 0;
    /// The page is the local blank page, where written documents may show local files.
    virtual bool LocalDocument() const = 0;
};

/// The document object of the page behind `session`.
Ref<IDispatch> MakeDocument(TSessionRef session, std::weak_ptr<TDocumentOwner> owner);

inline QString ToQ(const String& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
inline String FromQ(const QString& s)
{
    return String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

} // namespace kz::html
