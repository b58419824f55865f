#pragma once
// COM helpers of the base library: the object behind an interface, event-sink connections,
// connection points for objects that fire events, and automation objects by name.
#include <kz/base/Bytes.h>

#include <functional>
#include <map>
#include <mutex>

namespace kz {

/// Gives the object that implements an interface.
struct KZ_EXPORT IKzObject : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{0417F540-9CCC-4DE6-B2C4-1063D0508346}");
    virtual TObject* Implementor() = 0;

protected:
    ~IKzObject() = default;
};

/// Connects `sink` at `source`'s connection point for `iid` and keeps the cookie. Raises
/// EOleSysError when the source has no such point or refuses the sink.
KZ_EXPORT void KzInterfaceConnect(IInterface* source, const TGUID& iid, IInterface* sink, LongWord& cookie);
/// Disconnects the connection named by `cookie` and sets it to 0; nothing happens for cookie 0
/// or a source that is gone.
KZ_EXPORT void KzInterfaceDisconnect(IInterface* source, const TGUID& iid, LongWord& cookie);

/// Automation servers of the process normally answer an exception with an error result; after
/// this call they let it reach the application's exception handling instead.
KZ_EXPORT void KzDisableSilentServerExceptions();
KZ_EXPORT bool KzSilentServerExceptions();

/// The connection points of an object that fires events: one point per event interface, each
/// holding its sinks by cookie. Thread-safe.
class KZ_EXPORT TKzConnectionPoints
{
public:
    explicit TKzConnectionPoints(IInterface* owner);
    ~TKzConnectionPoints();
    TKzConnectionPoints(const TKzConnectionPoints&) = delete;
    TKzConnectionPoints& operator=(const TKzConnectionPoints&) = delete;

    /// Adds a point for `iid`.
    void CreateConnectionPoint(const TGUID& iid);
    /// The container's one method.
    HRESULT FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point);
    /// The sinks connected for `iid`, in the order they connected.
    std::vector<Ref<IInterface>> Sinks(const TGUID& iid);

private:
    class TPoint;
    IInterface* FOwner;
    std::vector<Ref<TPoint>> FPoints;
};

/// An automation object whose members are named functions: GetIDsOfNames looks names up without
/// regard to case and Invoke calls the member. An exception in a member becomes DISP_E_EXCEPTION
/// with its message, unless silent server exceptions are off.
class KZ_EXPORT TKzAutoIntfObject : public TInterfaced<IDispatch>
{
public:
    using TMember = std::function<Variant(TDispParams& params, Word flags)>;

    /// Adds a member; its DISPID is returned (1, 2, ... in order of adding unless given).
    DISPID AddMember(const String& name, TMember member, DISPID id = DISPID_UNKNOWN);

    HRESULT GetTypeInfoCount(Integer& count) override;
    HRESULT GetTypeInfo(Integer index, LCID lcid, Ref<IInterface>& typeInfo) override;
    HRESULT GetIDsOfNames(const TGUID& iid, const std::vector<String>& names, LCID lcid,
                          std::vector<DISPID>& dispIds) override;
    HRESULT Invoke(DISPID dispId, const TGUID& iid, LCID lcid, Word flags, TDispParams& params,
                   Variant* result, TExcepInfo* excepInfo, LongWord* argErr) override;

private:
    struct TEntry
    {
        String Name;
        TMember Member;
    };
    std::map<DISPID, TEntry> FMembers;
    DISPID FNextId = 1;
};

} // namespace kz
