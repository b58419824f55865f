// CryptoAPI providers and their contexts: the provider and algorithm tables, acquiring and releasing
// contexts, provider parameters and enumerations, the default providers and random bytes.

#include "CspObjects.h"
#include "LibraryContext.h"
#include "Text.h"

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kz::capi {
namespace {

// The order of the rows matters. CryptEnumProvidersW hands them out by index, the two constants
// below point at rows by position, and FindCspAlgorithm uses a row's position to pick its
// algorithm table. A row added or moved means checking all three.
constexpr std::array kProviders{
    ProviderInfo{u"Microsoft Base Cryptographic Provider v1.0", PROV_RSA_FULL, false, false},
    ProviderInfo{u"Microsoft Enhanced Cryptographic Provider v1.0", PROV_RSA_FULL, true, false},
    ProviderInfo{u"Microsoft Enhanced RSA and AES Cryptographic Provider", PROV_RSA_AES, true, true},
    ProviderInfo{u"Microsoft Strong Cryptographic Provider", PROV_RSA_FULL, true, false},
};
// Row positions in kProviders that DefaultProvider returns. They must follow any reordering of
// that table.
constexpr std::size_t kStrongProvider = 3;
constexpr std::size_t kAesProvider = 2;

struct ProviderType
{
    DWORD type;
    std::u16string_view name;
};
constexpr std::array kProviderTypes{
    ProviderType{PROV_RSA_FULL, u"RSA Full (Signature and Key Exchange)"},
    ProviderType{PROV_RSA_AES, u"RSA Full and AES"},
};

constexpr DWORD kRsaProtocols = 0x30; // signing and IPsec
constexpr DWORD kProviderVersion = 0x200;

// An empty result means the type is unknown, and FindProvider relies on that, so no row of
// kProviderTypes may have an empty name.
std::u16string_view TypeName(DWORD type)
{
    for (const ProviderType& row : kProviderTypes) {
        if (row.type == type) return row.name;
    }
    return {};
}

std::string Narrow(std::u16string_view text)
{
    return ToUtf8(String(text));
}

// Text as the provider parameters give it: 8-bit with its terminating zero.
void CopyOutText(const std::string& text, BYTE* pbData, DWORD* pdwDataLen)
{
    CopyOut(text.c_str(), static_cast<DWORD>(text.size() + 1), pbData, pdwDataLen);
}

// Wide text as the enumerations give it: its bytes with the terminating zero.
void CopyOutWide(std::u16string_view text, LPWSTR out, DWORD* pcbOut)
{
    // A string_view need not end in a zero, so the copy supplies the one that is sent along.
    std::u16string copy(text);
    // The size is in bytes, not characters: u"RSA Full and AES" has 16 characters, so (16 + 1) * 2
    // reports 34.
    CopyOut(copy.c_str(), static_cast<DWORD>((copy.size() + 1) * sizeof(char16_t)),
            reinterpret_cast<BYTE*>(out), pcbOut);
}

// Fills a fixed name field of an enumeration record. The record must be zeroed beforehand, because
// only the characters are copied and the terminating zero is the one already in the field. The
// length counts that zero, so "RC2" gives 4.
void CopyName(char* field, std::size_t fieldSize, DWORD* length, const char* name)
{
    // A longer name is cut to leave room for the terminating zero.
    const std::size_t n = std::min(std::strlen(name), fieldSize - 1);
    std::memcpy(field, name, n);
    *length = static_cast<DWORD>(n + 1);
}

// Returns one algorithm per call, at the cursor kept in the provider object. PP_ENUMALGS and
// PP_ENUMALGS_EX share that cursor, so mixing them continues one enumeration instead of running
// two.
void EnumAlgorithm(ProviderObject& provider, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    std::vector<CspAlgorithm> algorithms = ProviderAlgorithms(provider.Info());
    std::lock_guard lock(provider.EnumMutex());
    // CRYPT_FIRST only rewinds; the same call then goes on to return the first row.
    if ((dwFlags & CRYPT_FIRST) != 0) provider.algorithmCursor = 0;
    // The cursor stays at the end, so further calls keep failing this way until CRYPT_FIRST.
    if (provider.algorithmCursor >= algorithms.size()) Fail(ERROR_NO_MORE_ITEMS);
    const CspAlgorithm& row = algorithms[provider.algorithmCursor];
    if (dwParam == PP_ENUMALGS_EX) {
        PROV_ENUMALGS_EX record{};
        record.aiAlgid = row.id;
        record.dwDefaultLen = row.defaultLen;
        record.dwMinLen = row.minLen;
        record.dwMaxLen = row.maxLen;
        record.dwProtocols = row.protocols;
        CopyName(record.szName, sizeof record.szName, &record.dwNameLen, row.shortName);
        CopyName(record.szLongName, sizeof record.szLongName, &record.dwLongNameLen, row.longName);
        CopyOut(&record, sizeof record, pbData, pdwDataLen);
    } else {
        PROV_ENUMALGS record{};
        record.aiAlgid = row.id;
        // The short record has room for a single length and gives the default one: for RC2, 128
        // bits on a strong provider and 40 on the base one.
        record.dwBitLen = row.defaultLen;
        CopyName(record.szName, sizeof record.szName, &record.dwNameLen, row.shortName);
        CopyOut(&record, sizeof record, pbData, pdwDataLen);
    }
    // CopyOut throws when the buffer is too short, so this line is not reached and a retry with a
    // larger buffer gets the same row.
    if (pbData != nullptr) ++provider.algorithmCursor; // a size query does not move on
}

// Walks a list of names taken when CRYPT_FIRST was given. Containers made or deleted during the
// walk do not shift the cursor or change the list. Without a first call with CRYPT_FIRST the list
// is empty and the enumeration ends at once.
void EnumContainer(ProviderObject& provider, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    std::lock_guard lock(provider.EnumMutex());
    if ((dwFlags & CRYPT_FIRST) != 0) {
        provider.containerNames.clear();
        for (const std::u16string& name : ListContainers(provider.IsMachine()))
            provider.containerNames.push_back(ToUtf8(name));
        provider.containerCursor = 0;
    }
    if (provider.containerCursor >= provider.containerNames.size()) Fail(ERROR_NO_MORE_ITEMS);
    // The end test above comes first, so a size query also reports ERROR_NO_MORE_ITEMS when no
    // name is left.
    if (pbData == nullptr) {
        // The size query answers with the longest name, so that one buffer serves every name.
        std::size_t longest = 0;
        for (const std::string& name : provider.containerNames)
            longest = std::max(longest, name.size() + 1);
        *pdwDataLen = static_cast<DWORD>(longest);
        return;
    }
    CopyOutText(provider.containerNames[provider.containerCursor], pbData, pdwDataLen);
    // Reached only after a successful copy; a buffer that is too short leaves the cursor on the
    // same name.
    ++provider.containerCursor;
}

// The answers go through CopyOut or follow its size-query convention: a null buffer reports the
// size, and the length is always needed, which is why it is checked before anything else.
void GetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    if (pdwDataLen == nullptr) Fail(ERROR_INVALID_PARAMETER);
    // The shared pointer keeps the context alive for the whole call, even if another thread
    // releases the handle meanwhile.
    std::shared_ptr<ProviderObject> provider = Find<ProviderObject>(hProv, NTE_BAD_UID);
    switch (dwParam) {
    case PP_NAME:
        return CopyOutText(Narrow(provider->Info().name), pbData, pdwDataLen);
    case PP_CONTAINER:
    case PP_UNIQUE_CONTAINER:
        return CopyOutText(ToUtf8(provider->Container()), pbData, pdwDataLen);
    case PP_IMPTYPE: {
        const DWORD value = CRYPT_IMPL_SOFTWARE;
        return CopyOut(&value, sizeof value, pbData, pdwDataLen);
    }
    case PP_VERSION: {
        const DWORD value = kProviderVersion;
        return CopyOut(&value, sizeof value, pbData, pdwDataLen);
    }
    case PP_PROVTYPE: {
        const DWORD value = provider->Info().type;
        return CopyOut(&value, sizeof value, pbData, pdwDataLen);
    }
    case PP_ENUMALGS:
    case PP_ENUMALGS_EX:
        return EnumAlgorithm(*provider, dwParam, pbData, pdwDataLen, dwFlags);
    case PP_ENUMCONTAINERS:
        return EnumContainer(*provider, pbData, pdwDataLen, dwFlags);
    default:
        Fail(NTE_BAD_TYPE);
    }
}

// The flags AcquireContext accepts; a bit outside this set fails with NTE_BAD_FLAGS before any
// container is touched.
constexpr DWORD kAcquireFlags = CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET |
                                CRYPT_MACHINE_KEYSET | CRYPT_SILENT | CRYPT_DEFAULT_CONTAINER_OPTIONAL;

// Opens, creates or deletes a container, or makes a temporary context. The handle is zeroed first
// and set only as the last step, so a failing call leaves zero in it, and so does a successful
// delete.
void AcquireContext(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType,
                    DWORD dwFlags)
{
    if (phProv == nullptr) Fail(ERROR_INVALID_PARAMETER);
    *phProv = 0;
    if ((dwFlags & ~kAcquireFlags) != 0) Fail(NTE_BAD_FLAGS);
    // Looked up before the delete branch, so a wrong provider name or type fails without deleting
    // anything.
    const ProviderInfo& info = FindProvider(szProvider, dwProvType);
    // CRYPT_VERIFYCONTEXT is made of several bits, so the whole value is compared; a test for
    // non-zero would be satisfied by just one of them.
    const bool verify = (dwFlags & CRYPT_VERIFYCONTEXT) == CRYPT_VERIFYCONTEXT;
    const bool machine = (dwFlags & CRYPT_MACHINE_KEYSET) != 0;
    const bool named = szContainer != nullptr && szContainer[0] != 0;
    // Without a name a persisted container is the user's default one.
    const std::u16string container = named ? std::u16string(szContainer) : std::u16string(GetUserName());

    if ((dwFlags & CRYPT_DELETEKEYSET) != 0) {
        // Deleting ignores the other flags, but a temporary context names no container to delete.
        if (verify && !named) Fail(NTE_BAD_FLAGS);
        DeleteContainer(machine, container);
        return;
    }
    if (verify) {
        // A temporary context has no stored container, so it can neither be given a name nor
        // create a key set.
        if (named || (dwFlags & CRYPT_NEWKEYSET) != 0) Fail(NTE_BAD_FLAGS);
        *phProv = Register(std::make_shared<ProviderObject>(info, true, machine, std::u16string()));
        return;
    }
    // The object is built before the container is opened but registered only afterwards, so a
    // failed create or load drops it without a handle ever existing.
    auto provider = std::make_shared<ProviderObject>(info, false, machine, container);
    if ((dwFlags & CRYPT_NEWKEYSET) != 0) {
        CreateContainer(machine, container);
    } else {
        std::vector<std::pair<DWORD, KeyPair>> pairs;
        // Pairs read from disk go in through LoadPairs; SetPair would write each one straight back
        // to the container.
        for (StoredPair& stored : LoadContainer(machine, container))
            pairs.emplace_back(stored.spec, std::move(stored.pair));
        provider->LoadPairs(std::move(pairs));
    }
    *phProv = Register(std::move(provider));
}

// Null marks the end of the table, which the caller reports as ERROR_NO_MORE_ITEMS.
const ProviderType* TypeAt(DWORD index)
{
    return index < kProviderTypes.size() ? &kProviderTypes[index] : nullptr;
}

} // namespace

