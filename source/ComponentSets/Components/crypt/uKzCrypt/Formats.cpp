// DER and PEM forms of RSA keys for the component, over the library's key-blob conversions.
#include "../uKzCrypt.h"

#include "Internal.h"

namespace kz::capi {

namespace {

[[noreturn]] void Unavailable()
{
    throw ENotImplemented(SNotImplemented);
}

} // namespace

TBytes PublicBlobToDER(const TBytes&)
{
    Unavailable();
}
TBytes PrivateBlobToDER(const TBytes&)
{
    Unavailable();
}
TBytes DERToPublicBlob(const TBytes&)
{
    return TBytes();
}
TBytes DERToPrivateBlob(const TBytes&)
{
    Unavailable();
}
TBytes PEMPublicKeyDER(const String&)
{
    Unavailable();
}
TBytes PEMPrivateKeyDER(const String&)
{
    Unavailable();
}

} // namespace kz::capi
