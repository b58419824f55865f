// Certificate chains: from a certificate through the issuers the stores hold to a root, each element
// checked for its issuer's signature, its validity, basic constraints, trust and revocation. And the usages
// that a set of certificates is valid for.

#include "Crls.h"
#include "LastError.h"
#include "SignedContent.h"
#include "StructCodec.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>

namespace kz::cng::cert {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
constexpr std::size_t kLongestChain = 20;
constexpr char kBasicConstraints[] = "2.5.29.19";
constexpr char kEnhancedKeyUsage[] = "2.5.29.37";

/// One chain context with everything it points to, and the references it holds on its certificates.
struct ChainBlock
{
    CERT_CHAIN_CONTEXT context{};
    CERT_SIMPLE_CHAIN simple{};
    CERT_SIMPLE_CHAIN* simples[1] = {&simple};
    std::vector<CERT_CHAIN_ELEMENT> elements;
    std::vector<CERT_CHAIN_ELEMENT*> pointers;
    int references = 1;

    ~ChainBlock()
    {
        for (const CERT_CHAIN_ELEMENT& e : elements)
            Release(e.pCertContext);
    }
};

std::unordered_map<PCCERT_CHAIN_CONTEXT, std::unique_ptr<ChainBlock>>& LiveChains()
{
    static auto* live = new std::unordered_map<PCCERT_CHAIN_CONTEXT, std::unique_ptr<ChainBlock>>;
    return *live;
}

bool SameBlob(const CRYPTOAPI_BLOB& a, const CRYPTOAPI_BLOB& b)
{
    return a.cbData == b.cbData && (a.cbData == 0 || std::memcmp(a.pbData, b.pbData, a.cbData) == 0);
}

const CERT_EXTENSION* FindExtension(const CERT_INFO& info, const char* oid)
{
    for (DWORD i = 0; i < info.cExtension; ++i)
        if (std::strcmp(info.rgExtension[i].pszObjId, oid) == 0) return &info.rgExtension[i];
    return nullptr;
}

/// The decoded record of an extension's value, in a buffer of its own; empty when it does not decode.
Bytes DecodeExtension(const CERT_EXTENSION& extension, uintptr_t type)
{
    const std::span<const uint8_t> value(extension.Value.pbData, extension.Value.cbData);
    codec::Layout measure;
    if (!codec::Decode(type, value, 0, measure)) return {};
    Bytes record(measure.Used());
    codec::Layout place(record.data(), record.size());
    codec::Decode(type, value, 0, place);
    return record;
}

/// The certificates a chain may be built from, and which of them are trusted roots.
struct Pool
{
    std::vector<std::shared_ptr<StoreObject>> stores;
    std::set<Bytes> trusted; ///< SHA-1 digests of the roots
    std::map<const Element*, PkeyPtr> keys;

