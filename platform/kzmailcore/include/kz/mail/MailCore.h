#pragma once
// The mail core: MAPI sessions, stores, folders, messages and tables over Maildir++ folders.
//
// Clients and profiles are INI files in $KZ_HOME/mail (clients.ini, profiles.ini). Without them
// there is one client, "Microsoft Outlook", of the host's bitness, and one profile "Default" with
// the store "Personal Folders" on ~/Maildir. A store is a Maildir++ tree: its root folder holds the
// inbox (cur/new/tmp) and every other folder as ".Name" or ".Parent.Child". Mail files are only
// read, never changed.
//
// Entry identifiers are bytes that name their store; opening one checks it against its store and
// the folders on disk, so that an identifier never reaches outside its store. Failures raise
// EKzMAPIException; the session interface answers HRESULTs, which callers check with MAPICheck.
#include <kz/base/Com.h>
#include <kz/rtl/Classes.h>
#include <kz/rtl/Com.h>
#include <kz/rtl/DateTime.h>
#include <kz/rtl/Streams.h>

#include <functional>
#include <memory>

namespace kz {

using TKzMAPIEntryID = Variant; ///< bytes, or Null for none
using TKzMAPIString = String;
using WordBool = std::int16_t; ///< true is -1
constexpr WordBool kzTrue = -1;
constexpr WordBool kzFalse = 0;
inline WordBool ToWordBool(bool b)
{
    return b ? kzTrue : kzFalse;
}

using TKzMAPIFolderTypes = Cardinal;
/// One folder kind: flag 1 shl k for kind k of the folder dialog's list.
using TKzMAPIFolderType = Cardinal;
using TKzMAPIFlushFlags = Cardinal;
using TKzMAPIObjectType = Integer;
using TKzMAPIPropDefID = Integer;
/// Access levels: browse, read, best access.
enum TKzMAPIAccessLevel : Integer
{
    malBrowse = 0,
    malRead = 1,
    malBestAccess = 2
};
constexpr TKzMAPIObjectType MAPI_STORE = 1;
constexpr TKzMAPIObjectType MAPI_FOLDER = 3;
constexpr TKzMAPIObjectType MAPI_MESSAGE = 5;

// MAPI result codes.
constexpr HRESULT MAPI_E_CALL_FAILED = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT MAPI_E_NO_SUPPORT = static_cast<HRESULT>(0x80040102u);
constexpr HRESULT MAPI_E_INVALID_ENTRYID = static_cast<HRESULT>(0x80040107u);
constexpr HRESULT MAPI_E_NOT_ENOUGH_RESOURCES = static_cast<HRESULT>(0x8004010Du);
constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010Fu);
constexpr HRESULT MAPI_E_VERSION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT MAPI_E_LOGON_FAILED = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT MAPI_E_CORRUPT_DATA = static_cast<HRESULT>(0x8004011Bu);
constexpr HRESULT MAPI_E_NO_ACCESS = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605u);

// Property types and tags (type in the low word).
constexpr Word PT_SHORT = 2, PT_LONG = 3, PT_BOOLEAN = 11, PT_ERROR = 10, PT_INT64 = 20, PT_STRING8 = 30,
               PT_UNICODE = 31, PT_SYSTIME = 64, PT_CLSID = 72, PT_BINARY = 258;
