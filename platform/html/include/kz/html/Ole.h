#pragma once
// OLE embedding: client and in-place sites, the embedded object, services, authentication,
// streams with their persistence, and the task allocator, in the system's slot order.
#include <kz/desktop/Messages.h>
#include <kz/rtl/Com.h>
#include <kz/rtl/Streams.h>

namespace kz::html {

using desktop::HWND;

struct TRect
{
    Integer Left = 0;
    Integer Top = 0;
    Integer Right = 0;
    Integer Bottom = 0;
};

constexpr Integer OLEIVERB_PRIMARY = 0;
constexpr Integer OLEIVERB_SHOW = -1;
constexpr Integer OLEIVERB_HIDE = -3;
constexpr Integer OLEIVERB_UIACTIVATE = -4;
constexpr Integer OLEIVERB_INPLACEACTIVATE = -5;
constexpr LongWord OLERENDER_DRAW = 1;
constexpr LongWord OLECLOSE_NOSAVE = 1;

constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
constexpr DISPID DISPID_AMBIENT_FONT = -703;
constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;
constexpr DISPID DISPID_AMBIENT_MESSAGEREFLECT = -706;
constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
constexpr DISPID DISPID_AMBIENT_UIDEAD = -710;
constexpr DISPID DISPID_AMBIENT_SHOWGRABHANDLES = -711;
constexpr DISPID DISPID_AMBIENT_SHOWHATCHING = -712;
constexpr DISPID DISPID_AMBIENT_SUPPORTSMNEMONICS = -714;
constexpr DISPID DISPID_AMBIENT_AUTOCLIP = -715;
constexpr DISPID DISPID_AMBIENT_DLCONTROL = -5512;

/// Download-control flags that a site answers for DISPID_AMBIENT_DLCONTROL.
constexpr Integer DLCTL_DLIMAGES = 0x10;
constexpr Integer DLCTL_NO_SCRIPTS = 0x80;
constexpr Integer DLCTL_NO_JAVA = 0x100;
constexpr Integer DLCTL_SILENT = 0x40000000;

struct IOleContainer;

struct KZ_EXPORT IOleClientSite : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{00000118-0000-0000-C000-000000000046}");
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(LongWord assign, LongWord which, Ref<IInterface>& moniker) = 0;
    virtual HRESULT GetContainer(Ref<IInterface>& container) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(bool show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};

/// The site of a control: the control reports here when it gains or loses the focus.
struct KZ_EXPORT IOleControlSite : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{B196B289-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT OnControlInfoChanged() = 0;
    virtual HRESULT LockInPlaceActive(bool lock) = 0;
    virtual HRESULT GetExtendedControl(Ref<IDispatch>& control) = 0;
    virtual HRESULT TransformCoords(Integer& x, Integer& y, LongWord flags) = 0;
    virtual HRESULT TranslateAccelerator(const desktop::TMsg* message, LongWord modifiers) = 0;
    virtual HRESULT OnFocus(bool gotFocus) = 0;
    virtual HRESULT ShowPropertyFrame() = 0;

protected:
    ~IOleControlSite() = default;
};

struct KZ_EXPORT IOleWindow : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{00000114-0000-0000-C000-000000000046}");
    virtual HRESULT GetWindow(HWND& window) = 0;
    virtual HRESULT ContextSensitiveHelp(bool enterMode) = 0;

protected:
    ~IOleWindow() = default;
};

struct TOleInPlaceFrameInfo
{
    bool MDIApp = false;
    HWND Frame = 0;
    void* Accelerators = nullptr;
    LongWord AcceleratorCount = 0;
};

/// The site of an object active in place. Hosts that offer it give the object its exact
/// rectangle inside the window of GetWindow; without it the object fills its parent window.
struct KZ_EXPORT IOleInPlaceSite : IOleWindow
{
    using Parent = IOleWindow;
    static constexpr TGUID IID = TGUID::Parse("{00000119-0000-0000-C000-000000000046}");
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    virtual HRESULT GetWindowContext(Ref<IInterface>& frame, Ref<IInterface>& document, TRect& position,
                                     TRect& clip, TOleInPlaceFrameInfo& frameInfo) = 0;
    virtual HRESULT Scroll(Integer dx, Integer dy) = 0;
    virtual HRESULT OnUIDeactivate(bool undoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;
    virtual HRESULT DiscardUndoState() = 0;
    virtual HRESULT DeactivateAndUndo() = 0;
    virtual HRESULT OnPosRectChange(const TRect& position) = 0;

protected:
    ~IOleInPlaceSite() = default;
};

struct KZ_EXPORT IOleObject : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{00000112-0000-0000-C000-000000000046}");
    /// nullptr takes the site away: the object calls its old site no more.
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(Ref<IOleClientSite>& site) = 0;
    /// Saves nothing; deactivates the object, ends its engine and drops its window.
    virtual HRESULT Close(LongWord saveOption) = 0;
    /// `parent` is the window to appear in; `position` lies in its client area.
    virtual HRESULT DoVerb(Integer verb, const desktop::TMsg* message, IOleClientSite* activeSite,
                           Integer index, HWND parent, const TRect& position) = 0;

protected:
    ~IOleObject() = default;
};

