// The system's certificate store locations and the names of their stores.
#include "../uKzCNG.h"
#include "../uKzWinCrypt.h"

namespace kz {

// FindLocation uses a TKzCertStoreLocationID as the index here, so the entries must keep the order
// of that enumeration and an ID must lie in 0 to 7. The values skip 0x30000, so they cannot be
// computed from the index: index 2 gives 0x40000 and index 3 gives 0x50000.
const Cardinal KzCertStoreLocationID[8] = {0x10000, 0x20000, 0x40000, 0x50000,
                                           0x60000, 0x70000, 0x80000, 0x90000};

namespace {

constexpr char16_t SNoLocationAtIndex[] = u"There is no location with the requested index!";

// The system calls this once per location; pvArg is the FLocations vector that Count passes in.
// Returning 1 keeps the enumeration going.
BOOL KZ_WINAPI CollectLocation(LPCWSTR pwszStoreLocation, DWORD dwFlags, void*, void* pvArg)
{
    auto* locations = static_cast<std::vector<TKzCertStoreLocation>*>(pvArg);
    locations->emplace_back(pwszStoreLocation ? String(pwszStoreLocation) : String(), dwFlags);
    return 1;
}

BOOL KZ_WINAPI CollectStore(const void* pvSystemStore, DWORD, TCERT_SYSTEM_STORE_INFO*, void*, void* pvArg)
{
    // Returning 0 ends the enumeration; the names collected so far stay in the vector.
    if (!pvSystemStore) return 0;
    static_cast<std::vector<String>*>(pvArg)->emplace_back(static_cast<LPCWSTR>(pvSystemStore));
    return 1;
}

void RequireIndex(Integer AIndex, std::size_t count)
{
    // The negative test must come first: cast to size_t, -1 would become a huge number.
    if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= count) throw EListError(SNoLocationAtIndex);
}

} // namespace

Integer TKzCertStoreLocation::StoreCount()
{
    // The names are read on first use and kept. An empty result is not remembered as such, so a
    // location without stores is enumerated again at each call.
    if (FStores.empty()) CertEnumSystemStore(FID, nullptr, &FStores, &CollectStore);
    return static_cast<Integer>(FStores.size());
}

String TKzCertStoreLocation::GetStore(Integer AIndex)
{
    // StoreCount also fills FStores, so it has to run before the element is read.
    RequireIndex(AIndex, static_cast<std::size_t>(StoreCount()));
    return FStores[static_cast<std::size_t>(AIndex)];
}

HCERTSTORE TKzCertStoreLocation::OpenStore(const String& AStoreName) const
{
    // The provider is a small number passed in a string pointer parameter, not a text. FID goes in
    // as the flags and so selects the location in which the name is looked up.
    return CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_SYSTEM_W), kCertMsgEncoding, FID,
                         AStoreName.c_str());
}

Integer TKzCertStoreLocations::Count()
{
    if (FLocations.empty()) CertEnumSystemStoreLocation(&FLocations, &CollectLocation);
    return static_cast<Integer>(FLocations.size());
}

// The caller gets a copy. Store names that the copy loads later stay in the copy and do not reach
// FLocations.
TKzCertStoreLocation TKzCertStoreLocations::GetItem(Integer AIndex)
{
    RequireIndex(AIndex, static_cast<std::size_t>(Count()));
    return FLocations[static_cast<std::size_t>(AIndex)];
}

bool TKzCertStoreLocations::FindLocation(const String& ALocationName, TKzCertStoreLocation& ALocation)
{
    // Called only to fill FLocations; without it the first search would run over an empty list.
    Count();
    for (const TKzCertStoreLocation& location : FLocations)
        if (SameText(location.FName, ALocationName)) {
            ALocation = location;
            return true;
        }
    return false;
}

// Translates the enumeration value through KzCertStoreLocationID and compares system flags, not
// names. ALocation is left untouched when nothing matches.
bool TKzCertStoreLocations::FindLocation(TKzCertStoreLocationID ALocationID, TKzCertStoreLocation& ALocation)
{
    Count();
    for (const TKzCertStoreLocation& location : FLocations)
        if (location.FID == KzCertStoreLocationID[ALocationID]) {
            ALocation = location;
            return true;
        }
    return false;
}

Integer TKzNCrypt::GetCertStoreLocations(TKzCertStoreLocations& Locations)
{
    // A fresh object drops the cached list, so Count asks the system again.
    Locations = TKzCertStoreLocations();
    return Locations.Count();
}

namespace {

Integer AddStoreNames(bool found, TKzCertStoreLocation& location, TStringList& AStoreNames)
{
    // An unknown location yields 0 and leaves the caller's list alone. Otherwise names are
    // appended to what the list already holds, and the result counts only the added ones.
    if (!found) return 0;
    const Integer count = location.StoreCount();
    for (Integer i = 0; i < count; ++i)
        AStoreNames.Add(location.GetStore(i));
    return count;
}

} // namespace

Integer TKzNCrypt::GetCertStoreNames(const String& ALocationName, TStringList& AStoreNames)
{
    TKzCertStoreLocations locations;
    TKzCertStoreLocation location;
    // AddStoreNames takes location by reference, so it sees what FindLocation stored whatever the
    // order in which the arguments are evaluated.
    return AddStoreNames(locations.FindLocation(ALocationName, location), location, AStoreNames);
}

Integer TKzNCrypt::GetCertStoreNames(TKzCertStoreLocationID ALocationID, TStringList& AStoreNames)
{
    TKzCertStoreLocations locations;
    TKzCertStoreLocation location;
    return AddStoreNames(locations.FindLocation(ALocationID, location), location, AStoreNames);
}

} // namespace kz