constexpr LongWord PR_ENTRYID = 0x0FFF0102;
constexpr LongWord PR_OBJECT_TYPE = 0x0FFE0003;
constexpr LongWord PR_STORE_ENTRYID = 0x0FFB0102;
constexpr LongWord PR_PARENT_ENTRYID = 0x0E090102;
constexpr LongWord PR_DISPLAY_NAME = 0x3001001F;
constexpr LongWord PR_CONTAINER_CLASS = 0x3613001F;
constexpr LongWord PR_FOLDER_TYPE = 0x36010003;
constexpr LongWord PR_CONTENT_COUNT = 0x36020003;
constexpr LongWord PR_CONTENT_UNREAD = 0x36030003;
constexpr LongWord PR_SUBFOLDERS = 0x360A000B;
constexpr LongWord PR_FOLDER_CHILD_COUNT = 0x66380003;
constexpr LongWord PR_DEFAULT_STORE = 0x3400000B;
constexpr LongWord PR_SUBJECT = 0x0037001F;
constexpr LongWord PR_MESSAGE_CLASS = 0x001A001F;
constexpr LongWord PR_CLIENT_SUBMIT_TIME = 0x00390040;
constexpr LongWord PR_SENDER_NAME = 0x0C1A001F;
constexpr LongWord PR_SENDER_EMAIL_ADDRESS = 0x0C1F001F;
constexpr LongWord PR_DISPLAY_CC = 0x0E03001F;
constexpr LongWord PR_DISPLAY_TO = 0x0E04001F;
constexpr LongWord PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
constexpr LongWord PR_MESSAGE_FLAGS = 0x0E070003;
constexpr LongWord PR_MESSAGE_SIZE = 0x0E080003;
constexpr LongWord PR_HASATTACH = 0x0E1B000B;
constexpr LongWord PR_INTERNET_MESSAGE_ID = 0x1035001F;
constexpr LongWord MSGFLAG_READ = 1;
constexpr LongWord MSGFLAG_HASATTACH = 0x10;
inline Word PropType(LongWord tag)
{
    return static_cast<Word>(tag & 0xFFFF);
}

/// The property set of message headers that have no tag of their own.
constexpr TGUID PS_INTERNET_HEADERS = TGUID::Parse("{00020386-0000-0000-C000-000000000046}");

/// A MAPI failure with its HRESULT.
class KZ_EXPORT EKzMAPIException : public EOleSysError
{
public:
    using EOleSysError::EOleSysError;
};

/// Builds the MAPI exception; the caller raises it.
KZ_EXPORT EKzMAPIException CreateKzMAPIException(HRESULT code, const String& message);
KZ_EXPORT EKzMAPIException CreateKzMAPIException(HRESULT code, const String& message,
                                                 std::initializer_list<FormatArg> args);
/// Raises EKzMAPIException for a failing HRESULT, with the message kept by the failing call.
KZ_EXPORT void MAPICheck(HRESULT hr);
/// Answers the exception in flight as an HRESULT (its code for MAPI and OLE errors, else
/// E_UNEXPECTED) and keeps its message for MAPICheck on this thread.
KZ_EXPORT HRESULT KzHandleSafeCallException() noexcept;
/// Keeps `message` as the text that MAPICheck gives the next failure on this thread.
KZ_EXPORT void KzSetLastMAPIError(const String& message);

/// Set by client libraries that answer exceptions in their event sinks themselves.
KZ_EXPORT extern bool ModuleContainsClientExceptionHandler;

KZ_EXPORT bool KzInSet(Cardinal flag, Cardinal flags);
/// The name of a property type ("PT_UNICODE"), or "PT_%d" for an unknown one.
KZ_EXPORT String PropTypeToStr(Word type);
/// The name of a known tag ("PR_SUBJECT"), else "$XXXXXXXX".
KZ_EXPORT String PropTagToStr(LongWord tag);
KZ_EXPORT bool SameGuid(const TGUID& a, const TGUID& b);
/// The number of elements of an array variant (bytes); 0 for others.
KZ_EXPORT Integer KzVarArrayCount(const Variant& v);

/// A property's definition: its tag and, for a named property, its set and name or number.
struct TKzMAPIPropDef
{
    LongWord Tag = 0;
    bool Named = false;
    bool NameIsString = false;
    String Name;
    LongWord ID = 0;
    TGUID Guid{};
};
struct TKzMAPIPropInfo
{
    bool IsNamed = false;
    bool NameIsString = false;
    String Name;
    LongWord ID = 0;
    TGUID Guid{};
};
KZ_EXPORT TKzMAPIPropInfo GetPropInfo(const TKzMAPIPropDef& def, bool resolve);

/// One property value of an object.
struct KZ_EXPORT TKzMAPIPropValue
{
    TKzMAPIPropDef Def;
    String Name;
    Variant Value; ///< for PT_ERROR the HRESULT as integer
    Word Type() const { return PropType(Def.Tag); }
    /// The value as text: numbers in decimal, times as date-time text, bytes as hex.
    String AsText() const;
};

class TSession;

