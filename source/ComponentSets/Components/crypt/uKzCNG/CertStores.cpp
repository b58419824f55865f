#include "../uKzNCrypt/CertRecords.h"

#include <kz/rtl/Streams.h>

namespace kz {

namespace {

constexpr DWORD kPfxImportFlags = CRYPT_EXPORTABLE | PKCS12_INCLUDE_EXTENDED_PROPERTIES |
                                  PKCS12_PREFER_CNG_KSP | PKCS12_ALLOW_OVERWRITE_KEY | PKCS12_NO_PERSIST_KEY;

} // namespace

Ref<IKzMemoryCertStore> TKzNCrypt::OpenCertStore()
{
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, nullptr);
    return Ref<IKzMemoryCertStore>(new cng::TKzCertStore(store, cstMemory));
}

namespace {

Ref<IKzSystemCertStore> SystemStore(const TKzCertStoreLocation& ALocation, const String& AStoreName)
{
    const TKzCertStoreType type =
        ALocation.FID == KzCertStoreLocationID[cslidCurrentUser] ? cstUser : cstLocalMachine;
    return Ref<IKzSystemCertStore>(new cng::TKzCertStore(ALocation.OpenStore(AStoreName), type));
}

} // namespace

Ref<IKzSystemCertStore> TKzNCrypt::OpenCertStore(const String& ALocationName, const String& AStoreName)
{
    TKzCertStoreLocations locations;
    TKzCertStoreLocation location;
    if (!locations.FindLocation(ALocationName, location))
        throw Exception(Format(u"There is no location %s!", {ALocationName}));
    return SystemStore(location, AStoreName);
}

Ref<IKzSystemCertStore> TKzNCrypt::OpenCertStore(TKzCertStoreLocationID ALocationID, const String& AStoreName)
{
    TKzCertStoreLocations locations;
    TKzCertStoreLocation location;
    if (!locations.FindLocation(ALocationID, location))
        throw Exception(Format(u"There is no location %d!", {static_cast<Integer>(ALocationID)}));
    return SystemStore(location, AStoreName);
}

Ref<IKzMemoryCertStore> TKzNCrypt::OpenPFX(TStream& APFXData, const String& APassword)
{
    TKzReadBuffer buffer;
    KzStreamToReadBuf(APFXData, buffer);
    KZ_ASSERT(buffer.Size != 0, u"No PFX data");
    TCRYPT_DATA_BLOB blob{static_cast<DWORD>(buffer.Size), const_cast<Byte*>(buffer.Data)};
    HCERTSTORE store = PFXImportCertStore(&blob, APassword, kPfxImportFlags);
    return Ref<IKzMemoryCertStore>(new cng::TKzCertStore(store, cstPFX));
}

Ref<IKzMemoryCertStore> TKzNCrypt::OpenPFX(const String& APFXFileName, Word AMode, const String& APassword)
{
    TFileStream file(APFXFileName, AMode);
    return OpenPFX(file, APassword);
}

TKzBytes TKzNCrypt::CreateSignature(const TKzBytes& ASource, TKzCryptAlgorithm AHashAlgorithm,
                                    const Ref<IKzCertificate>& ACertificate)
{
    const TKzBytes digest = cng::Digest(AHashAlgorithm, ASource.GetBuffer(), ASource.GetSize());
    return ACertificate->GetPrivKey(true)->SignHash(digest, AHashAlgorithm);
}

} // namespace kz