// ---- shared helpers

Secret& Secret::operator=(const Secret& other)
{
    // Without this test, assigning a secret to itself would wipe the source before copying it.
    if (this != &other) {
        // The old bytes are wiped before the assignment, because the vector may free its buffer or
        // reuse only part of it, leaving old key bytes in memory.
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
        bytes_ = other.bytes_;
    }
    return *this;
}

Secret::~Secret()
{
    // Wiped before the vector frees the memory. OPENSSL_cleanse is used because a plain memset of
    // memory about to be freed may be optimised away.
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

void SetError(DWORD code) noexcept
{
    ::kz::SetLastError(code);
}

void CopyOut(const void* data, DWORD size, BYTE* pbData, DWORD* pdwDataLen)
{
    if (pdwDataLen == nullptr) Fail(ERROR_INVALID_PARAMETER);
    // The caller's capacity has to be read before the same variable is overwritten with the needed
    // size. With 10 bytes of room for 34, the caller gets ERROR_MORE_DATA and reads back 34, and
    // its buffer is untouched.
    const DWORD room = *pdwDataLen;
    *pdwDataLen = size;
    if (pbData == nullptr) return;
    if (room < size) Fail(ERROR_MORE_DATA);
    if (size != 0) std::memcpy(pbData, data, size);
}

std::span<const ProviderInfo> AllProviders()
{
    return kProviders;
}

// For PROV_RSA_FULL the default is the strong provider, not the first row of that type in the
// table.
const ProviderInfo& DefaultProvider(DWORD type)
{
    if (type == PROV_RSA_FULL) return kProviders[kStrongProvider];
    if (type == PROV_RSA_AES) return kProviders[kAesProvider];
    Fail(NTE_PROV_TYPE_NOT_DEF);
}

// Checks run from type to name: an unknown type fails even when the name is right. The returned
// reference points into kProviders, as FindCspAlgorithm requires.
const ProviderInfo& FindProvider(const char16_t* name, DWORD type)
{
    if (TypeName(type).empty()) Fail(NTE_PROV_TYPE_NOT_DEF);
    if (name == nullptr || name[0] == 0) return DefaultProvider(type);
    for (const ProviderInfo& info : kProviders) {
        if (!cng::SameName(name, info.name)) continue;
        // The name exists but under another type, which gets its own code; NTE_KEYSET_NOT_DEF is
        // kept for names that match no row.
        if (info.type != type) Fail(NTE_PROV_TYPE_NO_MATCH);
        return info;
    }
    Fail(NTE_KEYSET_NOT_DEF);
}

std::u16string_view ProviderTypeName(DWORD type)
{
    return TypeName(type);
}

// Builds the rows afresh on each call, in the order that the enumeration shows them. What appears
// depends on the provider's two flags and on which digests and ciphers the engine has.
std::vector<CspAlgorithm> ProviderAlgorithms(const ProviderInfo& provider)
{
    // These two limits apply to RC2 and RC4 only: 40 to 128 bits with 128 as default when strong,
    // 40 to 56 with 40 as default otherwise.
    const DWORD variableMax = provider.strong ? 128 : 56;
    const DWORD variableDefault = provider.strong ? 128 : 40;
    std::vector<CspAlgorithm> rows;
    if (provider.aes) {
        rows.push_back(
            {CALG_AES_128, 128, 128, 128, 0, "AES 128", "Advanced Encryption Standard (AES) 128 bit"});
        rows.push_back(
            {CALG_AES_192, 192, 192, 192, 0, "AES 192", "Advanced Encryption Standard (AES) 192 bit"});
        rows.push_back(
            {CALG_AES_256, 256, 256, 256, 0, "AES 256", "Advanced Encryption Standard (AES) 256 bit"});
    }
    rows.push_back({CALG_RC2, variableDefault, 40, variableMax, 0, "RC2", "RSA Data Security's RC2"});
    rows.push_back({CALG_RC4, variableDefault, 40, variableMax, 0, "RC4", "RSA Data Security's RC4"});
    rows.push_back({CALG_DES, 56, 56, 56, 0, "DES", "Data Encryption Standard (DES)"});
    if (provider.strong) {
        rows.push_back({CALG_3DES_112, 112, 112, 112, 0, "3DES TWO KEY", "Two Key Triple DES"});
        rows.push_back({CALG_3DES, 168, 168, 168, 0, "3DES", "Three Key Triple DES"});
    }
    struct DigestRow
    {
        ALG_ID id;
        const char* shortName;
        const char* longName;
    };
    const DigestRow digests[] = {
        {CALG_SHA1, "SHA-1", "Secure Hash Algorithm (SHA-1)"},
        {CALG_SHA_256, "SHA-256", "Secure Hash Algorithm (SHA-256)"},
        {CALG_SHA_384, "SHA-384", "Secure Hash Algorithm (SHA-384)"},
        {CALG_SHA_512, "SHA-512", "Secure Hash Algorithm (SHA-512)"},
        {CALG_MD2, "MD2", "Message Digest 2 (MD2)"},
        {CALG_MD4, "MD4", "Message Digest 4 (MD4)"},
        {CALG_MD5, "MD5", "Message Digest 5 (MD5)"},
    };
    for (const DigestRow& row : digests) {
        // A digest that the provider does not offer, or that the engine lookup does not find, gets
        // no row.
        if (const cng::AlgorithmInfo* digest = DigestOf(provider, row.id)) {
            // A digest has one fixed length, so default, minimum and maximum are equal: 20 bytes
            // of SHA-1 give 160 bits.
            const DWORD bits = digest->digestLength * 8;
            rows.push_back({row.id, bits, bits, bits, 0, row.shortName, row.longName});
        }
    }
    rows.push_back({CALG_HMAC, 0, 0, 0, 0, "HMAC", "Keyed-Hash Message Authentication Code"});
    rows.push_back({CALG_RSA_SIGN, 1024, 512, 16384, kRsaProtocols, "RSA_SIGN", "RSA Signature"});
    rows.push_back({CALG_RSA_KEYX, 1024, 512, 16384, kRsaProtocols, "RSA_KEYX", "RSA Key Exchange"});
    // Ciphers whose engine is missing in this process are not offered.
    std::erase_if(rows, [&](const CspAlgorithm& row) {
        // Asking for 0 bits means the default length, and an answer of 0 bytes means the cipher
        // cannot be used. Digest, HMAC and RSA rows are not session algorithms and stay.
        return IsSessionAlgorithm(row.id) && SessionKeyBytes(provider, row.id, 0) == 0;
    });
    return rows;
}

// The returned pointer stays valid after the call because the tables are static and never change.
// They keep the set of ciphers found on first use, while EnumAlgorithm rebuilds its rows each
// time.
const CspAlgorithm* FindCspAlgorithm(const ProviderInfo& provider, ALG_ID id)
{
    // One table per provider, made once.
    static const std::array<std::vector<CspAlgorithm>, kProviders.size()> tables = [] {
        std::array<std::vector<CspAlgorithm>, kProviders.size()> t;
        for (std::size_t i = 0; i < kProviders.size(); ++i)
            t[i] = ProviderAlgorithms(kProviders[i]);
        return t;
    }();
    // The index is the provider's distance from the start of kProviders, so the argument must be a
    // reference to an element of that array. A copy of a ProviderInfo would give a meaningless
    // index.
    const auto& rows = tables[static_cast<std::size_t>(&provider - kProviders.data())];
    auto found =
        std::find_if(rows.begin(), rows.end(), [id](const CspAlgorithm& row) { return row.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

// Maps an algorithm identifier to the engine's name for it. Null covers both an identifier that is
// no digest here and a digest this provider does not offer.
const cng::AlgorithmInfo* DigestOf(const ProviderInfo& provider, ALG_ID id)
{
    const char16_t* name = nullptr;
    switch (id) {
    case CALG_MD2:
        name = u"MD2";
        break;
    case CALG_MD4:
        name = u"MD4";
        break;
    case CALG_MD5:
        name = u"MD5";
        break;
    case CALG_SHA1:
        name = u"SHA1";
        break;
    // As on the system, only the AES provider type offers the SHA-2 digests.
    case CALG_SHA_256:
        name = provider.aes ? u"SHA256" : nullptr;
        break;
    case CALG_SHA_384:
        name = provider.aes ? u"SHA384" : nullptr;
        break;
    case CALG_SHA_512:
        name = provider.aes ? u"SHA512" : nullptr;
        break;
    default:
        break;
    }
    return name == nullptr ? nullptr : cng::FindAlgorithm(name);
}

// Returns a copy taken under the lock, so a later SetPair does not change what the caller holds.
// The RSA key itself is shared, not duplicated.
KeyPair ProviderObject::Pair(DWORD spec)
{
    std::lock_guard lock(pairMutex_);
    return spec == AT_KEYEXCHANGE ? exchange_ : spec == AT_SIGNATURE ? signature_ : KeyPair{};
}

void ProviderObject::SetPair(DWORD spec, KeyPair pair)
{
    std::lock_guard lock(pairMutex_);
    // Stored before the member changes: if writing fails, the exception leaves the pair in memory
    // as it was. The lock is held across both steps, so two calls on one context cannot leave disk
    // and memory with different pairs.
    if (!verify_) StorePair(machine_, container_, spec, pair);
    (spec == AT_KEYEXCHANGE ? exchange_ : signature_) = std::move(pair);
}

// Sets the pairs in memory only, for a context that has just read them from its container.
void ProviderObject::LoadPairs(std::vector<std::pair<DWORD, KeyPair>> pairs)
{
    std::lock_guard lock(pairMutex_);
    for (auto& [spec, pair] : pairs)
        (spec == AT_KEYEXCHANGE ? exchange_ : signature_) = std::move(pair);
}

extern "C" {

BOOL KZ_WINAPI CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider,
                                    DWORD dwProvType, DWORD dwFlags)
{
    return Api([&] { AcquireContext(phProv, szContainer, szProvider, dwProvType, dwFlags); });
}

BOOL KZ_WINAPI CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags)
{
    return Api([&] {
        // The handle is removed before the flags are checked, so a call with non-zero flags
        // returns FALSE with NTE_BAD_FLAGS although the context is already released. Keys and
        // hashes made from it hold their own shared pointer and keep the object alive.
        if (cng::UnregisterHandle(reinterpret_cast<const void*>(hProv), cng::ObjectKind::CspProvider) ==
            nullptr)
            Fail(NTE_BAD_UID);
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
    });
}

BOOL KZ_WINAPI CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                                 DWORD dwFlags)
{
    return Api([&] { GetProvParam(hProv, dwParam, pbData, pdwDataLen, dwFlags); });
}

// The type is written even when only the name's size is asked for or the name buffer is too short.
// Callers count the index up from 0 until ERROR_NO_MORE_ITEMS.
BOOL KZ_WINAPI CryptEnumProviderTypesW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags, DWORD* pdwProvType,
                                       LPWSTR szTypeName, DWORD* pcbTypeName)
{
    return Api([&] {
        if (pdwReserved != nullptr || pdwProvType == nullptr || pcbTypeName == nullptr)
            Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
        const ProviderType* row = TypeAt(dwIndex);
        if (row == nullptr) Fail(ERROR_NO_MORE_ITEMS);
        *pdwProvType = row->type;
        CopyOutWide(row->name, szTypeName, pcbTypeName);
    });
}

BOOL KZ_WINAPI CryptEnumProvidersW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags, DWORD* pdwProvType,
                                   LPWSTR szProvName, DWORD* pcbProvName)
{
    return Api([&] {
        if (pdwReserved != nullptr || pdwProvType == nullptr || pcbProvName == nullptr)
            Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
        if (dwIndex >= kProviders.size()) Fail(ERROR_NO_MORE_ITEMS);
        *pdwProvType = kProviders[dwIndex].type;
        CopyOutWide(kProviders[dwIndex].name, szProvName, pcbProvName);
    });
}