/// The properties of an object, as a list with a count and items by index.
class KZ_EXPORT TKzMAPIProperties
{
public:
    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    const TKzMAPIPropValue& Items(Integer index) const;
    std::vector<TKzMAPIPropValue> FItems;
};

/// An object with properties: stores, folders and messages. Reading a property that the object
/// does not have raises MAPI_E_NOT_FOUND.
class KZ_EXPORT TKzMAPIProp : public TInterfaced<IKzObject>
{
public:
    TObject* Implementor() override { return this; }
    /// The session that opened the object.
    TSession* Session() const { return FSession; }
    /// The client library of that session, as it was when the object was opened: its viewers show
    /// the object, also after the session has gone.
    const String& ClientLibrary() const { return FLibrary; }
    /// Loads every value (tags null: all).
    void GetPropValues(const std::vector<LongWord>* tags);
    const TKzMAPIProperties& Get_Properties();
    bool HasProp(LongWord tag);
    Variant GetPropValue(LongWord tag);
    String GetPropString(LongWord tag);
    Integer GetPropInt(LongWord tag);

protected:
    /// `library` is the session's client library, taken from the live session or from the object
    /// that opened this one (objects may outlive their session).
    TKzMAPIProp(TSession* session, String library);
    /// Fills the values; called once, on first need.
    virtual void LoadProps(std::vector<TKzMAPIPropValue>& into) = 0;
    /// A single value without loading all; the default loads all.
    virtual bool FindProp(LongWord tag, Variant& value);

private:
    TSession* FSession;
    String FLibrary;
    TKzMAPIProperties FProps;
    bool FLoaded = false;
};

/// The rows of a table. The cursor stands before the first row when made.
struct KZ_EXPORT IKzMAPITableBase : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A01}");
    virtual Integer FieldCount() = 0;
    virtual String FieldName(Integer index) = 0;
    /// The text of a field in the current row.
    virtual String FieldText(Integer index) = 0;
    virtual void MoveFirst() = 0;
    virtual bool Eof() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrev() = 0;
    virtual Integer RowCount() = 0;

protected:
    ~IKzMAPITableBase() = default;
};

/// A table whose columns are property tags.
struct KZ_EXPORT IKzMAPITable : IKzMAPITableBase
{
    using Parent = IKzMAPITableBase;
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A02}");
    virtual void AddColumn(LongWord tag) = 0;
    /// A column's value in the current row; a missing one is a PT_ERROR value (empty variant).
    virtual Variant ColumnValue(LongWord tag) = 0;
    virtual String ColumnString(LongWord tag) = 0;

protected:
    ~IKzMAPITable() = default;
};

class IKzMAPIFolder;
/// The status rows of a session.
using IKzMAPIStatusTable = IKzMAPITable;

class KZ_EXPORT IKzMAPIMsgStore : public TKzMAPIProp
{
public:
    /// A folder of this store; MAPI_E_INVALID_ENTRYID for an identifier of another store or a
    /// forged one, MAPI_E_NOT_FOUND when the folder is gone.
    virtual Ref<IKzMAPIFolder> OpenEntry(const TKzMAPIEntryID& id, TKzMAPIAccessLevel level) = 0;
    /// The folder of one kind (a flag of TKzMAPIFolderTypes); MAPI_E_NOT_FOUND when none.
    virtual Ref<IKzMAPIFolder> GetDefaultFolder(TKzMAPIFolderType kind, Integer flags, Integer reserved) = 0;
    virtual bool CompareEntryIDs(const TKzMAPIEntryID& a, const TKzMAPIEntryID& b) = 0;

protected:
    using TKzMAPIProp::TKzMAPIProp;
};

class KZ_EXPORT IKzMAPIFolder : public TKzMAPIProp
{
public:
    /// The folder's kind, one flag of TKzMAPIFolderTypes.
    virtual TKzMAPIFolderType FolderType() = 0;
    /// One row per subfolder; reads no message.
    virtual Ref<IKzMAPITable> GetHierarchyTable(Integer flags) = 0;
    /// One row per message; a message is read when a row of it is first asked for.
    virtual Ref<IKzMAPITable> GetContentsTable(Integer flags) = 0;
    /// A message of this folder by its identifier.
    virtual Ref<TKzMAPIProp> OpenMessage(const TKzMAPIEntryID& id) = 0;

protected:
    using TKzMAPIProp::TKzMAPIProp;
};

