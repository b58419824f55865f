#include "Maildir.h"

#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <array>
#include <map>

namespace kz {

using namespace mail;

namespace {

constexpr const char16_t* kVersion = u"8.2.3.13";

class TLogonInfo final : public TInterfaced<IKzMAPILogonInfo>
{
public:
    HRESULT GetOption(TOption option, WordBool& value) override
    {
        if (option < 0 || option >= optCount) return E_INVALIDARG;
        value = FOptions[option];
        return S_OK;
    }
    HRESULT SetOption(TOption option, WordBool value) override
    {
        if (option < 0 || option >= optCount) return E_INVALIDARG;
        FOptions[option] = value ? kzTrue : kzFalse;
        return S_OK;
    }
    HRESULT Get_ProfileName(String& value) override
    {
        value = FProfileName;
        return S_OK;
    }
    HRESULT Set_ProfileName(const String& value) override
    {
        FProfileName = value;
        return S_OK;
    }
    HRESULT Get_Password(String& value) override
    {
        value = FPassword.empty() ? u"" : u"*";
        return S_OK;
    }
    HRESULT Set_Password(const String& value) override
    {
        FPassword = value;
        return S_OK;
    }
    std::array<WordBool, optCount> FOptions{};
    String FProfileName, FPassword;
};

class TLogoffInfo final : public TInterfaced<IKzMAPILogoffInfo>
{
public:
    HRESULT Get_Shared(WordBool& v) override { return v = FShared, S_OK; }
    HRESULT Set_Shared(WordBool v) override { return FShared = v ? kzTrue : kzFalse, S_OK; }
    HRESULT Get_ShowLogoffDialog(WordBool& v) override { return v = FShowDialog, S_OK; }
    HRESULT Set_ShowLogoffDialog(WordBool v) override { return FShowDialog = v ? kzTrue : kzFalse, S_OK; }
    WordBool FShared = kzFalse, FShowDialog = kzFalse;
};

/// A session object handed out by OpenEntry.
class TEntryWrapper final : public TKzMAPIWrapper
{
public:
    using TKzMAPIWrapper::TKzMAPIWrapper;
};

} // namespace

class TSession final : public TInterfaced<IKzMAPISession, IConnectionPointContainer>
{
public:
    explicit TSession(bool served) : FServed(served), FPoints(static_cast<IKzMAPISession*>(this))
    {
        FPoints.CreateConnectionPoint(IKzMAPISessionDEvents::IID);
    }

