/*
 * Declares the contracts for calling an object by name and for subscribing to its events. A caller
 * turns names into DISPIDs with GetIDsOfNames, then passes one to Invoke with a TDispParams. For
 * events, FindConnectionPoint on the container yields a connection point, whose Advise and
 * Unadvise open and close a subscription. Failures travel as HRESULTs until OleCheck turns one
 * into an exception that keeps the code.
 */
#pragma once
// COM basics: automation (IDispatch) and connection points, in the system's slot order.
#include <kz/rtl/Variants.h>

namespace kz {

using DISPID = Integer;
using LCID = LongWord;

constexpr DISPID DISPID_UNKNOWN = -1;
// The top bit of an HRESULT marks failure, so 0x80020003 and the codes below all count as errors.
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
// These are bit flags: a call that may be either a method or a property read passes 1 | 2 = 3.
constexpr Word DISPATCH_METHOD = 1;
constexpr Word DISPATCH_PROPERTYGET = 2;
constexpr Word DISPATCH_PROPERTYPUT = 4;

/// Arguments of an automation call, the last argument first as the system passes them.
struct TDispParams
{
    // For f(a, b, c), Args[0] is c and Args[2] is a; parameter i of n, counted from 0, is Args[n -
    // 1 - i].
    std::vector<Variant> Args;
    std::vector<DISPID> NamedArgs;
};

struct TExcepInfo
{
    String Source;
    String Description;
    HRESULT SCode = 0;
};

struct KZ_EXPORT IDispatch : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{00020400-0000-0000-C000-000000000046}");
    virtual HRESULT GetTypeInfoCount(Integer& count) = 0;
    virtual HRESULT GetTypeInfo(Integer index, LCID lcid, Ref<IInterface>& typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(const TGUID& iid, const std::vector<String>& names, LCID lcid,
                                  std::vector<DISPID>& dispIds) = 0;
    virtual HRESULT Invoke(DISPID dispId, const TGUID& iid, LCID lcid, Word flags, TDispParams& params,
                           Variant* result, TExcepInfo* excepInfo, LongWord* argErr) = 0;

protected:
    // Protected, so outside code cannot delete an object through an IDispatch pointer.
    ~IDispatch() = default;
};

// Declared ahead because the two connection interfaces name each other in their signatures.
struct IConnectionPointContainer;

struct KZ_EXPORT IConnectionPoint : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetConnectionInterface(TGUID& iid) = 0;
    virtual HRESULT GetConnectionPointContainer(Ref<IConnectionPointContainer>& container) = 0;
    /// Connects `sink`; the cookie names the connection for Unadvise.
    virtual HRESULT Advise(IInterface* sink, LongWord& cookie) = 0;
    virtual HRESULT Unadvise(LongWord cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct KZ_EXPORT IConnectionPointContainer : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    // `iid` names the outgoing event interface, not IConnectionPoint itself.
    virtual HRESULT FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

/// Raised when an HRESULT reports failure.
class KZ_EXPORT EOleSysError : public Exception
{
public:
    EOleSysError(const String& message, HRESULT code) : Exception(message), FErrorCode(code) {}
    HRESULT ErrorCode() const { return FErrorCode; }

private:
    HRESULT FErrorCode;
};

/// Raises EOleSysError for a failing HRESULT.
KZ_EXPORT void OleCheck(HRESULT hr);

} // namespace kz
