// The exported certificate, store and name functions. Each runs under the store lock and reports failure
// through the thread's last error.

#include "CertStore.h"
#include "LastError.h"
#include "LibraryContext.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace kz::cng::cert {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

/// Runs `body`, turning a failure into the last error and the given failure value.
template <class R, class Body>
R Guarded(R failed, Body&& body) noexcept
{
    // The lock is taken inside the try block, so a failure to take it is reported as well.
    // Unwinding releases it before a handler sets the last error.
    try {
        Lock lock(StoreMutex());
        return body();
    } catch (const Error& e) {
        kz::SetLastError(e.code);
    } catch (const ksp::Failure& f) {
        kz::SetLastError(static_cast<DWORD>(f.status));
    } catch (const std::bad_alloc&) {
        kz::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        kz::SetLastError(static_cast<DWORD>(NTE_FAIL));
    }
    return failed;
}

std::shared_ptr<StoreObject> StoreOf(HCERTSTORE handle)
{
    // The handle is looked up and not cast to an object, so an unknown one ends in E_INVALIDARG.
    // The shared pointer keeps the store alive while the caller works on it.
    std::shared_ptr<StoreObject> store = LookUpStore(handle);
    Require(store != nullptr, E_INVALIDARG);
    return store;
}

std::shared_ptr<Element> ElementOf(PCCERT_CONTEXT context)
{
    std::shared_ptr<Element> element = LookUpContext(context);
    Require(element != nullptr, E_INVALIDARG);
    return element;
}

Bytes Digest(const Element& e, const char* name)
{
    EVP_MD* md = EVP_MD_fetch(LibraryContext::Instance().OpenSsl(), name, nullptr);
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned size = 0;
    // The digest runs over the whole encoded certificate, signature included, so it identifies
    // this exact encoding.
    EVP_Digest(e.certificate->encoded.data(), e.certificate->encoded.size(), out.data(), &size, md, nullptr);
    EVP_MD_free(md);
    return out;
}

BOOL CopyOut(std::span<const uint8_t> value, void* out, DWORD* size)
{
    // The usual two-call protocol: a null buffer asks for the size, and a short one fails but
    // still learns it. A 20-byte hash with 10 bytes given sets the size to 20 and raises
    // ERROR_MORE_DATA.
    Require(size != nullptr, E_INVALIDARG);
    const DWORD needed = static_cast<DWORD>(value.size());
    if (out == nullptr) {
        *size = needed;
        return 1;
    }
    // The caller's size is read before it is overwritten with the size needed.
    const DWORD given = *size;
    *size = needed;
    Require(given >= needed, ERROR_MORE_DATA);
    if (needed != 0) std::memcpy(out, value.data(), needed);
    return 1;
}

void AppendUlong(Bytes& out, DWORD v)
{
    // The four bytes are kept in the machine's own order, which ProvInfoRecord reads back the same
    // way.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
}

void AppendText(Bytes& out, const char16_t* text)
{
    // The text is stored as its count of UTF-16 units and then the units, without a terminator. A
    // null text is stored as length 0 and therefore comes back as an empty string, not as null.
    const std::size_t n = text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
    AppendUlong(out, static_cast<DWORD>(n));
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    if (n != 0) out.insert(out.end(), p, p + 2 * n);
}

/// The flat form in which a key-provider record is kept: its numbers, then its texts and parameters.
Bytes SerializeProvInfo(const CRYPT_KEY_PROV_INFO& info)
{
    // ProvInfoRecord reads the fields in exactly this order, so the two functions must change
    // together. Pointers are not stored; what they lead to is.
    Bytes out;
    AppendUlong(out, info.dwProvType);
    AppendUlong(out, info.dwFlags);
    AppendUlong(out, info.dwKeySpec);
    AppendText(out, info.pwszContainerName);
    AppendText(out, info.pwszProvName);
    AppendUlong(out, info.cProvParam);
    for (DWORD i = 0; i < info.cProvParam; ++i) {
        const CRYPT_KEY_PROV_PARAM& p = info.rgProvParam[i];
        AppendUlong(out, p.dwParam);
        AppendUlong(out, p.dwFlags);
        AppendUlong(out, p.cbData);
        if (p.cbData != 0) out.insert(out.end(), p.pbData, p.pbData + p.cbData);
    }
    return out;
}

