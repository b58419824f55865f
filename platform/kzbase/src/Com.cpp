/*
 * Connects event sinks to a source object and answers late-bound calls by name or id.
 * KzInterfaceConnect finds the source's connection point for an interface and hands it the sink;
 * the cookie it gets back is what KzInterfaceDisconnect later needs. On the server side
 * TKzConnectionPoints keeps a TPoint per interface, and each point guards its sink list with its
 * own lock. TKzAutoIntfObject maps ids to callable members: AddMember fills the map, GetIDsOfNames
 * searches it and Invoke runs the entry.
 */
#include <kz/base/Com.h>

#include <atomic>

namespace kz {

namespace {
// Read by Invoke on each call, possibly from several threads, hence atomic. While true, a member's
// std::exception becomes an error code; once false, it travels on to the caller.
std::atomic<bool> gSilentServerExceptions{true};
}

void KzDisableSilentServerExceptions()
{
    gSilentServerExceptions.store(false);
}
bool KzSilentServerExceptions()
{
    return gSilentServerExceptions.load();
}

void KzInterfaceConnect(IInterface* source, const TGUID& iid, IInterface* sink, LongWord& cookie)
{
    Ref<IConnectionPointContainer> container = Supports<IConnectionPointContainer>(source);
    if (!container) OleCheck(E_NOINTERFACE);
    Ref<IConnectionPoint> point;
    OleCheck(container->FindConnectionPoint(iid, point));
    OleCheck(point->Advise(sink, cookie));
}

// Does nothing for a zero cookie or a null source, so a second call with the same cookie variable
// is harmless. Failures to find the point are passed over, and the cookie is zeroed even then.
void KzInterfaceDisconnect(IInterface* source, const TGUID& iid, LongWord& cookie)
{
    if (cookie == 0 || !source) return;
    Ref<IConnectionPointContainer> container = Supports<IConnectionPointContainer>(source);
    Ref<IConnectionPoint> point;
    if (container && Succeeded(container->FindConnectionPoint(iid, point)) && point) point->Unadvise(cookie);
    cookie = 0;
}

// ---- connection points

class TKzConnectionPoints::TPoint final : public TInterfaced<IConnectionPoint>
{
public:
    TPoint(IInterface* owner, const TGUID& iid) : FOwner(owner), FIID(iid) {}

