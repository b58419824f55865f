#pragma once
// The members of the session component and its option objects; included by each face's session
// module, which instantiates them once for its face.
#include "Session.h"

#include <kz/desktop/Messages.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <algorithm>
#include <mutex>

namespace kz::mapi {

namespace {

constexpr HRESULT kVersionMismatch = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT kSimpleMAPIOnly = static_cast<HRESULT>(0x80040102u);
constexpr LongWord kServerProcessTag = 5000;

/// The live session components of a face.
template <class Face>
struct TSessionList
{
    std::mutex Lock;
    std::vector<TKzMAPISessionT<Face>*> Items;
};
template <class Face>
TSessionList<Face>& Sessions()
{
    static auto* list = new TSessionList<Face>; // outlives every session component
    return *list;
}

/// A comma list of names: items separated by commas, and by blanks outside double quotes.
std::vector<String> SplitCommaText(const String& text)
{
    std::vector<String> out;
    String item;
    bool quoted = false, any = false;
    for (char16_t c : text) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == u',' || c == u' ')) {
            if (any || !item.empty()) out.push_back(item);
            item.clear();
            any = false;
        } else {
            item += c;
        }
    }
    if (any || !item.empty()) out.push_back(item);
    return out;
}

const char16_t* const kOptionNames[IKzMAPILogonInfo::optCount] = {u"UseExtendedMAPI",
                                                                  u"Shared",
                                                                  u"ProfileRequired",
                                                                  u"ForceDownload",
                                                                  u"ShowLogonDialog",
                                                                  u"NewSession",
                                                                  u"NoMail",
                                                                  u"NTService",
                                                                  u"ShowPasswordDialog",
                                                                  u"ShowServiceDialog",
                                                                  u"ShortTimeOut",
                                                                  u"MultiThreadedNotifications"};

// The order in which options are pushed to a new session and copied by Assign.
constexpr IKzMAPILogonInfo::TOption kPushOrder[] = {IKzMAPILogonInfo::optShared,
                                                    IKzMAPILogonInfo::optProfileRequired,
                                                    IKzMAPILogonInfo::optUseExtendedMAPI,
                                                    IKzMAPILogonInfo::optForceDownload,
                                                    IKzMAPILogonInfo::optShowLogonDialog,
                                                    IKzMAPILogonInfo::optNewSession,
                                                    IKzMAPILogonInfo::optNoMail,
                                                    IKzMAPILogonInfo::optNTService,
                                                    IKzMAPILogonInfo::optShowPasswordDialog,
                                                    IKzMAPILogonInfo::optShowServiceDialog,
                                                    IKzMAPILogonInfo::optShortTimeOut,
                                                    IKzMAPILogonInfo::optMultiThreadedNotifications};

bool ReleasesSession(IKzMAPILogonInfo::TOption option)
{
    return option == IKzMAPILogonInfo::optUseExtendedMAPI || option == IKzMAPILogonInfo::optNTService ||
           option == IKzMAPILogonInfo::optMultiThreadedNotifications;
}

template <class Face, IKzMAPILogonInfo::TOption O>
TPropertyInfo OptionProperty(const char16_t* name)
{
    using C = TKzMAPILogonInfoT<Face>;
    return BooleanProperty<C>(
        name, [](const C& c) { return c.GetOption(O); }, [](C& c, bool v) { c.SetOption(O, v); });
}

} // namespace

// ---- logon options

template <class Face>
bool TKzMAPILogonInfoT<Face>::GetOption(TOption option) const
{
    if (FOwner && FOwner->FIntLogonInfo) {
        WordBool v = kzFalse;
        MAPICheck(FOwner->FIntLogonInfo->GetOption(option, v));
        return v != kzFalse;
    }
    return FOptions[option];
}

template <class Face>
void TKzMAPILogonInfoT<Face>::SetOption(TOption option, bool value)
{
    FOptions[option] = value;
    if (!FOwner || !FOwner->FIntLogonInfo) return;
    if (ReleasesSession(option)) {
        // These options take effect when a session is made: a change makes a new one.
        WordBool current = kzFalse;
        MAPICheck(FOwner->FIntLogonInfo->GetOption(option, current));
        if ((current != kzFalse) != value) FOwner->ReleaseIntSession();
        return;
    }
    MAPICheck(FOwner->FIntLogonInfo->SetOption(option, ToWordBool(value)));
}