    // IDispatch: the session offers no members by name.
    HRESULT GetTypeInfoCount(Integer& count) override { return count = 0, S_OK; }
    HRESULT GetTypeInfo(Integer, LCID, Ref<IInterface>&) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const TGUID&, const std::vector<String>&, LCID, std::vector<DISPID>&) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, const TGUID&, LCID, Word, TDispParams&, Variant*, TExcepInfo*, LongWord*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point) override
    {
        return FPoints.FindConnectionPoint(iid, point);
    }

    HRESULT GetServerObject(Ref<IInterface>& out) override
    {
        out = Ref<IInterface>(static_cast<IKzMAPISession*>(this));
        return S_OK;
    }
    HRESULT Get_LogonInfo(Ref<IKzMAPILogonInfo>& out) override { return out = FLogonInfo, S_OK; }
    HRESULT Get_LogoffInfo(Ref<IKzMAPILogoffInfo>& out) override { return out = FLogoffInfo, S_OK; }
    HRESULT Get_Active(WordBool& out) override { return out = ToWordBool(FActive), S_OK; }
    HRESULT Logon() override
    {
        return Safe([&] { DoLogon(); });
    }
    HRESULT Logoff() override
    {
        return Safe([&] { DoLogoff(); });
    }
    HRESULT GetAdminServices(Ref<IKzMAPIAdminServices>&) override { return NoSupport(u"GetAdminServices"); }
    HRESULT GetProfileAdmin(Ref<IKzMAPIProfileAdmin>&) override { return NoSupport(u"GetProfileAdmin"); }
    HRESULT GetStatusTable(Ref<IKzMAPIStatusTable>&) override { return NoSupport(u"GetStatusTable"); }
    HRESULT GetMsgStoresTable(Ref<IKzMAPITable>& out) override;
    HRESULT GetDefaultProfile(String& out) override
    {
        return Safe([&] {
            String name;
            LoadProfiles(name);
            out = name;
        });
    }
    HRESULT GetProfiles(const String& delimiter, String& out) override;
    HRESULT GetSessionInfo(IKzMAPISessionInfo& out) override
    {
        out = {FProfile.Name, FMAPIClient, FActive, FServed};
        return S_OK;
    }
    HRESULT FlushQueues(TKzMAPIFlushFlags flags) override;
    HRESULT OpenProfileSection(const TKzMAPIEntryID&, TKzMAPIAccessLevel, Ref<IKzMAPIProfSect>&) override
    {
        return NoSupport(u"OpenProfileSection");
    }
    HRESULT OpenMsgStore(const TKzMAPIEntryID& id, TKzMAPIAccessLevel, WordBool, WordBool,
                         Ref<IKzMAPIMsgStore>& out) override
    {
        return Safe([&] { out = FindStore(id); });
    }
    HRESULT OpenDefaultMsgStore(TKzMAPIAccessLevel, WordBool, Ref<IKzMAPIMsgStore>& out) override
    {
        return Safe([&] {
            RequireActive(u"OpenDefaultMsgStore");
            if (FStores.empty()) throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The profile has no store");
            FStores.front()->RequireFolder();
            out = FStores.front();
        });
    }
    HRESULT OpenEntryByInterface(const TKzMAPIEntryID& id, const TGUID&, Integer, TKzMAPIObjectType& objType,
                                 Ref<IInterface>& out) override
    {
        return Safe([&] { out = Open(id, objType); });
    }
    HRESULT OpenExchangeManageStore(Ref<IKzMAPIExchangeManageStore>&) override
    {
        return NoSupport(u"OpenExchangeManageStore");
    }
    HRESULT OpenAddressBook(WordBool, Ref<IKzMAPIAddressBook>&) override
    {
        return NoSupport(u"OpenAddressBook");
    }
    HRESULT GetFormManager(Ref<IKzMAPIFormManager>&) override { return NoSupport(u"GetFormManager"); }
    HRESULT CreateFolderDialog(Ref<IKzMAPIFolderDialog>& out) override
    {
        return Safe([&] { out = mail::CreateFolderDialog(*this); });
    }
    HRESULT CreatePropList(Ref<IKzMAPIPropList>& out) override
    {
        return out = MakeRef<IKzMAPIValueList>(), S_OK;
    }
    HRESULT CreateEntryIDList(Ref<IKzMAPIEntryIDList>& out) override
    {
        return out = MakeRef<IKzMAPIValueList>(), S_OK;
    }
    HRESULT CreatePropValueList(Ref<IKzMAPIPropValueList>& out) override
    {
        return out = MakeRef<IKzMAPIValueList>(), S_OK;
    }
    HRESULT CreateValueList(Ref<IKzMAPIValueList>& out) override
    {
        return out = MakeRef<IKzMAPIValueList>(), S_OK;
    }
    HRESULT RegisterProp(const TKzMAPIPropDef& def, TKzMAPIPropDefID& out) override;
    HRESULT CreateMessage(Cardinal, WordBool, Ref<IKzMAPIMessage>&) override
    {
        return NoSupport(u"CreateMessage");
    }
    HRESULT CompareEntryIDs(const TKzMAPIEntryID& a, const TKzMAPIEntryID& b, WordBool& out) override
    {
        TEntryId x, y;
        out = ToWordBool(DecodeId(a, x) && DecodeId(b, y) && EncodeId(x) == EncodeId(y));
        return S_OK;
    }
    HRESULT GetDefaultMsgStoreID(TKzMAPIEntryID& out) override
    {
        return Safe([&] {
            RequireActive(u"GetDefaultMsgStoreID");
            if (FStores.empty()) throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The profile has no store");
            out = FStores.front()->EntryId();
        });
    }
    HRESULT GetPublicFoldersMsgStoreID(TKzMAPIEntryID&) override
    {
        return NoSupport(u"GetPublicFoldersMsgStoreID");
    }
    HRESULT OpenEntry(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType, TKzMAPIAccessLevel, WordBool,
                      Ref<IKzMAPIWrapper>& out) override
    {
        return Safe([&] {
            Ref<IInterface> object = Open(id, objType);
            auto wrapper = MakeRef<TEntryWrapper>(this, 0);
            wrapper->SetMAPIOBJECT(object);
            out = wrapper;
        });
    }
    HRESULT FindEntry(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType, TKzMAPIAccessLevel level,
                      WordBool forceOnline, Ref<IKzMAPIWrapper>& out) override
    {
        return OpenEntry(id, objType, level, forceOnline, out);
    }
    HRESULT Get_ParentWindowHandle(LongWord& out) override { return out = FParentWindow, S_OK; }
    HRESULT Set_ParentWindowHandle(LongWord value) override { return FParentWindow = value, S_OK; }
    HRESULT Get_Version(String& out) override
    {
        // A served session reports the server's bitness, the other one than the host's.
        bool is64 = sizeof(void*) == 8;
        out = String(kVersion) + ((is64 != FServed) ? u" 64-bit" : u" 32-bit");
        return S_OK;
    }
    HRESULT Get_MAPIClient(String& out) override { return out = FMAPIClient, S_OK; }
    HRESULT Set_MAPIClient(const String& value) override { return FMAPIClient = value, S_OK; }
    HRESULT OpenOtherUsersMsgStore(const String&, TKzMAPIAccessLevel, WordBool, WordBool,
                                   Ref<IKzMAPIMsgStore>&) override
    {
        return NoSupport(u"OpenOtherUsersMsgStore");
    }
    HRESULT CreateMsgFile(const String&, const String&, Ref<IKzMAPIMessage>& out) override
    {
        out = nullptr;
        return NoSupport(u"CreateMsgFile");
    }
    HRESULT OpenMsgFile(const String& fileName, Ref<IKzMAPIMessage>& out) override
    {
        out = nullptr;
        return Safe([&] {
            Ref<TKzMAPIProp> message = OpenMessageFile(this, FLibrary, ToUtf8(fileName), {});
            message->GetPropValues(nullptr);
            out = Supports<IKzMAPIMessage>(static_cast<IKzObject*>(message.Get()));
        });
    }
    HRESULT HasDefaultProfile(WordBool& out) override
    {
        return Safe([&] {
            String name;
            LoadProfiles(name);
            out = ToWordBool(!name.empty());
        });
    }
    HRESULT ReleaseClientLibrary() override { return FClientLoaded = false, S_OK; }
    HRESULT ReleaseOutlook() override { return FOutlookBound = false, S_OK; }
    HRESULT Get_OutlookBound(WordBool& out) override { return out = ToWordBool(FOutlookBound), S_OK; }
    HRESULT Get_ClientLibraryLoaded(WordBool& out) override { return out = ToWordBool(FClientLoaded), S_OK; }

    bool Served() const { return FServed; }
    const String& Library() const { return FLibrary; }
    void SetLibrary(const String& library) { FLibrary = library; }
    std::vector<TSyncGroup> SyncGroups() const
    {
        return FActive ? FProfile.SyncGroups : std::vector<TSyncGroup>();
    }
    void SetOutlookBound() { FOutlookBound = true; }

