// Certificate chains: from a certificate through the issuers the stores hold to a root of the "Root" stores.
// The engine builds and checks the path (RFC 5280: names, signatures, validity, basic constraints, key
// usage, path length, name constraints); what it finds becomes the system's trust-status bits of each
// element. Revocation is the stores' own lists. And the usages that a set of certificates is valid for.

#include "Crls.h"
#include "LastError.h"
#include "LibraryContext.h"
#include "SignedContent.h"
#include "StructCodec.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

namespace kz::cng::cert {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
constexpr int kLongestChain = 20;
constexpr char kEnhancedKeyUsage[] = "2.5.29.37";
constexpr char kEcdsaWithSpecifiedHash[] = "1.2.840.10045.4.3";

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

struct X509Free
{
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct StackFree
{
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};

/// The engine's reading of an encoding; null when it cannot read it. A system store's files are decoded
/// anew by each open, so the readings are kept by encoding, a bounded number of them.
std::shared_ptr<X509> EngineReading(const Bytes& encoded)
{
    constexpr std::size_t kKept = 512;
    static auto* kept = new std::map<Bytes, std::shared_ptr<X509>>;
    if (auto found = kept->find(encoded); found != kept->end()) return found->second;
    std::shared_ptr<X509> reading;
    X509* x = X509_new_ex(LibraryContext::Instance().OpenSsl(), nullptr);
    const unsigned char* p = encoded.data();
    if (x != nullptr && d2i_X509(&x, &p, static_cast<long>(encoded.size())) != nullptr &&
        p == encoded.data() + encoded.size())
        reading.reset(x, X509Free());
    else
        X509_free(x);
    ERR_clear_error();
    if (kept->size() >= kKept) kept->clear();
    kept->emplace(encoded, reading);
    return reading;
}

/// The engine's certificate of an element, read once per decoded certificate; null when unreadable.
X509* EngineOf(const Element& e)
{
    const DecodedCertificate& c = *e.certificate;
    if (!c.engineRead) {
        c.engineRead = true;
        c.engine = EngineReading(c.encoded);
    }
    return c.engine.get();
}

/// The engine's order of names: by their canonical forms, so that equal names under the RFC's rules meet.
struct NameOrder
{
    bool operator()(const ::X509_NAME* a, const ::X509_NAME* b) const { return X509_NAME_cmp(a, b) < 0; }
};

/// The certificates a chain may be built from: the engine's copies, each mapped to its element, and
/// which of them are the trusted roots.
struct Pool
{
    std::vector<std::shared_ptr<StoreObject>> stores;
    std::unordered_map<const X509*, std::shared_ptr<Element>> elements;
    std::unique_ptr<STACK_OF(X509), StackFree> trusted{sk_X509_new_null()};
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted{sk_X509_new_null()};
    std::multimap<const ::X509_NAME*, X509*, NameOrder> bySubject;
    std::vector<X509Ptr> completed; ///< copies of certificates whose DSA key takes its issuer's parameters
    std::unordered_map<const X509*, X509*> completedOf; ///< the copy of each original that has one
    std::unordered_map<const X509*, bool> settled;      ///< originals whose parameters were looked for

