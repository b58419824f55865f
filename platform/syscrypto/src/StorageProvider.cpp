// The software key storage provider: named keys of the user and of the machine, kept by KeyVault, and
// ephemeral keys that live with their handle. The export policy is enforced here: a private blob leaves only
// a key that allows plaintext export, and a persisted key can narrow its policy but never widen it.

#include "KeyVault.h"
#include "ResultBlock.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace kz::cng::ksp {
namespace {

// Serves the NCrypt entry points by turning opaque handle values into reference-counted provider
// and key objects held in one process-wide table. An exported function checks its arguments, runs
// inside Guarded so that a thrown Failure becomes its status, and works on the object found for
// the handle. A key starts unfinalized from creation, takes its properties, and becomes usable
// through Finalize, which makes the material and stores a named key in KeyVault; opening a stored
// key, or a plain import, yields a finalized one at once. The table lock is released before a
// key's own mutex is taken, and that mutex covers the key's changeable state.
constexpr DWORD kKeyTypeFlags = NCRYPT_MACHINE_KEY_FLAG | NCRYPT_SILENT_FLAG;
constexpr DWORD kImplSoftware = 0x2;

// Tag that stands in for run-time type information: a lookup compares it before casting down to
// the concrete object.
enum class Kind : unsigned char
{
    Provider,
    Key,
};

// Base of whatever a handle can name. The kind is fixed at construction, so it can be read without
// a lock.
struct HandleObject
{
    explicit HandleObject(Kind k) : kind(k) {}
    virtual ~HandleObject() = default;
    const Kind kind;
};

// Carries no state; it exists so that a provider handle can be told from a key handle and from a
// stale value.
struct ProviderObject final : HandleObject
{
    ProviderObject() : HandleObject(Kind::Provider) {}
};

// One open key. Two handles opened on the same name hold separate objects with separate copies of
// the stored record, so a change through one is not seen in the other's memory.
struct KeyObject final : HandleObject
{
    KeyObject() : HandleObject(Kind::Key) {}
    // Guards the fields below once the object is registered. Creation, opening and import fill
    // them in without it, because no other thread can reach the object before it has a handle.
    std::mutex mutex;
    bool machine = false;
    // Set once and not cleared again. It freezes length and usage, and it is required before
    // export, signing, verification or derivation.
    bool finalized = false;
    // Remembered from the creation or import flags, because the store that needs it may not happen
    // until Finalize.
    bool overwrite = false;
    // Requested size in bits; 0 means none was set, and Generate then takes the algorithm's
    // default.
    ULONG length = 0;
    StoredKey key;
    // A key without a name is ephemeral: it is not written to the vault and goes away with its
    // last reference.
    bool Persisted() const { return !key.name.empty(); }
};

/// The live handles of this provider. Values come from a range of their own, so that they never equal a
/// handle of the primitive functions; a stale or foreign value is refused.
class Handles
{
public:
    // Hands out increasing values that are not reused after a free: the first is 0x40000000, the
    // next 0x40000010. A freed handle therefore does not come to name a newer object.
    NCRYPT_HANDLE Register(std::shared_ptr<HandleObject> object)
    {
        std::lock_guard lock(mutex_);
        const NCRYPT_HANDLE handle = next_;
        next_ += kStep;
        objects_.emplace(handle, std::move(object));
        return handle;
    }
    // Returns null for an unknown value and for an object of another kind; the kind test is what
    // makes the static cast valid. The returned reference keeps the object alive even if another
    // thread frees the handle meanwhile.
    template <class T>
    std::shared_ptr<T> Find(NCRYPT_HANDLE handle, Kind kind)
    {
        std::lock_guard lock(mutex_);
        auto found = objects_.find(handle);
        if (found == objects_.end() || found->second->kind != kind) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }
    std::shared_ptr<HandleObject> Find(NCRYPT_HANDLE handle)
    {
        std::lock_guard lock(mutex_);
        auto found = objects_.find(handle);
        return found != objects_.end() ? found->second : nullptr;
    }
    // Gives the reference back to the caller rather than dropping it here, so that a last
    // reference is released after the table lock, not under it.
    std::shared_ptr<HandleObject> Remove(NCRYPT_HANDLE handle)
    {
        std::lock_guard lock(mutex_);
        auto found = objects_.find(handle);
        if (found == objects_.end()) return nullptr;
        std::shared_ptr<HandleObject> object = std::move(found->second);
        objects_.erase(found);
        return object;
    }

private:
    static constexpr NCRYPT_HANDLE kStep = 0x10;
    std::mutex mutex_;
    std::unordered_map<NCRYPT_HANDLE, std::shared_ptr<HandleObject>> objects_;
    NCRYPT_HANDLE next_ = 0x40000000;
};

Handles& Table()
{
    static Handles* table = new Handles; // outlives every caller
    return *table;
}

/// A snapshot of the key names, taken by the first call of an enumeration.
struct EnumState
{
    std::vector<KeyListing> keys;
    std::size_t next = 0;
};

// Registry of the enumeration states handed to callers as plain pointers. A pointer that comes
// back is looked up by address and is not dereferenced until it is found here.
class EnumStates
{
public:
    EnumState* Make(std::vector<KeyListing> keys)
    {
        auto* state = new EnumState{std::move(keys), 0};
        std::lock_guard lock(mutex_);
        live_.insert(state);
        return state;
    }
    bool IsLive(void* p)
    {
        std::lock_guard lock(mutex_);
        return live_.count(p) != 0;
    }
    // Returns false when the pointer is not an enumeration state, which lets NCryptFreeBuffer
    // treat it as a result block instead. Erasing before deleting makes a second call for the same
    // state return false too.
    bool Free(void* p)
    {
        std::lock_guard lock(mutex_);
        if (live_.erase(p) == 0) return false;
        delete static_cast<EnumState*>(p);
        return true;
    }

private:
    std::mutex mutex_;
    std::unordered_set<void*> live_;
};

// Allocated once and not destroyed, like the handle table, so calls made during process shutdown
// still find it.
EnumStates& States()
{
    static EnumStates* states = new EnumStates;
    return *states;
}

// Runs the body of an exported function and maps exceptions to a status. Nothing may escape, since
// the callers sit behind a C interface; being noexcept, an escaping exception would end the
// process.
template <class Body>
SECURITY_STATUS Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const Failure& f) {
        return f.status;
    } catch (const std::bad_alloc&) {
        return NTE_NO_MEMORY;
    } catch (...) {
        return NTE_FAIL;
    }
}

