#pragma once
// The members of the Outlook driver; included by each face's driver module, which instantiates
// them once for its face.
#include "Outlook.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/System.h>

#include <mutex>

namespace kz::mapi {

namespace {
constexpr DISPID kSyncStart = 0xF001, kProgress = 0xF002, kOnError = 0xF003, kSyncEnd = 0xF004;
constexpr desktop::UINT kDestroyCheck = desktop::WM_USER + 1;
constexpr double kSilenceLimitSeconds = 15;
constexpr LongWord kWaitStepMs = 100;
constexpr Integer olFolderInbox = 6;
constexpr Integer kSendReceiveControl = 5488, kSendReceiveAllControl = 7095;

std::function<TDateTime()>& SyncClock()
{
    static std::function<TDateTime()> clock;
    return clock;
}
TDateTime SyncNow()
{
    return SyncClock() ? SyncClock()() : Now();
}
/// Marks a sync object not busy when it goes.
struct TEndsBusy
{
    bool& Busy;
    ~TEndsBusy() { Busy = false; }
};

std::recursive_mutex& EventLock()
{
    static auto* lock = new std::recursive_mutex; // serialises every sync event of the process
    return *lock;
}

/// Replaces the clock of the blocking flush's silence limit (nullptr: the system's).
void SetOutlookSyncClock(std::function<TDateTime()> clock)
{
    SyncClock() = std::move(clock);
}
} // namespace

template <class Face>
TKzOutlookSyncObjectT<Face>::TKzOutlookSyncObjectT(TKzOutlookSyncObjectsT<Face>* owner,
                                                   const Variant& syncObject)
    : TComponent(nullptr), FSyncObjects(owner), FSyncObject(syncObject)
{
    KzInterfaceConnect(syncObject.AsInterface().Get(), KzSyncObjectEventIID, static_cast<IDispatch*>(this),
                       FConnection);
}

template <class Face>
TKzOutlookSyncObjectT<Face>::~TKzOutlookSyncObjectT()
{
    try {
        if (FBusy) Stop();
    } catch (...) {
        desktop::HandleException(this);
    }
    KzInterfaceDisconnect(FSyncObject.AsInterface().Get(), KzSyncObjectEventIID, FConnection);
    FSyncObject = Variant();
}

template <class Face>
HRESULT TKzOutlookSyncObjectT<Face>::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IDispatch::IID || iid == KzSyncObjectEventIID || iid == IInterface::IID) {
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

template <class Face>
void TKzOutlookSyncObjectT<Face>::Start()
{
    FBusy = true;
    OleInvoke(FSyncObject, u"Start");
}

template <class Face>
void TKzOutlookSyncObjectT<Face>::Stop()
{
    try {
        OleInvoke(FSyncObject, u"Stop");
    } catch (...) {
        FBusy = false;
        throw;
    }
    FBusy = false;
}

template <class Face>
void TKzOutlookSyncObjectT<Face>::Execute()
{
    FSyncProgressTime = SyncNow();
    try {
        Start();
        while (FBusy && (SyncNow() - FSyncProgressTime) * 86400 < kSilenceLimitSeconds) {
            desktop::ProcessMessages();
            while (desktop::HandleOneMessage()) {
            }
            if (FBusy) Sleep(kWaitStepMs);
        }
        if (FBusy) Stop();
    } catch (...) {
        FBusy = false;
        throw;
    }
    FBusy = false;
}

template <class Face>
HRESULT TKzOutlookSyncObjectT<Face>::Invoke(DISPID dispId, const TGUID&, LCID, Word, TDispParams& params,
                                            Variant*, TExcepInfo*, LongWord*)
{
    std::lock_guard lock(EventLock());
    auto arg = [&](std::size_t fromFirst) -> const Variant& {
        static const Variant empty;
        // The parameter array holds the last argument first.
        return fromFirst < params.Args.size() ? params.Args[params.Args.size() - 1 - fromFirst] : empty;
    };
    desktop::Guarded(this, [&] {
        switch (dispId) {
        case kSyncStart:
            FSyncObjects->DoSyncStart(this);
            break;
        case kProgress:
            FSyncProgressTime = SyncNow();
            FSyncObjects->DoProgress(this, static_cast<TKzSyncObjectState>(arg(0).AsInteger()),
                                     arg(1).AsString(), arg(2).AsInteger(), arg(3).AsInteger());
            break;
        case kOnError: {
            TEndsBusy ends{FBusy}; // also when the handler fails
            FSyncObjects->DoError(this, arg(0).AsInteger(), arg(1).AsString());
            break;
        }
        case kSyncEnd: {
            TEndsBusy ends{FBusy};
            FSyncObjects->DoSyncEnd(this);
            break;
        }
        default:
            break;
        }
    });
    return S_OK;
}

// ---- the collection

template <class Face>
TKzOutlookSyncObjectsT<Face>::TKzOutlookSyncObjectsT(IKzMAPISession* session, Ref<IKzOutlook> outlookApp)
{
    _WindowHandle = desktop::AllocateHWnd([this](desktop::UINT message, desktop::WPARAM w,
                                                 desktop::LPARAM l) { return WndProc(message, w, l); });
    try {
        FOutlookApp = outlookApp ? outlookApp : KzGetOutlookApp(session);
        try {
            FOleSyncObjects = Face::SyncObjectsOf(*FOutlookApp);
            Integer count = OleInvoke(FOleSyncObjects, u"Count").AsInteger();
            for (Integer i = 1; i <= count; ++i)
                FSyncObjects.push_back(std::make_unique<TKzOutlookSyncObjectT<Face>>(
                    this, OleInvoke(FOleSyncObjects, u"Item", {Variant(i)})));
        } catch (const EOleSysError& e) {
            if (e.ErrorCode() != E_FAIL) throw; // E_FAIL ends the list quietly
        }
    } catch (...) {
        FSyncObjects.clear();
        desktop::DeallocateHWnd(_WindowHandle);
        throw;
    }
}

template <class Face>
TKzOutlookSyncObjectsT<Face>::~TKzOutlookSyncObjectsT()
{
    desktop::DeallocateHWnd(_WindowHandle);
    FSyncObjects.clear();
    FOleSyncObjects = Variant();
    FOutlookApp = nullptr;
}

template <class Face>
TKzOutlookSyncObjectT<Face>& TKzOutlookSyncObjectsT<Face>::Items(Integer index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return *FSyncObjects[index];
}

template <class Face>
void TKzOutlookSyncObjectsT<Face>::FlushQueues(bool blocking)
{
    FErrorCode = 0;
    FErrorMsg.clear();
    Variant ns = FOutlookApp->GetNamespace();
    Variant folder = OleInvoke(ns, u"GetDefaultFolder", {Variant(olFolderInbox)});
    if (!FSyncObjects.empty()) {
        for (auto& s : FSyncObjects)
            blocking ? s->Execute() : s->Start();
    } else {
        Variant explorer = OleInvoke(folder, u"GetExplorer", {Variant(0)});
        try {
            Variant bars = OleInvoke(explorer, u"CommandBars");
            Variant control;
            try {
                control = OleInvoke(bars, u"FindControl", {Variant(1), Variant(kSendReceiveControl)});
            } catch (const Exception&) {
                try {
                    control = OleInvoke(bars, u"FindControl", {Variant(1), Variant(kSendReceiveAllControl)});
                } catch (const Exception& e) {
                    FErrorCode = E_FAIL;
                    FErrorMsg = e.Message();
                }
            }
            if (!control.IsEmpty()) OleInvoke(control, u"Execute");
        } catch (...) {
            OleInvoke(explorer, u"Close");
            throw;
        }
        OleInvoke(explorer, u"Close");
        // No sync object will end: an asynchronous run is over now.
        if (FDestroyAfterSync) PostDestroyCheck();
    }
    if (blocking && FErrorCode != 0) throw CreateKzMAPIException(FErrorCode, FErrorMsg);
}

template <class Face>
void TKzOutlookSyncObjectsT<Face>::DoSyncStart(TKzOutlookSyncObjectT<Face>* sender)
{
    if (OnSyncStart) OnSyncStart(sender);
}

template <class Face>
void TKzOutlookSyncObjectsT<Face>::DoProgress(TKzOutlookSyncObjectT<Face>* sender, TKzSyncObjectState state,
                                              const String& description, Integer value, Integer max)
{
    if (OnProgress) OnProgress(sender, state, description, value, max);
}

template <class Face>
void TKzOutlookSyncObjectsT<Face>::DoError(TKzOutlookSyncObjectT<Face>* sender, HRESULT code,
                                           const String& description)
{
    bool handled = false;
    try {
        if (OnError) OnError(sender, code, description, handled);
    } catch (...) {
        if (FDestroyAfterSync) PostDestroyCheck();
        throw;
    }
    if (!handled) {
        FErrorCode = code;
        FErrorMsg = description;
    }
    // A group that failed sends no end event: the error ends it.
    if (FDestroyAfterSync) PostDestroyCheck();
}

template <class Face>
void TKzOutlookSyncObjectsT<Face>::DoSyncEnd(TKzOutlookSyncObjectT<Face>* sender)
{
    try {
        if (OnSyncEnd) OnSyncEnd(sender);
    } catch (...) {
        if (FDestroyAfterSync) PostDestroyCheck();
        throw;
    }
    if (FDestroyAfterSync) PostDestroyCheck();
}

template <class Face>
void TKzOutlookSyncObjectsT<Face>::PostDestroyCheck()
{
    desktop::PostMessage(_WindowHandle, kDestroyCheck, 0, 0);
}

template <class Face>
desktop::LRESULT TKzOutlookSyncObjectsT<Face>::WndProc(desktop::UINT message, desktop::WPARAM w,
                                                       desktop::LPARAM l)
{
    if (message != kDestroyCheck) return desktop::DefWindowProc(_WindowHandle, message, w, l);
    for (auto& s : FSyncObjects)
        if (s->Busy()) return 0;
    delete this; // the message layer keeps the procedure alive until it returns
    return 0;
}

template <class Face>
void FlushOutlookQueues(IKzMAPISession* session, bool blocking)
{
    auto* objects = new TKzOutlookSyncObjectsT<Face>(session, nullptr);
    objects->SetDestroyAfterSync(!blocking);
    if (!blocking) {
        try {
            objects->FlushQueues(false);
        } catch (...) {
            delete objects;
            throw;
        }
        return;
    }
    std::unique_ptr<TKzOutlookSyncObjectsT<Face>> owner(objects);
    owner->FlushQueues(true);
}

} // namespace kz::mapi