    const Element* ElementOf(const X509* x) const
    {
        auto found = elements.find(x);
        return found != elements.end() ? found->second.get() : nullptr;
    }
    bool Completed(const X509* x) const
    {
        return std::any_of(completed.begin(), completed.end(),
                           [&](const X509Ptr& c) { return c.get() == x; });
    }
    /// The certificates whose subject is `name`.
    std::vector<X509*> Named(const ::X509_NAME* name) const
    {
        std::vector<X509*> out;
        auto [from, to] = bySubject.equal_range(name);
        for (auto i = from; i != to; ++i)
            out.push_back(i->second);
        return out;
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

void AddToPool(Pool& pool, const std::shared_ptr<Element>& e, bool trusted)
{
    X509* x = EngineOf(*e);
    if (x == nullptr || !pool.elements.emplace(x, e).second) return;
    sk_X509_push(trusted ? pool.trusted.get() : pool.untrusted.get(), x);
    pool.bySubject.emplace(X509_get_subject_name(x), x);
}

/// A DSA key may leave its parameters to its issuer's key (RFC 3279, 2.3.2). The engine cannot read such a
/// key, so the pool holds a copy of the certificate whose key has the parameters of the issuer (by name)
/// whose key verifies the certificate. The copy's own signature no longer matches it: the chain checks the
/// original encoding there.
void CompleteParameters(Pool& pool, X509* x, int depth = 0)
{
    const Element& e = *pool.ElementOf(x);
    if (depth > kLongestChain || pool.Completed(x) || !pool.settled.emplace(x, true).second ||
        !InheritsParameters(e.context.pCertInfo->SubjectPublicKeyInfo))
        return;
    for (X509* issuer : pool.Named(X509_get_issuer_name(x))) {
        if (issuer == x) continue;
        CompleteParameters(pool, issuer, depth + 1); // it may take its own parameters from further up
        if (auto copy = pool.completedOf.find(issuer); copy != pool.completedOf.end()) issuer = copy->second;
        EVP_PKEY* issuerKey = X509_get0_pubkey(issuer);
        ERR_clear_error();
        const CERT_PUBLIC_KEY_INFO& issuerInfo =
            pool.ElementOf(issuer)->context.pCertInfo->SubjectPublicKeyInfo;
        if (issuerKey == nullptr || !EVP_PKEY_is_a(issuerKey, "DSA") ||
            !VerifySignedWhole(e.certificate->encoded, issuerKey))
            continue;
        CRYPT_OBJID_BLOB parameters = issuerInfo.Algorithm.Parameters;
        if (InheritsParameters(issuerInfo)) {
            // The issuer's own key took its parameters from further up: the completed copy has them.
            const unsigned char* p = nullptr;
            int length = 0;
            X509_ALGOR* algorithm = nullptr;
            X509_PUBKEY_get0_param(nullptr, &p, &length, &algorithm, X509_get_X509_PUBKEY(issuer));
            const ASN1_STRING* value = nullptr;
            int type = 0;
            X509_ALGOR_get0(nullptr, &type, reinterpret_cast<const void**>(&value), algorithm);
            if (type != V_ASN1_SEQUENCE || value == nullptr) continue;
            parameters = {static_cast<DWORD>(ASN1_STRING_length(value)),
                          const_cast<uint8_t*>(ASN1_STRING_get0_data(value))};
        }
        PkeyPtr key = PublicKeyWithParameters(e.context.pCertInfo->SubjectPublicKeyInfo, parameters);
        X509Ptr copy(X509_dup(x));
        if (key == nullptr || copy == nullptr || X509_set_pubkey(copy.get(), key.get()) != 1) continue;
        X509* completed = copy.get();
        const bool trusted = sk_X509_find(pool.trusted.get(), x) >= 0;
        STACK_OF(X509)* list = trusted ? pool.trusted.get() : pool.untrusted.get();
        sk_X509_set(list, sk_X509_find(list, x), completed);
        for (auto i = pool.bySubject.begin(); i != pool.bySubject.end(); ++i)
            if (i->second == x) i->second = completed;
        const std::shared_ptr<Element>& owner = pool.elements.at(x);
        // As the system does, the certificate keeps the parameters found for it, for the checks of the
        // certificates that its key signed.
        owner->properties[CERT_PUBKEY_ALG_PARA_PROP_ID] =
            Bytes(parameters.pbData, parameters.pbData + parameters.cbData);
        pool.elements.emplace(completed, owner);
        pool.completedOf.emplace(x, completed);
        pool.completed.push_back(std::move(copy));
        return;
    }
}

Pool PoolFor(bool machine, const std::shared_ptr<StoreObject>& additional,
             const std::shared_ptr<StoreObject>& own, const std::shared_ptr<Element>& start)
{
    Pool pool;
    std::vector<std::shared_ptr<StoreObject>> roots = {
        OpenReadOnly(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"Root")};
    const DWORD location = machine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER;
    // The user's roots are the machine's and the user's own.
    if (!machine) roots.push_back(OpenReadOnly(location, u"Root"));
    pool.stores = {additional, own, OpenReadOnly(location, u"CA"), OpenReadOnly(location, u"MY")};
    pool.stores.erase(std::remove(pool.stores.begin(), pool.stores.end(), nullptr), pool.stores.end());
    for (const auto& root : roots)
        for (const auto& e : root ? root->elements : std::vector<std::shared_ptr<Element>>{})
            AddToPool(pool, e, true);
    AddToPool(pool, start, false);
    for (const auto& store : pool.stores)
        for (const auto& e : store->elements)
            AddToPool(pool, e, false);
    pool.stores.insert(pool.stores.end(), roots.begin(), roots.end());
    pool.stores.erase(std::remove(pool.stores.begin(), pool.stores.end(), nullptr), pool.stores.end());
    std::vector<X509*> all;
    for (const auto& entry : pool.elements)
        all.push_back(const_cast<X509*>(entry.first));
    for (X509* x : all)
        CompleteParameters(pool, x);
    return pool;
}

/// One run of the engine's verification: what it found, by certificate.
struct Run
{
    Pool& pool;
    std::map<std::pair<const X509*, const X509*>, bool> signs;
    std::vector<std::pair<const X509*, int>> errors;

    /// The engine cannot check ECDSA with the hash named in the parameters, nor the original signature
    /// of a completed copy: there the signature is checked here, over the encoding as stored.
    bool OwnSignatureCheck(const X509* subject) const
    {
        const Element* e = pool.ElementOf(subject);
        const char* algorithm = e->context.pCertInfo->SignatureAlgorithm.pszObjId;
        return pool.Completed(subject) ||
               (algorithm != nullptr && std::strcmp(algorithm, kEcdsaWithSpecifiedHash) == 0);
    }
    bool Signs(X509* issuer, X509* subject)
    {
        auto [at, fresh] = signs.emplace(std::make_pair(issuer, subject), false);
        if (!fresh) return at->second;
        EVP_PKEY* key = X509_get0_pubkey(issuer);
        bool good = key != nullptr && X509_verify(subject, key) == 1;
        if (!good && key != nullptr && OwnSignatureCheck(subject))
            good = VerifySignedWhole(pool.ElementOf(subject)->certificate->encoded, key);
        ERR_clear_error();
        return signs[{issuer, subject}] = good;
    }
};

Run& RunOf(X509_STORE_CTX* ctx)
{
    return *static_cast<Run*>(X509_STORE_CTX_get_app_data(ctx));
}

/// The issuer test of the chain builder. The engine takes the first candidate of the right name and key
/// identifier; among several of one name the system takes the one whose key verifies the subject, and a
/// candidate whose key does not only when no other's does (the chain then shows the bad signature).
int CheckIssued(X509_STORE_CTX* ctx, X509* subject, X509* issuer)
{
    // An issuer whose key usage leaves out certificate signing is still the issuer: the chain reaches it
    // and the engine's check reports the usage there.
    const int fit = X509_check_issued(issuer, subject);
    if (fit != X509_V_OK && fit != X509_V_ERR_KEYUSAGE_NO_CERTSIGN) return 0;
    Run& run = RunOf(ctx);
    const std::vector<X509*> namesakes = run.pool.Named(X509_get_subject_name(issuer));
    if (namesakes.size() <= 1 || run.Signs(issuer, subject)) return 1;
    for (X509* other : namesakes)
        if (other != issuer && X509_check_issued(other, subject) == X509_V_OK && run.Signs(other, subject))
            return 0;
    return 1;
}

bool IsSignatureError(int error)
{
    return error == X509_V_ERR_CERT_SIGNATURE_FAILURE || error == X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE;
}

/// Records every finding and lets the engine go on, so that each element gets all of its status bits.
int Record(int ok, X509_STORE_CTX* ctx)
{
    if (ok) return 1;
    Run& run = RunOf(ctx);
    const int error = X509_STORE_CTX_get_error(ctx);
    const int depth = X509_STORE_CTX_get_error_depth(ctx);
    X509* x = X509_STORE_CTX_get_current_cert(ctx);
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
    const int length = chain != nullptr ? sk_X509_num(chain) : 0;
    if (x == nullptr || run.pool.ElementOf(x) == nullptr) return 1;
    if (IsSignatureError(error) && run.OwnSignatureCheck(x)) {
        X509* issuer = depth + 1 < length ? sk_X509_value(chain, depth + 1) : x;
        if (run.Signs(issuer, x)) return 1;
    }
    // The root is the trust anchor: the system asks no CA marks of it (RFC 5280 lets the anchor be any
    // trusted certificate). A root that says it is no CA is still refused.
    if (error == X509_V_ERR_INVALID_CA && depth + 1 == length &&
        (X509_get_extension_flags(x) & EXFLAG_BCONS) == 0)
        return 1;
    // The engine calls a CA whose key usage leaves out certificate signing no CA; its basic constraints
    // are right, and the system reports the usage alone.
    constexpr uint32_t kMarkedCa = EXFLAG_BCONS | EXFLAG_CA;
    if (error == X509_V_ERR_INVALID_CA && (X509_get_extension_flags(x) & kMarkedCa) == kMarkedCa) return 1;
    const bool selfIssuedTop = depth + 1 == length && X509_check_issued(x, x) == X509_V_OK;
    if (error == X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY && depth > 0 && !selfIssuedTop)
        x = sk_X509_value(chain, depth - 1); // the subject whose signature cannot be checked
    run.errors.emplace_back(x, error);
    return 1;
}

/// The system's status bit for one of the engine's findings.
DWORD TrustBitOf(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
        return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
        return CERT_TRUST_HAS_NOT_SUPPORTED_CRITICAL_EXT;
    case X509_V_ERR_PERMITTED_VIOLATION:
        return CERT_TRUST_INVALID_NAME_CONSTRAINTS | CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT;
    case X509_V_ERR_EXCLUDED_VIOLATION:
        return CERT_TRUST_INVALID_NAME_CONSTRAINTS | CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT;
    case X509_V_ERR_SUBTREE_MINMAX:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
        return CERT_TRUST_INVALID_NAME_CONSTRAINTS | CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT;
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
    case X509_V_ERR_EE_KEY_TOO_SMALL:
        return CERT_TRUST_HAS_WEAK_SIGNATURE;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
        return CERT_TRUST_IS_PARTIAL_CHAIN;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
        return CERT_TRUST_IS_UNTRUSTED_ROOT;
    default:
        // A finding without a bit of its own still makes the chain invalid.
        return CERT_TRUST_INVALID_EXTENSION;
    }
}

struct Link
{
    std::shared_ptr<Element> element;
    X509* engine = nullptr;
    CERT_TRUST_STATUS status{};
};

std::vector<Link> Verify(Pool& pool, const std::shared_ptr<Element>& start, int64_t now)
{
    X509* target = EngineOf(*start);
    if (auto copy = pool.completedOf.find(target); target != nullptr && copy != pool.completedOf.end())
        target = copy->second;
    if (target == nullptr) {
        // Nothing the engine can read: no path, and no signature that could be vouched for.
        return {{start, nullptr, {CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_UNTRUSTED_ROOT, 0}}};
    }
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(
        X509_STORE_CTX_new_ex(LibraryContext::Instance().OpenSsl(), nullptr), X509_STORE_CTX_free);
    if (store == nullptr || ctx == nullptr) Fail(ERROR_NOT_ENOUGH_MEMORY);
    X509_STORE_set_check_issued(store.get(), CheckIssued);
    if (X509_STORE_CTX_init(ctx.get(), store.get(), target, pool.untrusted.get()) != 1)
        Fail(ERROR_NOT_ENOUGH_MEMORY);
    X509_STORE_CTX_set0_trusted_stack(ctx.get(), pool.trusted.get());
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(now));
    X509_VERIFY_PARAM_set_depth(param, kLongestChain);
    // The system checks the root's own signature too.
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_CHECK_SS_SIGNATURE);
    Run run{pool, {}, {}};
    X509_STORE_CTX_set_app_data(ctx.get(), &run);
    X509_STORE_CTX_set_verify_cb(ctx.get(), Record);
    const int verified = X509_verify_cert(ctx.get());
    ERR_clear_error();
    // The engine gave up without a finding (a key it cannot read, say): no path to vouch for.
    if (verified <= 0 && run.errors.empty())
        run.errors.emplace_back(target, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT);