    EVP_PKEY* KeyOf(const Element& e)
    {
        auto& key = keys[&e];
        if (!key) {
            try {
                key = PublicKeyOf(e.context.pCertInfo->SubjectPublicKeyInfo);
            } catch (const Error&) {
                return nullptr;
            }
        }
        return key.get();
    }
};

std::shared_ptr<StoreObject> OpenReadOnly(DWORD location, std::u16string_view name)
{
    try {
        return OpenSystemStore(location | CERT_STORE_READONLY_FLAG, name);
    } catch (const Error&) {
        return nullptr;
    }
}

Pool PoolFor(bool machine, const std::shared_ptr<StoreObject>& additional,
             const std::shared_ptr<StoreObject>& own)
{
    Pool pool;
    std::vector<std::shared_ptr<StoreObject>> roots = {
        OpenReadOnly(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"Root")};
    const DWORD location = machine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER;
    // The user's roots are the machine's and the user's own.
    if (!machine) roots.push_back(OpenReadOnly(location, u"Root"));
    for (const auto& root : roots)
        for (const auto& e : root ? root->elements : std::vector<std::shared_ptr<Element>>{})
            pool.trusted.insert(e->Sha1());
    pool.stores = {additional, own, OpenReadOnly(location, u"CA"), OpenReadOnly(location, u"MY")};
    pool.stores.insert(pool.stores.end(), roots.begin(), roots.end());
    pool.stores.erase(std::remove(pool.stores.begin(), pool.stores.end(), nullptr), pool.stores.end());
    return pool;
}

bool ValidAt(const CERT_INFO& info, int64_t now)
{
    return UnixSecondsOf(info.NotBefore) <= now && now <= UnixSecondsOf(info.NotAfter);
}

bool SelfIssued(const Element& e)
{
    return SameBlob(e.context.pCertInfo->Subject, e.context.pCertInfo->Issuer);
}

/// The issuer of `subject` among the pool's certificates: by name, the one whose key verifies the
/// signature and that is valid now preferred. Null when no certificate bears the issuer's name.
std::shared_ptr<Element> FindIssuer(Pool& pool, const Element& subject, int64_t now, bool& signatureGood)
{
    std::shared_ptr<Element> best;
    int bestScore = -1;
    for (const auto& store : pool.stores) {
        for (const auto& candidate : store->elements) {
            if (!SameBlob(candidate->context.pCertInfo->Subject, subject.context.pCertInfo->Issuer)) continue;
            const bool good = VerifySignedWhole(subject.certificate->encoded, pool.KeyOf(*candidate));
            const int score = (good ? 2 : 0) + (ValidAt(*candidate->context.pCertInfo, now) ? 1 : 0);
            if (score > bestScore) {
                best = candidate;
                bestScore = score;
                signatureGood = good;
            }
        }
    }
    return best;
}

DWORD BasicConstraintErrors(const Element& e, std::size_t casBelow)
{
    const CERT_EXTENSION* extension = FindExtension(*e.context.pCertInfo, kBasicConstraints);
    if (extension == nullptr) return 0; // roots and old issuers without the extension are accepted
    const Bytes record = DecodeExtension(*extension, X509_BASIC_CONSTRAINTS2);
    if (record.empty()) return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    const auto& constraints = *reinterpret_cast<const CERT_BASIC_CONSTRAINTS2_INFO*>(record.data());
    if (!constraints.fCA) return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    if (constraints.fPathLenConstraint && casBelow > constraints.dwPathLenConstraint)
        return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    return 0;
}

struct Link
{
    std::shared_ptr<Element> element;
    CERT_TRUST_STATUS status{};
};

std::vector<Link> BuildLinks(Pool& pool, std::shared_ptr<Element> start, int64_t now)
{
    std::vector<Link> links{{std::move(start), {}}};
    while (links.size() < kLongestChain) {
        Link& last = links.back();
        if (SelfIssued(*last.element)) {
            if (VerifySignedWhole(last.element->certificate->encoded, pool.KeyOf(*last.element)))
                last.status.dwInfoStatus |= CERT_TRUST_IS_SELF_SIGNED | CERT_TRUST_HAS_NAME_MATCH_ISSUER;
            else
                last.status.dwErrorStatus |= CERT_TRUST_IS_NOT_SIGNATURE_VALID;
            break;
        }
        bool signatureGood = false;
        std::shared_ptr<Element> issuer = FindIssuer(pool, *last.element, now, signatureGood);
        if (issuer == nullptr) {
            last.status.dwErrorStatus |= CERT_TRUST_IS_PARTIAL_CHAIN;
            break;
        }
        last.status.dwInfoStatus |= CERT_TRUST_HAS_NAME_MATCH_ISSUER;
        if (!signatureGood) last.status.dwErrorStatus |= CERT_TRUST_IS_NOT_SIGNATURE_VALID;
        const Bytes digest = issuer->Sha1();
        if (std::any_of(links.begin(), links.end(),
                        [&](const Link& l) { return l.element->Sha1() == digest; })) {
            last.status.dwErrorStatus |= CERT_TRUST_IS_CYCLIC;
            break;
        }
        links.push_back({std::move(issuer), {}});
    }
    return links;
}

void CheckLinks(Pool& pool, std::vector<Link>& links, int64_t now, DWORD flags)
{
    for (std::size_t i = 0; i < links.size(); ++i) {
        Link& link = links[i];
        const CERT_INFO& info = *link.element->context.pCertInfo;
        if (!ValidAt(info, now)) link.status.dwErrorStatus |= CERT_TRUST_IS_NOT_TIME_VALID;
        if (i > 0) link.status.dwErrorStatus |= BasicConstraintErrors(*link.element, i - 1);
        const bool top = i + 1 == links.size();
        const bool check = (flags & CERT_CHAIN_REVOCATION_CHECK_CHAIN) != 0 ||
                           ((flags & CERT_CHAIN_REVOCATION_CHECK_END_CERT) != 0 && i == 0) ||
                           ((flags & CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT) != 0 && !top);
        if (!check) continue;
        const Element& issuer = top ? *link.element : *links[i + 1].element;
        switch (CheckRevocation(info, pool.KeyOf(issuer), pool.stores, now)) {
        case Revocation::Revoked:
            link.status.dwErrorStatus |= CERT_TRUST_IS_REVOKED;
            break;
        case Revocation::Unknown:
            link.status.dwErrorStatus |=
                CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
            break;
        case Revocation::Good:
            break;
        }
    }
    Link& top = links.back();
    const bool rooted = (top.status.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED) != 0;
    if (!rooted || pool.trusted.count(top.element->Sha1()) == 0)
        top.status.dwErrorStatus |= CERT_TRUST_IS_UNTRUSTED_ROOT;
}

PCCERT_CHAIN_CONTEXT MakeChain(const std::vector<Link>& links, DWORD flags)
{
    auto block = std::make_unique<ChainBlock>();
    block->elements.resize(links.size());
    CERT_TRUST_STATUS total{};
    for (std::size_t i = 0; i < links.size(); ++i) {
        CERT_CHAIN_ELEMENT& e = block->elements[i];
        e.cbSize = sizeof e;
        e.pCertContext = Reference(links[i].element);
        e.TrustStatus = links[i].status;
        total.dwErrorStatus |= links[i].status.dwErrorStatus;
        block->pointers.push_back(&e);
    }
    total.dwInfoStatus = links.front().status.dwInfoStatus;
    block->simple.cbSize = sizeof block->simple;
    block->simple.TrustStatus = total;
    block->simple.cElement = static_cast<DWORD>(links.size());
    block->simple.rgpElement = block->pointers.data();
    block->context.cbSize = sizeof block->context;
    block->context.TrustStatus = total;
    block->context.cChain = 1;
    block->context.rgpChain = block->simples;
    block->context.dwCreateFlags = flags;
    PCCERT_CHAIN_CONTEXT result = &block->context;
    LiveChains().emplace(result, std::move(block));
    return result;
}

/// The usages of one certificate; nothing when it is valid for every usage.
std::optional<std::vector<std::string>> UsagesOf(PCCERT_CONTEXT certificate)
{
    const CERT_EXTENSION* extension = FindExtension(*certificate->pCertInfo, kEnhancedKeyUsage);
    if (extension == nullptr) return std::nullopt;
    const Bytes record = DecodeExtension(*extension, X509_ENHANCED_KEY_USAGE);
    std::vector<std::string> usages;
    if (record.empty()) return usages; // a damaged list allows nothing
    const auto& list = *reinterpret_cast<const CERT_ENHKEY_USAGE*>(record.data());
    for (DWORD i = 0; i < list.cUsageIdentifier; ++i)
        usages.emplace_back(list.rgpszUsageIdentifier[i]);
    return usages;
}

} // namespace
} // namespace kz::cng::cert

