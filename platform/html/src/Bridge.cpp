// Synchronous requests to a page. The bridge lives in the page's application world, so that it
// works with the page's own scripts switched off and is out of their reach.
#include "Engine.h"

#include <QByteArray>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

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
  const arg = (a) => (a !== null && typeof a === 'object' && 'h' in a) ? objs[a.h] : a;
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
    open() { document.open(); return {n: 1}; },
    close() { document.close(); return {n: 1}; },
    save() { const d = document.doctype ? new XMLSerializer().serializeToString(document.doctype) : '';
      return {v: d + (document.documentElement ? document.documentElement.outerHTML : '')}; },
  };
  window.__kz = { tok, run(s) {
    const r = decode(s);
    if (r.t && r.t !== tok) return {e: 'stale', t: tok};
    const o = objs[r.h];
    if (o === undefined) return {e: 'stale', t: tok};
    try { return Object.assign(ops[r.op](r, o), {t: tok}); } catch (x) { return {e: String(x), t: tok}; }
  } };
}
return window.__kz.run(')JS";

} // namespace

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

    // The answer and the loop live in a shared state, so that an answer after the wait has ended
    // (page gone) touches nothing that is gone.
    struct TWait
    {
        QVariant Answer;
        bool Done = false;
        QEventLoop Loop;
    };
    auto wait = std::make_shared<TWait>();
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld, [wait](const QVariant& v) {
        wait->Answer = v;
        wait->Done = true;
        wait->Loop.quit();
    });
    QPointer<QWebEnginePage> page = FPage;
    auto stop = [wait] { wait->Loop.quit(); };
    auto c1 = QObject::connect(FPage, &QObject::destroyed, &wait->Loop, stop);
    auto c2 = QObject::connect(FPage, &QWebEnginePage::renderProcessTerminated, &wait->Loop, stop);
    while (!wait->Done && Alive())
        wait->Loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    if (!wait->Done) {
        reply.Result = E_FAIL;
        return reply;
    }
    QVariantMap answer = wait->Answer.toMap();
    reply.Token = answer.value("t").toString();
    if (answer.isEmpty()) {
        reply.Result = E_FAIL;
    } else if (answer.contains("e")) {
        reply.Result = answer.value("e").toString() == "stale" ? E_ACCESSDENIED : E_FAIL;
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