template <class Face>
String TKzMAPILogonInfoT<Face>::GetProfileName() const
{
    if (FOwner && FOwner->FIntLogonInfo) {
        String v;
        MAPICheck(FOwner->FIntLogonInfo->Get_ProfileName(v));
        return v;
    }
    return FProfileName;
}

template <class Face>
void TKzMAPILogonInfoT<Face>::SetProfileName(const String& value)
{
    FProfileName = value;
    if (FOwner && FOwner->FIntLogonInfo) MAPICheck(FOwner->FIntLogonInfo->Set_ProfileName(value));
}

template <class Face>
void TKzMAPILogonInfoT<Face>::SetPassword(const String& value)
{
    FPassword = value;
    if (FOwner && FOwner->FIntLogonInfo) MAPICheck(FOwner->FIntLogonInfo->Set_Password(value));
}

template <class Face>
void TKzMAPILogonInfoT<Face>::AssignTo(TPersistent& dest) const
{
    auto* target = dynamic_cast<TKzMAPILogonInfoT<Face>*>(&dest);
    if (!target) return TPersistent::AssignTo(dest);
    for (TOption o : kPushOrder)
        target->SetOption(o, GetOption(o));
    target->SetProfileName(GetProfileName());
    target->SetPassword(GetPassword());
}

template <class Face>
const TClassInfo& TKzMAPILogonInfoT<Face>::StaticClassInfo()
{
    using C = TKzMAPILogonInfoT<Face>;
    using O = IKzMAPILogonInfo;
    static const TClassInfo info = TClassInfo::Make<C, TPersistent>(
        u"TKzMAPILogonInfo",
        {StringProperty<C>(u"ProfileName", &C::GetProfileName, &C::SetProfileName),
         StringProperty<C>(u"Password", &C::GetPassword, &C::SetPassword).NeverStored(),
         OptionProperty<Face, O::optUseExtendedMAPI>(u"UseExtendedMAPI"),
         OptionProperty<Face, O::optShared>(u"Shared"),
         OptionProperty<Face, O::optProfileRequired>(u"ProfileRequired"),
         OptionProperty<Face, O::optForceDownload>(u"ForceDownload"),
         OptionProperty<Face, O::optShowLogonDialog>(u"ShowLogonDialog"),
         OptionProperty<Face, O::optNewSession>(u"NewSession"), OptionProperty<Face, O::optNoMail>(u"NoMail"),
         OptionProperty<Face, O::optNTService>(u"NTService"),
         OptionProperty<Face, O::optShowPasswordDialog>(u"ShowPasswordDialog"),
         OptionProperty<Face, O::optShowServiceDialog>(u"ShowServiceDialog"),
         OptionProperty<Face, O::optShortTimeOut>(u"ShortTimeOut"),
         OptionProperty<Face, O::optMultiThreadedNotifications>(u"MultiThreadedNotifications")});
    return info;
}

// ---- logoff options