struct KZ_EXPORT IKzMAPIMessage : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A03}");
    virtual TKzMAPIProp& Props() = 0;

protected:
    ~IKzMAPIMessage() = default;
};

// Interfaces that Maildir does not serve: they exist so that sessions can answer them, and every
// session operation that would give one answers MAPI_E_NO_SUPPORT.
struct KZ_EXPORT IKzMAPIAdminServices : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A10}");

protected:
    ~IKzMAPIAdminServices() = default;
};
struct KZ_EXPORT IKzMAPIProfileAdmin : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A11}");

protected:
    ~IKzMAPIProfileAdmin() = default;
};
struct KZ_EXPORT IKzMAPIProfSect : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A12}");

protected:
    ~IKzMAPIProfSect() = default;
};
struct KZ_EXPORT IKzMAPIExchangeManageStore : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A13}");

protected:
    ~IKzMAPIExchangeManageStore() = default;
};
struct KZ_EXPORT IKzMAPIAddressBook : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A14}");

protected:
    ~IKzMAPIAddressBook() = default;
};
struct KZ_EXPORT IKzMAPIFormManager : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A15}");

protected:
    ~IKzMAPIFormManager() = default;
};

/// Simple lists that hosts fill and hand back to MAPI calls.
class KZ_EXPORT IKzMAPIValueList : public TInterfaced<IInterface>
{
public:
    std::vector<Variant> Items;
};
using IKzMAPIPropList = IKzMAPIValueList;
using IKzMAPIEntryIDList = IKzMAPIValueList;
using IKzMAPIPropValueList = IKzMAPIValueList;

/// The session's status.
struct TKzMAPISessionInfo
{
    String ProfileName;
    String MAPIClient;
    bool Active = false;
    bool ServedByServer = false;
};
using IKzMAPISessionInfo = TKzMAPISessionInfo;

/// Options of a logon; one read and one write per option.
struct KZ_EXPORT IKzMAPILogonInfo : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A20}");
    enum TOption
    {
        optUseExtendedMAPI,
        optShared,
        optProfileRequired,
        optForceDownload,
        optShowLogonDialog,
        optNewSession,
        optNoMail,
        optNTService,
        optShowPasswordDialog,
        optShowServiceDialog,
        optShortTimeOut,
        optMultiThreadedNotifications,
        optCount
    };
    virtual HRESULT GetOption(TOption option, WordBool& value) = 0;
    virtual HRESULT SetOption(TOption option, WordBool value) = 0;
    virtual HRESULT Get_ProfileName(String& value) = 0;
    virtual HRESULT Set_ProfileName(const String& value) = 0;
    /// The password is kept for the logon only and never answered in the clear: reading it
    /// answers whether one is set ("" or "*").
    virtual HRESULT Get_Password(String& value) = 0;
    virtual HRESULT Set_Password(const String& value) = 0;

protected:
    ~IKzMAPILogonInfo() = default;
};

struct KZ_EXPORT IKzMAPILogoffInfo : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A21}");
    virtual HRESULT Get_Shared(WordBool& value) = 0;
    virtual HRESULT Set_Shared(WordBool value) = 0;
    virtual HRESULT Get_ShowLogoffDialog(WordBool& value) = 0;
    virtual HRESULT Set_ShowLogoffDialog(WordBool value) = 0;

protected:
    ~IKzMAPILogoffInfo() = default;
};

struct IKzMAPIFolderDialog;
struct IKzMAPIWrapper;

