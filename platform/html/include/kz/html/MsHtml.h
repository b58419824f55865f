#pragma once
// The WebBrowser control's automation interface and events, and the document interfaces.
//
// Every call of a document interface reaches the live document at once and answers when the
// engine has answered; a failing HRESULT means the document or element is gone or refused the
// call. While a call waits for the engine, nothing of the host runs: its timers, input, posted
// events and window messages, and this layer's own events, wait until the call has returned and
// then come in their order. A document object, and the collections of `all`, `forms` and
// `styleSheets` taken from it, address whatever document the control shows; elements belong to
// the document they came from: after a navigation or a new document they answer E_ACCESSDENIED.
// Strings that the layer hands to the page travel as encoded data and are never read as script.
// CSS url(...) values are handed out without quotes. A written document that names a local file
// (file:), in its text or in the image references written back, shows local images; nothing else
// of it reads local files. One that gains such a reference through WriteImageReferences is
// written again as it stands, without running its scripts again (they stay off for it).
#include <kz/html/Ole.h>

namespace kz::html {

constexpr TGUID CLSID_WebBrowser = TGUID::Parse("{8856F961-340A-11D0-A96B-00C04FD705A2}");
constexpr TGUID DIID_DWebBrowserEvents2 = TGUID::Parse("{34A715A0-6587-11D0-924A-0020AFC7AC4D}");

constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
/// Properties of the control by dispatch identifier.
constexpr DISPID DISPID_NAME = 0;
constexpr DISPID DISPID_PARENT = 201;
constexpr DISPID DISPID_DOCUMENT = 203;
constexpr DISPID DISPID_VISIBLE = 402;
constexpr DISPID DISPID_STATUSBAR = 403;
constexpr DISPID DISPID_STATUSTEXT = 404;
constexpr DISPID DISPID_TOOLBAR = 405;
constexpr DISPID DISPID_MENUBAR = 406;
constexpr DISPID DISPID_FULLSCREEN = 407;
constexpr DISPID DISPID_OFFLINE = 550;
constexpr DISPID DISPID_SILENT = 551;
constexpr DISPID DISPID_REGISTERASBROWSER = 552;
constexpr DISPID DISPID_REGISTERASDROPTARGET = 553;
constexpr DISPID DISPID_THEATERMODE = 554;
constexpr DISPID DISPID_ADDRESSBAR = 555;
constexpr DISPID DISPID_RESIZABLE = 556;

// Commands of QueryStatusWB and ExecWB, their flags and their errors.
constexpr Integer OLECMDID_CUT = 11;
constexpr Integer OLECMDID_COPY = 12;
constexpr Integer OLECMDID_PASTE = 13;
constexpr Integer OLECMDID_UNDO = 15;
constexpr Integer OLECMDID_REDO = 16;
constexpr Integer OLECMDID_SELECTALL = 17;
constexpr Integer OLECMDID_CLEARSELECTION = 18;
constexpr Integer OLECMDID_REFRESH = 22;
constexpr Integer OLECMDID_STOP = 23;
constexpr Integer OLECMDF_SUPPORTED = 1;
constexpr Integer OLECMDF_ENABLED = 2;
constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100u);
constexpr HRESULT OLECMDERR_E_DISABLED = static_cast<HRESULT>(0x80040101u);
constexpr Integer REFRESH_COMPLETELY = 3;

constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr Word VARIANT_TRUE = 0xFFFF;