void Require(bool condition, SECURITY_STATUS status)
{
    if (!condition) throw Failure{status};
}

// The shared lookup for key handles; a provider handle fails here with NTE_INVALID_HANDLE just as
// an unknown value does.
std::shared_ptr<KeyObject> KeyOf(NCRYPT_HANDLE handle)
{
    auto key = Table().Find<KeyObject>(handle, Kind::Key);
    Require(key != nullptr, NTE_INVALID_HANDLE);
    return key;
}

void RequireProvider(NCRYPT_PROV_HANDLE handle)
{
    Require(Table().Find<ProviderObject>(handle, Kind::Provider) != nullptr, NTE_INVALID_HANDLE);
}

// Implements the two-call size protocol. The needed size is written first, so the caller learns it
// from a null buffer (success) and from a short one (NTE_BUFFER_TOO_SMALL). For 8 bytes of data
// and a 4-byte buffer, written becomes 8 and nothing is copied.
SECURITY_STATUS CopyOut(const void* data, std::size_t size, PBYTE out, DWORD outSize, DWORD* written)
{
    Require(written != nullptr, NTE_INVALID_PARAMETER);
    *written = static_cast<DWORD>(size);
    if (out == nullptr) return ERROR_SUCCESS;
    if (outSize < size) return NTE_BUFFER_TOO_SMALL;
    std::memcpy(out, data, size);
    return ERROR_SUCCESS;
}

// The size counts the terminator: "RSA" gives (3 + 1) * 2 = 8 bytes, of which the last two keep
// their initial zero.
Bytes TerminatedText(std::u16string_view text)
{
    Bytes out((text.size() + 1) * 2, 0);
    std::memcpy(out.data(), text.data(), text.size() * 2);
    return out;
}

