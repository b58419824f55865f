// Protected data: AES-256-GCM under the master key of the user or of the machine. The header (scope,
// whether unprotecting asks the user, the description) and the caller's entropy are authenticated with the
// data, so a blob opens only in its scope, with the same entropy, and unaltered.

#include "KeyVault.h"
#include "LastError.h"
#include "WinCert.h"

#include <kz/rtl/System.h>

#include <cstring>

namespace kz::cng {
namespace {

// The magic, the version and the flag bits are part of every stored blob. Changing a value here
// makes Parse reject blobs written earlier, or read their flags differently.
constexpr uint8_t kMagic[4] = {'K', 'Z', 'D', 'P'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kMachineScope = 0x1;
constexpr uint8_t kAsksOnUnprotect = 0x2;
constexpr std::size_t kHeadSize = 10; // magic, version, flags, description length (4 bytes)

using ksp::Bytes;

// The pieces of a parsed blob. `sealed` and `header` are views into the caller's blob, which must
// outlive this struct, while `description` is a copy.
struct Protected
{
    bool machine = false;
    bool asks = false;
    std::u16string description;
    std::span<const uint8_t> sealed;
    std::span<const uint8_t> header;
};

// The length field counts UTF-16 units, not bytes, and no terminator is stored. Machine scope,
// asking, and the description "ab" give flags 3 and length 2, so 10 + 4 = 14 bytes.
Bytes Header(bool machine, bool asks, std::u16string_view description)
{
    Bytes out(std::begin(kMagic), std::end(kMagic));
    out.push_back(kVersion);
    out.push_back(static_cast<uint8_t>((machine ? kMachineScope : 0) | (asks ? kAsksOnUnprotect : 0)));
    const auto n = static_cast<DWORD>(description.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&n);
    out.insert(out.end(), p, p + 4);
    const auto* text = reinterpret_cast<const uint8_t*>(description.data());
    out.insert(out.end(), text, text + 2 * description.size());
    return out;
}

std::optional<Protected> Parse(std::span<const uint8_t> blob)
{
    // The size test comes first, because the reads of bytes 0 to 9 below depend on it.
    if (blob.size() < kHeadSize || std::memcmp(blob.data(), kMagic, 4) != 0 || blob[4] != kVersion) return {};
    Protected p;
    p.machine = (blob[5] & kMachineScope) != 0;
    p.asks = (blob[5] & kAsksOnUnprotect) != 0;
    DWORD n = 0;
    std::memcpy(&n, blob.data() + 6, 4);
    // Dividing the room left, instead of doubling n, cannot overflow, and it bounds the resize
    // below. A blob of 20 bytes has room for (20 - 10) / 2 = 5 units, so n = 6 is refused.
    if ((blob.size() - kHeadSize) / 2 < n) return {};
    p.description.resize(n);
    std::memcpy(p.description.data(), blob.data() + kHeadSize, 2 * std::size_t{n});
    // The header is kept as the bytes that arrived, not rebuilt from the fields, so flag bits that
    // are not read above still count in the authentication.
    p.header = blob.first(kHeadSize + 2 * std::size_t{n});
    p.sealed = blob.subspan(p.header.size());
    return p;
}

/// What is authenticated besides the data: the header, then the entropy.
Bytes Associated(std::span<const uint8_t> header, const CRYPT_DATA_BLOB* entropy)
{
    Bytes out(header.begin(), header.end());
    // No entropy and entropy of zero length give the same bytes, so a blob made with one opens
    // with the other.
    if (entropy != nullptr && entropy->cbData != 0)
        out.insert(out.end(), entropy->pbData, entropy->pbData + entropy->cbData);
    return out;
}

bool Asks(const CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flag)
{
    return prompt != nullptr && (prompt->dwPromptFlags & flag) != 0;
}

/// Asks the user; false (the caller reports a cancel) when the user declines or may not be asked.
bool Consent(const CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, const std::u16string& description)
{
    if (flags & CRYPTPROTECT_UI_FORBIDDEN) return false;
    // The prompt structure can be null here when the blob itself demands the question.
    const std::u16string text = prompt != nullptr && prompt->szPrompt != nullptr ? prompt->szPrompt : u"";
    return kz::AskUserConsent(text, description);
}

// Copies the data into a LocalAlloc block that passes to the caller. `out` is written only once
// the allocation has succeeded.
BOOL HandOut(const Bytes& data, CRYPT_DATA_BLOB* out)
{
    auto* block = static_cast<uint8_t*>(kz::LocalAlloc(0, data.size()));
    if (block == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (!data.empty()) std::memcpy(block, data.data(), data.size());
    out->pbData = block;
    out->cbData = static_cast<DWORD>(data.size());
    return 1;
}

// Turns exceptions into a last error, since none may leave the extern "C" functions.
template <class Body>
BOOL Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const ksp::Failure& f) {
        return Fail(static_cast<DWORD>(f.status));
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return Fail(static_cast<DWORD>(NTE_FAIL));
    }
}

} // namespace

extern "C" {

BOOL KZ_WINAPI CryptProtectData(CRYPT_DATA_BLOB* pDataIn, LPCWSTR szDataDescr,
                                CRYPT_DATA_BLOB* pOptionalEntropy, void* pvReserved,
                                CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                CRYPT_DATA_BLOB* pDataOut)
{
    (void)pvReserved;
    if (pDataIn == nullptr || pDataOut == nullptr || (pDataIn->cbData != 0 && pDataIn->pbData == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        const std::u16string description = szDataDescr != nullptr ? szDataDescr : u"";
        if (Asks(pPromptStruct, CRYPTPROTECT_PROMPT_ON_PROTECT) &&
            !Consent(pPromptStruct, dwFlags, description))
            return Fail(ERROR_CANCELLED);
        const bool machine = (dwFlags & CRYPTPROTECT_LOCAL_MACHINE) != 0;
        Bytes blob = Header(machine, Asks(pPromptStruct, CRYPTPROTECT_PROMPT_ON_UNPROTECT), description);
        // `blob` holds just the header at this point, which is what Parse later returns as
        // `header`. The sealed data may be appended only after this call.
        const Bytes sealed = ksp::Seal(ksp::KeyVault(machine).MasterKey(),
                                       std::span<const uint8_t>(pDataIn->pbData, pDataIn->cbData),
                                       Associated(blob, pOptionalEntropy));
        blob.insert(blob.end(), sealed.begin(), sealed.end());
        return HandOut(blob, pDataOut);
    });
}

BOOL KZ_WINAPI CryptUnprotectData(CRYPT_DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr,
                                  CRYPT_DATA_BLOB* pOptionalEntropy, void* pvReserved,
                                  CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                  CRYPT_DATA_BLOB* pDataOut)
{
    (void)pvReserved;
    if (ppszDataDescr != nullptr) *ppszDataDescr = nullptr;
    // Unlike on protecting, a null data pointer is refused even with a zero count, as a blob has
    // at least its header.
    if (pDataIn == nullptr || pDataOut == nullptr || pDataIn->pbData == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        std::optional<Protected> p = Parse(std::span<const uint8_t>(pDataIn->pbData, pDataIn->cbData));
        // A blob that is no protected data, or that does not open with this entropy and scope, is
        // bad data.
        if (!p) return Fail(static_cast<DWORD>(NTE_BAD_DATA));
        // The scope comes from the blob; the machine flag in dwFlags is not consulted here.
        std::optional<Bytes> plain = ksp::Open(ksp::KeyVault(p->machine).MasterKey(), p->sealed,
                                               Associated(p->header, pOptionalEntropy));
        // Past this point the flags and the description are authenticated, so the question below
        // rests on unaltered values.
        if (!plain) return Fail(static_cast<DWORD>(NTE_BAD_DATA));
        // A blob made to ask on unprotecting asks whatever the caller passes.
        if ((p->asks || Asks(pPromptStruct, CRYPTPROTECT_PROMPT_ON_UNPROTECT)) &&
            !Consent(pPromptStruct, dwFlags, p->description)) {
            std::fill(plain->begin(), plain->end(), uint8_t{0});
            return Fail(ERROR_CANCELLED);
        }
        if (ppszDataDescr != nullptr) {
            // One unit more than the text is allocated: a description of 2 units takes 6 bytes.
            auto* text = static_cast<char16_t*>(kz::LocalAlloc(0x40, (p->description.size() + 1) * 2));
            if (text == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
            std::memcpy(text, p->description.data(), p->description.size() * 2);
            *ppszDataDescr = text;
        }
        // The caller gets its own copy, so the local plaintext is wiped whether or not handing out
        // succeeded.
        const BOOL ok = HandOut(*plain, pDataOut);
        std::fill(plain->begin(), plain->end(), uint8_t{0});
        return ok;
    });
}

} // extern "C"

} // namespace kz::cng
