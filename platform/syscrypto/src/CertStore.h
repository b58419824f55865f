#pragma once
// Certificate stores and the contexts they hand out.
//
// A context is one certificate in one store, with its properties. The pointer a caller holds is checked
// against the live contexts before use, and a live context keeps its store's object alive, so that a
// context stays safe to use and free after its store was closed, forced or not.
//
// A system store keeps one file per certificate (the encoding and the persisted properties) in a folder of
// the user's or the machine's data folder, written to a temporary file, synced and renamed, under a lock of
// the folder; two processes writing at once or a writer killed in mid-write lose nothing stored. "Root"
// also shows the trusted authorities of the machine's CA bundle, which can be read but not changed.

#include "CertInfo.h"

#include <map>
#include <mutex>
#include <optional>

namespace kz::cng::cert {

struct StoreObject;

struct Element
{
    CERT_CONTEXT context{};
    std::shared_ptr<const DecodedCertificate> certificate;
    std::map<DWORD, Bytes> properties; ///< guarded by the store mutex of the process
    std::weak_ptr<StoreObject> store;
    bool fromBundle = false; ///< a trusted authority of the machine: read-only
    bool releaseKey = false; ///< the key handle of the key context is freed with the element

    ~Element();
    Bytes Sha1() const;
};

struct CrlElement;

struct StoreObject
{
    HCERTSTORE handle = nullptr;
    bool readOnly = false;
    std::optional<std::u16string> folder; ///< system stores: where the certificates are kept
    std::vector<std::shared_ptr<Element>> elements;
    std::size_t lastHandedOut = 0; ///< where the last enumeration step stood, so the next one starts there
    std::vector<std::shared_ptr<CrlElement>> crls; ///< revocation lists, in the order they were added
};

/// The one lock of all stores and contexts of the process. Store operations are short; holding one lock
/// keeps the order of a store's elements and their properties consistent for every thread.
std::recursive_mutex& StoreMutex();

std::shared_ptr<StoreObject> LookUpStore(HCERTSTORE handle);
HCERTSTORE RegisterStore(std::shared_ptr<StoreObject> store);
std::shared_ptr<StoreObject> UnregisterStore(HCERTSTORE handle);

/// The element behind a live context pointer, or null.
std::shared_ptr<Element> LookUpContext(PCCERT_CONTEXT context);
/// A new reference to the element's context.
PCCERT_CONTEXT Reference(const std::shared_ptr<Element>& element);
/// Drops one reference; false when the pointer is no live context.
bool Release(PCCERT_CONTEXT context);

std::shared_ptr<Element> MakeElement(std::shared_ptr<const DecodedCertificate> certificate,
                                     const std::shared_ptr<StoreObject>& store);

/// Opens a system store of a location (CERT_SYSTEM_STORE_* flags) by name.
std::shared_ptr<StoreObject> OpenSystemStore(DWORD flags, std::u16string_view name);
/// The names of the system stores of a location, "MY" first.
std::vector<std::u16string> SystemStoreNames(DWORD flags);

/// Reads the revocation lists a system store keeps in its folder.
void LoadCrls(const std::shared_ptr<StoreObject>& store);
/// Points the store's revocation lists at its handle, once it has one.
void SetCrlStoreHandles(StoreObject& store);

/// Puts `element` into its store: in memory, and on disk for a system store.
void Persist(const StoreObject& store, const Element& element);
void Unpersist(const StoreObject& store, const Element& element);

/// The properties a store file keeps; handles live only in the process.
bool IsPersistedProperty(DWORD id);

std::u16string HexOf(std::span<const uint8_t> bytes);

} // namespace kz::cng::cert