BOOL KZ_WINAPI CryptGetDefaultProviderW(DWORD dwProvType, DWORD* pdwReserved, DWORD dwFlags,
                                        LPWSTR pszProvName, DWORD* pcbProvName)
{
    return Api([&] {
        if (pdwReserved != nullptr || pcbProvName == nullptr) Fail(ERROR_INVALID_PARAMETER);
        // Exactly one of the two flags must be given. Both lead to the same answer, since
        // DefaultProvider looks only at the type.
        if (dwFlags != CRYPT_USER_DEFAULT && dwFlags != CRYPT_MACHINE_DEFAULT) Fail(NTE_BAD_FLAGS);
        CopyOutWide(DefaultProvider(dwProvType).name, pszProvName, pcbProvName);
    });
}

BOOL KZ_WINAPI CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer)
{
    return Api([&] {
        // The lookup only checks the handle; the random bytes do not depend on the provider.
        Find<ProviderObject>(hProv, NTE_BAD_UID);
        // A request for no bytes succeeds even with a null buffer, but only after the handle has
        // been checked.
        if (dwLen == 0) return;
        if (pbBuffer == nullptr) Fail(ERROR_INVALID_PARAMETER);
        // RAND_bytes_ex returns 1 only on success, so comparing with 1 also catches its negative
        // results. The bytes come from the library's own OpenSSL context, and what the buffer held
        // before is overwritten, not used as a seed.
        if (RAND_bytes_ex(cng::LibraryContext::Instance().OpenSsl(), pbBuffer, dwLen, 0) != 1) Fail(NTE_FAIL);
    });
}

} // extern "C"

} // namespace kz::capi
