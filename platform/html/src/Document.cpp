// The document interfaces over the bridge: one object class for the page's objects, one for the
// document with its stream persistence.
#include "Engine.h"

#include <QStringDecoder>

#include <map>
#include <mutex>

namespace kz::html {

namespace {

// Late-bound member names share one table of dispatch identifiers for the process.
class TNameTable
{
public:
    // Returns the identifier already given to a name, or assigns the next one. With a fresh table,
    // "body" gets 1000, "all" gets 1001, and a second request for "body" gets 1000 again.
    DISPID Id(const String& name)
    {
        std::lock_guard lock(FLock);
        // emplace leaves an existing entry alone, so one lookup serves both cases. FNext moves on
        // only when the name was new, which keeps identifiers unique.
        auto [it, added] = FIds.emplace(name, FNext);
        if (added) {
            // The reverse entry is made under the same lock, so an identifier handed out by Id can
            // be resolved by Name from any thread.
            FNames.emplace(FNext, name);
            ++FNext;
        }
        return it->second;
    }
    // Reverse lookup for Invoke. It returns false and leaves name untouched for an identifier that
    // Id has not handed out.
    bool Name(DISPID id, String& name)
    {
        std::lock_guard lock(FLock);
        auto it = FNames.find(id);
        if (it == FNames.end()) return false;
        name = it->second;
        return true;
    }

private:
    std::mutex FLock;
    std::map<String, DISPID> FIds;
    std::map<DISPID, String> FNames;
    DISPID FNext = 1000;
};
TNameTable& Names()
{
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe. Identifiers are therefore shared by the objects of all sessions and stay valid
    // as long as the process runs.
    static TNameTable table;
    return table;
}

class TJsObject;
// Declared ahead because the late-binding base turns replies into page objects, while the class of
// those objects is itself derived from that base.
Ref<IDispatch> Wrap(const TSessionRef& session, const TReply& reply);
QVariant ToJson(const Variant& v);
Variant FromReply(const TSessionRef& session, const TReply& reply);

/// Late binding shared by the page's objects and the document.
class TLateBound
{
protected:
    TLateBound(TSessionRef session, Integer handle, QString token, QString path = QString())
        : FSession(std::move(session)), FHandle(handle), FToken(std::move(token)), FPath(std::move(path))
    {
    }
    // Sends a request for this object. The fields are taken by value so that the path can be added
    // here; with a path, the request concerns that member of the object behind the handle, not the
    // object itself.
    TReply Call(const QString& op, QVariantMap fields = {}) const
    {
        if (!FPath.isEmpty()) fields["p"] = FPath;
        return FSession->Call(op, FHandle, FToken, fields);
    }
    TReply Get(const QString& name) const { return Call("get", {{"n", name}}); }
    HRESULT Set(const QString& name, const QVariant& value) const
    {
        return Call("set", {{"n", name}, {"v", value}}).Result;
    }
    // On failure the caller's value is left unchanged.
    HRESULT GetString(const QString& name, String& value) const
    {
        TReply r = Get(name);
        if (Succeeded(r.Result)) value = FromQ(r.Value.toString());
        return r.Result;
    }
    // Reads a member that is itself an object. Success with a null out is possible: the member
    // held no object (negative handle), or the object does not offer the interface asked for.
    template <class I>
    HRESULT GetObject(const QString& name, Ref<I>& out) const
    {
        out = nullptr;
        TReply r = Get(name);
        if (Succeeded(r.Result) && r.Handle >= 0) out = Supports<I>(Wrap(FSession, r));
        return r.Result;
    }
    // Carries out Invoke for an identifier from GetIDsOfNames. A property put becomes a "set"
    // request; everything else, method calls included, becomes a "get" with an argument list. A
    // put leaves result unwritten.
    HRESULT LateInvoke(DISPID dispId, Word flags, TDispParams& params, Variant* result)
    {
        String name;
        if (!Names().Name(dispId, name)) return DISP_E_MEMBERNOTFOUND;
        if (flags & DISPATCH_PROPERTYPUT) {
            if (params.Args.empty()) return DISP_E_BADPARAMCOUNT;
            return Set(ToQ(name), ToJson(params.Args.front()));
        }
        // Automation passes arguments last to first, so they are walked backwards: for f(1, 2)
        // Args holds 2, 1 and the request carries 1, 2.
        QVariantList args;
        for (auto it = params.Args.rbegin(); it != params.Args.rend(); ++it)
            args << ToJson(*it);
        TReply r = Call("get", {{"n", ToQ(name)}, {"a", args}});
        if (Succeeded(r.Result) && result) *result = FromReply(FSession, r);
        return r.Result;
    }

public:
    TSessionRef FSession;
    // Zero addresses the document itself: both the document object and the collections found by
    // path use it. In replies, a negative handle means that no object came back.
    Integer FHandle;
    // Accompanies the handle in each request made through Call. It comes from the reply that
    // delivered the object and is empty for the document and its path-based collections.
    QString FToken;
    QString FPath; // a member of the object by handle, looked up with each request
};

/// The automation members of an object of the page, bound late by name.
template <class... Intfs>
class TLateBoundObject : public TInterfaced<Intfs...>, public TLateBound
{
public:
    using TLateBound::TLateBound;
    HRESULT GetTypeInfoCount(Integer& count) override
    {
        // Zero tells automation clients that there is no type information, so they have to go
        // through GetIDsOfNames and Invoke.
        count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(Integer, LCID, Ref<IInterface>& typeInfo) override
    {
        typeInfo = nullptr;
        return E_NOTIMPL;
    }
    // Any name gets an identifier, whether or not the page object has such a member. The page is
    // not asked here; an unknown member shows up in the result of the later Invoke.
    HRESULT GetIDsOfNames(const TGUID&, const std::vector<String>& names, LCID,
                          std::vector<DISPID>& ids) override
    {
        ids.clear();
        for (const String& n : names)
            ids.push_back(Names().Id(n));
        return S_OK;
    }
    HRESULT Invoke(DISPID dispId, const TGUID&, LCID, Word flags, TDispParams& params, Variant* result,
                   TExcepInfo*, LongWord*) override
    {
        return LateInvoke(dispId, flags, params, result);
    }
};

/// An object of the page: element, collection, style, style sheet or rule.
class TJsObject final
    : public TLateBoundObject<IHTMLElement, IHTMLElementCollection, IHTMLStyleSheetsCollection, IHTMLStyle,
                              IHTMLFormElement, IHTMLInputElement, IHTMLSelectElement, IHTMLTextAreaElement>
{
public:
    // The class and tag are kept from the reply so that interface queries and get_tagName need no
    // further request.
    TJsObject(TSessionRef session, const TReply& r)
        : TLateBoundObject(std::move(session), r.Handle, r.Token), FClass(r.Class), FTag(r.Tag)
    {
    }
    /// A collection of the document, found anew by each request.
    TJsObject(TSessionRef session, const QString& member, const QString& cls)
        : TLateBoundObject(std::move(session), 0, QString(), member), FClass(cls)
    {
    }

    // An invalid reply value becomes Null, which keeps a missing attribute distinct from one that
    // is present but empty.
    HRESULT getAttribute(const String& name, LongWord, Variant& value) override
    {
        TReply r = Call("getattr", {{"n", ToQ(name)}});
        if (Succeeded(r.Result))
            value = r.Value.isValid() ? Variant(FromQ(r.Value.toString())) : Variant(Variant::Null{});
        return r.Result;
    }
    HRESULT setAttribute(const String& name, const Variant& value, LongWord) override
    {
        return Call("setattr", {{"n", ToQ(name)}, {"v", ToJson(value)}}).Result;
    }
    HRESULT get_tagName(String& tag) override
    {
        tag = FromQ(FTag);
        return S_OK;
    }
    HRESULT get_parentElement(Ref<IHTMLElement>& parent) override
    {
        return GetObject("parentElement", parent);
    }
    HRESULT get_style(Ref<IHTMLStyle>& style) override { return GetObject("style", style); }
    HRESULT get_outerHTML(String& html) override { return GetString("outerHTML", html); }
    HRESULT get_outerText(String& text) override { return GetString("outerText", text); }

    HRESULT get_length(Integer& length) override
    {
        TReply r = Get("length");
        if (Succeeded(r.Result)) length = r.Value.toInt();
        return r.Result;
    }
    // Looks up a member by index or name, whichever the variant holds. When nothing matches,
    // element stays null and the result of the request is still returned, so callers must test
    // both.
    HRESULT item(const Variant& name, const Variant&, Ref<IDispatch>& element) override
    {
        element = nullptr;
        TReply r = Call("item", {{"a", ToJson(name)}});
        if (Succeeded(r.Result) && r.Handle >= 0) element = Wrap(FSession, r);
        return r.Result;
    }
    // The style sheet collection's form of the same lookup: it reuses the overload above and
    // reports "not found" as a Null variant. On failure sheet is left as it was.
    HRESULT item(const Variant& index, Variant& sheet) override
    {
        Ref<IDispatch> found;
        HRESULT hr = item(index, Variant(), found);
        if (Succeeded(hr)) sheet = found ? Variant(Ref<IInterface>(found.Get())) : Variant(Variant::Null{});
        return hr;
    }
    HRESULT put_borderStyle(const String& value) override { return Set("borderStyle", ToQ(value)); }
    HRESULT get_borderStyle(String& value) override { return GetString("borderStyle", value); }
    HRESULT put_value(const String& value) override { return Set("value", ToQ(value)); }
    HRESULT get_value(String& value) override { return GetString("value", value); }

protected:
    // One C++ class implements every page interface, so this decides which of them an instance
    // admits to. An input element answers for IHTMLElement and IHTMLInputElement but refuses
    // IHTMLStyle; without these checks a caller could not tell objects apart by querying them.
    void* FindOwn(const TGUID& iid) override
    {
        auto is = [&](const char* c) { return FClass == QLatin1String(c); };
        // A tag name in the reply marks an element; collections, styles and style sheets are
        // recognised by their class name instead.
        bool element = !FTag.isEmpty();
        bool collection = is("HTMLCollection") || is("HTMLAllCollection") ||
                          is("HTMLFormControlsCollection") || is("NodeList") || is("HTMLOptionsCollection");
        if (iid == IHTMLElement::IID && !element) return nullptr;
        if (iid == IHTMLElementCollection::IID && !collection) return nullptr;
        if (iid == IHTMLStyleSheetsCollection::IID && !is("StyleSheetList")) return nullptr;
        if (iid == IHTMLStyle::IID && !is("CSSStyleDeclaration")) return nullptr;
        if (iid == IHTMLFormElement::IID && !is("HTMLFormElement")) return nullptr;
        if (iid == IHTMLInputElement::IID && !is("HTMLInputElement")) return nullptr;
        if (iid == IHTMLSelectElement::IID && !is("HTMLSelectElement")) return nullptr;
        if (iid == IHTMLTextAreaElement::IID && !is("HTMLTextAreaElement")) return nullptr;
        // Interfaces without a condition above, such as IDispatch, are left to the base class.
        return TLateBoundObject::FindOwn(iid);
    }

private:
    QString FClass;
    QString FTag;
};

// Makes a new wrapper for each reply, so two wrappers may stand for the same page object and
// pointer comparison says nothing about identity.
Ref<IDispatch> Wrap(const TSessionRef& session, const TReply& reply)
{
    Ref<TJsObject> object = MakeRef<TJsObject>(session, reply);
    // The cast picks one of several interface bases, since the object reaches the common interface
    // by many paths. It does not claim to be an element; that is settled by FindOwn.
    return Supports<IDispatch>(static_cast<IHTMLElement*>(object.Get()));
}

QVariant ToJson(const Variant& v)
{
    switch (v.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull:
        return QVariant::fromValue(nullptr);
    case TVarType::varBoolean:
        return v.AsBoolean();
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varInt64:
    case TVarType::varUInt64:
        return static_cast<qlonglong>(v.AsInt64());
    case TVarType::varDouble:
        return v.AsDouble();
    case TVarType::varDispatch:
    case TVarType::varUnknown:
        // A page object travels as its handle and path, so the page receives its own object back.
        // Objects of any other kind cannot cross the bridge and are sent as null.
        if (auto* object = dynamic_cast<TJsObject*>(v.AsInterface().Get()))
            return QVariantMap{{"h", object->FHandle}, {"p", object->FPath}};
        return QVariant::fromValue(nullptr);
    default:
        return ToQ(v.AsString());
    }
}

Variant FromReply(const TSessionRef& session, const TReply& reply)
{
    // The handle is tested first: a reply that names an object becomes a wrapper, whatever its
    // value holds.
    if (reply.Handle >= 0) return Variant(Ref<IInterface>(Wrap(session, reply).Get()));
    const QVariant& v = reply.Value;
    if (!v.isValid() || v.isNull()) return Variant(Variant::Null{});
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Variant(static_cast<Integer>(v.toLongLong()));
    case QMetaType::Double: {
        double d = v.toDouble();
        // Script numbers may arrive as doubles, so whole ones are turned back into integers: 3.0
        // yields the integer 3, while 2.5 stays a double.
        if (d == static_cast<double>(static_cast<Integer>(d))) return Variant(static_cast<Integer>(d));
        return Variant(d);
    }
    default:
        return Variant(FromQ(v.toString()));
    }
}

/// Text of a whole document from bytes: by its byte-order mark, else UTF-16LE, the form in which
/// documents are handed to the control.
QString DecodeDocument(const QByteArray& bytes)
{
    // Skips the mark before decoding so that it does not end up in the text. For example, FF FE 41
    // 00 drops two bytes and gives "A"; 41 00 without a mark gives "A" as well.
    auto decode = [&](QStringConverter::Encoding e, qsizetype skip) {
        QStringDecoder decoder(e, QStringConverter::Flag::Stateless);
        return QString(decoder.decode(bytes.mid(skip)));
    };
    if (bytes.startsWith("\xFF\xFE")) return decode(QStringConverter::Utf16LE, 2);
    if (bytes.startsWith("\xFE\xFF")) return decode(QStringConverter::Utf16BE, 2);
    if (bytes.startsWith("\xEF\xBB\xBF")) return decode(QStringConverter::Utf8, 3);
    return decode(QStringConverter::Utf16LE, 0);
}

/// Whether a text names a local file.
bool ShowsLocalFiles(const QString& text)
{
    return text.contains(QLatin1String("file:"), Qt::CaseInsensitive);
}

QString ToQString(const Variant& v)
{
    return v.IsNull() || v.IsEmpty() ? QString() : ToQ(v.AsString());
}

// Keeps an absent value apart from an empty string, which matters for the optional fields of an
// image reference.
Variant TextOrNull(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? Variant(FromQ(v.toString())) : Variant(Variant::Null{});
}

/// The document of a page.
class TDocument final : public TLateBoundObject<IHTMLDocument2, IPersistStreamInit, IDocumentBatch>
{
public:
    // The owner is held weakly, so the document does not keep it alive. Each use must lock the
    // pointer and cope with an owner that is gone.
    TDocument(TSessionRef session, std::weak_ptr<TDocumentOwner> owner)
        : TLateBoundObject(std::move(session), 0, QString()), FOwner(std::move(owner))
    {
    }