    HRESULT GetConnectionInterface(TGUID& iid) override
    {
        iid = FIID;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(Ref<IConnectionPointContainer>& container) override
    {
        container = Supports<IConnectionPointContainer>(FOwner);
        return container ? S_OK : E_NOINTERFACE;
    }
    HRESULT Advise(IInterface* sink, LongWord& cookie) override
    {
        // The sink is stored as the pointer QueryInterface returned for FIID, not as the one
        // passed in. QueryInterface has already counted a reference for the caller, so Adopt takes
        // it over without adding another.
        if (!sink) return E_POINTER;
        // The sink must speak the point's interface.
        void* probe = nullptr;
        if (sink->QueryInterface(FIID, &probe) != S_OK || !probe) return CONNECT_E_CANNOTCONNECT;
        Ref<IInterface> held = Ref<IInterface>::Adopt(static_cast<IInterface*>(probe));
        std::lock_guard lock(FLock);
        // Counting up before use makes the first cookie 1, which leaves 0 to mean "not connected",
        // as KzInterfaceDisconnect expects.
        cookie = ++FLastCookie;
        FSinks.emplace_back(cookie, held);
        return S_OK;
    }
    HRESULT Unadvise(LongWord cookie) override
    {
        std::lock_guard lock(FLock);
        for (auto it = FSinks.begin(); it != FSinks.end(); ++it)
            if (it->first == cookie) {
                FSinks.erase(it);
                return S_OK;
            }
        return CONNECT_E_NOCONNECTION;
    }
    const TGUID& IIDOfPoint() const { return FIID; }
    // Returns a copy of counted references, so the caller can fire events after the lock is
    // released. A sink may then call Unadvise from its handler without blocking on FLock or
    // upsetting the loop.
    std::vector<Ref<IInterface>> Sinks()
    {
        std::lock_guard lock(FLock);
        std::vector<Ref<IInterface>> out;
        for (auto& s : FSinks)
            out.push_back(s.second);
        return out;
    }
    void Clear()
    {
        std::lock_guard lock(FLock);
        FSinks.clear();
    }

private:
    // A plain pointer: the point takes no reference to its owner and does not keep it alive.
    IInterface* FOwner;
    TGUID FIID;
    std::mutex FLock;
    LongWord FLastCookie = 0;
    std::vector<std::pair<LongWord, Ref<IInterface>>> FSinks;
};

TKzConnectionPoints::TKzConnectionPoints(IInterface* owner) : FOwner(owner) {}

TKzConnectionPoints::~TKzConnectionPoints()
{
    // A client may still hold a reference to a point, which then outlives this object. Clearing
    // releases the sinks now rather than when that last reference goes.
    for (auto& p : FPoints)
        p->Clear();
}

// FPoints is changed here without a lock, so create the points before other threads can look them
// up. If an interface is added twice, lookups find the first point.
void TKzConnectionPoints::CreateConnectionPoint(const TGUID& iid)
{
    FPoints.push_back(MakeRef<TPoint>(FOwner, iid));
}

HRESULT TKzConnectionPoints::FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point)
{
    for (auto& p : FPoints)
        if (p->IIDOfPoint() == iid) {
            point = Ref<IConnectionPoint>(p.Get());
            return S_OK;
        }
    point = nullptr;
    return CONNECT_E_NOCONNECTION;
}

std::vector<Ref<IInterface>> TKzConnectionPoints::Sinks(const TGUID& iid)
{
    for (auto& p : FPoints)
        if (p->IIDOfPoint() == iid) return p->Sinks();
    return {};
}

// ---- automation objects

DISPID TKzAutoIntfObject::AddMember(const String& name, TMember member, DISPID id)
{
    // DISPID_UNKNOWN asks for the next free id. A given id pushes the counter past itself: after
    // id 10, the next automatic id is at least 11. Using an id again replaces the earlier member.
    if (id == DISPID_UNKNOWN) id = FNextId;
    FNextId = std::max(FNextId, id + 1);
    FMembers[id] = TEntry{name, std::move(member)};
    return id;
}

HRESULT TKzAutoIntfObject::GetTypeInfoCount(Integer& count)
{
    count = 0;
    return S_OK;
}

HRESULT TKzAutoIntfObject::GetTypeInfo(Integer, LCID, Ref<IInterface>& typeInfo)
{
    typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT TKzAutoIntfObject::GetIDsOfNames(const TGUID&, const std::vector<String>& names, LCID,
                                         std::vector<DISPID>& dispIds)
{
    // Each slot starts as unknown, so one missing name yields DISP_E_UNKNOWNNAME while the ids of
    // the names that were found are still returned.
    dispIds.assign(names.size(), DISPID_UNKNOWN);
    HRESULT hr = S_OK;
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (const auto& [id, entry] : FMembers)
            if (SameText(entry.Name, names[i])) dispIds[i] = id;
        if (dispIds[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT TKzAutoIntfObject::Invoke(DISPID dispId, const TGUID&, LCID, Word flags, TDispParams& params,
                                  Variant* result, TExcepInfo* excepInfo, LongWord*)
{
    auto it = FMembers.find(dispId);
    if (it == FMembers.end()) return DISP_E_MEMBERNOTFOUND;
    if (!KzSilentServerExceptions()) {
        Variant v = it->second.Member(params, flags);
        if (result) *result = v;
        return S_OK;
    }
    try {
        Variant v = it->second.Member(params, flags);
        if (result) *result = v;
        return S_OK;
    } catch (const std::exception& e) {
        // Both result and excepInfo may be null. The result is written only after the member has
        // returned, so a failed call leaves it as it was.
        if (excepInfo) {
            excepInfo->Source = it->second.Name;
            excepInfo->Description = FromUtf8(e.what());
            excepInfo->SCode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
    }
}

} // namespace kz