/// The record rebuilt in one block: the record, the parameters, then the texts and parameter bytes.
Bytes ProvInfoRecord(const Bytes& flat)
{
    // `at` never passes the end, because each read first checks what is left. That keeps
    // `flat.size() - at` from wrapping around.
    std::size_t at = 0;
    auto ulong = [&] {
        Require(flat.size() - at >= 4, CRYPT_E_ASN1_BADTAG);
        DWORD v = 0;
        std::memcpy(&v, flat.data() + at, 4);
        at += 4;
        return v;
    };
    const DWORD provType = ulong(), flags = ulong(), keySpec = ulong();
    std::u16string texts[2];
    for (std::u16string& t : texts) {
        const DWORD n = ulong();
        // The count is widened before doubling. In 32 bits, a count of 0x80000000 would double to
        // 0 and pass the check.
        Require(flat.size() - at >= 2 * std::size_t{n}, CRYPT_E_ASN1_BADTAG);
        t.resize(n);
        std::memcpy(t.data(), flat.data() + at, 2 * std::size_t{n});
        at += 2 * std::size_t{n};
    }
    const DWORD paramCount = ulong();
    std::vector<std::pair<CRYPT_KEY_PROV_PARAM, Bytes>> params;
    // A count larger than the data ends in CRYPT_E_ASN1_BADTAG, since each pass needs at least 12
    // more bytes.
    for (DWORD i = 0; i < paramCount; ++i) {
        CRYPT_KEY_PROV_PARAM p{};
        p.dwParam = ulong();
        p.dwFlags = ulong();
        p.cbData = ulong();
        Require(flat.size() - at >= p.cbData, CRYPT_E_ASN1_BADTAG);
        params.emplace_back(p, Bytes(flat.begin() + static_cast<std::ptrdiff_t>(at),
                                     flat.begin() + static_cast<std::ptrdiff_t>(at + p.cbData)));
        at += p.cbData;
    }
    // Records come first, where their pointers are aligned, then the texts, then the raw parameter
    // bytes, which need no alignment. With 64-bit pointers, a container "k", an empty provider
    // name and no parameters take 48 + (2 + 1) * 2 = 54 bytes.
    std::size_t size = sizeof(CRYPT_KEY_PROV_INFO) + params.size() * sizeof(CRYPT_KEY_PROV_PARAM);
    const std::size_t textsAt = size;
    size += (texts[0].size() + 1 + texts[1].size() + 1) * 2;
    for (const auto& p : params)
        size += p.second.size();
    // The zero fill supplies the terminators of both texts, which the copies below do not write.
    Bytes block(size, 0);
    auto* info = reinterpret_cast<CRYPT_KEY_PROV_INFO*>(block.data());
    info->dwProvType = provType;
    info->dwFlags = flags;
    info->dwKeySpec = keySpec;
    info->cProvParam = paramCount;
    auto* records = reinterpret_cast<CRYPT_KEY_PROV_PARAM*>(block.data() + sizeof(CRYPT_KEY_PROV_INFO));
    // Without parameters the pointer is null, and CopyProvInfo relies on that to leave it alone.
    info->rgProvParam = paramCount != 0 ? records : nullptr;
    auto* text = reinterpret_cast<char16_t*>(block.data() + textsAt);
    info->pwszContainerName = text;
    std::memcpy(text, texts[0].data(), texts[0].size() * 2);
    text += texts[0].size() + 1;
    info->pwszProvName = text;
    std::memcpy(text, texts[1].data(), texts[1].size() * 2);
    uint8_t* data = reinterpret_cast<uint8_t*>(text + texts[1].size() + 1);
    // The parsed copy has no data pointer, so each record gets one to its own bytes in the block,
    // laid end to end after the texts.
    for (std::size_t i = 0; i < params.size(); ++i) {
        records[i] = params[i].first;
        records[i].pbData = data;
        std::memcpy(data, params[i].second.data(), params[i].second.size());
        data += params[i].second.size();
    }
    return block;
}

/// The record's pointers are into the block itself, so the copy is rebuilt at the caller's address.
BOOL CopyProvInfo(const Bytes& flat, void* out, DWORD* size)
{
    Bytes block = ProvInfoRecord(flat);
    // A size query or a short buffer needs no valid pointers, so CopyOut handles both. GetProperty
    // has already made sure that `size` is not null.
    if (out == nullptr || *size < block.size()) return CopyOut(block, out, size);
    *size = static_cast<DWORD>(block.size());
    // The distance from the block to the caller's buffer is added to each pointer. Block 0x5000
    // and buffer 0x3000 turn a text at 0x5030 into 0x3030; unsigned arithmetic wraps, so a lower
    // address works too.
    const auto shift = reinterpret_cast<uintptr_t>(out) - reinterpret_cast<uintptr_t>(block.data());
    auto* info = reinterpret_cast<CRYPT_KEY_PROV_INFO*>(block.data());
    // Taken before rgProvParam is moved. Afterwards that pointer leads into the caller's buffer,
    // which holds nothing until the final copy.
    auto* records = info->rgProvParam;
    for (DWORD i = 0; i < info->cProvParam; ++i)
        records[i].pbData =
            reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(records[i].pbData) + shift);
    auto move = [&](auto*& p) {
        p = reinterpret_cast<std::remove_reference_t<decltype(p)>>(reinterpret_cast<uintptr_t>(p) + shift);
    };
    move(info->pwszContainerName);
    move(info->pwszProvName);
    // A null pointer must stay null; shifted, it would look like a real address.
    if (info->rgProvParam != nullptr) move(info->rgProvParam);
    std::memcpy(out, block.data(), block.size());
    return 1;
}

