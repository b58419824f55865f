// Revocation lists in stores: made from their encoding, added, enumerated, deleted and, for system stores,
// kept in the store's folder beside the certificates.

#include "Crls.h"

#include "LastError.h"
#include "LibraryContext.h"
#include "SignedContent.h"
#include "StructCodec.h"

#include <kz/rtl/Streams.h>
#include <kz/rtl/System.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kz::cng::cert {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
constexpr char16_t kCrlSuffix[] = u".crl";

// The hold that callers have on one context, counted per pointer handed out. While an entry
// exists, both the list and its store object stay in memory.
struct LiveCrl
{
    std::shared_ptr<CrlElement> element;
    std::shared_ptr<StoreObject> store; ///< keeps a closed store's object for its lists
    int references = 0;
};

// Keyed by the address of the context inside its element. Access goes through Guarded, whose lock
// protects the map and the stores together.
std::unordered_map<PCCRL_CONTEXT, LiveCrl>& LiveCrls()
{
    static auto* live = new std::unordered_map<PCCRL_CONTEXT, LiveCrl>; // outlives every caller
    return *live;
}

// Runs the body of an exported function under the store lock and turns exceptions into a
// last-error code plus the given failure value, since none may cross the C interface. The mutex is
// recursive, so a body may enter another guarded function on the same thread.
template <class R, class Body>
R Guarded(R failed, Body&& body) noexcept
{
    try {
        Lock lock(StoreMutex());
        return body();
    } catch (const Error& e) {
        kz::SetLastError(e.code);
    } catch (const std::bad_alloc&) {
        kz::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        kz::SetLastError(static_cast<DWORD>(NTE_FAIL));
    }
    return failed;
}

std::shared_ptr<CrlElement> MakeCrl(const uint8_t* data, DWORD size,
                                    const std::shared_ptr<StoreObject>& store)
{
    Require(data != nullptr && size != 0, CRYPT_E_ASN1_BADTAG);
    auto e = std::make_shared<CrlElement>();
    e->encoded.assign(data, data + size);
    // The element refers to its store weakly, because the store owns its elements; a strong
    // pointer here would form a cycle that is never freed.
    e->store = store;
    Require(codec::Decode(X509_CERT_CRL_TO_BE_SIGNED, e->encoded, 0, e->arena), CRYPT_E_ASN1_BADTAG);
    // The context points into the element's own arena and encoding, so neither may be changed or
    // moved while the context is in use. That is why elements are handled through shared pointers
    // and not copied.
    e->context.pCrlInfo = reinterpret_cast<CRL_INFO*>(e->arena.First());
    e->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    e->context.pbCrlEncoded = e->encoded.data();
    e->context.cbCrlEncoded = size;
    e->context.hCertStore = store ? store->handle : nullptr;
    return e;
}

// Hands out the element's context and counts one more holder; each call must be matched by one
// ReleaseCrl. A first call creates the map entry with a count of 0 and raises it to 1.
PCCRL_CONTEXT Reference(const std::shared_ptr<CrlElement>& element)
{
    LiveCrl& live = LiveCrls()[&element->context];
    live.element = element;
    live.store = element->store.lock();
    ++live.references;
    return &element->context;
}

std::shared_ptr<CrlElement> LookUpCrl(PCCRL_CONTEXT context)
{
    // The pointer is only compared as a key and not followed, so a stale or foreign one gives
    // null.
    auto it = LiveCrls().find(context);
    return it == LiveCrls().end() ? nullptr : it->second.element;
}

bool ReleaseCrl(PCCRL_CONTEXT context)
{
    auto it = LiveCrls().find(context);
    if (it == LiveCrls().end()) return false;
    // Dropping the entry frees the element only if no store lists it. If one does, a later
    // Reference makes a new entry under the same address.
    if (--it->second.references == 0) LiveCrls().erase(it);
    return true;
}

