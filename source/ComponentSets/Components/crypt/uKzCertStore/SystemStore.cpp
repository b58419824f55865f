#include "../uKzCertStore.h"
#include "SysCert.h"

#include <kz/base/Utils.h>

namespace kz::capi {

using namespace sys;

// ---- locations

TKzSystemCertStoreLocation* TKzSystemCertStoreLocations::GetLocation(Integer Idx) const
{
    if (Idx < 0 || Idx >= FList.Count()) throw EListError(Format(u"List index out of bounds (%d)", {Idx}));
    return FList[Idx];
}

TKzSystemCertStoreLocation* TKzSystemCertStoreLocations::FindLocationByName(const String& AName) const
{
    for (Integer i = 0; i < FList.Count(); ++i)
        if (FList[i]->Name() == AName) return FList[i];
    return nullptr;
}

TKzSystemCertStoreLocation* TKzSystemCertStoreLocations::FindLocationByID(LongWord AID) const
{
    for (Integer i = 0; i < FList.Count(); ++i)
        if (FList[i]->ID() == AID) return FList[i];
    return nullptr;
}

TKzSystemCertStoreLocation* TKzSystemCertStoreLocations::LocationByName(const String& AName) const
{
    TKzSystemCertStoreLocation* location = FindLocationByName(AName);
    if (!location) throw Exception(Format(u"There is no location %s!", {AName}));
    return location;
}

TKzSystemCertStoreLocation* TKzSystemCertStoreLocations::LocationByID(LongWord AID) const
{
    TKzSystemCertStoreLocation* location = FindLocationByID(AID);
    if (!location) throw Exception(Format(u"There is no location with ID %d!", {static_cast<Int64>(AID)}));
    return location;
}

void TKzSystemCertStoreLocations::Add(LongWord AID, const String& AName)
{
    FList.Add(std::make_unique<TKzSystemCertStoreLocation>(AID, AName));
}

// ---- the system store

namespace {

BOOL KZ_WINAPI CollectLocation(LPCWSTR pwszStoreLocation, DWORD dwFlags, void*, void* pvArg)
{
    static_cast<TKzSystemCertStoreLocations*>(pvArg)->Add(dwFlags,
                                                          pwszStoreLocation ? pwszStoreLocation : u"");
    return 1;
}

// Store names are read as UTF-16 whatever their first characters are.
BOOL KZ_WINAPI CollectStoreName(const void* pvSystemStore, DWORD, TCERT_SYSTEM_STORE_INFO*, void*,
                                void* pvArg)
{
    auto* names = static_cast<TStringList*>(pvArg);
    String name = pvSystemStore ? String(static_cast<const char16_t*>(pvSystemStore)) : String();
    if (names->IndexOf(name) < 0) names->Add(name);
    return 1;
}

/// Milliseconds since 30 December 1899 in local time: the number in generated container names.
Int64 LocalMilliseconds()
{
    return static_cast<Int64>(Now() * 24.0 * 3600.0 * 1000.0);
}

} // namespace

TKzSystemCertStore::TKzSystemCertStore(TComponent* AOwner)
    : TKzCustomCertStore(AOwner), FSystemStoreName(u"ROOT"),
      FLocations(std::make_unique<TKzSystemCertStoreLocations>())
{
    CertEnumSystemStoreLocation(FLocations.get(), &CollectLocation);
    if (FLocations->Count() > 0) FLocation = FLocations->GetLocation(0)->Name();
}

TKzSystemCertStore::~TKzSystemCertStore() = default;

const TClassInfo& TKzSystemCertStore::StaticClassInfo()
{
    using C = TKzSystemCertStore;
    static const TClassInfo info = TClassInfo::Make<C, TKzCustomCertStore>(
        u"TKzSystemCertStore",
        {
            StringProperty<C>(u"Location", &C::GetLocation, &C::SetLocation),
            StringProperty<C>(u"SystemStoreName", &C::GetSystemStoreName, &C::SetSystemStoreName),
        });
    return info;
}

void TKzSystemCertStore::SetActive(bool Value)
{
    // Active is stored before Location and SystemStoreName; while loading it waits for them.
    if (GetComponentState().Contains(TComponentStateItem::csLoading)) {
        FActiveWhenLoaded = Value;
        return;
    }
    TKzCustomCertStore::SetActive(Value);
}

void TKzSystemCertStore::Loaded()
{
    TKzCustomCertStore::Loaded();
    if (FActiveWhenLoaded) {
        FActiveWhenLoaded = false;
        SetActive(true);
    }
}

void TKzSystemCertStore::SetLocation(const String& Value)
{
    if (!FLocations->FindLocationByName(Value)) throw Exception(Format(u"There is no location %s!", {Value}));
    FLocation = Value;
    TStringList names;
    GetSystemStoreNames(Value, names);
    FSystemStoreName = names.Count() > 0 ? names[0] : String();
}

LongWord TKzSystemCertStore::GetLocationID() const
{
    return FLocations->LocationByName(FLocation)->ID();
}

void TKzSystemCertStore::SetLocationID(LongWord Value)
{
    SetLocation(FLocations->LocationByID(Value)->Name());
}

LongWord TKzSystemCertStore::GetSystemStoreNames(const String& ALocation, TStringList& AStrings)
{
    TKzSystemCertStoreLocation* location = FLocations->FindLocationByName(ALocation);
    if (!location) return 0;
    CertEnumSystemStore(location->ID(), nullptr, &AStrings, &CollectStoreName);
    return static_cast<LongWord>(AStrings.Count());
}

void TKzSystemCertStore::InitializeCSP()
{
    FCSP->SetActive(false);
    ForgetKeyContainers();
    TKzCspOptions& options = FCSP->GetOptions();
    options.SetPersistContainer(true);
    String store = LowerCase(FSystemStoreName);
    bool machine =
        KzSameText(FLocation, u"LocalMachine") || (store.find(u"user") == String::npos && store != u"my");
    options.SetMachineContainer(machine);
    const String prefix = (machine ? KzGetComputerName() : KzGetUserName()) + u"_";
    // Names generated in the same millisecond move on until one is free.
    Int64 stamp = LocalMilliseconds();
    while (ContainerExists(prefix + IntToStr(stamp)))
        ++stamp;
    FCSP->SetContainerName(prefix + IntToStr(stamp));
    options.SetUseExisting(true);
    options.SetCanCreateNewContainer(true);
    options.SetSilent(true);
    options.SetDeleteContainerAfterClose(false);
}

void TKzSystemCertStore::OpenStore()
{
    if (TKzSystemCertStoreLocation* location = FLocations->FindLocationByName(FLocation))
        FStore =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, kCertEncoding, location->ID(), FSystemStoreName.c_str());
    else
        FStore = CertOpenSystemStore(FSystemStoreName, 0);
}