Bytes DwordValue(DWORD value)
{
    Bytes out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

// The elliptic curve family is split by whether the algorithm signs; the KDF, DH and DSA families
// have no wider group and report their own name.
std::u16string_view AlgorithmGroup(const KeyAlgorithm& a)
{
    if (a.family == Family::Rsa) return u"RSA";
    if (a.family == Family::Kdf || a.family == Family::Dh || a.family == Family::Dsa) return a.name;
    return a.signs ? u"ECDSA" : u"ECDH";
}

// The caller holds the key's mutex. An empty result means the key has no such property at present,
// which GetProperty reports as NTE_NOT_FOUND.
std::optional<Bytes> KeyProperty(KeyObject& k, const char16_t* name)
{
    if (SameText(name, u"Name") || SameText(name, u"Unique Name")) {
        // An ephemeral key has no name to report, so the property is absent rather than an empty
        // text.
        if (!k.Persisted()) return std::nullopt;
        return TerminatedText(k.key.name);
    }
    if (SameText(name, u"Algorithm Name")) return TerminatedText(k.key.algorithm->name);
    if (SameText(name, u"Algorithm Group")) return TerminatedText(AlgorithmGroup(*k.key.algorithm));
    // The actual size wins once material exists. Before that, the requested length is reported,
    // then the curve's size; if both are 0 the size is still open and the property is absent.
    if (SameText(name, u"Length")) {
        if (k.key.material) return DwordValue(k.key.material->Bits());
        if (k.length == 0 && k.key.algorithm->curveBits == 0) return std::nullopt;
        return DwordValue(k.length != 0 ? k.length : k.key.algorithm->curveBits);
    }
    if (SameText(name, u"Export Policy")) return DwordValue(k.key.exportPolicy);
    if (SameText(name, u"Key Usage")) return DwordValue(k.key.keyUsage);
    if (SameText(name, u"Key Type")) return DwordValue(k.machine ? NCRYPT_MACHINE_KEY_FLAG : 0);
    return std::nullopt;
}

SECURITY_STATUS GetProperty(NCRYPT_HANDLE object, const char16_t* name, PBYTE out, DWORD outSize,
                            DWORD* written)
{
    std::shared_ptr<HandleObject> found = Table().Find(object);
    Require(found != nullptr, NTE_INVALID_HANDLE);
    std::optional<Bytes> value;
    if (found->kind == Kind::Provider) {
        if (SameText(name, u"Name")) value = TerminatedText(MS_KEY_STORAGE_PROVIDER);
        if (SameText(name, u"Impl Type")) value = DwordValue(kImplSoftware);
    } else {
        // With two kinds in existence, an object that is not a provider is a key, so the cast
        // holds.
        auto& key = static_cast<KeyObject&>(*found);
        std::lock_guard lock(key.mutex);
        value = KeyProperty(key, name);
    }
    if (!value) return NTE_NOT_FOUND;
    return CopyOut(value->data(), value->size(), out, outSize, written);
}

// Accepts exactly four bytes. The copy avoids reading a DWORD through a caller's pointer that may
// not be aligned for one.
DWORD ReadDword(PBYTE input, DWORD size)
{
    Require(input != nullptr && size == 4, NTE_INVALID_PARAMETER);
    DWORD value = 0;
    std::memcpy(&value, input, 4);
    return value;
}

// The caller holds the key's mutex. Bits outside the four known flags are refused, for stored and
// ephemeral keys alike. For a stored key with policy 1, asking for 3 leaves 3 & ~1 = 2 and fails
// with NTE_PERM, while going from 3 to 1 leaves 0 and passes.
SECURITY_STATUS SetExportPolicy(KeyObject& k, DWORD policy)
{
    constexpr DWORD kKnown = NCRYPT_ALLOW_EXPORT_FLAG | NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG |
                             NCRYPT_ALLOW_ARCHIVING_FLAG | NCRYPT_ALLOW_PLAINTEXT_ARCHIVING_FLAG;
    Require((policy & ~kKnown) == 0, NTE_INVALID_PARAMETER);
    if (k.finalized && k.Persisted()) {
        // A stored key may give up rights it has, never gain new ones.
        Require((policy & ~k.key.exportPolicy) == 0, NTE_PERM);
        // The vault is written from a copy first. If Store throws, the key in memory keeps its old
        // policy and still agrees with what is stored. Overwriting is requested because the entry
        // already exists.
        StoredKey updated = k.key;
        updated.exportPolicy = policy;
        KeyVault(k.machine).Store(updated, true);
    }
    k.key.exportPolicy = policy;
    return ERROR_SUCCESS;
}

// Applies to keys; a provider handle is refused by KeyOf. A property name not handled here gives
// NTE_NOT_SUPPORTED.
SECURITY_STATUS SetProperty(NCRYPT_HANDLE object, const char16_t* name, PBYTE input, DWORD size)
{
    std::shared_ptr<KeyObject> k = KeyOf(object);
    std::lock_guard lock(k->mutex);
    if (SameText(name, u"Export Policy")) return SetExportPolicy(*k, ReadDword(input, size));
    if (SameText(name, u"Length")) {
        const DWORD bits = ReadDword(input, size);
        // Imported material has a size already even when the key is not yet finalized, so both
        // conditions are tested.
        Require(!k->finalized && !k->key.material, NTE_BAD_KEY_STATE);
        // A named curve admits its own size and no other: an algorithm with curveBits 256 takes
        // 256 and refuses 384. With curveBits 0 the value is kept as it is and reaches Generate at
        // finalization.
        Require(k->key.algorithm->curveBits == 0 || bits == k->key.algorithm->curveBits,
                NTE_INVALID_PARAMETER);
        k->length = bits;
        return ERROR_SUCCESS;
    }
    if (SameText(name, u"Key Usage")) {
        Require(!k->finalized, NTE_BAD_KEY_STATE);
        k->key.keyUsage = ReadDword(input, size);
        return ERROR_SUCCESS;
    }
    return NTE_NOT_SUPPORTED;
}

// Completes a key exactly once; a second call gives NTE_BAD_KEY_STATE. The mutex is held
// throughout, so two threads cannot both generate material for one key.
SECURITY_STATUS Finalize(NCRYPT_KEY_HANDLE handle)
{
    std::shared_ptr<KeyObject> k = KeyOf(handle);
    std::lock_guard lock(k->mutex);
    Require(!k->finalized, NTE_BAD_KEY_STATE);
    // Material is already present after an import that deferred finalization, or after an earlier
    // attempt whose store failed; it is then kept and not generated anew.
    if (!k->key.material) k->key.material = KeyMaterial::Generate(*k->key.algorithm, k->length);
    if (k->Persisted()) KeyVault(k->machine).Store(k->key, k->overwrite);
    // Set last, so that a failed generation or store leaves the key unfinalized and the call can
    // be repeated.
    k->finalized = true;
    return ERROR_SUCCESS;
}

// Null becomes the empty name, which marks an ephemeral key. The limit counts UTF-16 units without
// the terminator: 1024 pass, 1025 do not.
std::u16string NameOf(const char16_t* name)
{
    if (name == nullptr) return {};
    std::u16string text(name);
    Require(text.size() <= 1024, NTE_INVALID_PARAMETER);
    return text;
}

NCRYPT_KEY_HANDLE RegisterKey(std::shared_ptr<KeyObject> key)
{
    return Table().Register(std::move(key));
}

// Prepares a key without making material or touching the vault's contents; both wait for Finalize,
// so that the caller can set length, usage and policy first.
SECURITY_STATUS CreatePersistedKey(NCRYPT_KEY_HANDLE* out, const char16_t* algorithm, const char16_t* name,
                                   DWORD legacySpec, DWORD flags)
{
    auto k = std::make_shared<KeyObject>();
    k->key.algorithm = FindKeyAlgorithm(algorithm);
    Require(k->key.algorithm != nullptr, NTE_NOT_SUPPORTED);
    k->machine = (flags & NCRYPT_MACHINE_KEY_FLAG) != 0;
    k->overwrite = (flags & NCRYPT_OVERWRITE_KEY_FLAG) != 0;
    k->key.name = NameOf(name);
    k->key.legacySpec = legacySpec;
    k->key.keyUsage = NCRYPT_ALLOW_ALL_USAGES;
    // An early answer for a name already taken. The overwrite choice is passed on to Store as
    // well, since another key may take the name before this one is finalized.
    if (k->Persisted() && !k->overwrite) {
        Require(!KeyVault(k->machine).Load(k->key.name).has_value(), NTE_EXISTS);
    }
    *out = RegisterKey(std::move(k));
    return ERROR_SUCCESS;
}

struct ImportParameters
{
    std::u16string name;
    const KeyAlgorithm* algorithm = nullptr;
};

/// The key name and algorithm a parameter list names; UTF-16 texts with or without their terminator.
ImportParameters ReadImportParameters(const NCryptBufferDesc* list)
{
    // A null or empty list is valid and leaves the key ephemeral, with its algorithm to be named
    // by the blob.
    ImportParameters p;
    if (list == nullptr) return p;
    Require(list->cBuffers == 0 || list->pBuffers != nullptr, NTE_INVALID_PARAMETER);
    for (ULONG i = 0; i < list->cBuffers; ++i) {
        const NCryptBuffer& b = list->pBuffers[i];
        // The byte count must be even to hold whole UTF-16 units, and a null pointer is accepted
        // with a count of zero only.
        Require(b.cbBuffer % 2 == 0 && (b.cbBuffer == 0 || b.pvBuffer != nullptr), NTE_INVALID_PARAMETER);
        std::u16string text(static_cast<const char16_t*>(b.pvBuffer), b.cbBuffer / 2);
        while (!text.empty() && text.back() == 0)
            text.pop_back();
        // Buffers of other types are passed over, and when a type occurs twice the later one wins.
        if (b.BufferType == NCRYPTBUFFER_PKCS_KEY_NAME) p.name = text;
        if (b.BufferType == NCRYPTBUFFER_PKCS_ALG_ID)
            p.algorithm = FindKeyAlgorithm(std::u16string_view(text));
    }
    return p;
}

// Makes a key from a plain blob; a wrapping key is not supported. The handle is registered last,
// so a failure in reading or storing leaves no handle behind.
SECURITY_STATUS ImportKey(NCRYPT_KEY_HANDLE importKey, const char16_t* blobType, const NCryptBufferDesc* list,
                          NCRYPT_KEY_HANDLE* out, PBYTE data, DWORD size, DWORD flags)
{
    Require(importKey == 0, NTE_NOT_SUPPORTED);
    Require(out != nullptr && data != nullptr && size != 0 && blobType != nullptr, NTE_INVALID_PARAMETER);
    const ImportParameters p = ReadImportParameters(list);
    auto k = std::make_shared<KeyObject>();
    k->key.material = KeyMaterial::FromBlob(blobType, std::span<const uint8_t>(data, size), p.algorithm);
    // Taken from the material rather than from the parameters, because the list may name no
    // algorithm and the blob then decides.
    k->key.algorithm = &k->key.material->Algorithm();
    k->key.name = p.name;
    k->key.keyUsage = NCRYPT_ALLOW_ALL_USAGES;
    k->machine = (flags & NCRYPT_MACHINE_KEY_FLAG) != 0;
    k->overwrite = (flags & NCRYPT_OVERWRITE_KEY_FLAG) != 0;
    // With the deferring flag the key keeps its material but is neither stored nor usable until
    // NCryptFinalizeKey, which leaves time to set the policy and usage.
    if ((flags & NCRYPT_DO_NOT_FINALIZE_FLAG) == 0) {
        if (k->Persisted()) KeyVault(k->machine).Store(k->key, k->overwrite);
        k->finalized = true;
    }
    *out = RegisterKey(std::move(k));
    return ERROR_SUCCESS;
}

SECURITY_STATUS ExportKey(NCRYPT_KEY_HANDLE handle, NCRYPT_KEY_HANDLE exportKey, const char16_t* blobType,
                          PBYTE out, DWORD outSize, DWORD* written)
{
    Require(blobType != nullptr && written != nullptr, NTE_INVALID_PARAMETER);
    std::shared_ptr<KeyObject> k = KeyOf(handle);
    Require(exportKey == 0, NTE_NOT_SUPPORTED);
    std::lock_guard lock(k->mutex);
    Require(k->finalized, NTE_BAD_KEY_STATE);
    const std::u16string type(blobType);
    // The policy guards private blob types; a public blob can be exported under every policy. The
    // check comes before ToBlob, so no private bytes are produced for a refused request, not even
    // to tell their size.
    if (KeyMaterial::IsPrivateBlob(type)) {
        Require((k->key.exportPolicy & NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG) != 0, NTE_NOT_SUPPORTED);
    }
    Bytes blob = k->key.material->ToBlob(type);
    const SECURITY_STATUS status = CopyOut(blob.data(), blob.size(), out, outSize, written);
    // The temporary copy may hold a private key, so it is cleared once copied out, also when the
    // caller's buffer was null or too small.
    std::fill(blob.begin(), blob.end(), uint8_t{0});
    return status;
}

/// The key's material once it is finalized; the material is immutable, so it is used outside the lock.
KeyMaterial FinalMaterial(NCRYPT_KEY_HANDLE handle)
{
    std::shared_ptr<KeyObject> k = KeyOf(handle);
    std::lock_guard lock(k->mutex);
    Require(k->finalized && k->key.material, NTE_BAD_KEY_STATE);
    // The copy shares ownership of the engine key or secret, so signing can go on without the
    // mutex and even after the handle is freed.
    return *k->key.material;
}

// Returns one key per call. A null state starts the walk by listing and sorting the names; later
// calls pass the state back and advance its position. Keys created or removed after the first call
// do not change the list. The state outlives the last item and is released through
// NCryptFreeBuffer.
SECURITY_STATUS EnumKeys(NCryptKeyName** out, PVOID* state, DWORD flags)
{
    Require(out != nullptr && state != nullptr, NTE_INVALID_PARAMETER);
    const bool machine = (flags & NCRYPT_MACHINE_KEY_FLAG) != 0;
    if (*state == nullptr) {
        std::vector<KeyListing> keys = KeyVault(machine).List();
        std::sort(keys.begin(), keys.end(),
                  [](const KeyListing& a, const KeyListing& b) { return a.name < b.name; });
        *state = States().Make(std::move(keys));
    }
    Require(States().IsLive(*state), NTE_INVALID_PARAMETER);
    auto* s = static_cast<EnumState*>(*state);
    if (s->next >= s->keys.size()) return NTE_NO_MORE_ITEMS;
    const KeyListing& key = s->keys[s->next++];
    const std::u16string_view strings[] = {key.name, key.algorithm};
    // The record and its two strings share one block, with the strings placed after the record, so
    // a single NCryptFreeBuffer call releases them together.
    ResultLayout layout(sizeof(NCryptKeyName), strings);
    std::byte* block = AllocateResult(layout.Size());
    Require(block != nullptr, NTE_NO_MEMORY);
    auto* record = reinterpret_cast<NCryptKeyName*>(block);
    // The callback receives the place of string i inside the block: index 0 is the name and index
    // 1 the algorithm, in the order of the array above.
    layout.WriteStrings(
        block, [&](std::size_t i, char16_t* at) { (i == 0 ? record->pszName : record->pszAlgid) = at; });
    record->dwLegacyKeySpec = 0;
    record->dwFlags = machine ? NCRYPT_MACHINE_KEY_FLAG : 0;
    *out = record;
    return ERROR_SUCCESS;
}

} // namespace