/// A MAPI session. Every call answers an HRESULT and gives its results in out arguments.
struct KZ_EXPORT IKzMAPISession : IDispatch
{
    using Parent = IDispatch;
    static constexpr TGUID IID = TGUID::Parse("{50C64682-00CC-4C32-A565-83544059E506}");
    /// The object that serves the session (itself when in the process).
    virtual HRESULT GetServerObject(Ref<IInterface>& out) = 0;
    virtual HRESULT Get_LogonInfo(Ref<IKzMAPILogonInfo>& out) = 0;
    virtual HRESULT Get_LogoffInfo(Ref<IKzMAPILogoffInfo>& out) = 0;
    virtual HRESULT Get_Active(WordBool& out) = 0;
    virtual HRESULT Logon() = 0;
    virtual HRESULT Logoff() = 0;
    virtual HRESULT GetAdminServices(Ref<IKzMAPIAdminServices>& out) = 0;
    virtual HRESULT GetProfileAdmin(Ref<IKzMAPIProfileAdmin>& out) = 0;
    virtual HRESULT GetStatusTable(Ref<IKzMAPIStatusTable>& out) = 0;
    virtual HRESULT GetMsgStoresTable(Ref<IKzMAPITable>& out) = 0;
    virtual HRESULT GetDefaultProfile(String& out) = 0;
    virtual HRESULT GetProfiles(const String& delimiter, String& out) = 0;
    virtual HRESULT GetSessionInfo(IKzMAPISessionInfo& out) = 0;
    virtual HRESULT FlushQueues(TKzMAPIFlushFlags flags) = 0;
    virtual HRESULT OpenProfileSection(const TKzMAPIEntryID& uid, TKzMAPIAccessLevel level,
                                       Ref<IKzMAPIProfSect>& out) = 0;
    virtual HRESULT OpenMsgStore(const TKzMAPIEntryID& id, TKzMAPIAccessLevel level, WordBool forceOnline,
                                 WordBool temporary, Ref<IKzMAPIMsgStore>& out) = 0;
    virtual HRESULT OpenDefaultMsgStore(TKzMAPIAccessLevel level, WordBool forceOnline,
                                        Ref<IKzMAPIMsgStore>& out) = 0;
    virtual HRESULT OpenEntryByInterface(const TKzMAPIEntryID& id, const TGUID& iid, Integer flags,
                                         TKzMAPIObjectType& objType, Ref<IInterface>& out) = 0;
    virtual HRESULT OpenExchangeManageStore(Ref<IKzMAPIExchangeManageStore>& out) = 0;
    virtual HRESULT OpenAddressBook(WordBool suppressDialogs, Ref<IKzMAPIAddressBook>& out) = 0;
    virtual HRESULT GetFormManager(Ref<IKzMAPIFormManager>& out) = 0;
    virtual HRESULT CreateFolderDialog(Ref<IKzMAPIFolderDialog>& out) = 0;
    virtual HRESULT CreatePropList(Ref<IKzMAPIPropList>& out) = 0;
    virtual HRESULT CreateEntryIDList(Ref<IKzMAPIEntryIDList>& out) = 0;
    virtual HRESULT CreatePropValueList(Ref<IKzMAPIPropValueList>& out) = 0;
    virtual HRESULT CreateValueList(Ref<IKzMAPIValueList>& out) = 0;
    virtual HRESULT RegisterProp(const TKzMAPIPropDef& def, TKzMAPIPropDefID& out) = 0;
    virtual HRESULT CreateMessage(TKzMAPIFolderType folderType, WordBool save, Ref<IKzMAPIMessage>& out) = 0;
    virtual HRESULT CompareEntryIDs(const TKzMAPIEntryID& a, const TKzMAPIEntryID& b, WordBool& out) = 0;
    virtual HRESULT GetDefaultMsgStoreID(TKzMAPIEntryID& out) = 0;
    virtual HRESULT GetPublicFoldersMsgStoreID(TKzMAPIEntryID& out) = 0;
    virtual HRESULT OpenEntry(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType, TKzMAPIAccessLevel level,
                              WordBool forceOnline, Ref<IKzMAPIWrapper>& out) = 0;
    virtual HRESULT FindEntry(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType, TKzMAPIAccessLevel level,
                              WordBool forceOnline, Ref<IKzMAPIWrapper>& out) = 0;
    virtual HRESULT Get_ParentWindowHandle(LongWord& out) = 0;
    virtual HRESULT Set_ParentWindowHandle(LongWord value) = 0;
    virtual HRESULT Get_Version(String& out) = 0;
    virtual HRESULT Get_MAPIClient(String& out) = 0;
    virtual HRESULT Set_MAPIClient(const String& value) = 0;
    virtual HRESULT OpenOtherUsersMsgStore(const String& userDN, TKzMAPIAccessLevel level,
                                           WordBool takeOwnership, WordBool useAdminPrivilege,
                                           Ref<IKzMAPIMsgStore>& out) = 0;
    virtual HRESULT CreateMsgFile(const String& fileName, const String& templateName,
                                  Ref<IKzMAPIMessage>& out) = 0;
    virtual HRESULT OpenMsgFile(const String& fileName, Ref<IKzMAPIMessage>& out) = 0;
    virtual HRESULT HasDefaultProfile(WordBool& out) = 0;
    /// Lets go of the client's libraries (release A) and of the bound Outlook object (release B).
    virtual HRESULT ReleaseClientLibrary() = 0;
    virtual HRESULT ReleaseOutlook() = 0;
    virtual HRESULT Get_OutlookBound(WordBool& out) = 0;
    virtual HRESULT Get_ClientLibraryLoaded(WordBool& out) = 0;

protected:
    ~IKzMAPISession() = default;
};

