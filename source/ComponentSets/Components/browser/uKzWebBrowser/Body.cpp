#include "Body.h"

#include <kz/base/Streams.h>
#include <kz/desktop/Messages.h>

#include <chrono>
#include <thread>

namespace kz {

using namespace html;

Ref<IDispatch> KzWaitForDocument(const TDocumentReader& read, const std::function<void()>& navigateBlank,
                                 const std::weak_ptr<bool>& alive)
{
    Ref<IDispatch> document = read();
    if (!document) navigateBlank();
    for (;;) {
        if (alive.expired())
            throw EInvalidOperation(u"The browser was destroyed while waiting for its document");
        document = read();
        if (document) return document;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        desktop::ProcessMessages();
    }
}

Ref<IHTMLDocument2> KzHtmlDocument(const Ref<IDispatch>& document)
{
    if (!document) return nullptr;
    Ref<IHTMLDocument2> html = Supports<IHTMLDocument2>(document);
    if (!html) throw EIntfCastError(u"Interface not supported");
    return html;
}

void KzWriteDocument(IHTMLDocument2& document, const String& value)
{
    OleCheck(document.clear());
    OleCheck(document.write({Variant(value)}));
}

void KzLoadDocument(IHTMLDocument2& document, const String& value)
{
    OleCheck(document.clear());
    Ref<IPersistStreamInit> persist = Supports<IPersistStreamInit>(&document);
    if (!persist) throw EIntfCastError(u"Interface not supported");
    auto* bytes = new TMemoryStream();
    bytes->WriteBuffer(value.data(), static_cast<Int64>(value.size() * sizeof(char16_t)));
    bytes->SetPosition(0);
    Ref<IStream> stream(new TStreamAdapter(bytes, true));
    persist->Load(stream.Get()); // the result is not checked
}

namespace {
Ref<IHTMLElement> BodyOf(IHTMLDocument2& document)
{
    Ref<IHTMLElement> body;
    OleCheck(document.get_body(body));
    return body;
}
} // namespace

Ref<IDocumentBatch> KzDocumentBatch(IHTMLDocument2& document)
{
    Ref<IDocumentBatch> batch = Supports<IDocumentBatch>(&document);
    if (!batch) throw EIntfCastError(u"Interface not supported");
    return batch;
}

String KzBodyText(const Ref<IDispatch>& document)
{
    Ref<IHTMLDocument2> html = KzHtmlDocument(document);
    if (!html) return String();
    String text;
    bool hasBody = false;
    OleCheck(KzDocumentBatch(*html)->ReadBodyText(hasBody, text));
    return text;
}

String KzDocumentSource(const Ref<IDispatch>& document)
{
    Ref<IHTMLDocument2> html = KzHtmlDocument(document);
    if (!html) return String();
    String result;
    bool hasBody = false;
    OleCheck(KzDocumentBatch(*html)->ReadRootHTML(hasBody, result));
    if (hasBody) return result;
    Ref<IPersistStreamInit> persist = Supports<IPersistStreamInit>(html);
    if (!persist) throw EIntfCastError(u"Interface not supported");
    auto* saved = new TMemoryStream();
    Ref<IStream> stream(new TStreamAdapter(saved, true));
    persist->Save(stream.Get(), false); // the result is not checked
    saved->SetPosition(0);
    TKzStringStream text(1200, 16);
    text.LoadFromStream(*saved, false, true, true, -1);
    return text.GetWString();
}

void KzApplyFlat(const Ref<IDispatch>& document, bool flat)
{
    Ref<IHTMLDocument2> html = Supports<IHTMLDocument2>(document);
    if (!html) return;
    Ref<IHTMLElement> body = BodyOf(*html);
    if (!body) return;
    Ref<IHTMLStyle> style;
    OleCheck(body->get_style(style));
    if (style) OleCheck(style->put_borderStyle(flat ? u"none" : u""));
}

void KzApplyEditState(const Ref<IDispatch>& document, bool editable)
{
    Ref<IHTMLDocument2> html = KzHtmlDocument(document);
    Ref<IHTMLElement> body = html ? BodyOf(*html) : nullptr;
    if (!body) throw Exception(u"No document loaded");
    OleCheck(body->setAttribute(u"contentEditable", Variant(String(editable ? u"true" : u"false")), 0));
}

HRESULT KzCommonAmbient(DISPID id, bool scriptEnabled, Integer noScripts, bool designing, Variant& result)
{
    switch (id) {
    case DISPID_AMBIENT_DLCONTROL:
        if (!scriptEnabled) result = Variant(noScripts);
        return S_OK;
    case DISPID_AMBIENT_AUTOCLIP:
    case DISPID_AMBIENT_SUPPORTSMNEMONICS:
    case DISPID_AMBIENT_MESSAGEREFLECT:
        result = Variant(true);
        return S_OK;
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
        result = Variant(false);
        return S_OK;
    case DISPID_AMBIENT_UIDEAD:
        result = Variant(designing);
        return S_OK;
    case DISPID_AMBIENT_USERMODE:
        result = Variant(!designing);
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace kz