// Unlike FinalMaterial, this reports an unknown or unfinalized key as an empty result and not as a
// thrown Failure, so callers outside Guarded can probe a handle.
std::optional<KeyMaterial> KeyMaterialOf(NCRYPT_KEY_HANDLE handle)
{
    std::shared_ptr<KeyObject> k = Table().Find<KeyObject>(handle, Kind::Key);
    if (k == nullptr) return std::nullopt;
    std::lock_guard lock(k->mutex);
    if (!k->finalized) return std::nullopt;
    return k->key.material;
}

} // namespace kz::cng::ksp

namespace kz::cng {

using namespace ksp;

extern "C" {

// A null name selects this provider, the only one offered here. Each successful call registers a
// new handle, to be freed on its own.
SECURITY_STATUS KZ_WINAPI NCryptOpenStorageProvider(NCRYPT_PROV_HANDLE* phProvider, LPCWSTR pszProviderName,
                                                    DWORD dwFlags)
{
    if (phProvider == nullptr || (dwFlags & ~NCRYPT_SILENT_FLAG) != 0) return NTE_INVALID_PARAMETER;
    return ksp::Guarded([&] {
        if (pszProviderName != nullptr && !SameName(pszProviderName, MS_KEY_STORAGE_PROVIDER))
            return NTE_NOT_FOUND;
        *phProvider = Table().Register(std::make_shared<ProviderObject>());
        return ERROR_SUCCESS;
    });
}

SECURITY_STATUS KZ_WINAPI NCryptEnumKeys(NCRYPT_PROV_HANDLE hProvider, LPCWSTR pszScope,
                                         NCryptKeyName** ppKeyName, PVOID* ppEnumState, DWORD dwFlags)
{
    return ksp::Guarded([&] {
        RequireProvider(hProvider);
        // Scopes are not supported, so a non-null one is refused along with unknown flags.
        Require(pszScope == nullptr && (dwFlags & ~kKeyTypeFlags) == 0, NTE_BAD_FLAGS);
        return EnumKeys(ppKeyName, ppEnumState, dwFlags);
    });
}

SECURITY_STATUS KZ_WINAPI NCryptFreeBuffer(PVOID pvInput)
{
    return ksp::Guarded([&] {
        if (pvInput == nullptr) return ERROR_SUCCESS;
        // Callers free both enumeration states and returned records through this one function. The
        // registry is asked first, because the two were allocated in different ways.
        if (!States().Free(pvInput)) FreeResult(pvInput);
        return ERROR_SUCCESS;
    });
}

SECURITY_STATUS KZ_WINAPI NCryptOpenKey(NCRYPT_PROV_HANDLE hProvider, NCRYPT_KEY_HANDLE* phKey,
                                        LPCWSTR pszKeyName, DWORD dwLegacyKeySpec, DWORD dwFlags)
{
    return ksp::Guarded([&] {
        RequireProvider(hProvider);
        Require(phKey != nullptr && pszKeyName != nullptr, NTE_INVALID_PARAMETER);
        Require((dwFlags & ~kKeyTypeFlags) == 0, NTE_BAD_FLAGS);
        auto k = std::make_shared<KeyObject>();
        k->machine = (dwFlags & NCRYPT_MACHINE_KEY_FLAG) != 0;
        std::optional<StoredKey> stored = KeyVault(k->machine).Load(NameOf(pszKeyName));
        if (!stored) return NTE_BAD_KEYSET;
        (void)dwLegacyKeySpec; // one key per name: the legacy key specification does not choose among several
        k->key = std::move(*stored);
        // A stored key is complete, so its length and usage are fixed from here on and its export
        // policy can only be narrowed.
        k->finalized = true;
        *phKey = RegisterKey(std::move(k));
        return ERROR_SUCCESS;
    });
}

SECURITY_STATUS KZ_WINAPI NCryptCreatePersistedKey(NCRYPT_PROV_HANDLE hProvider, NCRYPT_KEY_HANDLE* phKey,
                                                   LPCWSTR pszAlgId, LPCWSTR pszKeyName,
                                                   DWORD dwLegacyKeySpec, DWORD dwFlags)
{
    return ksp::Guarded([&] {
        RequireProvider(hProvider);
        Require(phKey != nullptr && pszAlgId != nullptr, NTE_INVALID_PARAMETER);
        Require((dwFlags & ~(kKeyTypeFlags | NCRYPT_OVERWRITE_KEY_FLAG)) == 0, NTE_BAD_FLAGS);
        return CreatePersistedKey(phKey, pszAlgId, pszKeyName, dwLegacyKeySpec, dwFlags);
    });
}

SECURITY_STATUS KZ_WINAPI NCryptGetProperty(NCRYPT_HANDLE hObject, LPCWSTR pszProperty, PBYTE pbOutput,
                                            DWORD cbOutput, DWORD* pcbResult, DWORD dwFlags)
{
    (void)dwFlags;
    if (pszProperty == nullptr || pcbResult == nullptr) return NTE_INVALID_PARAMETER;
    return ksp::Guarded([&] { return GetProperty(hObject, pszProperty, pbOutput, cbOutput, pcbResult); });
}

SECURITY_STATUS KZ_WINAPI NCryptSetProperty(NCRYPT_HANDLE hObject, LPCWSTR pszProperty, PBYTE pbInput,
                                            DWORD cbInput, DWORD dwFlags)
{
    (void)dwFlags;
    if (pszProperty == nullptr) return NTE_INVALID_PARAMETER;
    return ksp::Guarded([&] { return SetProperty(hObject, pszProperty, pbInput, cbInput); });
}

SECURITY_STATUS KZ_WINAPI NCryptFinalizeKey(NCRYPT_KEY_HANDLE hKey, DWORD dwFlags)
{
    (void)dwFlags;
    return ksp::Guarded([&] { return Finalize(hKey); });
}

SECURITY_STATUS KZ_WINAPI NCryptImportKey(NCRYPT_PROV_HANDLE hProvider, NCRYPT_KEY_HANDLE hImportKey,
                                          LPCWSTR pszBlobType, NCryptBufferDesc* pParameterList,
                                          NCRYPT_KEY_HANDLE* phKey, PBYTE pbData, DWORD cbData, DWORD dwFlags)
{
    return ksp::Guarded([&] {
        RequireProvider(hProvider);
        constexpr DWORD kAllowed = kKeyTypeFlags | NCRYPT_OVERWRITE_KEY_FLAG | NCRYPT_DO_NOT_FINALIZE_FLAG;
        Require((dwFlags & ~kAllowed) == 0, NTE_BAD_FLAGS);
        return ImportKey(hImportKey, pszBlobType, pParameterList, phKey, pbData, cbData, dwFlags);
    });
}

SECURITY_STATUS KZ_WINAPI NCryptExportKey(NCRYPT_KEY_HANDLE hKey, NCRYPT_KEY_HANDLE hExportKey,
                                          LPCWSTR pszBlobType, NCryptBufferDesc* pParameterList,
                                          PBYTE pbOutput, DWORD cbOutput, DWORD* pcbResult, DWORD dwFlags)
{
    (void)pParameterList;
    (void)dwFlags;
    return ksp::Guarded(
        [&] { return ExportKey(hKey, hExportKey, pszBlobType, pbOutput, cbOutput, pcbResult); });
}

SECURITY_STATUS KZ_WINAPI NCryptSignHash(NCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PBYTE pbHashValue,
                                         DWORD cbHashValue, PBYTE pbSignature, DWORD cbSignature,
                                         DWORD* pcbResult, DWORD dwFlags)
{
    return ksp::Guarded([&] {
        Require(pcbResult != nullptr && pbHashValue != nullptr && cbHashValue != 0, NTE_INVALID_PARAMETER);
        const KeyMaterial key = FinalMaterial(hKey);
        // The size is known without signing, so a size query or a short buffer returns before the
        // private key is used. After signing, CopyOut replaces the announced size with the actual
        // one.
        const ULONG size = key.SignatureSize();
        *pcbResult = size;
        if (pbSignature == nullptr) return ERROR_SUCCESS;
        if (cbSignature < size) return NTE_BUFFER_TOO_SMALL;
        const Bytes sig = key.Sign(std::span<const uint8_t>(pbHashValue, cbHashValue), pPaddingInfo, dwFlags);
        return CopyOut(sig.data(), sig.size(), pbSignature, cbSignature, pcbResult);
    });
}

SECURITY_STATUS KZ_WINAPI NCryptVerifySignature(NCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PBYTE pbHashValue,
                                                DWORD cbHashValue, PBYTE pbSignature, DWORD cbSignature,
                                                DWORD dwFlags)
{
    return ksp::Guarded([&] {
        Require(pbHashValue != nullptr && cbHashValue != 0 && pbSignature != nullptr, NTE_INVALID_PARAMETER);
        const KeyMaterial key = FinalMaterial(hKey);
        const bool good =
            key.Verify(std::span<const uint8_t>(pbHashValue, cbHashValue),
                       std::span<const uint8_t>(pbSignature, cbSignature), pPaddingInfo, dwFlags);
        // A signature that does not match is an ordinary result with its own status; a Failure
        // thrown on the way keeps the status it carries.
        return good ? ERROR_SUCCESS : NTE_BAD_SIGNATURE;
    });
}

// Drops the table's reference. A call in progress on another thread finishes with its own, a named
// key stays in the vault, and keys outlive the provider handle they were opened through because
// they hold no link to it.
SECURITY_STATUS KZ_WINAPI NCryptFreeObject(NCRYPT_HANDLE hObject)
{
    return ksp::Guarded(
        [&] { return Table().Remove(hObject) != nullptr ? ERROR_SUCCESS : NTE_INVALID_HANDLE; });
}

SECURITY_STATUS KZ_WINAPI NCryptKeyDerivation(NCRYPT_KEY_HANDLE hKey, NCryptBufferDesc* pParameterList,
                                              PUCHAR pbDerivedKey, DWORD cbDerivedKey, DWORD* pcbResult,
                                              ULONG dwFlags)
{
    (void)dwFlags;
    return ksp::Guarded([&] {
        Require(pcbResult != nullptr, NTE_INVALID_PARAMETER);
        const KeyMaterial key = FinalMaterial(hKey);
        // A null output asks for the natural size, passed as 0; otherwise the buffer's size is the
        // number of bytes requested. The derivation runs in both cases, since the size reported is
        // that of its result.
        Bytes derived = key.Derive(pParameterList, pbDerivedKey != nullptr ? cbDerivedKey : 0);
        const SECURITY_STATUS status =
            CopyOut(derived.data(), derived.size(), pbDerivedKey, cbDerivedKey, pcbResult);
        // Derived bytes are secret, so the local copy is cleared after the copy out, whatever
        // status that gave.
        std::fill(derived.begin(), derived.end(), uint8_t{0});
        return status;
    });
}

} // extern "C"

} // namespace kz::cng