Bytes Sha1Of(std::span<const uint8_t> data)
{
    Bytes digest(20);
    EVP_Q_digest(LibraryContext::Instance().OpenSsl(), "SHA1", nullptr, data.data(), data.size(),
                 digest.data(), nullptr);
    return digest;
}

bool SameBlob(const CRYPTOAPI_BLOB& a, const CRYPTOAPI_BLOB& b)
{
    // Empty blobs are equal whatever their pointers, which may then be null.
    return a.cbData == b.cbData && (a.cbData == 0 || std::memcmp(a.pbData, b.pbData, a.cbData) == 0);
}

String CrlFile(const StoreObject& store, const CrlElement& e)
{
    // The name derives from the digest of the encoding, so a list's file can be found again
    // without recording its name, and adding the same encoding twice writes one file.
    return IncludeTrailingPathDelimiter(*store.folder) + HexOf(e.Sha1()) + kCrlSuffix;
}

void PersistCrl(const StoreObject& store, const CrlElement& e)
{
    // A store without a folder lives in memory only, and there is nothing to write.
    if (!store.folder) return;
    TFolderLock lock(*store.folder);
    WriteFileAtomic(CrlFile(store, e), e.encoded.data(), e.encoded.size());
}

void UnpersistCrl(const StoreObject& store, const CrlElement& e)
{
    if (!store.folder) return;
    TFolderLock lock(*store.folder);
    DeleteFile(CrlFile(store, e));
}

/// Adds by the disposition: an earlier list of the same issuer is kept, replaced or kept beside it.
std::shared_ptr<CrlElement> AddCrl(StoreObject& store, std::shared_ptr<CrlElement> e, DWORD disposition)
{
    Require(!store.readOnly, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const CRL_INFO& info = *e->context.pCrlInfo;
    // Issuers are compared by their encoded bytes. With several lists of one issuer, the first one
    // found decides.
    auto same = std::find_if(store.crls.begin(), store.crls.end(), [&](const std::shared_ptr<CrlElement>& c) {
        return SameBlob(c->context.pCrlInfo->Issuer, info.Issuer);
    });
    if (same != store.crls.end()) {
        // An equal date is not newer, so adding the same list again with a "newer" disposition
        // fails with CRYPT_E_EXISTS.
        const bool newer =
            UnixSecondsOf(info.ThisUpdate) > UnixSecondsOf((*same)->context.pCrlInfo->ThisUpdate);
        switch (disposition) {
        case CERT_STORE_ADD_NEW:
            Fail(CRYPT_E_EXISTS);
        case CERT_STORE_ADD_USE_EXISTING:
            return *same;
        case CERT_STORE_ADD_NEWER:
        case CERT_STORE_ADD_NEWER_INHERIT_PROPERTIES:
            if (!newer) Fail(CRYPT_E_EXISTS);
            [[fallthrough]];
        case CERT_STORE_ADD_REPLACE_EXISTING:
        case CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES:
            // The old file must go before the new one is written: if both lists have the same
            // encoding they share a file name, and the reverse order would delete the new file.
            // The iterator is also invalid after the erase.
            UnpersistCrl(store, **same);
            store.crls.erase(same);
            break;
        case CERT_STORE_ADD_ALWAYS:
            break;
        default:
            Fail(E_INVALIDARG);
        }
    } else if (disposition < CERT_STORE_ADD_NEW || disposition > CERT_STORE_ADD_NEWER_INHERIT_PROPERTIES) {
        // Without an earlier list the accepted dispositions all just add, but a value outside the
        // range is still refused.
        Fail(E_INVALIDARG);
    }
    // Written first, so that if this throws, the store in memory does not gain a list that its
    // folder lacks.
    PersistCrl(store, *e);
    store.crls.push_back(e);
    return e;
}

} // namespace

Bytes CrlElement::Sha1() const
{
    return Sha1Of(encoded);
}

void SetCrlStoreHandles(StoreObject& store)
{
    // MakeCrl copies the handle into the context, so the copies must be set again when the store's
    // handle is assigned or changes.
    for (const auto& crl : store.crls)
        crl->context.hCertStore = store.handle;
}

