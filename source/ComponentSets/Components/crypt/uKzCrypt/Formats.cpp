// DER and PEM forms of RSA keys for the component, over the library's key-blob conversions.
#include "../uKzCrypt.h"

#include "../uKzCryptUtils.h"
#include "Internal.h"

namespace kz::capi {

namespace {

TBytes Contents(const std::unique_ptr<TDERStream>& stream)
{
    const Byte* p = stream->Memory();
    return TBytes(p, p + stream->GetSize());
}

} // namespace

TBytes PublicBlobToDER(const TBytes& ABlob)
{
    return Contents(PUBBlobToDER(ABlob));
}

TBytes PrivateBlobToDER(const TBytes& ABlob)
{
    return Contents(PrivKeyToDER(ABlob));
}

TBytes DERToPublicBlob(const TBytes& ADER)
{
    return DERToPUBBlob(ADER, false);
}

TBytes DERToPrivateBlob(const TBytes& ADER)
{
    return DERToPrivKey(ADER, pfkPrivateKeyBlob);
}

TBytes PEMPublicKeyDER(const String& AText)
{
    return DecodePEMData(AText, pemPublicKey);
}

TBytes PEMPrivateKeyDER(const String& AText)
{
    return DecodePEMData(AText, pemPrivateKey);
}

} // namespace kz::capi
