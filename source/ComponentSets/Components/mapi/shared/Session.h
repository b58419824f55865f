#pragma once
// The session component, its option objects, the singleton session and the MAPI streams of both
// faces: one body, a template over a face type that answers what the faces do their own way.
//
// A face type supplies, as static members:
//   String LibraryName()                      the name under which it installs its hooks in the core
//   LongWord ParentWindow()                   the active form's window, else the main form's, else 0
//   LongWord AppHandle()                      the application's window (0 where there is none)
//   void FlushOutlook(session, flags)         the answer to the session's OutlookFlushQueues
//   bool RunFolderForm(impl)                  shows the folder dialog's form; true for OK
//   Variant SyncObjectsOf(outlook)            Outlook's sync-object collection of a session
//   void RegisterComponent(info)              registers a component class in the face's group
//   void ShowProperties(prop), ShowFields(t)  the face's viewers
#include <kz/base/Com.h>
#include <kz/mail/MailCore.h>
#include <kz/rtl/Classes.h>
#include <kz/rtl/Streams.h>

#include <functional>
#include <memory>

namespace kz::mapi {

using TNotifyEvent = TEvent<void(TObject* sender)>;

template <class Face>
class TKzMAPISessionT;

/// Logon options of a session component. Each getter answers the internal session's value while
/// one exists. `Password` is read from form files but never written to one; reading it back from
/// a live session answers only whether one is set.
template <class Face>
class KZ_EXPORT TKzMAPILogonInfoT : public TPersistent
{
public:
    explicit TKzMAPILogonInfoT(TKzMAPISessionT<Face>* owner) : FOwner(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    using TOption = IKzMAPILogonInfo::TOption;
    bool GetOption(TOption option) const;
    void SetOption(TOption option, bool value);
    String GetProfileName() const;
    void SetProfileName(const String& value);
    String GetPassword() const { return FPassword; }
    void SetPassword(const String& value);

    bool GetUseExtendedMAPI() const { return GetOption(IKzMAPILogonInfo::optUseExtendedMAPI); }
    void SetUseExtendedMAPI(bool v) { SetOption(IKzMAPILogonInfo::optUseExtendedMAPI, v); }

protected:
    void AssignTo(TPersistent& dest) const override;

private:
    friend class TKzMAPISessionT<Face>;
    TKzMAPISessionT<Face>* FOwner;
    bool FOptions[IKzMAPILogonInfo::optCount] = {};
    String FPassword, FProfileName;
};

/// Logoff options of a session component.
template <class Face>
class KZ_EXPORT TKzMAPILogoffInfoT : public TPersistent
{
public:
    explicit TKzMAPILogoffInfoT(TKzMAPISessionT<Face>* owner) : FOwner(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    bool GetShared() const;
    void SetShared(bool value);
    bool GetShowLogoffDialog() const;
    void SetShowLogoffDialog(bool value);

protected:
    void AssignTo(TPersistent& dest) const override;

private:
    friend class TKzMAPISessionT<Face>;
    TKzMAPISessionT<Face>* FOwner;
    bool FShared = false, FShowLogoffDialog = false;
};

/// The session component. It owns at most one internal session, made on first use: in the
/// process, or by the session server when the chosen client has the other bitness. It belongs to
/// the thread that made it. As an interface it is not counted: its owner frees it.
template <class Face>
class KZ_EXPORT TKzMAPISessionT : public TKzMAPISessionProxy, public IKzMAPISessionDEvents
{
public:
    explicit TKzMAPISessionT(TComponent* owner);
    ~TKzMAPISessionT() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return 1; }
    LongWord _Release() override { return 1; }

    LongWord ThreadID() const { return FThreadID; }
    bool HasIntSession() const override { return static_cast<bool>(FIntSession); }
    Ref<IKzMAPISession> GetIntSession() override;
    bool GetActive() override;
    void SetActive(bool value) override;

    Ref<IKzMAPIInfo> GetMAPIInfo() const { return FMAPIInfo; }
    TKzMAPIString GetVersion() const;
    TKzMAPILogonInfoT<Face>& GetLogonInfo() const { return *FLogonInfo; }
    void SetLogonInfo(const TKzMAPILogonInfoT<Face>& value) { FLogonInfo->Assign(&value); }
    TKzMAPILogoffInfoT<Face>& GetLogoffInfo() const { return *FLogoffInfo; }
    void SetLogoffInfo(const TKzMAPILogoffInfoT<Face>& value) { FLogoffInfo->Assign(&value); }
    String GetMAPIClient() const;
    /// Raises when the session is active or the client is not installed (then MAPIClient is empty).
    void SetMAPIClient(const String& value);
    static bool SupportsExtendedMAPI(const String& client);
    LongWord GetParentWindowHandle();
    void SetParentWindowHandle(LongWord handle);