namespace kz::cng {

using cert::Element;
using cert::Lock;
using cert::StoreMutex;

extern "C" {

BOOL KZ_WINAPI CertGetCertificateChain(HCERTCHAINENGINE hChainEngine, PCCERT_CONTEXT pCertContext,
                                       FILETIME* pTime, HCERTSTORE hAdditionalStore,
                                       CERT_CHAIN_PARA* pChainPara, DWORD dwFlags, void* pvReserved,
                                       PCCERT_CHAIN_CONTEXT* ppChainContext)
{
    (void)pvReserved;
    if (ppChainContext == nullptr || pCertContext == nullptr || pChainPara == nullptr)
        return Fail(E_INVALIDARG);
    *ppChainContext = nullptr;
    const auto engine = reinterpret_cast<uintptr_t>(hChainEngine);
    if (engine > 1) return Fail(E_INVALIDARG);
    try {
        Lock lock(StoreMutex());
        std::shared_ptr<Element> start = cert::LookUpContext(pCertContext);
        if (start == nullptr) return Fail(E_INVALIDARG);
        std::shared_ptr<cert::StoreObject> additional =
            hAdditionalStore != nullptr ? cert::LookUpStore(hAdditionalStore) : nullptr;
        cert::Pool pool = cert::PoolFor(engine == 1, additional, start->store.lock());
        const int64_t now =
            pTime != nullptr ? cert::UnixSecondsOf(*pTime) : static_cast<int64_t>(std::time(nullptr));
        std::vector<cert::Link> links = cert::BuildLinks(pool, start, now);
        cert::CheckLinks(pool, links, now, dwFlags);
        *ppChainContext = cert::MakeChain(links, dwFlags);
        return 1;
    } catch (const cert::Error& e) {
        return Fail(e.code);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return Fail(static_cast<DWORD>(NTE_FAIL));
    }
}

void KZ_WINAPI CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext)
{
    if (pChainContext == nullptr) return;
    Lock lock(StoreMutex());
    auto found = cert::LiveChains().find(pChainContext);
    if (found == cert::LiveChains().end() || --found->second->references > 0) return;
    std::unique_ptr<cert::ChainBlock> last = std::move(found->second);
    cert::LiveChains().erase(found);
}

PCCERT_CHAIN_CONTEXT KZ_WINAPI CertDuplicateCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext)
{
    Lock lock(StoreMutex());
    auto found = cert::LiveChains().find(pChainContext);
    if (found == cert::LiveChains().end()) return nullptr;
    ++found->second->references;
    return pChainContext;
}

