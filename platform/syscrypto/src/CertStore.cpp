#include "CertStore.h"

#include "LibraryContext.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Streams.h>
#include <kz/rtl/System.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kz::cng::cert {
namespace {

constexpr uint8_t kFileMagic[8] = {'K', 'Z', 'C', 'E', 'R', 'T', 1, 0};
constexpr char16_t kSuffix[] = u".cer";
constexpr DWORD CERT_NCRYPT_KEY_SPEC = 0xFFFFFFFF;

struct LiveContext
{
    std::shared_ptr<Element> element;
    std::shared_ptr<StoreObject> store; ///< keeps a closed store's object for its contexts
    int references = 0;
};

struct Registry
{
    std::unordered_map<HCERTSTORE, std::shared_ptr<StoreObject>> stores;
    std::unordered_map<PCCERT_CONTEXT, LiveContext> contexts;
    uintptr_t nextStore = 0x50000000;
};

Registry& Live()
{
    static Registry* registry = new Registry; // outlives every caller
    return *registry;
}

struct Location
{
    DWORD id;
    bool machine;
    std::u16string_view name;
};

constexpr Location kLocations[] = {
    {1, false, u"CurrentUser"},
    {2, true, u"LocalMachine"},
    {4, true, u"CurrentService"},
    {5, true, u"Services"},
    {6, false, u"Users"},
    {7, false, u"CurrentUserGroupPolicy"},
    {8, true, u"LocalMachineGroupPolicy"},
    {9, true, u"LocalMachineEnterprise"},
};

const Location& LocationOf(DWORD flags)
{
    const DWORD id = (flags & CERT_SYSTEM_STORE_LOCATION_MASK) >> CERT_SYSTEM_STORE_LOCATION_SHIFT;
    for (const Location& l : kLocations) {
        if (l.id == id) return l;
    }
    Fail(E_INVALIDARG);
}

std::u16string Folded(std::u16string_view name)
{
    std::u16string s(name);
    for (char16_t& c : s) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return s;
}

std::u16string LocationFolder(const Location& l)
{
    return IncludeTrailingPathDelimiter(l.machine ? MachineDataFolder() : UserDataFolder()) +
           u"crypto/stores/" + std::u16string(l.name);
}

void AppendUlong(Bytes& out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

DWORD ReadUlong(std::span<const uint8_t> data, std::size_t& at)
{
    Require(data.size() - at >= 4 && at <= data.size(), CRYPT_E_ASN1_BADTAG);
    DWORD v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<DWORD>(data[at + i]) << (8 * i);
    at += 4;
    return v;
}

Bytes FileBytes(const Element& e)
{
    Bytes out(std::begin(kFileMagic), std::end(kFileMagic));
    DWORD count = 0;
    for (const auto& [id, value] : e.properties)
        count += IsPersistedProperty(id) ? 1 : 0;
    AppendUlong(out, count);
    for (const auto& [id, value] : e.properties) {
        if (!IsPersistedProperty(id)) continue;
        AppendUlong(out, id);
        AppendUlong(out, static_cast<DWORD>(value.size()));
        out.insert(out.end(), value.begin(), value.end());
    }
    const Bytes& cert = e.certificate->encoded;
    AppendUlong(out, static_cast<DWORD>(cert.size()));
    out.insert(out.end(), cert.begin(), cert.end());
    return out;
}

/// A certificate file read back; null when it is not one (a stray or damaged file is no certificate).
std::shared_ptr<Element> ReadFile(const String& path, const std::shared_ptr<StoreObject>& store)
{
    try {
        const TBytes bytes = ReadFileBytes(path);
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        Require(data.size() > sizeof kFileMagic &&
                    std::memcmp(data.data(), kFileMagic, sizeof kFileMagic) == 0,
                CRYPT_E_ASN1_BADTAG);
        std::size_t at = sizeof kFileMagic;
        std::map<DWORD, Bytes> properties;
        for (DWORD n = ReadUlong(data, at); n > 0; --n) {
            const DWORD id = ReadUlong(data, at), size = ReadUlong(data, at);
            Require(data.size() - at >= size, CRYPT_E_ASN1_BADTAG);
            properties[id].assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                                  data.begin() + static_cast<std::ptrdiff_t>(at + size));
            at += size;
        }
        const DWORD size = ReadUlong(data, at);
        Require(data.size() - at == size, CRYPT_E_ASN1_BADTAG);
        auto element = MakeElement(DecodeCertificate(data.data() + at, size), store);
        element->properties = std::move(properties);
        return element;
    } catch (const Error&) {
        return nullptr;
    } catch (const kz::Exception&) {
        return nullptr;
    }
}

/// The trusted authorities of the machine, read once.
const std::vector<std::shared_ptr<const DecodedCertificate>>& Bundle()
{
    static const auto* bundle = [] {
        auto* list = new std::vector<std::shared_ptr<const DecodedCertificate>>;
        BIO* bio = BIO_new_file(X509_get_default_cert_file(), "r");
        if (bio == nullptr) return list;
        while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            unsigned char* der = nullptr;
            const int size = i2d_X509(x, &der);
            X509_free(x);
            if (size <= 0) continue;
            try {
                list->push_back(DecodeCertificate(der, static_cast<std::size_t>(size)));
            } catch (const Error&) {
            }
            OPENSSL_free(der);
        }
        BIO_free(bio);
        return list;
    }();
    return *bundle;
}

} // namespace