    void Logon();
    /// Does nothing without an internal session; never makes one.
    void Logoff();
    Ref<IKzMAPIAdminServices> GetAdminServices();
    Ref<IKzMAPIProfileAdmin> GetProfileAdmin();
    Ref<IKzMAPIStatusTable> GetStatusTable();
    Ref<IKzMAPITable> GetMsgStoresTable();
    String GetDefaultProfile();
    String GetProfiles(const String& delimiter);
    bool HasDefaultProfile();
    IKzMAPISessionInfo GetSessionInfo();
    void FlushQueues(TKzMAPIFlushFlags flags);
    Ref<IKzMAPIProfSect> OpenProfileSection(const TKzMAPIEntryID& uid, TKzMAPIAccessLevel level);
    Ref<IKzMAPIMsgStore> OpenMsgStore(const TKzMAPIEntryID& id, TKzMAPIAccessLevel level, bool forceOnline,
                                      bool temporary);
    Ref<IKzMAPIMsgStore> OpenDefaultMsgStore(TKzMAPIAccessLevel level, bool forceOnline);
    Ref<IInterface> OpenEntry(const TKzMAPIEntryID& id, const TGUID& iid, Integer flags,
                              TKzMAPIObjectType& objType);
    Ref<IKzMAPIWrapper> OpenEntry(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType,
                                  TKzMAPIAccessLevel level, bool forceOnline);
    Ref<IKzMAPIWrapper> FindEntry(const TKzMAPIEntryID& id, TKzMAPIObjectType& objType,
                                  TKzMAPIAccessLevel level, bool forceOnline);
    Ref<IKzMAPIExchangeManageStore> OpenExchangeManageStore();
    Ref<IKzMAPIMsgStore> OpenOtherUsersMsgStore(const String& userDN, TKzMAPIAccessLevel level,
                                                bool takeOwnership, bool useAdminPrivilige);
    Ref<IKzMAPIAddressBook> OpenAddressBook(bool suppressDialogs);
    Ref<IKzMAPIFormManager> GetFormManager();
    Ref<IKzMAPIPropList> CreatePropList();
    Ref<IKzMAPIEntryIDList> CreateEntryIDList();
    Ref<IKzMAPIPropValueList> CreatePropValueList();
    Ref<IKzMAPIValueList> CreateValueList();
    /// Raises "not supported by Simple MAPI" without extended MAPI, before any session is made.
    TKzMAPIPropDefID RegisterProp(const TKzMAPIPropDef& def);
    Ref<IKzMAPIMessage> CreateMessage(TKzMAPIFolderType folderType, bool save);
    bool CompareEntryIDs(const TKzMAPIEntryID& a, const TKzMAPIEntryID& b);
    TKzMAPIEntryID GetDefaultMsgStoreID();
    TKzMAPIEntryID GetPublicFoldersMsgStoreID();
    /// Interface-call convention: the out value is cleared, a failure is answered as an HRESULT.
    HRESULT CreateMsgFile(const String& fileName, const String& templateName, Ref<IKzMAPIMessage>& out);
    HRESULT OpenMsgFile(const String& fileName, Ref<IKzMAPIMessage>& out);

    TNotifyEvent OnBeforeLogon, OnAfterLogon, OnBeforeLogoff, OnAfterLogoff;

    // The session's events and questions.
    HRESULT BeforeLogon(IKzMAPISession* session) override;
    HRESULT AfterLogon(IKzMAPISession* session) override;
    HRESULT BeforeLogoff(IKzMAPISession* session) override;
    HRESULT AfterLogoff(IKzMAPISession* session) override;
    HRESULT GetParentWindow(IKzMAPISession* session, LongWord& handle) override;
    HRESULT GetProcessID(IKzMAPISession* session, LongWord& first, LongWord& second) override;
    HRESULT GetAppHandle(IKzMAPISession* session, LongWord& handle) override;
    HRESULT OutlookFlushQueues(IKzMAPISession* session, TKzMAPIFlushFlags flags) override;

    /// The answer of the component's exception handler for the exception in flight.
    HRESULT SafeCallException() noexcept;
    /// Lets go of the internal session, logging an active one off.
    void ReleaseIntSession();

private:
    friend class TKzMAPILogonInfoT<Face>;
    friend class TKzMAPILogoffInfoT<Face>;
    Ref<IKzMAPISession> CreateIntSession();
    void PushOptions(IKzMAPISession& session);
    template <class F>
    HRESULT Guard(F work) noexcept;