BOOL GetProperty(const Element& e, DWORD id, void* out, DWORD* size)
{
    Require(size != nullptr, E_INVALIDARG);
    // The hashes are computed on each request, before the stored properties are searched, so a
    // value set under one of these ids does not change the answer.
    if (id == CERT_SHA1_HASH_PROP_ID) return CopyOut(Digest(e, "SHA1"), out, size);
    if (id == CERT_MD5_HASH_PROP_ID) return CopyOut(Digest(e, "MD5"), out, size);
    if (id == CERT_SHA256_HASH_PROP_ID) return CopyOut(Digest(e, "SHA2-256"), out, size);
    auto found = e.properties.find(id);
    if (found == e.properties.end() && id == CERT_NCRYPT_KEY_HANDLE_PROP_ID) {
        // A key-storage key set as the key context answers as the key handle too.
        auto context = e.properties.find(CERT_KEY_CONTEXT_PROP_ID);
        if (context != e.properties.end()) {
            CERT_KEY_CONTEXT key{};
            // PropertyValue always stores a full CERT_KEY_CONTEXT, so there are enough bytes to
            // copy. Copying also avoids reading the structure from an unaligned address.
            std::memcpy(&key, context->second.data(), sizeof key);
            // This is the value of CERT_NCRYPT_KEY_SPEC. With any other specification the handle
            // is a CryptoAPI context, and the query ends as not found.
            if (key.dwKeySpec == 0xFFFFFFFF) {
                const auto* p = reinterpret_cast<const uint8_t*>(&key.hCryptProvOrNCryptKey);
                return CopyOut(std::span(p, sizeof key.hCryptProvOrNCryptKey), out, size);
            }
        }
    }
    Require(found != e.properties.end(), CRYPT_E_NOT_FOUND);
    if (id == CERT_KEY_PROV_INFO_PROP_ID) return CopyProvInfo(found->second, out, size);
    return CopyOut(found->second, out, size);
}

Bytes PropertyValue(DWORD id, const void* data)
{
    // The id decides what `data` points to: a key-provider record, a key context, a handle, or
    // else a blob. A caller that passes another shape for the id has the wrong memory read.
    if (id == CERT_KEY_PROV_INFO_PROP_ID)
        return SerializeProvInfo(*static_cast<const CRYPT_KEY_PROV_INFO*>(data));
    if (id == CERT_KEY_CONTEXT_PROP_ID) {
        const auto* key = static_cast<const CERT_KEY_CONTEXT*>(data);
        Require(key->cbSize >= 12, E_INVALIDARG);
        // The copy states the full structure size whatever the caller stated, as GetProperty later
        // copies the whole structure out.
        CERT_KEY_CONTEXT copy{sizeof(CERT_KEY_CONTEXT), key->hCryptProvOrNCryptKey, key->dwKeySpec};
        const auto* p = reinterpret_cast<const uint8_t*>(&copy);
        return Bytes(p, p + sizeof copy);
    }
    if (id == CERT_KEY_PROV_HANDLE_PROP_ID || id == CERT_NCRYPT_KEY_HANDLE_PROP_ID) {
        // `data` is the address of the handle, so the bytes stored are those of the handle itself.
        const auto* p = static_cast<const uint8_t*>(data);
        return Bytes(p, p + sizeof(uintptr_t));
    }
    const auto* blob = static_cast<const CRYPT_DATA_BLOB*>(data);
    return Bytes(blob->pbData, blob->pbData + blob->cbData);
}

BOOL SetProperty(const std::shared_ptr<Element>& e, DWORD id, DWORD flags, const void* data)
{
    // Null data deletes the property; an id that was not set is no error.
    if (data == nullptr) {
        e->properties.erase(id);
    } else {
        e->properties[id] = PropertyValue(id, data);
        if (id == CERT_KEY_CONTEXT_PROP_ID) e->releaseKey = (flags & CERT_STORE_NO_CRYPT_RELEASE_FLAG) == 0;
    }
    // A certificate outside a store, or whose store is gone, changes in memory alone.
    std::shared_ptr<StoreObject> store = e->store.lock();
    // This runs after a deletion as well as after a change, so both reach the persisted form. In a
    // read-only store the change stays in memory.
    const bool persist = IsPersistedProperty(id) && (flags & CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG) == 0;
    if (store && persist && !store->readOnly) Persist(*store, *e);
    return 1;
}

std::shared_ptr<Element> Existing(const StoreObject& store, const Bytes& sha1)
{
    // CERT_STORE_ADD_ALWAYS can put the same certificate in a store more than once; the first copy
    // is the one returned.
    for (const auto& e : store.elements) {
        if (e->Sha1() == sha1) return e;
    }
    return nullptr;
}

int64_t NotBefore(const Element& e)
{
    return UnixSecondsOf(e.certificate->info->NotBefore);
}