struct KZ_EXPORT IOleInPlaceObject : IOleWindow
{
    using Parent = IOleWindow;
    static constexpr TGUID IID = TGUID::Parse("{00000113-0000-0000-C000-000000000046}");
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    virtual HRESULT SetObjectRects(const TRect& position, const TRect& clip) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;

protected:
    ~IOleInPlaceObject() = default;
};

struct KZ_EXPORT IOleInPlaceActiveObject : IOleWindow
{
    using Parent = IOleWindow;
    static constexpr TGUID IID = TGUID::Parse("{00000117-0000-0000-C000-000000000046}");
    virtual HRESULT TranslateAccelerator(const desktop::TMsg* message) = 0;
    virtual HRESULT EnableModeless(bool enable) = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};

/// A structured storage. The browser keeps nothing in it; the methods hosts answer.
struct KZ_EXPORT IStorage : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{0000000B-0000-0000-C000-000000000046}");
    virtual HRESULT CreateStream(const String& name, LongWord mode, Ref<IInterface>& stream) = 0;
    virtual HRESULT OpenStream(const String& name, LongWord mode, Ref<IInterface>& stream) = 0;
    virtual HRESULT CreateStorage(const String& name, LongWord mode, Ref<IStorage>& storage) = 0;
    virtual HRESULT OpenStorage(const String& name, LongWord mode, Ref<IStorage>& storage) = 0;
    virtual HRESULT CopyTo(IStorage* destination) = 0;
    virtual HRESULT MoveElementTo(const String& name, IStorage* destination, const String& newName,
                                  LongWord flags) = 0;
    virtual HRESULT Commit(LongWord flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(Ref<IInterface>& enumerator) = 0;
    virtual HRESULT DestroyElement(const String& name) = 0;
    virtual HRESULT RenameElement(const String& oldName, const String& newName) = 0;
    virtual HRESULT SetElementTimes(const String& name) = 0;
    virtual HRESULT SetClass(const TGUID& clsid) = 0;
    virtual HRESULT SetStateBits(LongWord bits, LongWord mask) = 0;
    virtual HRESULT Stat(LongWord flags) = 0;

protected:
    ~IStorage() = default;
};

struct KZ_EXPORT IServiceProvider : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6D5140C1-7436-11CE-8034-00AA006009FA}");
    virtual HRESULT QueryService(const TGUID& service, const TGUID& iid, void** out) = 0;

protected:
    ~IServiceProvider() = default;
};

/// Credentials for a server's challenge. The strings come from CoTaskMemAlloc (nullptr: none)
/// and the caller frees them with CoTaskMemFree.
struct KZ_EXPORT IAuthenticate : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{79EAC9D0-BAF9-11CE-8C82-00AA004BA90B}");
    virtual HRESULT Authenticate(HWND& window, char16_t*& userName, char16_t*& password) = 0;

protected:
    ~IAuthenticate() = default;
};

KZ_EXPORT void* CoTaskMemAlloc(std::size_t size) noexcept;
/// Wipes nothing; frees a block of CoTaskMemAlloc (nullptr is ignored).
KZ_EXPORT void CoTaskMemFree(void* block) noexcept;

/// A byte stream, read and written by persistence interfaces.
struct KZ_EXPORT IStream : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{0000000C-0000-0000-C000-000000000046}");
    virtual HRESULT Read(void* buffer, LongWord count, LongWord* read) = 0;
    virtual HRESULT Write(const void* buffer, LongWord count, LongWord* written) = 0;
    virtual HRESULT Seek(Int64 offset, LongWord origin, UInt64* newPosition) = 0;

protected:
    ~IStream() = default;
};

/// A COM stream over a stream of the run-time library; owns it when told so.
class KZ_EXPORT TStreamAdapter : public TInterfaced<IStream>
{
public:
    TStreamAdapter(TStream* stream, bool owns) : FStream(stream), FOwns(owns) {}
    ~TStreamAdapter() override;
    // Defined in the library: a caller that makes an adapter may call these directly, and must then
    // find them among the library's exports rather than as hidden inline copies of the base.
    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override;
    LongWord _Release() override;
    HRESULT Read(void* buffer, LongWord count, LongWord* read) override;
    HRESULT Write(const void* buffer, LongWord count, LongWord* written) override;
    HRESULT Seek(Int64 offset, LongWord origin, UInt64* newPosition) override;

private:
    TStream* FStream;
    bool FOwns;
};

struct KZ_EXPORT IPersistStreamInit : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
    virtual HRESULT GetClassID(TGUID& clsid) = 0;
    virtual HRESULT IsDirty() = 0;
    /// Reads a whole document; text with a byte-order mark is read in that encoding, text
    /// without one as UTF-16LE when its first kilobyte holds a zero byte, else as UTF-8.
    virtual HRESULT Load(IStream* stream) = 0;
    /// Writes the document as UTF-16LE with a byte-order mark.
    virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

/// Creates an object of a class with the site and storage given. Only CLSID_WebBrowser is known;
/// any other class answers REGDB_E_CLASSNOTREG.
KZ_EXPORT HRESULT OleCreate(const TGUID& clsid, const TGUID& iid, LongWord renderOption, void* format,
                            IOleClientSite* site, IStorage* storage, void** out);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

} // namespace kz::html