void LoadCrls(const std::shared_ptr<StoreObject>& owner)
{
    StoreObject& store = *owner;
    if (!store.folder) return;
    const std::u16string suffix = kCrlSuffix;
    for (const String& leaf : ListFiles(*store.folder)) {
        if (leaf.size() <= suffix.size() ||
            leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        try {
            TFileStream file(IncludeTrailingPathDelimiter(*store.folder) + leaf, fmOpenRead);
            Bytes data(static_cast<std::size_t>(file.GetSize()));
            file.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
            auto e = MakeCrl(data.data(), static_cast<DWORD>(data.size()), owner);
            // Appended directly and not through AddCrl: lists of one issuer stay side by side as
            // saved, and nothing is written back to the folder being read.
            store.crls.push_back(std::move(e));
        } catch (...) {
            // A damaged file hides that one list and nothing else.
        }
    }
}

Revocation CheckRevocation(const CERT_INFO& subject, EVP_PKEY* issuerKey,
                           const std::vector<std::shared_ptr<StoreObject>>& stores, int64_t now)
{
    Revocation result = Revocation::Unknown;
    for (const auto& store : stores) {
        // A null store counts as one without lists.
        for (const auto& crl : store ? store->crls : std::vector<std::shared_ptr<CrlElement>>{}) {
            const CRL_INFO& info = *crl->context.pCrlInfo;
            // NextUpdate is optional in a list; a zero time stands for its absence, and such a
            // list does not expire.
            const bool hasNext = info.NextUpdate.dwLowDateTime != 0 || info.NextUpdate.dwHighDateTime != 0;
            // Both ends of the period are included: with ThisUpdate 1000 and NextUpdate 2000, a
            // time of 1000 or 2000 passes and 2001 does not. A list that fails a test is skipped
            // and leaves the result as it was.
            if (!SameName(info.Issuer, subject.Issuer) || UnixSecondsOf(info.ThisUpdate) > now ||
                (hasNext && UnixSecondsOf(info.NextUpdate) < now) ||
                !VerifySignedWhole(crl->encoded, issuerKey))
                continue;
            for (DWORD i = 0; i < info.cCRLEntry; ++i)
                if (SameBlob(info.rgCRLEntry[i].SerialNumber, subject.SerialNumber))
                    return Revocation::Revoked;
            // Good is provisional, because a later list may still name the serial number. A
            // revocation in one usable list therefore outweighs its absence from others.
            result = Revocation::Good;
        }
    }
    return result;
}

} // namespace kz::cng::cert