    HRESULT get_body(Ref<IHTMLElement>& body) override { return GetObject("body", body); }
    // A document always has these collections: they cost no request of their own.
    HRESULT get_all(Ref<IHTMLElementCollection>& all) override
    {
        all = Collection<IHTMLElementCollection>("all", "HTMLAllCollection");
        return S_OK;
    }
    HRESULT get_forms(Ref<IHTMLElementCollection>& forms) override
    {
        forms = Collection<IHTMLElementCollection>("forms", "HTMLCollection");
        return S_OK;
    }
    HRESULT get_styleSheets(Ref<IHTMLStyleSheetsCollection>& sheets) override
    {
        sheets = Collection<IHTMLStyleSheetsCollection>("styleSheets", "StyleSheetList");
        return S_OK;
    }

    HRESULT ReadBodyText(bool& hasBody, String& text) override { return ReadBody("text", hasBody, text); }
    HRESULT ReadRootHTML(bool& hasBody, String& html) override { return ReadBody("root", hasBody, html); }
    // Gathers the image references of style rules and elements in one request, rather than one per
    // element. The output is reset first, so a failed call leaves it empty.
    HRESULT ReadImageReferences(TImageReferences& references) override
    {
        references = TImageReferences();
        TReply r = Call("images");
        if (Failed(r.Result)) return r.Result;
        QVariantMap found = r.Value.toMap();
        for (const QVariant& rule : found.value("r").toList()) {
            QVariantList f = rule.toList();
            // Entries are read by position. QVariantList::value gives an invalid variant past the
            // end, so a short entry yields 0 and empty text instead of an out-of-range access.
            references.Rules.push_back(
                {f.value(0).toInt(), f.value(1).toInt(), FromQ(f.value(2).toString())});
        }
        for (const QVariant& element : found.value("e").toList()) {
            QVariantList f = element.toList();
            references.Elements.push_back({f.value(0).toInt(), FromQ(f.value(1).toString()),
                                           TextOrNull(f.value(2)), TextOrNull(f.value(3))});
        }
        // The token identifies the document that was read. The caller has to hand it back in the
        // rewrites, where it goes out in place of this object's own token.
        references.Document = FromQ(r.Token);
        return S_OK;
    }
    HRESULT WriteImageReferences(const TImageRewrites& rewrites) override
    {
        if (rewrites.Rules.empty() && rewrites.Attributes.empty()) return S_OK;
        QVariantList rules, attributes;
        for (const auto& rule : rewrites.Rules)
            rules << QVariant(QVariantList{rule.Sheet, rule.Rule, ToQ(rule.BackgroundImage)});
        for (const auto& a : rewrites.Attributes)
            attributes << QVariant(QVariantList{a.Element, ToQ(a.Name), ToQ(a.Value)});
        // Only the document that the references came from takes them.
        HRESULT hr =
            FSession->Call("setimages", 0, ToQ(rewrites.Document), {{"r", rules}, {"e", attributes}}).Result;
        // The move below concerns only a document still being written; once close or clear has
        // reset Writing, the rewrites stay where they are.
        if (Failed(hr) || !FSession->Writing) return hr;
        bool local = false;
        for (const auto& rule : rewrites.Rules)
            local = local || ShowsLocalFiles(ToQ(rule.BackgroundImage));
        for (const auto& a : rewrites.Attributes)
            local = local || ShowsLocalFiles(ToQ(a.Value));
        auto owner = FOwner.lock();
        // Nothing to move if no new value mentions a local file, if the owner is gone, or if the
        // document is already local.
        if (!local || !owner || owner->LocalDocument()) return hr;
        // The document now shows local files: it moves to the local blank page as it stands,
        // with what its scripts did and without running them again.
        TReply saved = Call("save");
        if (Failed(saved.Result)) return saved.Result;
        // Clearing the flag makes WriteText open a new document; otherwise the saved text would be
        // appended to the one already open. Writing is set again afterwards, so later writes
        // continue in the new document.
        FSession->Writing = false;
        return WriteText(saved.Value.toString(), true);
    }
    // Joins the pieces into one text and one request. Null and empty variants add nothing.
    HRESULT write(const std::vector<Variant>& texts) override
    {
        QString text;
        for (const Variant& v : texts)
            text += ToQString(v);
        return WriteText(text);
    }
    HRESULT close() override
    {
        // Reset before the request, so that even if closing fails the next write begins a new
        // document.
        FSession->Writing = false;
        return Call("close").Result;
    }
    HRESULT clear() override
    {
        FSession->Writing = false;
        return S_OK;
    }