/// Adds a copy of `source` (certificate and properties) by the disposition's rule.
std::shared_ptr<Element> Add(const std::shared_ptr<StoreObject>& store, const Element& source,
                             DWORD disposition)
{
    Require(!store->readOnly, ERROR_ACCESS_DENIED);
    // Adding always skips the search, so nothing is replaced and duplicates are allowed.
    std::shared_ptr<Element> old =
        disposition == CERT_STORE_ADD_ALWAYS ? nullptr : Existing(*store, source.Sha1());
    std::map<DWORD, Bytes> properties = source.properties;
    if (old) {
        switch (disposition) {
        case CERT_STORE_ADD_NEW:
            // Fail throws, so control does not run on into the next case.
            Fail(CRYPT_E_EXISTS);
        case CERT_STORE_ADD_USE_EXISTING:
            // emplace does not overwrite, so the stored certificate keeps its own values and gains
            // just the properties it lacked.
            for (const auto& [id, value] : source.properties)
                old->properties.emplace(id, value);
            Persist(*store, *old);
            return old;
        case CERT_STORE_ADD_REPLACE_EXISTING:
            break;
        case CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES:
            // Here the source's values win and the old ones fill the gaps. A source named "B"
            // replacing an "A" that has key information gives "B" with that key information.
            for (const auto& [id, value] : old->properties)
                properties.emplace(id, value);
            break;
        case CERT_STORE_ADD_NEWER:
        case CERT_STORE_ADD_NEWER_INHERIT_PROPERTIES:
            // The new certificate must start strictly later; an equal start time counts as
            // existing.
            Require(NotBefore(source) > NotBefore(*old), CRYPT_E_EXISTS);
            if (disposition == CERT_STORE_ADD_NEWER_INHERIT_PROPERTIES) {
                for (const auto& [id, value] : old->properties)
                    properties.emplace(id, value);
            }
            break;
        default:
            Fail(E_INVALIDARG);
        }
        // The old element goes only after every case that can refuse has passed, so a refused add
        // leaves the store as it was. The replacement joins at the end of the list, not in the old
        // position.
        std::erase(store->elements, old);
    } else {
        // With no old copy the switch above is skipped, so the disposition is checked here.
        Require(disposition >= CERT_STORE_ADD_NEW && disposition <= CERT_STORE_ADD_NEWER_INHERIT_PROPERTIES,
                E_INVALIDARG);
    }
    // The new element shares the decoded certificate with the source but has its own property map,
    // so later changes to one do not show in the other.
    auto e = MakeElement(source.certificate, store);
    e->properties = std::move(properties);
    // Persisting comes first, so if it throws, the new element does not appear in the list.
    Persist(*store, *e);
    store->elements.push_back(e);
    return e;
}

/// The element after `previous` in the store (the first when `previous` is null), releasing `previous`.
std::shared_ptr<Element> After(StoreObject& store, PCCERT_CONTEXT previous)
{
    std::size_t next = 0;
    if (previous != nullptr) {
        // This pointer keeps the element alive for the search even if Release drops the last other
        // reference.
        std::shared_ptr<Element> prev = ElementOf(previous);
        // The last index handed out is tried first, which spares a full enumeration a search at
        // each step. Adding or deleting shifts the elements, so the index is checked against
        // `prev` and the list is searched when it no longer fits.
        std::size_t at = store.lastHandedOut;
        if (at >= store.elements.size() || store.elements[at] != prev) {
            at = static_cast<std::size_t>(std::find(store.elements.begin(), store.elements.end(), prev) -
                                          store.elements.begin());
        }
        // Released before the membership check, so the previous context is used up even when it
        // turns out not to be in this store.
        Release(previous);
        Require(at < store.elements.size(), CRYPT_E_NOT_FOUND);
        next = at + 1;
    }
    // At the end, or in an empty store, the remembered index stays as it was.
    if (next >= store.elements.size()) return nullptr;
    store.lastHandedOut = next;
    return store.elements[next];
}

bool SameBlob(const CRYPTOAPI_BLOB& a, const CRYPTOAPI_BLOB& b)
{
    // Two empty blobs are equal without their pointers being looked at, so those may be null.
    return a.cbData == b.cbData && (a.cbData == 0 || std::memcmp(a.pbData, b.pbData, a.cbData) == 0);
}

bool ContainsIgnoringCase(std::u16string haystack, std::u16string needle)
{
    // Only the ASCII letters A to Z are folded, so accented letters must match in case. The
    // strings arrive by value, which lets them be changed in place.
    auto fold = [](std::u16string& s) {
        for (char16_t& c : s) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        }
    };
    fold(haystack);
    fold(needle);
    // An empty needle is found at position 0 and so matches every name.
    return haystack.find(needle) != std::u16string::npos;
}