/// The events and questions of a session to its owner.
struct KZ_EXPORT IKzMAPISessionDEvents : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{90D86A35-B3D1-4F2C-A4AD-694C1F839EBD}");
    virtual HRESULT BeforeLogon(IKzMAPISession* session) = 0;
    virtual HRESULT AfterLogon(IKzMAPISession* session) = 0;
    virtual HRESULT BeforeLogoff(IKzMAPISession* session) = 0;
    virtual HRESULT AfterLogoff(IKzMAPISession* session) = 0;
    virtual HRESULT GetParentWindow(IKzMAPISession* session, LongWord& handle) = 0;
    virtual HRESULT GetProcessID(IKzMAPISession* session, LongWord& first, LongWord& second) = 0;
    virtual HRESULT GetAppHandle(IKzMAPISession* session, LongWord& handle) = 0;
    virtual HRESULT OutlookFlushQueues(IKzMAPISession* session, TKzMAPIFlushFlags flags) = 0;

protected:
    ~IKzMAPISessionDEvents() = default;
};

/// The folder dialog of a session.
struct KZ_EXPORT IKzMAPIFolderDialog : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{5FC6B997-5D20-4C43-996F-88FC8820D125}");
    virtual HRESULT Execute(WordBool& result) = 0;
    virtual HRESULT Get_Caption(String& out) = 0;
    virtual HRESULT Set_Caption(const String& value) = 0;
    virtual HRESULT Get_InitialMsgStore(TKzMAPIEntryID& out) = 0;
    virtual HRESULT Set_InitialMsgStore(const TKzMAPIEntryID& value) = 0;
    virtual HRESULT Get_InitialFolder(TKzMAPIEntryID& out) = 0;
    virtual HRESULT Set_InitialFolder(const TKzMAPIEntryID& value) = 0;
    virtual HRESULT Get_FolderTypes(TKzMAPIFolderTypes& out) = 0;
    virtual HRESULT Set_FolderTypes(TKzMAPIFolderTypes value) = 0;
    virtual HRESULT Get_SelectedMsgStoreID(TKzMAPIEntryID& out) = 0;
    virtual HRESULT Get_SelectedFolderID(TKzMAPIEntryID& out) = 0;
    virtual HRESULT Get_SelectedMsgStoreName(String& out) = 0;
    virtual HRESULT Get_SelectedFolderName(String& out) = 0;
    virtual HRESULT Get_AllowSelectMsgStore(WordBool& out) = 0;
    virtual HRESULT Set_AllowSelectMsgStore(WordBool value) = 0;

protected:
    ~IKzMAPIFolderDialog() = default;
};

struct KZ_EXPORT IKzMAPIFolderDialogDEvents : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{16A79EEE-04D3-48E0-91E4-A365F02C9571}");
    virtual HRESULT _OnIsValidMessageStore(IKzMAPIFolderDialog* dialog, IKzMAPIMsgStore* store,
                                           WordBool& isValid) = 0;
    virtual HRESULT _OnIsValidFolder(IKzMAPIFolderDialog* dialog, IKzMAPIFolder* folder,
                                     WordBool& isValid) = 0;

protected:
    ~IKzMAPIFolderDialogDEvents() = default;
};

