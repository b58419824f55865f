// Synchronous requests to a page. The bridge lives in the page's application world, so that it
// works with the page's own scripts switched off and is out of their reach.
#include "Engine.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimerEvent>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <unordered_map>

#include <dlfcn.h>

namespace kz::html {

namespace {

// Installed once per document world. Requests arrive as Base64 of UTF-8 JSON; objects handed out
// are kept in a table by number, the document being 0.
const char* const kBridge = R"JS((function(){
if (!window.__kz) {
  const objs = [document], ids = new Map([[document, 0]]);
  const tok = Math.random().toString(36).slice(2) + Date.now().toString(36);
  const reg = (o) => { let i = ids.get(o); if (i === undefined) { i = objs.length; objs.push(o); ids.set(o, i); } return i; };
  const unquote = (s) => s.replace(/url\(\s*(["'])((?:\\.|(?!\1).)*)\1\s*\)/g, (m, q, u) => 'url(' + u.replace(/\\(.)/g, '$1') + ')');
  const out = (v, css) => {
    if (v === null || v === undefined || typeof v === 'function') return {n: 1};
    if (typeof v === 'string') return {v: css ? unquote(v) : v};
    if (typeof v === 'number' || typeof v === 'boolean') return {v: v};
    return {h: reg(v), c: Object.prototype.toString.call(v).slice(8, -1), g: typeof v.tagName === 'string' ? v.tagName.toUpperCase() : ''};
  };
  const at = (h, p) => { const o = objs[h]; return (o !== undefined && p) ? o[p] : o; };
  const arg = (a) => (a !== null && typeof a === 'object' && 'h' in a) ? at(a.h, a.p) : a;
  const decode = (s) => { const b = atob(s); const u = new Uint8Array(b.length); for (let i = 0; i < b.length; i++) u[i] = b.charCodeAt(i); return JSON.parse(new TextDecoder().decode(u)); };
  const isCss = (o) => o instanceof CSSStyleDeclaration;
  const ops = {
    get(r, o) { let v; try { v = o[r.n]; } catch (x) { if (x.name === 'SecurityError') return {n: 1}; throw x; }
      if (typeof v === 'function') v = v.apply(o, (r.a || []).map(arg));
      return out(v, isCss(o)); },
    set(r, o) { o[r.n] = arg(r.v); return {n: 1}; },
    getattr(r, o) { return out(o.getAttribute(r.n)); },
    setattr(r, o) { o.setAttribute(r.n, String(arg(r.v))); return {n: 1}; },
    item(r, o) { let v = null; const n = r.a;
      if (typeof n === 'number') v = o.item ? o.item(n) : o[n];
      else if (o instanceof HTMLFormElement) v = o.elements.namedItem(n);
      else if (o.namedItem) v = o.namedItem(n);
      if (v && !(v instanceof Element) && typeof v.length === 'number') v = v[0];
      return out(v); },
    write(r) { document.write(r.s); return {n: 1}; },
    // A new document: objects of the old one answer as stale from now on.
    open() { if (!(document instanceof HTMLDocument)) return {e: 'nothtml'};
      document.open(); delete window.__kz; return {n: 1}; },
    body(r) { const b = document.body; if (!b) return {n: 1};
      return {v: r.n === 'text' ? b.outerText : (b.parentElement || b).outerHTML}; },
    images() { const rules = [], elems = [], sheets = document.styleSheets, all = document.all;
      for (let i = 0; i < sheets.length; i++) {
        let list = null; try { list = sheets[i].rules; } catch (x) { if (x.name !== 'SecurityError') throw x; }
        if (!list) continue;
        for (let j = 0; j < list.length; j++) { const st = list[j].style; if (!st) continue;
          const bg = st.backgroundImage; if (typeof bg === 'string' && bg !== '') rules.push([i, j, unquote(bg)]); } }
      for (let i = 0; i < all.length; i++) { const e = all[i], s = e.getAttribute('src'), b = e.getAttribute('background');
        if (s !== null || b !== null) elems.push([i, e.tagName.toUpperCase(), s, b]); }
      return {v: {r: rules, e: elems}}; },
    setimages(r) { const sheets = document.styleSheets, all = document.all;
      for (const [i, j, v] of r.r) sheets[i].rules[j].style.backgroundImage = v;
      for (const [i, n, v] of r.e) all[i].setAttribute(n, v);
      return {n: 1}; },
    close() { document.close(); return {n: 1}; },
    save() { const d = document.doctype ? new XMLSerializer().serializeToString(document.doctype) : '';
      return {v: d + (document.documentElement ? document.documentElement.outerHTML : '')}; },
  };
  window.__kz = { tok, run(s) {
    const r = decode(s);
    if (r.t && r.t !== tok) return {e: 'stale', t: tok};
    if (objs[r.h] === undefined) return {e: 'stale', t: tok};
    const o = at(r.h, r.p);
    try { return Object.assign(ops[r.op](r, o), {t: tok}); } catch (x) { return {e: String(x), t: tok}; }
  } };
}
return window.__kz.run(')JS";

// The engine runs its user-interface work from timer events of one object of its own, posted
// when work arrives and registered for delayed work; other objects of the engine and of the
// scene it draws with get posted events too. They are recognised by the library of their class
// when they first get an event, and only they are served while a document call waits.
constexpr const char* kSchedulerClass = "QWebEngineMessagePumpScheduler";

bool FromEngineLibrary(const void* code)
{
    Dl_info info{};
    if (!dladdr(code, &info) || !info.dli_fname) return false;
    const char* name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    return std::strncmp(name, "libQt6WebEngine", 15) == 0 || std::strncmp(name, "libQt6Quick", 11) == 0;
}

class TEngineWatch final : public QObject
{
public:
    QPointer<QObject> Scheduler;
    QPointer<QCoreApplication> InstalledOn;

    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        // The class's table of virtual functions lies in the library that defines the class.
        const void* vtable = *reinterpret_cast<const void* const*>(receiver);
        auto [kind, added] = FKinds.try_emplace(vtable, false);
        if (added) kind->second = FromEngineLibrary(vtable);
        if (!kind->second) return false;
        auto [known, fresh] = FObjects.try_emplace(receiver);
        if (fresh || !known->second) known->second = receiver;      // an address may be used again
        if (fresh && FObjects.size() > 2 * FAlive + 256) Objects(); // forgets the objects that went
        if (!Scheduler && e->type() == QEvent::Timer &&
            qstrcmp(receiver->metaObject()->className(), kSchedulerClass) == 0)
            Scheduler = receiver;
        return false;
    }

    /// The engine's objects that are still alive.
    std::vector<QPointer<QObject>> Objects()
    {
        std::vector<QPointer<QObject>> alive;
        for (auto it = FObjects.begin(); it != FObjects.end();) {
            if (it->second) {
                alive.push_back(it->second);
                ++it;
            } else {
                it = FObjects.erase(it);
            }
        }
        FAlive = alive.size();
        return alive;
    }

private:
    std::size_t FAlive = 0;
    std::unordered_map<const void*, bool> FKinds;
    std::unordered_map<QObject*, QPointer<QObject>> FObjects;
};

TEngineWatch& Watch()
{
    static TEngineWatch* watch = new TEngineWatch(); // lives as long as the process
    return *watch;
}

int gHoldDepth = 0;
std::deque<std::function<void()>> gAfterHold;

// Receives the work that waited for the end of a hold; not an object of the engine, so it
// waits too.
QObject& AfterHoldReceiver()
{
    static QObject* receiver = new QObject();
    return *receiver;
}

void EndHold()
{
    if (--gHoldDepth > 0) return;
    while (!gAfterHold.empty()) {
        QMetaObject::invokeMethod(&AfterHoldReceiver(), std::move(gAfterHold.front()), Qt::QueuedConnection);
        gAfterHold.pop_front();
    }
}

// Hands the engine what it has to do on this thread: the events posted to its own objects and
// their timers that are due. Everything else stays queued.
void RunEngine(QWebEnginePage* page)
{
    std::vector<QPointer<QObject>> objects = Watch().Objects();
    if (page) {
        objects.emplace_back(page);
        if (QObject* view = page->parent()) {
            objects.emplace_back(view);
            for (QObject* child : view->findChildren<QObject*>())
                objects.emplace_back(child);
        }
    }
    auto* dispatcher = QAbstractEventDispatcher::instance();
    for (const QPointer<QObject>& o : objects) {
        if (o) QCoreApplication::sendPostedEvents(o, 0);
        if (!o || !dispatcher) continue;
        // Timers that are due: the scheduler's delayed work, the drawing of the page's frames.
        for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(o)) {
            if (dispatcher->remainingTime(timer.timerId) > 0 || !o) continue;
            QTimerEvent due(timer.timerId);
            QCoreApplication::sendEvent(o, &due);
        }
    }
}

} // namespace

void WatchEngine()
{
    TEngineWatch& watch = Watch();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watch.InstalledOn == app) return;
    app->installEventFilter(&watch);
    watch.InstalledOn = app;
}

void AfterHold(std::function<void()> work)
{
    if (gHoldDepth == 0) return work();
    gAfterHold.push_back(std::move(work));
}

bool TSession::Wait(const std::function<bool()>& done)
{
    ++gHoldDepth;
    struct TEnd
    {
        ~TEnd() { EndHold(); }
    } end;
    while (!done()) {
        if (!Alive()) return false;
        if (Watch().Scheduler) {
            RunEngine(FPage);
            if (done()) break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        } else {
            // Before the engine's scheduler is known: the loop without the host's input.
            QCoreApplication::processEvents(
                QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 5);
        }
    }
    return true;
}

TReply TSession::Call(const QString& op, Integer handle, const QString& token, const QVariantMap& fields)
{
    TReply reply;
    if (!Alive()) {
        reply.Result = E_FAIL;
        return reply;
    }
    QJsonObject request = QJsonObject::fromVariantMap(fields);
    request["op"] = op;
    request["h"] = handle;
    if (!token.isEmpty()) request["t"] = token;
    QByteArray data = QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64();
    QString script = QString::fromLatin1(kBridge) + QString::fromLatin1(data) + QStringLiteral("');})()");

    // The answer lives in a shared state, so that an answer after the wait has ended
    // (page gone) touches nothing that is gone.
    struct TWait
    {
        QVariant Answer;
        bool Done = false;
    };
    auto wait = std::make_shared<TWait>();
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld, [wait](const QVariant& v) {
        wait->Answer = v;
        wait->Done = true;
    });
    if (!Wait([&] { return wait->Done; }) || !wait->Done) {
        reply.Result = E_FAIL;
        return reply;
    }
    QVariantMap answer = wait->Answer.toMap();
    reply.Token = answer.value("t").toString();
    if (answer.isEmpty()) {
        reply.Result = E_FAIL;
    } else if (answer.contains("e")) {
        reply.Error = answer.value("e").toString();
        reply.Result = reply.Error == "stale" ? E_ACCESSDENIED : E_FAIL;
    } else if (answer.contains("h")) {
        reply.Handle = answer.value("h").toInt();
        reply.Class = answer.value("c").toString();
        reply.Tag = answer.value("g").toString();
    } else if (answer.contains("v")) {
        reply.Value = answer.value("v");
    }
    return reply;
}

} // namespace kz::html