bool Matches(const Element& e, DWORD type, const void* para)
{
    const CERT_INFO& info = *e.certificate->info;
    switch (type) {
    case CERT_FIND_ANY:
        return true;
    case CERT_FIND_SHA1_HASH: {
        // The hash needs a named variable because the blob made from it just points to its bytes.
        const Bytes h = e.Sha1();
        return SameBlob(*static_cast<const CRYPT_HASH_BLOB*>(para), {20, const_cast<uint8_t*>(h.data())});
    }
    case CERT_FIND_SUBJECT_NAME:
        return SameBlob(*static_cast<const CERT_NAME_BLOB*>(para), info.Subject);
    case CERT_FIND_ISSUER_NAME:
        return SameBlob(*static_cast<const CERT_NAME_BLOB*>(para), info.Issuer);
    case CERT_FIND_SUBJECT_STR_W:
    case CERT_FIND_ISSUER_STR_W: {
        const CERT_NAME_BLOB& name = type == CERT_FIND_SUBJECT_STR_W ? info.Subject : info.Issuer;
        return ContainsIgnoringCase(NameToString(std::span(name.pbData, name.cbData), CERT_X500_NAME_STR),
                                    static_cast<const char16_t*>(para));
    }
    case CERT_FIND_PUBLIC_KEY: {
        const auto* key = static_cast<const CERT_PUBLIC_KEY_INFO*>(para);
        const CERT_PUBLIC_KEY_INFO& own = info.SubjectPublicKeyInfo;
        // The algorithm's identifier and the key bits decide; the algorithm's parameters are not
        // compared.
        return std::strcmp(key->Algorithm.pszObjId, own.Algorithm.pszObjId) == 0 &&
               key->PublicKey.cbData == own.PublicKey.cbData &&
               std::memcmp(key->PublicKey.pbData, own.PublicKey.pbData, own.PublicKey.cbData) == 0;
    }
    case CERT_FIND_SUBJECT_CERT: {
        // Issuer and serial number together identify a certificate, so the caller needs to fill in
        // just these two fields.
        const auto* id = static_cast<const CERT_INFO*>(para);
        return SameBlob(id->Issuer, info.Issuer) && SameBlob(id->SerialNumber, info.SerialNumber);
    }
    case CERT_FIND_EXISTING:
        // Comparing by hash also finds a copy of the certificate when the given context belongs to
        // another store.
        return ElementOf(static_cast<PCCERT_CONTEXT>(para))->Sha1() == e.Sha1();
    default:
        // An unknown type is noticed when an element is compared, so in an empty store the search
        // ends as not found instead.
        Fail(E_INVALIDARG);
    }
}

PCCERT_CONTEXT Find(HCERTSTORE handle, DWORD type, const void* para, PCCERT_CONTEXT previous)
{
    std::shared_ptr<StoreObject> store = StoreOf(handle);
    Require(para != nullptr || type == CERT_FIND_ANY, E_INVALIDARG);
    std::shared_ptr<Element> e = After(*store, previous);
    // After has just set lastHandedOut to the position of `e`, so `at` and `e` start in step. When
    // After returns null, the loop does not run.
    for (std::size_t at = store->lastHandedOut; e != nullptr; ++at) {
        if (Matches(*e, type, para)) {
            // Remembering the match lets the next call, given this context as the previous one, go
            // on from here without searching the list.
            store->lastHandedOut = at;
            return Reference(e);
        }
        e = at + 1 < store->elements.size() ? store->elements[at + 1] : nullptr;
    }
    Fail(CRYPT_E_NOT_FOUND);
}

/// Copies a name into the caller's buffer as the name functions do: the length with its terminator, the
/// text cut to fit when the buffer is short.
DWORD CopyName(const std::u16string& text, LPWSTR out, DWORD size)
{
    // The count includes the terminator, both when asking and when copying. For "abc", a null
    // buffer gives 4, and a buffer of 3 receives "ab" with its terminator and gives 3.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (out == nullptr || size == 0) return needed;
    const DWORD n = std::min<DWORD>(needed - 1, size - 1);
    std::memcpy(out, text.data(), n * 2);
    out[n] = 0;
    return n + 1;
}

std::u16string DisplayName(const CERT_NAME_BLOB& name)
{
    const std::span<const uint8_t> bytes(name.pbData, name.cbData);
    // Common name, organizational unit, organization and e-mail address, in order of preference.
    // The first that is not empty is used; a name with none of them is shown as a whole.
    for (const char* oid : {"2.5.4.3", "2.5.4.11", "2.5.4.10", "1.2.840.113549.1.9.1"}) {
        std::u16string value = NameAttribute(bytes, oid);
        if (!value.empty()) return value;
    }
    return NameToString(bytes, CERT_SIMPLE_NAME_STR);
}