/// The control. Its properties are also reached through Invoke by dispatch identifier.
/// `Offline` is kept and answered but does not stop a navigation. Certificate errors are never
/// accepted.
struct KZ_EXPORT IWebBrowser2 : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}");
    virtual HRESULT Navigate2(const Variant& url, const Variant& flags, const Variant& targetFrame,
                              const Variant& postData, const Variant& headers) = 0;
    /// nullptr until the control has a document.
    virtual HRESULT get_Document(Ref<IDispatch>& document) = 0;
    virtual HRESULT put_Silent(bool silent) = 0;
    virtual HRESULT get_LocationURL(String& url) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GoBack() = 0;
    virtual HRESULT GoForward() = 0;
    /// The home page is the blank page.
    virtual HRESULT GoHome() = 0;
    virtual HRESULT Refresh() = 0;
    /// The control has no search provider of its own: the search page is the blank page too.
    virtual HRESULT GoSearch() = 0;
    /// REFRESH_COMPLETELY (3) reloads past the cache; other levels reload as Refresh.
    virtual HRESULT Refresh2(const Variant& level) = 0;
    /// An embedded control has no window of its own to close: Quit does nothing.
    virtual HRESULT Quit() = 0;
    /// The window size for a client size; the embedded control has no frame, so they are equal.
    virtual HRESULT ClientToWindow(Integer& width, Integer& height) = 0;
    /// A value kept under a name for the control's lifetime; an unknown name reads empty.
    virtual HRESULT PutProperty(const String& name, const Variant& value) = 0;
    virtual HRESULT GetProperty(const String& name, Variant& value) = 0;
    /// The state of an editing or navigation command (OLECMDID_*): OLECMDF_SUPPORTED and, while
    /// it can run, OLECMDF_ENABLED; 0 for a command the control does not know.
    virtual HRESULT QueryStatusWB(Integer command, Integer& flags) = 0;
    /// Runs such a command; OLECMDERR_E_NOTSUPPORTED for one the control does not know, or
    /// OLECMDERR_E_DISABLED while it cannot run.
    virtual HRESULT ExecWB(Integer command, Integer options, const Variant& in, Variant* out) = 0;
    /// The embedded control has no explorer bars: E_NOTIMPL.
    virtual HRESULT ShowBrowserBar(const Variant& barClsid, const Variant& show, const Variant& size) = 0;

protected:
    ~IWebBrowser2() = default;
};

struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLStyle;
struct IHTMLStyleSheetsCollection;

struct KZ_EXPORT IHTMLDocument2 : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{332C4425-26CB-11D0-B483-00C04FD90119}");
    virtual HRESULT get_body(Ref<IHTMLElement>& body) = 0;
    virtual HRESULT get_all(Ref<IHTMLElementCollection>& all) = 0;
    virtual HRESULT get_forms(Ref<IHTMLElementCollection>& forms) = 0;
    virtual HRESULT get_styleSheets(Ref<IHTMLStyleSheetsCollection>& sheets) = 0;
    /// Writes the texts of the array into the document, opening a new one when it is closed.
    virtual HRESULT write(const std::vector<Variant>& texts) = 0;
    virtual HRESULT close() = 0;
    /// Begins a new, empty document at the next write.
    virtual HRESULT clear() = 0;

protected:
    ~IHTMLDocument2() = default;
};

struct KZ_EXPORT IHTMLElement : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}");
    /// A missing attribute gives a null variant.
    virtual HRESULT getAttribute(const String& name, LongWord flags, Variant& value) = 0;
    virtual HRESULT setAttribute(const String& name, const Variant& value, LongWord flags) = 0;
    virtual HRESULT get_tagName(String& tag) = 0;
    virtual HRESULT get_parentElement(Ref<IHTMLElement>& parent) = 0;
    virtual HRESULT get_style(Ref<IHTMLStyle>& style) = 0;
    virtual HRESULT get_outerHTML(String& html) = 0;
    virtual HRESULT get_outerText(String& text) = 0;

protected:
    ~IHTMLElement() = default;
};

struct KZ_EXPORT IHTMLElementCollection : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{3050F21F-98B5-11CF-BB82-00AA00BDCE0B}");
    virtual HRESULT get_length(Integer& length) = 0;
    /// `name` an index or a name (or id); nullptr when nothing matches.
    virtual HRESULT item(const Variant& name, const Variant& index, Ref<IDispatch>& element) = 0;

protected:
    ~IHTMLElementCollection() = default;
};

struct KZ_EXPORT IHTMLStyleSheetsCollection : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{37B2C3D0-6F0E-11D0-B4A1-00C04FD90119}");
    virtual HRESULT get_length(Integer& length) = 0;
    /// The sheet as a variant holding its IDispatch.
    virtual HRESULT item(const Variant& index, Variant& sheet) = 0;