struct KZ_EXPORT IKzMAPIWrapper : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{D0D8FF80-603E-4C75-8BE4-0D7BC5B8EE35}");
    virtual HRESULT Get_MAPIOBJECT(Ref<IInterface>& out) = 0;
    virtual HRESULT Get_CreatedBy(Ref<IInterface>& out) = 0;
    virtual HRESULT GetExtendedErrorInfo(String& out) = 0;
    virtual HRESULT GetClassName(String& out) = 0;

protected:
    ~IKzMAPIWrapper() = default;
};

/// Base of objects that wrap a MAPI object of a session and fire events: the wrapped object, the
/// session that made it and the connection points.
class KZ_EXPORT TKzMAPIWrapper : public TInterfaced<IKzMAPIWrapper, IConnectionPointContainer>
{
public:
    TKzMAPIWrapper(TSession* session, Integer keepAlive);
    ~TKzMAPIWrapper() override;
    TSession* GetSession() const { return FSession; }
    /// Raises MAPI_E_NOT_INITIALIZED "<name> failed: the session is not logged on" when the
    /// session cannot serve calls (only when `raise`); answers whether it can.
    bool CheckActive(const String& name, bool raise);
    void SetMAPIOBJECT(const Ref<IInterface>& object) { FObject = object; }
    TKzConnectionPoints& ConnectionPoints() { return FPoints; }

    HRESULT Get_MAPIOBJECT(Ref<IInterface>& out) override;
    HRESULT Get_CreatedBy(Ref<IInterface>& out) override;
    HRESULT GetExtendedErrorInfo(String& out) override;
    HRESULT GetClassName(String& out) override;
    HRESULT FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point) override;

private:
    TSession* FSession;
    Ref<IInterface> FSessionRef;
    Ref<IInterface> FObject;
    TKzConnectionPoints FPoints;
};

/// The hooks that client libraries install: the folder dialog, the property and field viewers.
///
/// A process may load several client libraries, each installing its own. A library that names
/// itself keeps its hooks apart: a session that it named (KzSetSessionLibrary) uses that library's
/// dialog, and the objects and tables that the session opened use its viewers. A session or table
/// of no library, or of one that installed no such hook, uses the hook installed last.
using TKzCreateFolderDialogProc = std::function<Ref<IKzMAPIFolderDialog>(TSession& session)>;
using TKzShowPropertiesProc = std::function<void(TKzMAPIProp& object)>;
using TKzShowFieldsProc = std::function<void(IKzMAPITableBase* table)>;
KZ_EXPORT void SetCreateFolderDialogProc(TKzCreateFolderDialogProc proc, const String& library = {});
KZ_EXPORT void SetShowPropertiesProc(TKzShowPropertiesProc proc, const String& library = {});
KZ_EXPORT void SetShowFieldsProc(TKzShowFieldsProc proc, const String& library = {});
/// Names the client library whose hooks a session uses; nothing for a session of another kind.
KZ_EXPORT void KzSetSessionLibrary(IKzMAPISession* session, const String& library);
/// Runs the viewer of the object's or table's library; MAPI_E_NO_SUPPORT when none is installed.
KZ_EXPORT void KzShowProperties(TKzMAPIProp& object);
KZ_EXPORT void KzShowFields(IKzMAPITableBase* table);

/// An installed MAPI client.
struct TKzMAPIClient
{
    String Name;
    bool HostBitness = true; ///< false: of the other bitness, served by the session server
    bool ExtendedMAPI = true;
    bool IsDefault = false;
};
KZ_EXPORT std::vector<TKzMAPIClient> KzGetMAPIClients();
struct TKzMAPIInfoRecord
{
    /// The clients' names as one comma list; names with blanks are quoted.
    String Clients;
};
KZ_EXPORT TKzMAPIInfoRecord KzGetMAPIInfo();

/// The system's MAPI information.
struct KZ_EXPORT IKzMAPIInfo : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A30}");
    /// The default client's name; empty when no client is installed.
    virtual String DefaultClient() = 0;
    virtual String Clients() = 0;

protected:
    ~IKzMAPIInfo() = default;
};
class KZ_EXPORT TKzMAPIInfo : public TInterfaced<IKzMAPIInfo>
{
public:
    TKzMAPIInfo(TComponent* owner, Integer keepAlive) {}
    String DefaultClient() override;
    String Clients() override;
};