template <class Face>
bool TKzMAPILogoffInfoT<Face>::GetShared() const
{
    if (FOwner && FOwner->FIntLogoffInfo) {
        WordBool v = kzFalse;
        MAPICheck(FOwner->FIntLogoffInfo->Get_Shared(v));
        return v != kzFalse;
    }
    return FShared;
}
template <class Face>
void TKzMAPILogoffInfoT<Face>::SetShared(bool value)
{
    FShared = value;
    if (FOwner && FOwner->FIntLogoffInfo) MAPICheck(FOwner->FIntLogoffInfo->Set_Shared(ToWordBool(value)));
}
template <class Face>
bool TKzMAPILogoffInfoT<Face>::GetShowLogoffDialog() const
{
    if (FOwner && FOwner->FIntLogoffInfo) {
        WordBool v = kzFalse;
        MAPICheck(FOwner->FIntLogoffInfo->Get_ShowLogoffDialog(v));
        return v != kzFalse;
    }
    return FShowLogoffDialog;
}
template <class Face>
void TKzMAPILogoffInfoT<Face>::SetShowLogoffDialog(bool value)
{
    FShowLogoffDialog = value;
    if (FOwner && FOwner->FIntLogoffInfo)
        MAPICheck(FOwner->FIntLogoffInfo->Set_ShowLogoffDialog(ToWordBool(value)));
}
template <class Face>
void TKzMAPILogoffInfoT<Face>::AssignTo(TPersistent& dest) const
{
    auto* target = dynamic_cast<TKzMAPILogoffInfoT<Face>*>(&dest);
    if (!target) return TPersistent::AssignTo(dest);
    target->SetShared(GetShared());
    target->SetShowLogoffDialog(GetShowLogoffDialog());
}
template <class Face>
const TClassInfo& TKzMAPILogoffInfoT<Face>::StaticClassInfo()
{
    using C = TKzMAPILogoffInfoT<Face>;
    static const TClassInfo info = TClassInfo::Make<C, TPersistent>(
        u"TKzMAPILogoffInfo",
        {BooleanProperty<C>(u"Shared", &C::GetShared, &C::SetShared),
         BooleanProperty<C>(u"ShowLogoffDialog", &C::GetShowLogoffDialog, &C::SetShowLogoffDialog)});
    return info;
}

// ---- the component

template <class Face>
TKzMAPISessionT<Face>::TKzMAPISessionT(TComponent* owner)
    : TKzMAPISessionProxy(owner), FThreadID(GetCurrentThreadId()), FMAPIInfo(MakeRef<TKzMAPIInfo>(this, 0)),
      FLogonInfo(std::make_unique<TKzMAPILogonInfoT<Face>>(this)),
      FLogoffInfo(std::make_unique<TKzMAPILogoffInfoT<Face>>(this))
{
    KzDisableSilentServerExceptions();
    std::lock_guard lock(Sessions<Face>().Lock);
    Sessions<Face>().Items.push_back(this);
}

template <class Face>
TKzMAPISessionT<Face>::~TKzMAPISessionT()
{
    try {
        ReleaseIntSession();
    } catch (...) {
        desktop::HandleException(this);
    }
    {
        std::lock_guard lock(Sessions<Face>().Lock);
        std::erase(Sessions<Face>().Items, this);
    }
    FMAPIInfo = nullptr;
}

template <class Face>
const TClassInfo& TKzMAPISessionT<Face>::StaticClassInfo()
{
    using C = TKzMAPISessionT<Face>;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TKzMAPISession",
        {PersistentProperty<C>(u"LogonInfo", &C::GetLogonInfo),
         PersistentProperty<C>(u"LogoffInfo", &C::GetLogoffInfo),
         StringProperty<C>(u"MAPIClient", &C::GetMAPIClient, &C::SetMAPIClient).NeverStored(),
         EventProperty<C>(u"OnBeforeLogon", &C::OnBeforeLogon, &C::OnBeforeLogon),
         EventProperty<C>(u"OnAfterLogon", &C::OnAfterLogon, &C::OnAfterLogon),
         EventProperty<C>(u"OnBeforeLogoff", &C::OnBeforeLogoff, &C::OnBeforeLogoff),
         EventProperty<C>(u"OnAfterLogoff", &C::OnAfterLogoff, &C::OnAfterLogoff)});
    return info;
}