    std::vector<Link> links;
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
    links.push_back({start, target, {}});
    for (int i = 1; chain != nullptr && i < sk_X509_num(chain); ++i) {
        X509* x = sk_X509_value(chain, i);
        if (pool.ElementOf(x) != nullptr) links.push_back({pool.elements.at(x), x, {}});
    }
    for (Link& link : links)
        for (const auto& [x, error] : run.errors)
            if (x == link.engine) link.status.dwErrorStatus |= TrustBitOf(error);
    for (std::size_t i = 0; i + 1 < links.size(); ++i)
        links[i].status.dwInfoStatus |= CERT_TRUST_HAS_NAME_MATCH_ISSUER;
    Link& top = links.back();
    if (X509_check_issued(top.engine, top.engine) == X509_V_OK && run.Signs(top.engine, top.engine)) {
        top.status.dwInfoStatus |= CERT_TRUST_IS_SELF_SIGNED | CERT_TRUST_HAS_NAME_MATCH_ISSUER;
    } else {
        top.status.dwErrorStatus |= CERT_TRUST_IS_UNTRUSTED_ROOT;
        // An issuer already in the chain: the path goes round in a circle.
        for (std::size_t i = 0; i + 1 < links.size(); ++i)
            if (X509_check_issued(links[i].engine, top.engine) == X509_V_OK)
                top.status.dwErrorStatus |= CERT_TRUST_IS_CYCLIC;
    }
    ERR_clear_error();
    return links;
}

void CheckRevocations(Pool& pool, std::vector<Link>& links, int64_t now, DWORD flags)
{
    for (std::size_t i = 0; i < links.size(); ++i) {
        Link& link = links[i];
        const bool top = i + 1 == links.size();
        const bool check = (flags & CERT_CHAIN_REVOCATION_CHECK_CHAIN) != 0 ||
                           ((flags & CERT_CHAIN_REVOCATION_CHECK_END_CERT) != 0 && i == 0) ||
                           ((flags & CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT) != 0 && !top);
        if (!check) continue;
        X509* issuer = top ? link.engine : links[i + 1].engine;
        EVP_PKEY* key = issuer != nullptr ? X509_get0_pubkey(issuer) : nullptr;
        ERR_clear_error();
        switch (CheckRevocation(*link.element->context.pCertInfo, key, pool.stores, now)) {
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
        cert::Pool pool = cert::PoolFor(engine == 1, additional, start->store.lock(), start);
        const int64_t now =
            pTime != nullptr ? cert::UnixSecondsOf(*pTime) : static_cast<int64_t>(std::time(nullptr));
        std::vector<cert::Link> links = cert::Verify(pool, start, now);
        cert::CheckRevocations(pool, links, now, dwFlags);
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
