#pragma once
// COM helpers of the base library: the object-behind-an-interface query.
#include <kz/base/Bytes.h>

namespace kz {

/// Gives the object that implements an interface.
struct KZ_EXPORT IKzObject : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{0417F540-9CCC-4DE6-B2C4-1063D0508346}");
    virtual TObject* Implementor() = 0;

protected:
    ~IKzObject() = default;
};

} // namespace kz