std::u16string NameString(const Element& e, DWORD type, DWORD flags, const void* para)
{
    const CERT_INFO& info = *e.certificate->info;
    const CERT_NAME_BLOB& name = (flags & CERT_NAME_ISSUER_FLAG) ? info.Issuer : info.Subject;
    const std::span<const uint8_t> bytes(name.pbData, name.cbData);
    switch (type) {
    case CERT_NAME_EMAIL_TYPE:
        return NameAttribute(bytes, "1.2.840.113549.1.9.1");
    case CERT_NAME_RDN_TYPE:
        // What `para` points to depends on the type: here a DWORD with the string format, for an
        // attribute the text of its object identifier.
        return NameToString(bytes, para ? *static_cast<const DWORD*>(para) : CERT_X500_NAME_STR);
    case CERT_NAME_ATTR_TYPE:
        return para ? NameAttribute(bytes, static_cast<const char*>(para)) : std::u16string();
    case CERT_NAME_FRIENDLY_DISPLAY_TYPE:
        if (auto found = e.properties.find(CERT_FRIENDLY_NAME_PROP_ID); found != e.properties.end()) {
            // The property is kept as raw bytes of UTF-16 text, two to a character. Terminators
            // stored with it are cut off, or they would count as part of the name.
            std::u16string text(found->second.size() / 2, u'\0');
            std::memcpy(text.data(), found->second.data(), text.size() * 2);
            while (!text.empty() && text.back() == 0)
                text.pop_back();
            // An empty friendly name falls through to the name taken from the certificate.
            if (!text.empty()) return text;
        }
        return DisplayName(name);
    case CERT_NAME_SIMPLE_DISPLAY_TYPE:
        return DisplayName(name);
    case CERT_NAME_DNS_TYPE:
        return NameAttribute(bytes, "2.5.4.3");
    default:
        return {};
    }
}

} // namespace
} // namespace kz::cng::cert

namespace kz::cng {

using namespace cert;

extern "C" {

PCCERT_CONTEXT KZ_WINAPI CertCreateCertificateContext(DWORD dwCertEncodingType, const uint8_t* pbCertEncoded,
                                                      DWORD cbCertEncoded)
{
    return cert::Guarded<PCCERT_CONTEXT>(nullptr, [&] {
        // Other encoding bits may be set as well, as long as the X.509 one is among them.
        Require((dwCertEncodingType & X509_ASN_ENCODING) != 0, E_INVALIDARG);
        // The element belongs to no store, so property changes on it are not persisted. The caller
        // gets a reference that it must free.
        return Reference(MakeElement(DecodeCertificate(pbCertEncoded, cbCertEncoded), nullptr));
    });
}

BOOL KZ_WINAPI CertFreeCertificateContext(PCCERT_CONTEXT pCertContext)
{
    if (pCertContext == nullptr) return 1;
    return cert::Guarded<BOOL>(0, [&] {
        Require(Release(pCertContext), E_INVALIDARG);
        return 1;
    });
}

PCCERT_CONTEXT KZ_WINAPI CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext)
{
    if (pCertContext == nullptr) return nullptr;
    // The duplicate refers to the same element, so a property set through one context shows
    // through the other. Each has to be freed.
    return cert::Guarded<PCCERT_CONTEXT>(nullptr, [&] { return Reference(ElementOf(pCertContext)); });
}

HCERTSTORE KZ_WINAPI CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType, HCRYPTPROV hCryptProv,
                                   DWORD dwFlags, const void* pvPara)
{
    (void)dwEncodingType;
    (void)hCryptProv;
    return cert::Guarded<HCERTSTORE>(nullptr, [&]() -> HCERTSTORE {
        // The provider is either a small number cast to a pointer or the address of a string.
        // Values up to 0xFFFF are numbers and must not be read as text, so `named` is tested
        // before each strcmp.
        const auto number = reinterpret_cast<uintptr_t>(lpszStoreProvider);
        const bool named = number > 0xFFFF;
        if (number == CERT_STORE_PROV_MEMORY || (named && std::strcmp(lpszStoreProvider, "Memory") == 0)) {
            return RegisterStore(std::make_shared<StoreObject>());
        }
        std::u16string name;
        if (number == CERT_STORE_PROV_SYSTEM_W || (named && std::strcmp(lpszStoreProvider, "System") == 0)) {
            Require(pvPara != nullptr, E_INVALIDARG);
            name = static_cast<const char16_t*>(pvPara);
        } else if (number == CERT_STORE_PROV_SYSTEM_A) {
            Require(pvPara != nullptr, E_INVALIDARG);
            // Each byte becomes one character. The unsigned cast keeps 0xE9 as 0x00E9, where a
            // signed char would give 0xFFE9.
            for (const char* p = static_cast<const char*>(pvPara); *p; ++p)
                name.push_back(static_cast<unsigned char>(*p));
        } else {
            cert::Fail(ERROR_CALL_NOT_IMPLEMENTED);
        }
        // Refused before the store is opened, so a request to delete does not open it instead.
        if (dwFlags & CERT_STORE_DELETE_FLAG) cert::Fail(ERROR_CALL_NOT_IMPLEMENTED);
        return RegisterStore(OpenSystemStore(dwFlags, name));
    });
}

HCERTSTORE KZ_WINAPI CertOpenSystemStoreW(HCRYPTPROV hProv, LPCWSTR szSubsystemProtocol)
{
    return CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_SYSTEM_W), 0, hProv,
                         CERT_SYSTEM_STORE_CURRENT_USER, szSubsystemProtocol);
}