private:
    template <class F>
    HRESULT Safe(F work)
    {
        try {
            work();
            return S_OK;
        } catch (...) {
            return KzHandleSafeCallException();
        }
    }
    HRESULT NoSupport(const String& name)
    {
        KzSetLastMAPIError(Format(u"%s is not supported by Maildir stores", {name}));
        return MAPI_E_NO_SUPPORT;
    }
    void RequireActive(const String& name) const
    {
        if (!FActive)
            throw CreateKzMAPIException(MAPI_E_NOT_INITIALIZED, u"%s failed: the session is not logged on",
                                        {name});
    }
    template <class F>
    void Fire(F call)
    {
        for (Ref<IInterface>& sink : FPoints.Sinks(IKzMAPISessionDEvents::IID))
            if (auto events = Supports<IKzMAPISessionDEvents>(sink)) MAPICheck(call(*events));
    }
    void DoLogon();
    void DoLogoff();
    Ref<TStore> FindStore(const TKzMAPIEntryID& id);
    Ref<IInterface> Open(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType);

    bool FServed;
    TKzConnectionPoints FPoints;
    Ref<TLogonInfo> FLogonInfo = MakeRef<TLogonInfo>();
    Ref<TLogoffInfo> FLogoffInfo = MakeRef<TLogoffInfo>();
    bool FActive = false;
    bool FClientLoaded = false;
    bool FOutlookBound = false;
    LongWord FParentWindow = 0;
    String FMAPIClient;
    String FLibrary;
    TProfile FProfile;
    std::vector<Ref<TStore>> FStores;
    std::map<String, TKzMAPIPropDefID> FNamedProps;
};