protected:
    ~IHTMLStyleSheetsCollection() = default;
};

struct KZ_EXPORT IHTMLStyle : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{3050F25E-98B5-11CF-BB82-00AA00BDCE0B}");
    virtual HRESULT put_borderStyle(const String& value) = 0;
    virtual HRESULT get_borderStyle(String& value) = 0;

protected:
    ~IHTMLStyle() = default;
};

struct KZ_EXPORT IHTMLFormElement : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{3050F1F7-98B5-11CF-BB82-00AA00BDCE0B}");
    /// A field by name (or id); nullptr when the form has none.
    virtual HRESULT item(const Variant& name, const Variant& index, Ref<IDispatch>& element) = 0;

protected:
    ~IHTMLFormElement() = default;
};

struct KZ_EXPORT IHTMLInputElement : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{3050F5D2-98B5-11CF-BB82-00AA00BDCE0B}");
    virtual HRESULT put_value(const String& value) = 0;
    virtual HRESULT get_value(String& value) = 0;

protected:
    ~IHTMLInputElement() = default;
};

struct KZ_EXPORT IHTMLSelectElement : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{3050F244-98B5-11CF-BB82-00AA00BDCE0B}");
    /// Selects the option with that value.
    virtual HRESULT put_value(const String& value) = 0;
    virtual HRESULT get_value(String& value) = 0;

protected:
    ~IHTMLSelectElement() = default;
};

struct KZ_EXPORT IHTMLTextAreaElement : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{3050F2AA-98B5-11CF-BB82-00AA00BDCE0B}");
    virtual HRESULT put_value(const String& value) = 0;
    virtual HRESULT get_value(String& value) = 0;

protected:
    ~IHTMLTextAreaElement() = default;
};

/// The image references of a document, as one read found them.
struct TImageReferences
{
    /// A style rule with a background image, as found (a url without quotes).
    struct TRule
    {
        Integer Sheet = 0;
        Integer Rule = 0;
        String Image;
    };
    /// An element of `all` that has a src or a background attribute; a missing one is null.
    struct TElement
    {
        Integer Index = 0;
        String Tag; // upper case
        Variant Src;
        Variant Background;
    };
    std::vector<TRule> Rules;       // in the order of the sheets and their rules
    std::vector<TElement> Elements; // in the order of `all`
    /// The document that answered: writes go to it only.
    String Document;
};

/// New image references for the document that a read found.
struct TImageRewrites
{
    struct TRule
    {
        Integer Sheet = 0;
        Integer Rule = 0;
        String BackgroundImage; // a CSS value
    };
    struct TAttribute
    {
        Integer Element = 0;
        String Name;
        String Value;
    };
    std::vector<TRule> Rules;
    std::vector<TAttribute> Attributes;
    String Document;
};

/// Reads and writes that take several steps of the interfaces above in one request to the page
/// each, so that they see one document and wait for one answer. This layer's documents offer it
/// besides the system's interfaces.
struct KZ_EXPORT IDocumentBatch : IInterface
{
    using Parent = IInterface;
    static constexpr TGUID IID = TGUID::Parse("{7CEB3859-E710-4C5F-B7F7-5E2F22B22BD5}");
    /// The body's outer text; `hasBody` False, and the text empty, without a body.
    virtual HRESULT ReadBodyText(bool& hasBody, String& text) = 0;
    /// The outer HTML of the body's parent element, or of the body when it has none.
    virtual HRESULT ReadRootHTML(bool& hasBody, String& html) = 0;
    /// Every style rule with a background image and every element with a src or background.
    virtual HRESULT ReadImageReferences(TImageReferences& references) = 0;
    /// E_ACCESSDENIED, and nothing written, when the document is no longer the one read.
    virtual HRESULT WriteImageReferences(const TImageRewrites& rewrites) = 0;

protected:
    ~IDocumentBatch() = default;
};

} // namespace kz::html
