#pragma once
// The engine side of the layer: a page of the engine, reached synchronously from the calling
// thread. Never included by the suite.
#include <kz/html/MsHtml.h>

#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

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
};

/// The link to one page. Requests travel to the page as encoded data and are answered inside a
/// local event loop, which ends early when the page or its engine process goes.
class TSession
{
public:
    explicit TSession(QWebEnginePage* page) : FPage(page) {}
    TReply Call(const QString& op, Integer handle, const QString& token, const QVariantMap& fields);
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

/// Hooks of the control that the document calls.
struct TDocumentOwner
{
    virtual ~TDocumentOwner() = default;
    /// A new document begins: applies the site's download control first.
    virtual void BeginDocument() = 0;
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