BOOL KZ_WINAPI CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags)
{
    if (hCertStore == nullptr) return 1;
    return cert::Guarded<BOOL>(0, [&] {
        // The handle is gone from here on, even if the check below reports that contexts are still
        // pending.
        std::shared_ptr<StoreObject> store = UnregisterStore(hCertStore);
        Require(store != nullptr, E_INVALIDARG);
        // Contexts still held keep the store's object, so they stay safe to use and free, forced or not.
        const bool pending = store.use_count() > 1;
        if ((dwFlags & CERT_CLOSE_STORE_CHECK_FLAG) && pending) cert::Fail(CRYPT_E_PENDING_CLOSE);
        return 1;
    });
}

BOOL KZ_WINAPI CertEnumSystemStoreLocation(DWORD dwFlags, void* pvArg,
                                           PFN_CERT_ENUM_SYSTEM_STORE_LOCATION pfnEnum)
{
    (void)dwFlags;
    // The qualified Fail sets the last error and returns 0. The one in the cert namespace throws,
    // and here no Guarded would catch it.
    if (pfnEnum == nullptr) return kz::cng::Fail(E_INVALIDARG);
    static constexpr std::pair<DWORD, const char16_t*> kNames[] = {
        {1, u"CurrentUser"},
        {2, u"LocalMachine"},
        {4, u"CurrentService"},
        {5, u"Services"},
        {6, u"Users"},
        {7, u"CurrentUserGroupPolicy"},
        {8, u"LocalMachineGroupPolicy"},
        {9, u"LocalMachineEnterprise"},
    };
    for (const auto& [id, name] : kNames) {
        // The callback gets the location moved into its flag bits, 1 as 0x10000 for instance. When
        // it returns 0, the enumeration stops and returns 0 as well.
        if (!pfnEnum(name, id << CERT_SYSTEM_STORE_LOCATION_SHIFT, nullptr, pvArg)) return 0;
    }
    return 1;
}

BOOL KZ_WINAPI CertEnumSystemStore(DWORD dwFlags, void* pvSystemStoreLocationPara, void* pvArg,
                                   PFN_CERT_ENUM_SYSTEM_STORE pfnEnum)
{
    (void)pvSystemStoreLocationPara;
    if (pfnEnum == nullptr) return kz::cng::Fail(E_INVALIDARG);
    std::vector<std::u16string> names;
    // The names are copied out under the lock, so changes made by the callback do not disturb the
    // loop below.
    if (!cert::Guarded<BOOL>(0, [&] {
            names = SystemStoreNames(dwFlags);
            return 1;
        }))
        return 0;
    // The callback runs without the store lock, so that it may open the stores it is told of.
    for (const std::u16string& name : names) {
        CERT_SYSTEM_STORE_INFO info{sizeof info};
        if (!pfnEnum(name.c_str(), dwFlags & CERT_SYSTEM_STORE_LOCATION_MASK, &info, nullptr, pvArg))
            return 0;
    }
    return 1;
}

PCCERT_CONTEXT KZ_WINAPI CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrevCertContext)
{
    return cert::Guarded<PCCERT_CONTEXT>(nullptr, [&] {
        // After releases the previous context, so a loop that passes each result back frees them
        // all. A caller that stops early must free the last one itself. The end is a null result
        // with CRYPT_E_NOT_FOUND.
        std::shared_ptr<Element> next = After(*StoreOf(hCertStore), pPrevCertContext);
        Require(next != nullptr, CRYPT_E_NOT_FOUND);
        return Reference(next);
    });
}

BOOL KZ_WINAPI CertAddCertificateContextToStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pCertContext,
                                                DWORD dwAddDisposition, PCCERT_CONTEXT* ppStoreContext)
{
    // Cleared before anything can fail, so the caller does not mistake an old value for a context.
    if (ppStoreContext != nullptr) *ppStoreContext = nullptr;
    return cert::Guarded<BOOL>(0, [&] {
        std::shared_ptr<Element> source = ElementOf(pCertContext);
        // The store receives an element of its own, and the returned context refers to that one,
        // not to the source.
        std::shared_ptr<Element> added = Add(StoreOf(hCertStore), *source, dwAddDisposition);
        if (ppStoreContext != nullptr) *ppStoreContext = Reference(added);
        return 1;
    });
}

BOOL KZ_WINAPI CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                const uint8_t* pbCertEncoded, DWORD cbCertEncoded,
                                                DWORD dwAddDisposition, PCCERT_CONTEXT* ppCertContext)
{
    if (ppCertContext != nullptr) *ppCertContext = nullptr;
    return cert::Guarded<BOOL>(0, [&] {
        Require((dwCertEncodingType & X509_ASN_ENCODING) != 0, E_INVALIDARG);
        auto source = MakeElement(DecodeCertificate(pbCertEncoded, cbCertEncoded), nullptr);
        // With no store given, the call just decodes and hands out the free-standing element; the
        // disposition is then not looked at.
        std::shared_ptr<Element> added =
            hCertStore != nullptr ? Add(StoreOf(hCertStore), *source, dwAddDisposition) : source;
        if (ppCertContext != nullptr) *ppCertContext = Reference(added);
        return 1;
    });
}

