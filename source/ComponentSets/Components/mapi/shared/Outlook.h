#pragma once
// Outlook's send/receive for MAPI sessions of both faces: one body, a template over the face type
// of the session component (see Session.h), which finds the sync-object collection its own way.
#include <kz/desktop/Messages.h>
#include <kz/mail/MailCore.h>
#include <kz/rtl/Classes.h>
#include <kz/rtl/DateTime.h>

#include <functional>
#include <memory>

namespace kz::mapi {

enum class TKzSyncObjectState
{
    olSyncStopped,
    olSyncStarted
};

template <class Face>
class TKzOutlookSyncObjectT;
template <class Face>
class TKzOutlookSyncObjectsT;

template <class Face>
using TKzSyncObjectEventT = std::function<void(TKzOutlookSyncObjectT<Face>* sender)>;
template <class Face>
using TKzSyncObjectProgressT =
    std::function<void(TKzOutlookSyncObjectT<Face>* sender, TKzSyncObjectState state,
                       const String& description, Integer value, Integer max)>;
template <class Face>
using TKzSyncObjectOnErrorT = std::function<void(TKzOutlookSyncObjectT<Face>* sender, HRESULT code,
                                                 const String& description, bool& handled)>;

/// The IID of Outlook's SyncObjectEvents dispatch interface.
constexpr TGUID KzSyncObjectEventIID = TGUID::Parse("{00063085-0000-0000-C000-000000000046}");

/// One Outlook sync object, connected as the sink of its events.
template <class Face>
class KZ_EXPORT TKzOutlookSyncObjectT : public TComponent, public IDispatch
{
public:
    TKzOutlookSyncObjectT(TKzOutlookSyncObjectsT<Face>* owner, const Variant& syncObject);
    ~TKzOutlookSyncObjectT() override;
    const Variant& Get_SyncObject() const { return FSyncObject; }
    bool Busy() const { return FBusy; }
    void Start();
    void Stop();
    /// Runs the sync object and waits until it ends, fails or stays silent for 15 seconds.
    void Execute();

    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return 1; }
    LongWord _Release() override { return 1; }
    HRESULT GetTypeInfoCount(Integer& count) override { return count = 0, S_OK; }
    HRESULT GetTypeInfo(Integer, LCID, Ref<IInterface>&) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const TGUID&, const std::vector<String>&, LCID, std::vector<DISPID>&) override
    {
        return E_NOTIMPL;
    }
    /// The events, delivered one at a time under the process-wide lock. An exception of a host's
    /// handler goes to the application's exception handling.
    HRESULT Invoke(DISPID dispId, const TGUID& iid, LCID lcid, Word flags, TDispParams& params,
                   Variant* result, TExcepInfo* excepInfo, LongWord* argErr) override;

private:
    TKzOutlookSyncObjectsT<Face>* FSyncObjects;
    Variant FSyncObject;
    LongWord FConnection = 0;
    bool FBusy = false;
    TDateTime FSyncProgressTime = 0;
};

/// Outlook's send/receive for a session: starts every sync object, or runs the explorer's
/// Send/Receive command when there is none. With DestroyAfterSync the object frees itself once its
/// last sync object has ended (or failed), outside the event.
template <class Face>
class KZ_EXPORT TKzOutlookSyncObjectsT : public TObject
{
public:
    TKzOutlookSyncObjectsT(IKzMAPISession* session, Ref<IKzOutlook> outlookApp);
    ~TKzOutlookSyncObjectsT() override;
    /// Raises the kept error after a blocking run.
    void FlushQueues(bool blocking);
    bool GetDestroyAfterSync() const { return FDestroyAfterSync; }
    void SetDestroyAfterSync(bool v) { FDestroyAfterSync = v; }
    Integer Count() const { return static_cast<Integer>(FSyncObjects.size()); }
    TKzOutlookSyncObjectT<Face>& Items(Integer index) const;

    TKzSyncObjectEventT<Face> OnSyncStart;
    TKzSyncObjectProgressT<Face> OnProgress;
    TKzSyncObjectOnErrorT<Face> OnError;
    TKzSyncObjectEventT<Face> OnSyncEnd;

    virtual void DoSyncStart(TKzOutlookSyncObjectT<Face>* sender);
    virtual void DoProgress(TKzOutlookSyncObjectT<Face>* sender, TKzSyncObjectState state,
                            const String& description, Integer value, Integer max);
    virtual void DoError(TKzOutlookSyncObjectT<Face>* sender, HRESULT code, const String& description);
    virtual void DoSyncEnd(TKzOutlookSyncObjectT<Face>* sender);

    desktop::HWND _WindowHandle = 0;

private:
    desktop::LRESULT WndProc(desktop::UINT message, desktop::WPARAM wParam, desktop::LPARAM lParam);
    void PostDestroyCheck();
    bool FDestroyAfterSync = false;
    Ref<IKzOutlook> FOutlookApp;
    std::vector<std::unique_ptr<TKzOutlookSyncObjectT<Face>>> FSyncObjects;
    Variant FOleSyncObjects;
    HRESULT FErrorCode = 0;
    String FErrorMsg;
};

/// Runs Outlook's send/receive for a session; a blocking run waits and raises an unhandled error.
template <class Face>
void FlushOutlookQueues(IKzMAPISession* session, bool blocking);

} // namespace kz::mapi