/// The in-process session. TKzMAPISessionBase::Create makes one.
class TSession;
struct KZ_EXPORT TKzMAPISessionBase
{
    static Ref<IKzMAPISession> Create();
};
/// A session served for a client of the other bitness. There is no separate server program: the
/// session is served in this process and reports the server's version text.
KZ_EXPORT Ref<IKzMAPISession> CoSessionCreate();
/// The TSession behind a session interface, or nullptr for another implementation.
KZ_EXPORT TSession* SessionOf(IKzMAPISession* session);
/// A TSession's answer whether viewers load every value first.
KZ_EXPORT bool SessionLoadsAllValues(TSession& session);
KZ_EXPORT Ref<IKzMAPISession> SessionInterface(TSession& session);

/// The late-bound Outlook objects of a session: the namespace and its sync-object collection.
struct KZ_EXPORT IKzOutlook : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C1B52-3E4D-4C58-9F1E-2B7E6F4E0A40}");
    virtual Variant GetNamespace() = 0;
    virtual Variant GetSyncObjects() = 0;

protected:
    ~IKzOutlook() = default;
};
KZ_EXPORT Ref<IKzOutlook> KzGetOutlookApp(IKzMAPISession* session);

/// The statistics of a stream.
struct TStatStg
{
    String Name;
    LongWord Type = 2; ///< a stream
    UInt64 Size = 0;
};
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
constexpr LongWord STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;

/// The system's stream interface, in its slot order.
struct KZ_EXPORT IStream : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{0000000C-0000-0000-C000-000000000046}");
    virtual HRESULT Read(void* data, LongWord count, LongWord* read) = 0;
    virtual HRESULT Write(const void* data, LongWord count, LongWord* written) = 0;
    virtual HRESULT Seek(Int64 move, LongWord origin, UInt64* position) = 0;
    virtual HRESULT SetSize(UInt64 size) = 0;
    virtual HRESULT CopyTo(IStream* dest, UInt64 count, UInt64* read, UInt64* written) = 0;
    virtual HRESULT Commit(LongWord flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(UInt64 offset, UInt64 count, LongWord type) = 0;
    virtual HRESULT UnlockRegion(UInt64 offset, UInt64 count, LongWord type) = 0;
    virtual HRESULT Stat(TStatStg& stat, LongWord flags) = 0;
    virtual HRESULT Clone(Ref<IStream>& out) = 0;

protected:
    ~IStream() = default;
};

/// IStream over a framework stream that it refers to and never frees. Locks and clones are not
/// offered (STG_E_INVALIDFUNCTION); Commit and Revert do nothing.
class KZ_EXPORT TKzMAPIStreamAdapter : public TInterfaced<IStream>
{
public:
    explicit TKzMAPIStreamAdapter(TStream& stream) : FStream(stream) {}
    HRESULT Read(void* data, LongWord count, LongWord* read) override;
    HRESULT Write(const void* data, LongWord count, LongWord* written) override;
    HRESULT Seek(Int64 move, LongWord origin, UInt64* position) override;
    HRESULT SetSize(UInt64 size) override;
    HRESULT CopyTo(IStream* dest, UInt64 count, UInt64* read, UInt64* written) override;
    HRESULT Commit(LongWord flags) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(UInt64, UInt64, LongWord) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(UInt64, UInt64, LongWord) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(TStatStg& stat, LongWord flags) override;
    HRESULT Clone(Ref<IStream>& out) override;

private:
    TStream& FStream;
};

/// Base of session components: the component that owns an internal session.
class KZ_EXPORT TKzMAPISessionProxy : public TComponent
{
public:
    explicit TKzMAPISessionProxy(TComponent* owner) : TComponent(owner) {}
    virtual bool HasIntSession() const = 0;
    /// The internal session, made on first need.
    virtual Ref<IKzMAPISession> GetIntSession() = 0;
    virtual bool GetActive() = 0;
    virtual void SetActive(bool value) = 0;
};

/// Late-bound calls: invokes a member by name and answers its result. A failing call raises
/// EOleSysError with the member's code and message.
KZ_EXPORT Variant OleInvoke(const Variant& object, const String& member, std::vector<Variant> args = {},
                            Word flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET);

} // namespace kz