template <class Face>
HRESULT TKzMAPISessionT<Face>::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IKzMAPISession::IID || iid == IDispatch::IID) {
        try {
            Ref<IKzMAPISession> s = GetIntSession();
            return s->QueryInterface(iid, out);
        } catch (...) {
            return SafeCallException();
        }
    }
    if (iid == IKzMAPISessionDEvents::IID || iid == IInterface::IID) {
        *out = static_cast<IKzMAPISessionDEvents*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

template <class Face>
TKzMAPIString TKzMAPISessionT<Face>::GetVersion() const
{
    return Format(u"%d.%d.%d.%d 64-bit", {8, 2, 3, 13});
}

template <class Face>
Ref<IKzMAPISession> TKzMAPISessionT<Face>::GetIntSession()
{
    if (!FIntSession) FIntSession = CreateIntSession();
    return FIntSession;
}

template <class Face>
Ref<IKzMAPISession> TKzMAPISessionT<Face>::CreateIntSession()
{
    std::vector<TKzMAPIClient> clients = KzGetMAPIClients();
    const TKzMAPIClient* chosen = nullptr;
    auto named = [&](const String& name) -> const TKzMAPIClient* {
        for (const TKzMAPIClient& c : clients)
            if (c.Name == name) return &c;
        return nullptr;
    };
    chosen = named(FMAPIClient.empty() ? String(u"Microsoft Outlook") : FMAPIClient);
    if (!chosen) chosen = named(u"Microsoft Outlook");
    if (!chosen && FMAPIClient.empty() && !clients.empty()) chosen = &clients.front();
    if (!chosen) {
        if (FMAPIClient.empty())
            throw Exception(u"No valid MAPI client specified and no compatible MAPI client has been found!");
        throw Exception(Format(u"No MAPI info found for %s!", {FMAPIClient}));
    }
    bool served = !chosen->HostBitness;
    String expected = GetVersion();
    if (served)
        expected = expected.substr(0, expected.find(u' ')) + (sizeof(void*) == 8 ? u" 32-bit" : u" 64-bit");
    Ref<IKzMAPISession> session = served ? CoSessionCreate() : TKzMAPISessionBase::Create();
    // The session shows this library's dialog and viewers, whichever other library the host loaded.
    KzSetSessionLibrary(session.Get(), Face::LibraryName());
    String version;
    MAPICheck(session->Get_Version(version));
    if (version != expected) {
        const String crlf = u"\r\n";
        throw CreateKzMAPIException(
            kVersionMismatch,
            u"%s.GetIntSession failed!" + crlf + crlf +
                u"The requested version of the Zumo MAPI COM Server (%s) does not match the returned version "
                u"(%s)!" +
                crlf + u"Please install and register the correct COM Server to solve this problem!" + crlf +
                crlf +
                u"The Zumo MAPI COM Server is needed to use MAPI in a \"Cross-Bitness\" environment (=where "
                u"the "
                u"bitness of the MAPI dll is different than the bitness of the host application)!" +
                crlf + crlf +
                u"Please contact your software vendor, which can copy the required 'KzZumoMAPI64.exe' and/or "
                u"'KzZumoMAPI32.exe' to this system and register it by executing it once using "
                u"administrative "
                u"rights and '/regserver' (without quotes) as parameter.",
            {ClassName(), expected, version});
    }
    try {
        PushOptions(*session);
        KzInterfaceConnect(session.Get(), IKzMAPISessionDEvents::IID,
                           static_cast<IKzMAPISessionDEvents*>(this), FDconn);
        if (served) {
            Ref<IInterface> dropped;
            MAPICheck(session->GetServerObject(dropped));
        }
    } catch (...) {
        if (FDconn) KzInterfaceDisconnect(session.Get(), IKzMAPISessionDEvents::IID, FDconn);
        FIntLogonInfo = nullptr;
        FIntLogoffInfo = nullptr;
        throw;
    }
    return session;
}

template <class Face>
void TKzMAPISessionT<Face>::PushOptions(IKzMAPISession& session)
{
    Ref<IKzMAPILogonInfo> logon;
    MAPICheck(session.Get_LogonInfo(logon));
    for (IKzMAPILogonInfo::TOption o : kPushOrder)
        MAPICheck(logon->SetOption(o, ToWordBool(FLogonInfo->FOptions[o])));
    MAPICheck(logon->Set_ProfileName(FLogonInfo->FProfileName));
    MAPICheck(logon->Set_Password(FLogonInfo->FPassword));
    Ref<IKzMAPILogoffInfo> logoff;
    MAPICheck(session.Get_LogoffInfo(logoff));
    MAPICheck(logoff->Set_Shared(ToWordBool(FLogoffInfo->FShared)));
    MAPICheck(logoff->Set_ShowLogoffDialog(ToWordBool(FLogoffInfo->FShowLogoffDialog)));
    MAPICheck(session.Set_MAPIClient(FMAPIClient));
    FIntLogonInfo = logon;
    FIntLogoffInfo = logoff;
}

template <class Face>
void TKzMAPISessionT<Face>::ReleaseIntSession()
{
    if (!FIntSession) return;
    Ref<IKzMAPISession> session = FIntSession;
    KzInterfaceDisconnect(session.Get(), IKzMAPISessionDEvents::IID, FDconn);
    FIntLogonInfo = nullptr;
    FIntLogoffInfo = nullptr;
    FIntSession = nullptr;
    WordBool active = kzFalse;
    if (Succeeded(session->Get_Active(active)) && active) MAPICheck(session->Logoff());
}

template <class Face>
bool TKzMAPISessionT<Face>::GetActive()
{
    if (!FIntSession) return false;
    WordBool active = kzFalse;
    MAPICheck(FIntSession->Get_Active(active));
    return active != kzFalse;
}

template <class Face>
void TKzMAPISessionT<Face>::SetActive(bool value)
{
    value ? Logon() : Logoff();
}

template <class Face>
String TKzMAPISessionT<Face>::GetMAPIClient() const
{
    if (!FIntSession) return FMAPIClient;
    String v;
    MAPICheck(FIntSession->Get_MAPIClient(v));
    return v;
}

template <class Face>
void TKzMAPISessionT<Face>::SetMAPIClient(const String& value)
{
    if (GetActive())
        throw CreateKzMAPIException(
            E_FAIL, u"%s.SetMAPIClient failed, because the session is already active. Please logoff first!",
            {ClassName()});
    if (!value.empty()) {
        std::vector<String> installed = SplitCommaText(LowerCase(KzGetMAPIInfo().Clients));
        if (std::find(installed.begin(), installed.end(), LowerCase(value)) == installed.end()) {
            FMAPIClient.clear();
            throw CreateKzMAPIException(E_FAIL,
                                        u"%s.SetMAPIClient failed. \"%s\" is not installed on this system!",
                                        {ClassName(), value});
        }
    }
    if (FIntSession) {
        WordBool a = kzFalse, b = kzFalse;
        MAPICheck(FIntSession->Get_ClientLibraryLoaded(a));
        if (a) MAPICheck(FIntSession->ReleaseClientLibrary());
        MAPICheck(FIntSession->Get_OutlookBound(b));
        if (b) MAPICheck(FIntSession->ReleaseOutlook());
        if (a || b) ReleaseIntSession();
    }
    FMAPIClient = value;
    String client = value.empty() ? FMAPIInfo->DefaultClient() : value;
    if (!client.empty()) FLogonInfo->SetUseExtendedMAPI(SupportsExtendedMAPI(client));
}

template <class Face>
bool TKzMAPISessionT<Face>::SupportsExtendedMAPI(const String& client)
{
    String c = LowerCase(client);
    return c == u"microsoft outlook" || c == u"exchangemapi";
}

template <class Face>
LongWord TKzMAPISessionT<Face>::GetParentWindowHandle()
{
    LongWord h = 0;
    MAPICheck(GetIntSession()->Get_ParentWindowHandle(h));
    return h;
}
template <class Face>
void TKzMAPISessionT<Face>::SetParentWindowHandle(LongWord handle)
{
    MAPICheck(GetIntSession()->Set_ParentWindowHandle(handle));
}

// Forwarded operations: each makes the internal session when needed.
template <class Face>
void TKzMAPISessionT<Face>::Logon()
{
    MAPICheck(GetIntSession()->Logon());
}
template <class Face>
void TKzMAPISessionT<Face>::Logoff()
{
    if (FIntSession) MAPICheck(FIntSession->Logoff());
}
template <class T, class F>
Ref<T> Call(Ref<IKzMAPISession> s, F f)
{
    Ref<T> out;
    MAPICheck(f(*s, out));
    return out;
}
template <class Face>
Ref<IKzMAPIAdminServices> TKzMAPISessionT<Face>::GetAdminServices()
{
    return Call<IKzMAPIAdminServices>(GetIntSession(),
                                      [](auto& s, auto& o) { return s.GetAdminServices(o); });
}
template <class Face>
Ref<IKzMAPIProfileAdmin> TKzMAPISessionT<Face>::GetProfileAdmin()
{
    return Call<IKzMAPIProfileAdmin>(GetIntSession(), [](auto& s, auto& o) { return s.GetProfileAdmin(o); });
}
template <class Face>
Ref<IKzMAPIStatusTable> TKzMAPISessionT<Face>::GetStatusTable()
{
    return Call<IKzMAPIStatusTable>(GetIntSession(), [](auto& s, auto& o) { return s.GetStatusTable(o); });
}
template <class Face>
Ref<IKzMAPITable> TKzMAPISessionT<Face>::GetMsgStoresTable()
{
    return Call<IKzMAPITable>(GetIntSession(), [](auto& s, auto& o) { return s.GetMsgStoresTable(o); });
}
template <class Face>
String TKzMAPISessionT<Face>::GetDefaultProfile()
{
    String v;
    MAPICheck(GetIntSession()->GetDefaultProfile(v));
    return v;
}
template <class Face>
String TKzMAPISessionT<Face>::GetProfiles(const String& delimiter)
{
    String v;
    MAPICheck(GetIntSession()->GetProfiles(delimiter, v));
    return v;
}
template <class Face>
bool TKzMAPISessionT<Face>::HasDefaultProfile()
{
    WordBool v = kzFalse;
    MAPICheck(GetIntSession()->HasDefaultProfile(v));
    return v != kzFalse;
}
template <class Face>
IKzMAPISessionInfo TKzMAPISessionT<Face>::GetSessionInfo()
{
    IKzMAPISessionInfo v;
    MAPICheck(GetIntSession()->GetSessionInfo(v));
    return v;
}
template <class Face>
void TKzMAPISessionT<Face>::FlushQueues(TKzMAPIFlushFlags flags)
{
    MAPICheck(GetIntSession()->FlushQueues(flags));
}
template <class Face>
Ref<IKzMAPIProfSect> TKzMAPISessionT<Face>::OpenProfileSection(const TKzMAPIEntryID& uid,
                                                               TKzMAPIAccessLevel level)
{
    return Call<IKzMAPIProfSect>(GetIntSession(),
                                 [&](auto& s, auto& o) { return s.OpenProfileSection(uid, level, o); });
}
template <class Face>
Ref<IKzMAPIMsgStore> TKzMAPISessionT<Face>::OpenMsgStore(const TKzMAPIEntryID& id, TKzMAPIAccessLevel level,
                                                         bool forceOnline, bool temporary)
{
    return Call<IKzMAPIMsgStore>(GetIntSession(), [&](auto& s, auto& o) {
        return s.OpenMsgStore(id, level, ToWordBool(forceOnline), ToWordBool(temporary), o);
    });
}
template <class Face>
Ref<IKzMAPIMsgStore> TKzMAPISessionT<Face>::OpenDefaultMsgStore(TKzMAPIAccessLevel level, bool forceOnline)
{
    return Call<IKzMAPIMsgStore>(GetIntSession(), [&](auto& s, auto& o) {
        return s.OpenDefaultMsgStore(level, ToWordBool(forceOnline), o);
    });
}
template <class Face>
Ref<IInterface> TKzMAPISessionT<Face>::OpenEntry(const TKzMAPIEntryID& id, const TGUID& iid, Integer flags,
                                                 TKzMAPIObjectType& objType)
{
    return Call<IInterface>(GetIntSession(), [&](auto& s, auto& o) {
        return s.OpenEntryByInterface(id, iid, flags, objType, o);
    });
}
template <class Face>
Ref<IKzMAPIWrapper> TKzMAPISessionT<Face>::OpenEntry(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType,
                                                     TKzMAPIAccessLevel level, bool forceOnline)
{
    return Call<IKzMAPIWrapper>(GetIntSession(), [&](auto& s, auto& o) {
        return s.OpenEntry(id, objType, level, ToWordBool(forceOnline), o);
    });
}
template <class Face>
Ref<IKzMAPIWrapper> TKzMAPISessionT<Face>::FindEntry(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType,
                                                     TKzMAPIAccessLevel level, bool forceOnline)
{
    return Call<IKzMAPIWrapper>(GetIntSession(), [&](auto& s, auto& o) {
        return s.FindEntry(id, objType, level, ToWordBool(forceOnline), o);
    });
}
template <class Face>
Ref<IKzMAPIExchangeManageStore> TKzMAPISessionT<Face>::OpenExchangeManageStore()
{
    return Call<IKzMAPIExchangeManageStore>(GetIntSession(),
                                            [](auto& s, auto& o) { return s.OpenExchangeManageStore(o); });
}
template <class Face>
Ref<IKzMAPIMsgStore> TKzMAPISessionT<Face>::OpenOtherUsersMsgStore(const String& userDN,
                                                                   TKzMAPIAccessLevel level,
                                                                   bool takeOwnership, bool useAdminPrivilige)
{
    return Call<IKzMAPIMsgStore>(GetIntSession(), [&](auto& s, auto& o) {
        return s.OpenOtherUsersMsgStore(userDN, level, ToWordBool(takeOwnership),
                                        ToWordBool(useAdminPrivilige), o);
    });
}
template <class Face>
Ref<IKzMAPIAddressBook> TKzMAPISessionT<Face>::OpenAddressBook(bool suppressDialogs)
{
    return Call<IKzMAPIAddressBook>(
        GetIntSession(), [&](auto& s, auto& o) { return s.OpenAddressBook(ToWordBool(suppressDialogs), o); });
}
template <class Face>
Ref<IKzMAPIFormManager> TKzMAPISessionT<Face>::GetFormManager()
{
    return Call<IKzMAPIFormManager>(GetIntSession(), [](auto& s, auto& o) { return s.GetFormManager(o); });
}
template <class Face>
Ref<IKzMAPIPropList> TKzMAPISessionT<Face>::CreatePropList()
{
    return Call<IKzMAPIPropList>(GetIntSession(), [](auto& s, auto& o) { return s.CreatePropList(o); });
}
template <class Face>
Ref<IKzMAPIEntryIDList> TKzMAPISessionT<Face>::CreateEntryIDList()
{
    return Call<IKzMAPIEntryIDList>(GetIntSession(), [](auto& s, auto& o) { return s.CreateEntryIDList(o); });
}
template <class Face>
Ref<IKzMAPIPropValueList> TKzMAPISessionT<Face>::CreatePropValueList()
{
    return Call<IKzMAPIPropValueList>(GetIntSession(),
                                      [](auto& s, auto& o) { return s.CreatePropValueList(o); });
}
template <class Face>
Ref<IKzMAPIValueList> TKzMAPISessionT<Face>::CreateValueList()
{
    return Call<IKzMAPIValueList>(GetIntSession(), [](auto& s, auto& o) { return s.CreateValueList(o); });
}
template <class Face>
TKzMAPIPropDefID TKzMAPISessionT<Face>::RegisterProp(const TKzMAPIPropDef& def)
{
    if (!FLogonInfo->GetUseExtendedMAPI())
        throw CreateKzMAPIException(kSimpleMAPIOnly, u"%s.%s is not supported by Simple MAPI!",
                                    {ClassName(), u"RegisterProp"});
    TKzMAPIPropDefID id = 0;
    MAPICheck(GetIntSession()->RegisterProp(def, id));
    return id;
}
template <class Face>
Ref<IKzMAPIMessage> TKzMAPISessionT<Face>::CreateMessage(TKzMAPIFolderType folderType, bool save)
{
    return Call<IKzMAPIMessage>(
        GetIntSession(), [&](auto& s, auto& o) { return s.CreateMessage(folderType, ToWordBool(save), o); });
}
template <class Face>
bool TKzMAPISessionT<Face>::CompareEntryIDs(const TKzMAPIEntryID& a, const TKzMAPIEntryID& b)
{
    WordBool v = kzFalse;
    MAPICheck(GetIntSession()->CompareEntryIDs(a, b, v));
    return v != kzFalse;
}
template <class Face>
TKzMAPIEntryID TKzMAPISessionT<Face>::GetDefaultMsgStoreID()
{
    TKzMAPIEntryID v;
    MAPICheck(GetIntSession()->GetDefaultMsgStoreID(v));
    return v;
}
template <class Face>
TKzMAPIEntryID TKzMAPISessionT<Face>::GetPublicFoldersMsgStoreID()
{
    TKzMAPIEntryID v;
    MAPICheck(GetIntSession()->GetPublicFoldersMsgStoreID(v));
    return v;
}
template <class Face>
HRESULT TKzMAPISessionT<Face>::CreateMsgFile(const String& fileName, const String& templateName,
                                             Ref<IKzMAPIMessage>& out)
{
    out = nullptr;
    return Guard([&] { MAPICheck(GetIntSession()->CreateMsgFile(fileName, templateName, out)); });
}
template <class Face>
HRESULT TKzMAPISessionT<Face>::OpenMsgFile(const String& fileName, Ref<IKzMAPIMessage>& out)
{
    out = nullptr;
    return Guard([&] { MAPICheck(GetIntSession()->OpenMsgFile(fileName, out)); });
}

// ---- the session's events and questions

template <class Face>
HRESULT TKzMAPISessionT<Face>::SafeCallException() noexcept
{
    HRESULT hr = KzHandleSafeCallException();
    return Failed(hr) ? hr : E_UNEXPECTED;
}

template <class Face>
template <class F>
HRESULT TKzMAPISessionT<Face>::Guard(F work) noexcept
{
    try {
        work();
        return S_OK;
    } catch (...) {
        return SafeCallException();
    }
}

template <class Face>
HRESULT TKzMAPISessionT<Face>::BeforeLogon(IKzMAPISession*)
{
    return Guard([&] {
        if (OnBeforeLogon) OnBeforeLogon(this);
    });
}
template <class Face>
HRESULT TKzMAPISessionT<Face>::AfterLogon(IKzMAPISession*)
{
    return Guard([&] {
        if (OnAfterLogon) OnAfterLogon(this);
    });
}
template <class Face>
HRESULT TKzMAPISessionT<Face>::BeforeLogoff(IKzMAPISession*)
{
    return Guard([&] {
        if (OnBeforeLogoff) OnBeforeLogoff(this);
    });
}
template <class Face>
HRESULT TKzMAPISessionT<Face>::AfterLogoff(IKzMAPISession*)
{
    return Guard([&] {
        if (OnAfterLogoff) OnAfterLogoff(this);
    });
}
template <class Face>
HRESULT TKzMAPISessionT<Face>::GetParentWindow(IKzMAPISession*, LongWord& handle)
{
    return Guard([&] { handle = Face::ParentWindow(); });
}
template <class Face>
HRESULT TKzMAPISessionT<Face>::GetProcessID(IKzMAPISession*, LongWord& first, LongWord& second)
{
    return Guard([&] {
        first = kServerProcessTag;
        second = GetCurrentProcessId();
    });
}
template <class Face>
HRESULT TKzMAPISessionT<Face>::GetAppHandle(IKzMAPISession*, LongWord& handle)
{
    return Guard([&] { handle = Face::AppHandle(); });
}

template <class Face>
HRESULT TKzMAPISessionT<Face>::OutlookFlushQueues(IKzMAPISession*, TKzMAPIFlushFlags flags)
{
    return Guard([&] { Face::FlushOutlook(*this, flags); });
}

template <class Face>
Ref<IKzMAPISession> SingletonSession()
{
    {
        std::lock_guard lock(Sessions<Face>().Lock);
        for (TKzMAPISessionT<Face>* s : Sessions<Face>().Items)
            if (s->ThreadID() == GetCurrentThreadId()) return s->GetIntSession();
    }
    auto* session = new TKzMAPISessionT<Face>(nullptr); // lives on for its thread, found by later calls
    return session->GetIntSession();
}

} // namespace kz::mapi