    HRESULT GetClassID(TGUID& clsid) override
    {
        clsid = TGUID::Parse("{25336920-03F9-11CF-8FD0-00AA00686F13}");
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT InitNew() override { return S_OK; }
    // Replaces the document with the stream's contents: a complete open, write and close. A failed
    // write is returned without closing.
    HRESULT Load(IStream* stream) override
    {
        if (!stream) return E_POINTER;
        QByteArray bytes;
        char buffer[65536];
        LongWord read = 0;
        // The bytes are collected in full before decoding, because a block boundary may fall
        // inside a character and the byte-order mark appears only at the start.
        while (Succeeded(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
            bytes.append(buffer, read);
        // Ends any writing in progress, so the loaded text starts its own document instead of
        // continuing the previous one.
        FSession->Writing = false;
        HRESULT hr = WriteText(DecodeDocument(bytes));
        return Succeeded(hr) ? close() : hr;
    }
    // Writes UTF-16 in the machine's byte order, led by a byte-order mark, which Load recognises.
    // "Hi" takes 6 bytes: 2 for the mark and 4 for the text.
    HRESULT Save(IStream* stream, bool) override
    {
        if (!stream) return E_POINTER;
        TReply r = Call("save");
        if (Failed(r.Result)) return r.Result;
        QString text = r.Value.toString();
        const char16_t bom = 0xFEFF;
        LongWord written = 0;
        HRESULT hr = stream->Write(&bom, 2, &written);
        if (Succeeded(hr)) hr = stream->Write(text.utf16(), static_cast<LongWord>(text.size() * 2), &written);
        return hr;
    }

private:
    // Builds a collection without asking the page. The class name must be one that FindOwn accepts
    // for the interface I, or the query returns null.
    template <class I>
    Ref<I> Collection(const char* member, const char* cls) const
    {
        Ref<TJsObject> object =
            MakeRef<TJsObject>(FSession, QString::fromLatin1(member), QString::fromLatin1(cls));
        return Supports<I>(static_cast<IHTMLElement*>(object.Get()));
    }
    HRESULT ReadBody(const char* what, bool& hasBody, String& value)
    {
        hasBody = false;
        value.clear();
        TReply r = Call("body", {{"n", QString::fromLatin1(what)}});
        if (Failed(r.Result)) return r.Result;
        // An invalid value means there is no body; a body without text gives true and an empty
        // string.
        hasBody = r.Value.isValid();
        value = FromQ(r.Value.toString());
        return S_OK;
    }
    // Shared by write, Load and the move to the local page. The first text opens a document and
    // later ones are appended while Writing is set.
    HRESULT WriteText(const QString& text, bool noScripts = false)
    {
        if (!FSession->Writing) {
            auto owner = FOwner.lock();
            TDocumentStart start;
            // Settled before opening, from the text at hand, because the owner must prepare the
            // right page before anything is written into it.
            start.Local = ShowsLocalFiles(text);
            start.NoScripts = noScripts;
            if (owner) owner->BeginDocument(start);
            // Comes after BeginDocument, so that it opens the page the owner has just prepared.
            // Without an owner, the current page is opened as it is.
            TReply opened = Call("open");
            if (opened.Error == QLatin1String("nothtml") && owner) {
                // An XML document (an SVG file) cannot be written: the blank page replaces it.
                start.Replace = true;
                owner->BeginDocument(start);
                // Tried once more on the replacement page; a second refusal goes back to the
                // caller.
                opened = Call("open");
            }
            if (Failed(opened.Result)) return opened.Result;
            // Set only after a successful open, so a failed attempt is repeated in full by the
            // next write.
            FSession->Writing = true;
        }
        return Call("write", {{"s", text}}).Result;
    }
    std::weak_ptr<TDocumentOwner> FOwner;
};

} // namespace

// The session is shared with the objects the document hands out; the cast selects one interface
// base for the query, as in Wrap.
Ref<IDispatch> MakeDocument(TSessionRef session, std::weak_ptr<TDocumentOwner> owner)
{
    Ref<TDocument> document = MakeRef<TDocument>(std::move(session), std::move(owner));
    return Supports<IDispatch>(static_cast<IHTMLDocument2*>(document.Get()));
}

} // namespace kz::html
