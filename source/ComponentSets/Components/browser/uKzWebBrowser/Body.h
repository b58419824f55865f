#pragma once
// The document operations that both faces' browsers share: waiting for a document, the HTML text
// in and out, the flat look and the editable body.
#include <kz/html/MsHtml.h>

#include <functional>
#include <memory>

namespace kz {

/// The page that an empty document and Clear write.
inline const String kEmptyPage = u"<html><body></body></html>";

/// Reads a document: nullptr while there is none; raises when the control or its engine is gone.
using TDocumentReader = std::function<Ref<IDispatch>()>;

/// Waits for a document: navigates to about:blank when there is none yet, then sleeps 10 ms and
/// processes the pending messages until one exists; there is no time-out. `alive` expires when
/// the component is destroyed during the wait (from one of its events): the wait then raises
/// EInvalidOperation without touching the component again.
Ref<IDispatch> KzWaitForDocument(const TDocumentReader& read, const std::function<void()>& navigateBlank,
                                 const std::weak_ptr<bool>& alive);

/// The document as IHTMLDocument2; nullptr for nullptr; EIntfCastError for a document without it.
Ref<html::IHTMLDocument2> KzHtmlDocument(const Ref<IDispatch>& document);

/// Replaces the document's content by `value` (clear, then write one text); the caller closes it.
void KzWriteDocument(html::IHTMLDocument2& document, const String& value);
/// Replaces the document by `value` through its stream persistence, as UTF-16LE without a mark.
void KzLoadDocument(html::IHTMLDocument2& document, const String& value);
/// The document's reads and writes in one request each; EIntfCastError for a document without them.
Ref<html::IDocumentBatch> KzDocumentBatch(html::IHTMLDocument2& document);
/// The body's text without markup; empty for nullptr or a document without a body. Asks the
/// page once, so the text is of one document even while a navigation ends.
String KzBodyText(const Ref<IDispatch>& document);
/// The HTML of the document element (or of the body when it has no parent); for a document
/// without a body, the saved document. Empty for nullptr. Asks the page once for a document with
/// a body.
String KzDocumentSource(const Ref<IDispatch>& document);
/// Puts the body's border style to "none" (flat) or back to the default. Nothing without a body.
void KzApplyFlat(const Ref<IDispatch>& document, bool flat);
/// Makes the body editable or not. Raises "No document loaded" for a document without a body.
void KzApplyEditState(const Ref<IDispatch>& document, bool editable);

/// The ambient properties that both faces answer alike: the download control (`noScripts` when
/// scripts are off; the caller's value untouched when on), the fixed Booleans, and user mode and
/// UI-dead from the designer's mark. S_OK when answered, else DISP_E_MEMBERNOTFOUND.
HRESULT KzCommonAmbient(DISPID id, bool scriptEnabled, Integer noScripts, bool designing, Variant& result);

} // namespace kz