BOOL KZ_WINAPI CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext)
{
    return cert::Guarded<BOOL>(0, [&] {
        // The shared pointer keeps the element usable after its context is released on the next
        // line.
        std::shared_ptr<Element> e = ElementOf(pCertContext);
        Release(pCertContext); // the context given is freed whatever the outcome
        std::shared_ptr<StoreObject> store = e->store.lock();
        if (store == nullptr) return 1;
        Require(!store->readOnly && !e->fromBundle, ERROR_ACCESS_DENIED);
        auto at = std::find(store->elements.begin(), store->elements.end(), e);
        // Already removed through another context, which counts as success.
        if (at == store->elements.end()) return 1;
        store->elements.erase(at);
        // The check follows the erase so that the element does not find itself. If a duplicate
        // with the same hash remains, the persisted form is kept for it.
        if (Existing(*store, e->Sha1()) == nullptr) Unpersist(*store, *e);
        return 1;
    });
}

PCCERT_CONTEXT KZ_WINAPI CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                    DWORD dwFindFlags, DWORD dwFindType,
                                                    const void* pvFindPara, PCCERT_CONTEXT pPrevCertContext)
{
    (void)dwCertEncodingType;
    (void)dwFindFlags;
    return cert::Guarded<PCCERT_CONTEXT>(
        nullptr, [&] { return Find(hCertStore, dwFindType, pvFindPara, pPrevCertContext); });
}

PCCERT_CONTEXT KZ_WINAPI CertGetSubjectCertificateFromStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                            CERT_INFO* pCertId)
{
    (void)dwCertEncodingType;
    if (pCertId == nullptr) return kz::cng::Fail(E_INVALIDARG), nullptr;
    // No previous context is passed, so the search starts at the front and gives the first match.
    return cert::Guarded<PCCERT_CONTEXT>(
        nullptr, [&] { return Find(hCertStore, CERT_FIND_SUBJECT_CERT, pCertId, nullptr); });
}

BOOL KZ_WINAPI CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, void* pvData,
                                                 DWORD* pcbData)
{
    return cert::Guarded<BOOL>(
        0, [&] { return GetProperty(*ElementOf(pCertContext), dwPropId, pvData, pcbData); });
}

BOOL KZ_WINAPI CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, DWORD dwFlags,
                                                 const void* pvData)
{
    return cert::Guarded<BOOL>(
        0, [&] { return SetProperty(ElementOf(pCertContext), dwPropId, dwFlags, pvData); });
}

DWORD KZ_WINAPI CertNameToStrW(DWORD dwCertEncodingType, const CERT_NAME_BLOB* pName, DWORD dwStrType,
                               LPWSTR psz, DWORD csz)
{
    (void)dwCertEncodingType;
    if (pName == nullptr) return kz::cng::Fail(E_INVALIDARG), 0;
    return cert::Guarded<DWORD>(0, [&] {
        return CopyName(NameToString(std::span(pName->pbData, pName->cbData), dwStrType), psz, csz);
    });
}

BOOL KZ_WINAPI CertStrToNameW(DWORD dwCertEncodingType, LPCWSTR pszX500, DWORD dwStrType, void* pvReserved,
                              uint8_t* pbEncoded, DWORD* pcbEncoded, LPCWSTR* ppszError)
{
    (void)dwCertEncodingType;
    (void)pvReserved;
    if (ppszError != nullptr) *ppszError = nullptr;
    if (pszX500 == nullptr || pcbEncoded == nullptr) return kz::cng::Fail(E_INVALIDARG);
    std::size_t errorAt = 0;
    const BOOL ok = cert::Guarded<BOOL>(
        0, [&] { return CopyOut(StringToName(pszX500, dwStrType, errorAt), pbEncoded, pcbEncoded); });
    // The position has a meaning for a malformed string only. Other failures, such as a short
    // buffer, leave the error pointer null.
    if (!ok && ppszError != nullptr && kz::GetLastError() == CRYPT_E_INVALID_X500_STRING)
        *ppszError = pszX500 + errorAt;
    return ok;
}

DWORD KZ_WINAPI CertGetNameStringW(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara,
                                   LPWSTR pszNameString, DWORD cchNameString)
{
    const DWORD n = cert::Guarded<DWORD>(0, [&] {
        return CopyName(NameString(*ElementOf(pCertContext), dwType, dwFlags, pvTypePara), pszNameString,
                        cchNameString);
    });
    // A failure leaves 0 in `n`, as CopyName itself always counts the terminator. The buffer is
    // then made an empty string, and the result 1 is that string's length with its terminator.
    if (n == 0 && pszNameString != nullptr && cchNameString != 0) pszNameString[0] = 0;
    return n == 0 ? 1 : n; // an unknown name is the empty string
}

} // extern "C"

} // namespace kz::cng