namespace kz::cng {

using namespace cert;

extern "C" {

PCCRL_CONTEXT KZ_WINAPI CertCreateCRLContext(DWORD dwCertEncodingType, const uint8_t* pbCrlEncoded,
                                             DWORD cbCrlEncoded)
{
    (void)dwCertEncodingType;
    // Without a store the map entry is the element's only owner, so the last CertFreeCRLContext
    // destroys it.
    return Guarded<PCCRL_CONTEXT>(nullptr,
                                  [&] { return Reference(MakeCrl(pbCrlEncoded, cbCrlEncoded, nullptr)); });
}

BOOL KZ_WINAPI CertFreeCRLContext(PCCRL_CONTEXT pCrlContext)
{
    // Freeing null succeeds, whereas a pointer that is not live fails with E_INVALIDARG.
    if (pCrlContext == nullptr) return 1;
    return Guarded<BOOL>(0, [&] { return ReleaseCrl(pCrlContext) ? 1 : kz::cng::Fail(E_INVALIDARG); });
}

PCCRL_CONTEXT KZ_WINAPI CertDuplicateCRLContext(PCCRL_CONTEXT pCrlContext)
{
    return Guarded<PCCRL_CONTEXT>(nullptr, [&]() -> PCCRL_CONTEXT {
        std::shared_ptr<CrlElement> e = LookUpCrl(pCrlContext);
        // The same pointer comes back with a higher count, so each duplicate needs a free of its
        // own.
        return e ? Reference(e) : nullptr;
    });
}

BOOL KZ_WINAPI CertAddEncodedCRLToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                        const uint8_t* pbCrlEncoded, DWORD cbCrlEncoded,
                                        DWORD dwAddDisposition, PCCRL_CONTEXT* ppCrlContext)
{
    (void)dwCertEncodingType;
    if (ppCrlContext != nullptr) *ppCrlContext = nullptr;
    return Guarded<BOOL>(0, [&] {
        std::shared_ptr<StoreObject> store = LookUpStore(hCertStore);
        Require(store != nullptr, E_INVALIDARG);
        auto added = AddCrl(*store, MakeCrl(pbCrlEncoded, cbCrlEncoded, store), dwAddDisposition);
        // This is the element the store holds. With CERT_STORE_ADD_USE_EXISTING that may be the
        // earlier list and not the one passed in.
        if (ppCrlContext != nullptr) *ppCrlContext = Reference(added);
        return 1;
    });
}

BOOL KZ_WINAPI CertAddCRLContextToStore(HCERTSTORE hCertStore, PCCRL_CONTEXT pCrlContext,
                                        DWORD dwAddDisposition, PCCRL_CONTEXT* ppStoreContext)
{
    if (pCrlContext == nullptr) return kz::cng::Fail(E_INVALIDARG);
    // The list is decoded anew from its encoding, so the store gets an element of its own and the
    // caller's context keeps its separate count.
    return CertAddEncodedCRLToStore(hCertStore, pCrlContext->dwCertEncodingType, pCrlContext->pbCrlEncoded,
                                    pCrlContext->cbCrlEncoded, dwAddDisposition, ppStoreContext);
}

PCCRL_CONTEXT KZ_WINAPI CertEnumCRLsInStore(HCERTSTORE hCertStore, PCCRL_CONTEXT pPrevCrlContext)
{
    return Guarded<PCCRL_CONTEXT>(nullptr, [&]() -> PCCRL_CONTEXT {
        std::shared_ptr<StoreObject> store = LookUpStore(hCertStore);
        Require(store != nullptr, E_INVALIDARG);
        std::size_t next = 0;
        if (pPrevCrlContext != nullptr) {
            std::shared_ptr<CrlElement> previous = LookUpCrl(pPrevCrlContext);
            // The call takes over the caller's reference to the previous context, even if it then
            // fails. The local pointer keeps the element alive for the search below.
            ReleaseCrl(pPrevCrlContext);
            auto at = std::find(store->crls.begin(), store->crls.end(), previous);
            Require(at != store->crls.end(), CRYPT_E_NOT_FOUND);
            next = static_cast<std::size_t>(at - store->crls.begin()) + 1;
        }
        // This also ends a normal walk: with two lists, passing the second makes next 2, and the
        // caller gets null with CRYPT_E_NOT_FOUND.
        if (next >= store->crls.size()) cert::Fail(CRYPT_E_NOT_FOUND);
        return Reference(store->crls[next]);
    });
}

BOOL KZ_WINAPI CertDeleteCRLFromStore(PCCRL_CONTEXT pCrlContext)
{
    return Guarded<BOOL>(0, [&] {
        std::shared_ptr<CrlElement> e = LookUpCrl(pCrlContext);
        Require(e != nullptr, E_INVALIDARG);
        // The caller's reference is used up even when the store turns out to be read-only, so the
        // caller must not free the context afterwards.
        ReleaseCrl(pCrlContext);
        // A list that has no store, or whose store is gone, needs no more than the release above,
        // and the call succeeds.
        if (std::shared_ptr<StoreObject> store = e->store.lock()) {
            Require(!store->readOnly, static_cast<DWORD>(ERROR_ACCESS_DENIED));
            UnpersistCrl(*store, *e);
            store->crls.erase(std::remove(store->crls.begin(), store->crls.end(), e), store->crls.end());
        }
        return 1;
    });
}

} // extern "C"

} // namespace kz::cng