Element::~Element()
{
    auto found = properties.find(CERT_KEY_CONTEXT_PROP_ID);
    if (!releaseKey || found == properties.end() || found->second.size() != sizeof(CERT_KEY_CONTEXT)) return;
    CERT_KEY_CONTEXT key{};
    std::memcpy(&key, found->second.data(), sizeof key);
    if (key.dwKeySpec == CERT_NCRYPT_KEY_SPEC) NCryptFreeObject(key.hCryptProvOrNCryptKey);
}

Bytes Element::Sha1() const
{
    Bytes out(20);
    unsigned size = 0;
    EVP_MD* md = EVP_MD_fetch(LibraryContext::Instance().OpenSsl(), "SHA1", nullptr);
    EVP_Digest(certificate->encoded.data(), certificate->encoded.size(), out.data(), &size, md, nullptr);
    EVP_MD_free(md);
    return out;
}

std::recursive_mutex& StoreMutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

std::shared_ptr<StoreObject> LookUpStore(HCERTSTORE handle)
{
    auto& stores = Live().stores;
    auto found = stores.find(handle);
    return found != stores.end() ? found->second : nullptr;
}

HCERTSTORE RegisterStore(std::shared_ptr<StoreObject> store)
{
    Registry& r = Live();
    store->handle = reinterpret_cast<HCERTSTORE>(r.nextStore);
    r.nextStore += 0x10;
    for (const auto& e : store->elements)
        e->context.hCertStore = store->handle;
    SetCrlStoreHandles(*store);
    HCERTSTORE handle = store->handle;
    r.stores.emplace(handle, std::move(store));
    return handle;
}

std::shared_ptr<StoreObject> UnregisterStore(HCERTSTORE handle)
{
    auto& stores = Live().stores;
    auto found = stores.find(handle);
    if (found == stores.end()) return nullptr;
    std::shared_ptr<StoreObject> store = std::move(found->second);
    stores.erase(found);
    return store;
}

std::shared_ptr<Element> LookUpContext(PCCERT_CONTEXT context)
{
    auto& contexts = Live().contexts;
    auto found = contexts.find(context);
    return found != contexts.end() ? found->second.element : nullptr;
}

PCCERT_CONTEXT Reference(const std::shared_ptr<Element>& element)
{
    LiveContext& live = Live().contexts[&element->context];
    if (live.references++ == 0) {
        live.element = element;
        live.store = element->store.lock();
    }
    return &element->context;
}

bool Release(PCCERT_CONTEXT context)
{
    auto& contexts = Live().contexts;
    auto found = contexts.find(context);
    if (found == contexts.end()) return false;
    if (--found->second.references == 0) {
        LiveContext last = std::move(found->second); // the element may die with it, outside the map
        contexts.erase(found);
    }
    return true;
}