void TSession::DoLogon()
{
    if (FActive) return;
    IKzMAPISession* self = this;
    Fire([&](IKzMAPISessionDEvents& e) { return e.BeforeLogon(self); });
    String defaultName;
    std::vector<TProfile> profiles = LoadProfiles(defaultName);
    String wanted = FLogonInfo->FProfileName.empty() ? defaultName : FLogonInfo->FProfileName;
    const TProfile* found = nullptr;
    for (const TProfile& p : profiles)
        if (LowerCase(p.Name) == LowerCase(wanted)) found = &p;
    if (!found)
        throw CreateKzMAPIException(MAPI_E_LOGON_FAILED, u"The profile \"%s\" does not exist", {wanted});
    FProfile = *found;
    FStores.clear();
    for (std::size_t i = 0; i < FProfile.Stores.size(); ++i)
        FStores.push_back(MakeRef<TStore>(this, FProfile.Stores[i], i == 0));
    FActive = true;
    FClientLoaded = true;
    Fire([&](IKzMAPISessionDEvents& e) { return e.AfterLogon(self); });
}

void TSession::DoLogoff()
{
    if (!FActive) return;
    IKzMAPISession* self = this;
    Fire([&](IKzMAPISessionDEvents& e) { return e.BeforeLogoff(self); });
    FStores.clear();
    FActive = false;
    Fire([&](IKzMAPISessionDEvents& e) { return e.AfterLogoff(self); });
}

HRESULT TSession::GetMsgStoresTable(Ref<IKzMAPITable>& out)
{
    return Safe([&] {
        RequireActive(u"GetMsgStoresTable");
        auto stores = std::make_shared<std::vector<Ref<TStore>>>(FStores);
        out = MakeRef<TRowTable>(FLibrary, static_cast<Integer>(stores->size()),
                                 std::vector<LongWord>{PR_ENTRYID},
                                 [stores](Integer row, std::vector<TKzMAPIPropValue>& into) {
                                     (*stores)[row]->GetPropValues(nullptr);
                                     into = (*stores)[row]->Get_Properties().FItems;
                                 });
    });
}

HRESULT TSession::GetProfiles(const String& delimiter, String& out)
{
    return Safe([&] {
        String name;
        out.clear();
        for (const TProfile& p : LoadProfiles(name))
            out += (out.empty() ? u"" : delimiter) + p.Name;
    });
}

HRESULT TSession::FlushQueues(TKzMAPIFlushFlags flags)
{
    return Safe([&] {
        RequireActive(u"FlushQueues");
        IKzMAPISession* self = this;
        Fire([&](IKzMAPISessionDEvents& e) { return e.OutlookFlushQueues(self, flags); });
    });
}

HRESULT TSession::RegisterProp(const TKzMAPIPropDef& def, TKzMAPIPropDefID& out)
{
    String key = GUIDToString(def.Guid) + (def.NameIsString ? u"s" + def.Name : Format(u"i%d", {def.ID}));
    auto it = FNamedProps.find(key);
    if (it == FNamedProps.end()) {
        LongWord id = kFirstNamedId + static_cast<LongWord>(FNamedProps.size());
        if (id > kLastNamedId) {
            KzSetLastMAPIError(u"Every id of the named properties is taken");
            return MAPI_E_NOT_ENOUGH_RESOURCES;
        }
        it = FNamedProps.emplace(key, static_cast<TKzMAPIPropDefID>(id)).first;
    }
    out = it->second;
    return S_OK;
}