BOOL KZ_WINAPI CertGetValidUsages(DWORD cCerts, PCCERT_CONTEXT* rghCerts, int* cNumOIDs, LPSTR* rghOIDs,
                                  DWORD* pcbOIDs)
{
    if (cNumOIDs == nullptr || pcbOIDs == nullptr || (cCerts != 0 && rghCerts == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    std::optional<std::vector<std::string>> common;
    for (DWORD i = 0; i < cCerts; ++i) {
        if (rghCerts[i] == nullptr || rghCerts[i]->pCertInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        std::optional<std::vector<std::string>> own = cert::UsagesOf(rghCerts[i]);
        if (!own) continue;
        if (!common) {
            common = std::move(own);
            continue;
        }
        std::erase_if(*common, [&](const std::string& u) {
            return std::find(own->begin(), own->end(), u) == own->end();
        });
    }
    if (!common) {
        *cNumOIDs = -1;
        *pcbOIDs = 0;
        return 1;
    }
    std::size_t size = common->size() * sizeof(LPSTR);
    for (const std::string& u : *common)
        size += u.size() + 1;
    *cNumOIDs = static_cast<int>(common->size());
    const bool fits = rghOIDs != nullptr && *pcbOIDs >= size;
    *pcbOIDs = static_cast<DWORD>(size);
    if (rghOIDs == nullptr) return 1;
    if (!fits) return Fail(ERROR_MORE_DATA);
    char* text = reinterpret_cast<char*>(rghOIDs + common->size());
    for (std::size_t i = 0; i < common->size(); ++i) {
        rghOIDs[i] = text;
        std::memcpy(text, (*common)[i].c_str(), (*common)[i].size() + 1);
        text += (*common)[i].size() + 1;
    }
    return 1;
}

} // extern "C"

} // namespace kz::cng