std::shared_ptr<Element> MakeElement(std::shared_ptr<const DecodedCertificate> certificate,
                                     const std::shared_ptr<StoreObject>& store)
{
    auto e = std::make_shared<Element>();
    e->certificate = std::move(certificate);
    e->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    e->context.pbCertEncoded = const_cast<uint8_t*>(e->certificate->encoded.data());
    e->context.cbCertEncoded = static_cast<DWORD>(e->certificate->encoded.size());
    e->context.pCertInfo = e->certificate->info;
    e->context.hCertStore = store ? store->handle : nullptr;
    e->store = store;
    return e;
}

bool IsPersistedProperty(DWORD id)
{
    return id != CERT_KEY_PROV_HANDLE_PROP_ID && id != CERT_KEY_CONTEXT_PROP_ID &&
           id != CERT_NCRYPT_KEY_HANDLE_PROP_ID && id != CERT_SHA1_HASH_PROP_ID &&
           id != CERT_MD5_HASH_PROP_ID && id != CERT_SHA256_HASH_PROP_ID &&
           id != CERT_PUBKEY_ALG_PARA_PROP_ID;
}

std::u16string HexOf(std::span<const uint8_t> bytes)
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string out;
    for (uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::shared_ptr<StoreObject> OpenSystemStore(DWORD flags, std::u16string_view name)
{
    Require(!name.empty(), E_INVALIDARG);
    const Location& location = LocationOf(flags);
    const String folder =
        IncludeTrailingPathDelimiter(LocationFolder(location)) + EscapeFileName(Folded(name));
    if ((flags & CERT_STORE_OPEN_EXISTING_FLAG) != 0 && !DirectoryExists(folder)) Fail(ERROR_FILE_NOT_FOUND);
    Require((flags & CERT_STORE_CREATE_NEW_FLAG) == 0 || !DirectoryExists(folder), CRYPT_E_EXISTS);
    if ((flags & CERT_STORE_READONLY_FLAG) == 0) ForceDirectories(folder, true);
    auto store = std::make_shared<StoreObject>();
    store->readOnly = (flags & CERT_STORE_READONLY_FLAG) != 0;
    store->folder = folder;
    const std::u16string suffix = kSuffix;
    std::vector<Bytes> seen;
    for (const String& leaf : ListFiles(folder)) {
        if (leaf.size() <= suffix.size() ||
            leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (auto e = ReadFile(IncludeTrailingPathDelimiter(folder) + leaf, store)) {
            seen.push_back(e->Sha1());
            store->elements.push_back(std::move(e));
        }
    }
    LoadCrls(store);
    if (Folded(name) == u"root") {
        for (const auto& certificate : Bundle()) {
            auto e = MakeElement(certificate, store);
            if (std::find(seen.begin(), seen.end(), e->Sha1()) != seen.end()) continue;
            e->fromBundle = true;
            store->elements.push_back(std::move(e));
        }
    }
    return store;
}

std::vector<std::u16string> SystemStoreNames(DWORD flags)
{
    std::vector<std::u16string> names = {
        u"MY", u"Root", u"Trust", u"CA", u"TrustedPeople", u"TrustedPublisher", u"Disallowed"};
    for (const String& leaf : ListFiles(LocationFolder(LocationOf(flags)))) {
        const std::u16string name = UnescapeFileName(leaf);
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::u16string& n) { return Folded(n) == name; }))
            names.push_back(name);
    }
    return names;
}

void Persist(const StoreObject& store, const Element& element)
{
    if (!store.folder || element.fromBundle) return;
    const Bytes bytes = FileBytes(element);
    TFolderLock lock(*store.folder);
    WriteFileAtomic(IncludeTrailingPathDelimiter(*store.folder) + HexOf(element.Sha1()) + kSuffix,
                    bytes.data(), bytes.size());
}

void Unpersist(const StoreObject& store, const Element& element)
{
    if (!store.folder) return;
    TFolderLock lock(*store.folder);
    DeleteFile(IncludeTrailingPathDelimiter(*store.folder) + HexOf(element.Sha1()) + kSuffix);
}

} // namespace kz::cng::cert
