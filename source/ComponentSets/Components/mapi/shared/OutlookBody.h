// The Outlook send/receive driver; one body for both faces. Included inside the face's namespace
// by the face's driver header.

enum class TKzSyncObjectState
{
    olSyncStopped,
    olSyncStarted
};

class TKzOutlookSyncObject;
class TKzOutlookSyncObjects;

using TKzSyncObjectEvent = std::function<void(TKzOutlookSyncObject* sender)>;
using TKzSyncObjectProgress = std::function<void(TKzOutlookSyncObject* sender, TKzSyncObjectState state,
                                                 const String& description, Integer value, Integer max)>;
using TKzSyncObjectOnError =
    std::function<void(TKzOutlookSyncObject* sender, HRESULT code, const String& description, bool& handled)>;

/// The IID of Outlook's SyncObjectEvents dispatch interface.
constexpr TGUID KzSyncObjectEventIID = TGUID::Parse("{00063085-0000-0000-C000-000000000046}");

/// The clock of the blocking flush's silence limit; tests replace it (nullptr: the system's).
KZ_EXPORT void KzSetOutlookSyncClock(std::function<TDateTime()> clock);

/// The face's way to reach the sync-object collection of a session.
struct KZ_EXPORT TOutlookFace
{
    static Variant SyncObjectsOf(IKzOutlook& outlook);
};

/// One Outlook sync object, connected as the sink of its events.
class KZ_EXPORT TKzOutlookSyncObject : public TComponent, public IDispatch
{
public:
    TKzOutlookSyncObject(TKzOutlookSyncObjects* owner, const Variant& syncObject);
    ~TKzOutlookSyncObject() override;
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
    TKzOutlookSyncObjects* FSyncObjects;
    Variant FSyncObject;
    LongWord FConnection = 0;
    bool FBusy = false;
    TDateTime FSyncProgressTime = 0;
};

/// Outlook's send/receive for a session: starts every sync object, or runs the explorer's
/// Send/Receive command when there is none. With DestroyAfterSync the object frees itself once its
/// last sync object has ended (or failed), outside the event.
class KZ_EXPORT TKzOutlookSyncObjects : public TObject
{
public:
    TKzOutlookSyncObjects(IKzMAPISession* session, Ref<IKzOutlook> outlookApp);
    ~TKzOutlookSyncObjects() override;
    /// Raises the kept error after a blocking run.
    void FlushQueues(bool blocking);
    bool GetDestroyAfterSync() const { return FDestroyAfterSync; }
    void SetDestroyAfterSync(bool v) { FDestroyAfterSync = v; }
    Integer Count() const { return static_cast<Integer>(FSyncObjects.size()); }
    TKzOutlookSyncObject& Items(Integer index) const;

    TKzSyncObjectEvent OnSyncStart;
    TKzSyncObjectProgress OnProgress;
    TKzSyncObjectOnError OnError;
    TKzSyncObjectEvent OnSyncEnd;

    virtual void DoSyncStart(TKzOutlookSyncObject* sender);
    virtual void DoProgress(TKzOutlookSyncObject* sender, TKzSyncObjectState state, const String& description,
                            Integer value, Integer max);
    virtual void DoError(TKzOutlookSyncObject* sender, HRESULT code, const String& description);
    virtual void DoSyncEnd(TKzOutlookSyncObject* sender);

    desktop::HWND _WindowHandle = 0;

private:
    desktop::LRESULT WndProc(desktop::UINT message, desktop::WPARAM wParam, desktop::LPARAM lParam);
    void PostDestroyCheck();
    bool FDestroyAfterSync = false;
    Ref<IKzOutlook> FOutlookApp;
    std::vector<std::unique_ptr<TKzOutlookSyncObject>> FSyncObjects;
    Variant FOleSyncObjects;
    HRESULT FErrorCode = 0;
    String FErrorMsg;
};

/// Runs Outlook's send/receive for a session; a blocking run waits and raises an unhandled error.
KZ_EXPORT void OutlookFlushQueus(IKzMAPISession* session, bool blocking);