namespace {

const char* const kEMailProtection = "1.3.6.1.5.5.7.3.4";
const char* const kSHA1 = "1.3.14.3.2.26";

} // namespace

TBytes TKzSystemCertStore::GetEMailSignCertThumb(const String& AEMailAddress)
{
    if (!GetActive()) {
        SetLocationID(CERT_SYSTEM_STORE_CURRENT_USER);
        SetActive(true);
    }
    TKzCertificateList& list = GetCertificates();
    for (Integer i = 0; i < list.Count(); ++i) {
        TKzCertificate* cert = list.GetCertificate(i);
        if (cert->GetSubject()->GetValue(u"E") == AEMailAddress && cert->SupportsUsage(kEMailProtection) &&
            cert->HasAssociatedPrivateKey())
            return cert->GetThumbPrint();
    }
    return {};
}

AnsiString TKzSystemCertStore::SignEMailMessage(const AnsiString& AMsgBody, const AnsiString& AThumbPrint)
{
    if (!GetActive()) {
        SetLocationID(CERT_SYSTEM_STORE_CURRENT_USER);
        SetActive(true);
    }
    TKzCertificateList& list = GetCertificates();
    for (Integer i = 0; i < list.Count(); ++i) {
        TKzCertificate* cert = list.GetCertificate(i);
        if (KzSameText(TKzNetEncoding::Hex().EncodeBytesToString(cert->GetThumbPrint()),
                       FromUtf8(AThumbPrint)))
            return SignMessage(AMsgBody, cert, kSHA1, TKzBinEncoding::beBase64, true);
    }
    return AnsiString();
}

void CertStoreStartup()
{
    RegisterClass<TKzSystemCertStore>();
}

} // namespace kz::capi