Ref<TStore> TSession::FindStore(const TKzMAPIEntryID& value)
{
    RequireActive(u"OpenMsgStore");
    TEntryId id;
    if (!DecodeId(value, id))
        throw CreateKzMAPIException(MAPI_E_INVALID_ENTRYID, u"The entry identifier is invalid");
    for (Ref<TStore>& s : FStores)
        if (s->Key() == id.StoreKey) {
            // A store whose tree is gone is not opened, so that callers can leave it out at once.
            s->RequireFolder();
            return s;
        }
    throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The store is not part of this profile");
}

Ref<IInterface> TSession::Open(const TKzMAPIEntryID& value, TKzMAPIObjectType& objType)
{
    Ref<TStore> store = FindStore(value);
    TEntryId id;
    DecodeId(value, id);
    if (id.Kind == TIdKind::Store) {
        objType = MAPI_STORE;
        return Ref<IInterface>(static_cast<IKzObject*>(store.Get()));
    }
    Ref<IKzMAPIFolder> folder = store->OpenFolder(id.Folder);
    if (id.Kind == TIdKind::Folder) {
        objType = MAPI_FOLDER;
        return Ref<IInterface>(static_cast<IKzObject*>(folder.Get()));
    }
    objType = MAPI_MESSAGE;
    Ref<TKzMAPIProp> message = folder->OpenMessage(value);
    return Ref<IInterface>(static_cast<IKzObject*>(message.Get()));
}

Ref<IKzMAPISession> TKzMAPISessionBase::Create()
{
    return Ref<IKzMAPISession>(new TSession(false));
}

Ref<IKzMAPISession> CoSessionCreate()
{
    return Ref<IKzMAPISession>(new TSession(true));
}

TSession* SessionOf(IKzMAPISession* session)
{
    return dynamic_cast<TSession*>(session);
}

void KzSetSessionLibrary(IKzMAPISession* session, const String& library)
{
    if (TSession* s = SessionOf(session)) s->SetLibrary(library);
}

bool SessionLoadsAllValues(TSession&)
{
    return true; // values come from local files: loading them all at once is cheap
}

Ref<IKzMAPISession> SessionInterface(TSession& session)
{
    return Ref<IKzMAPISession>(&session);
}

namespace mail {
String SessionLibrary(const TSession* session)
{
    return session ? session->Library() : String();
}
std::vector<TSyncGroup> SyncGroupsOf(TSession& session)
{
    return session.SyncGroups();
}
void MarkOutlookBound(TSession& session)
{
    session.SetOutlookBound();
}
} // namespace mail

// ---- wrapper base

TKzMAPIWrapper::TKzMAPIWrapper(TSession* session, Integer)
    : FSession(session), FSessionRef(session ? static_cast<IKzMAPISession*>(session) : nullptr),
      FPoints(static_cast<IKzMAPIWrapper*>(this))
{
    FObject = FSessionRef;
}

TKzMAPIWrapper::~TKzMAPIWrapper() = default;

bool TKzMAPIWrapper::CheckActive(const String& name, bool raise)
{
    WordBool active = kzFalse;
    if (FSession) FSession->Get_Active(active);
    if (!active && raise)
        throw CreateKzMAPIException(MAPI_E_NOT_INITIALIZED, u"%s failed: the session is not logged on",
                                    {name});
    return active != kzFalse;
}

HRESULT TKzMAPIWrapper::Get_MAPIOBJECT(Ref<IInterface>& out)
{
    return out = FObject, S_OK;
}
HRESULT TKzMAPIWrapper::Get_CreatedBy(Ref<IInterface>& out)
{
    return out = FSessionRef, S_OK;
}
HRESULT TKzMAPIWrapper::GetExtendedErrorInfo(String& out)
{
    return out.clear(), S_OK;
}
HRESULT TKzMAPIWrapper::GetClassName(String& out)
{
    return out = ClassName(), S_OK;
}
HRESULT TKzMAPIWrapper::FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point)
{
    return FPoints.FindConnectionPoint(iid, point);
}

} // namespace kz