    LongWord FThreadID;
    Ref<IKzMAPISession> FIntSession;
    Ref<IKzMAPILogonInfo> FIntLogonInfo;
    Ref<IKzMAPILogoffInfo> FIntLogoffInfo;
    String FMAPIClient;
    Ref<IKzMAPIInfo> FMAPIInfo;
    std::unique_ptr<TKzMAPILogonInfoT<Face>> FLogonInfo;
    std::unique_ptr<TKzMAPILogoffInfoT<Face>> FLogoffInfo;
    LongWord FDconn = 0;
};

/// The session of the calling thread: the internal session of the first session component of the
/// face made on this thread, or of a new one that stays alive for the thread.
template <class Face>
Ref<IKzMAPISession> SingletonSession();

/// Marks a stream as one of the MAPI stream classes.
struct KZ_EXPORT IKzMAPIStream : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{A4DF2DB3-D4E8-4C85-853D-CFAFDF32356C}");

protected:
    ~IKzMAPIStream() = default;
};

/// A framework stream that MAPI can use as IStream: the IStream calls go to an adapter over the
/// stream itself, so both views share one position. Interface references never free the stream.
template <class TBase>
class TKzMAPIStreamOf : public TBase, public IKzMAPIStream, public IStream
{
public:
    template <class... A>
    explicit TKzMAPIStreamOf(A&&... args)
        : TBase(std::forward<A>(args)...), FStreamAdapter(MakeRef<TKzMAPIStreamAdapter>(*this))
    {
    }
    ~TKzMAPIStreamOf() override { FStreamAdapter = nullptr; }
    /// The stream's own interfaces first, then those of its adapter.
    HRESULT QueryInterface(const TGUID& iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IKzMAPIStream::IID)
            *out = static_cast<IKzMAPIStream*>(this);
        else if (iid == IStream::IID || iid == IInterface::IID)
            *out = static_cast<IStream*>(this);
        return *out ? S_OK : FStreamAdapter->QueryInterface(iid, out);
    }
    LongWord _AddRef() override { return 1; }
    LongWord _Release() override { return 1; }
    HRESULT Read(void* data, LongWord count, LongWord* read) override
    {
        return FStreamAdapter->Read(data, count, read);
    }
    HRESULT Write(const void* data, LongWord count, LongWord* written) override
    {
        return FStreamAdapter->Write(data, count, written);
    }
    HRESULT Seek(Int64 move, LongWord origin, UInt64* position) override
    {
        return FStreamAdapter->Seek(move, origin, position);
    }
    HRESULT SetSize(UInt64 size) override { return FStreamAdapter->SetSize(size); }
    HRESULT CopyTo(IStream* dest, UInt64 count, UInt64* read, UInt64* written) override
    {
        return FStreamAdapter->CopyTo(dest, count, read, written);
    }
    HRESULT Commit(LongWord flags) override { return FStreamAdapter->Commit(flags); }
    HRESULT Revert() override { return FStreamAdapter->Revert(); }
    HRESULT LockRegion(UInt64 offset, UInt64 count, LongWord type) override
    {
        return FStreamAdapter->LockRegion(offset, count, type);
    }
    HRESULT UnlockRegion(UInt64 offset, UInt64 count, LongWord type) override
    {
        return FStreamAdapter->UnlockRegion(offset, count, type);
    }
    HRESULT Stat(TStatStg& stat, LongWord flags) override { return FStreamAdapter->Stat(stat, flags); }
    HRESULT Clone(Ref<IStream>& out) override { return FStreamAdapter->Clone(out); }
    using TBase::Read;
    using TBase::Seek;
    using TBase::SetSize;
    using TBase::Write;

private:
    Ref<TKzMAPIStreamAdapter> FStreamAdapter;
};

/// A memory stream that MAPI can use as IStream.
template <class Face>
class KZ_EXPORT TKzMAPIMemoryStreamT : public TKzMAPIStreamOf<TMemoryStream>
{
public:
    TKzMAPIMemoryStreamT() = default;
};

/// A file stream that MAPI can use as IStream; it opens the file as the framework's file stream.
template <class Face>
class KZ_EXPORT TKzMAPIFileStreamT : public TKzMAPIStreamOf<TFileStream>
{
public:
    TKzMAPIFileStreamT(const String& fileName, LongWord mode) : TKzMAPIStreamOf(fileName, mode) {}
    /// Rights are the system's sharing rights; files here are opened with the process's defaults.
    TKzMAPIFileStreamT(const String& fileName, LongWord mode, LongWord) : TKzMAPIStreamOf(fileName, mode) {}
};

} // namespace kz::mapi
