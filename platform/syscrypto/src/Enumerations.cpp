// The enumerations of providers, algorithms and contexts. Results are system-allocated blocks (or, where the
// system allows it, the caller's buffer) laid out as the published records, released by BCryptFreeBuffer.

#include "Algorithms.h"
#include "BCrypt.h"
#include "Boundary.h"
#include "ResultBlock.h"
#include "Text.h"

#include <limits>
#include <vector>

namespace kz::cng {
namespace {

// The single context that exists here: BCryptEnumContexts lists it and BCryptEnumContextFunctions
// accepts no other, so both must go on using this one constant.
constexpr std::u16string_view kDefaultContext = u"Default";
// Serves twice: as the filter when a caller asks for no particular operation, and as the set of
// bits BCryptEnumAlgorithms accepts. An operation missing here would be refused as a parameter.
constexpr ULONG kAllOperations = BCRYPT_CIPHER_OPERATION | BCRYPT_HASH_OPERATION |
                                 BCRYPT_ASYMMETRIC_ENCRYPTION_OPERATION | BCRYPT_SECRET_AGREEMENT_OPERATION |
                                 BCRYPT_SIGNATURE_OPERATION | BCRYPT_RNG_OPERATION |
                                 BCRYPT_KEY_DERIVATION_OPERATION;

// The result points into the rows that AllAlgorithms returns, in their order, so those rows must
// outlive it.
template <class Keep>
std::vector<const AlgorithmInfo*> OfferedAlgorithms(Keep keep)
{
    std::vector<const AlgorithmInfo*> found;
    for (const AlgorithmInfo& info : AllAlgorithms()) {
        if (IsOffered(info) && keep(info)) found.push_back(&info);
    }
    return found;
}

// Keeps the order of its input, which lets EnumAlgorithms pair string i with found[i]. The views
// refer to the rows' names and not to the vector passed in, so that may be a temporary.
std::vector<std::u16string_view> NamesOf(const std::vector<const AlgorithmInfo*>& algorithms)
{
    std::vector<std::u16string_view> names;
    for (const AlgorithmInfo* info : algorithms)
        names.push_back(info->name);
    return names;
}

/// Returns a {count, names} record, the shape of the provider, context and context-function lists. With a
/// null *ppBuffer the block is allocated here; otherwise *ppBuffer is the caller's buffer of *pcbBuffer
/// bytes. *pcbBuffer receives the size needed in both cases.
template <class List, ULONG List::*Count, PWSTR* List::*Names>
NTSTATUS ReturnNameList(std::span<const std::u16string_view> names, ULONG* pcbBuffer, List** ppBuffer)
{
    // The fixed part is the record followed by one pointer per name; the strings lie behind it in
    // the same block. With 8-byte pointers, a list of one name has a fixed part of 16 + 8 = 24
    // bytes.
    const ResultLayout layout(sizeof(List) + names.size() * sizeof(PWSTR), names);
    // Checked before the cast below, which would otherwise cut the size down and let a short
    // buffer pass.
    if (layout.Size() > std::numeric_limits<ULONG>::max()) return STATUS_NO_MEMORY;
    const auto size = static_cast<ULONG>(layout.Size());
    std::byte* block = reinterpret_cast<std::byte*>(*ppBuffer);
    // *pcbBuffer is read only when the caller brought a buffer; with a null *ppBuffer it may hold
    // anything on entry.
    if (block != nullptr && *pcbBuffer < size) {
        *pcbBuffer = size;
        return STATUS_BUFFER_TOO_SMALL;
    }
    if (block == nullptr && (block = AllocateResult(size)) == nullptr) return STATUS_NO_MEMORY;

    auto* list = reinterpret_cast<List*>(block);
    // The array needs no padding: the record itself holds a pointer, so its size is a multiple of
    // pointer alignment.
    auto* array = reinterpret_cast<PWSTR*>(block + sizeof(List));
    list->*Count = static_cast<ULONG>(names.size());
    // An empty list has no array behind the record, so the pointer is null and not one past the
    // record.
    list->*Names = names.empty() ? nullptr : array;
    layout.WriteStrings(block, [&](std::size_t i, PWSTR s) { array[i] = s; });
    *ppBuffer = list;
    *pcbBuffer = size;
    return STATUS_SUCCESS;
}

// The domain table is a valid value that is not served, so it gets its own status; values other
// than these two are parameter errors.
NTSTATUS CheckTable(ULONG dwTable)
{
    if (dwTable == CRYPT_LOCAL) return STATUS_SUCCESS;
    return dwTable == CRYPT_DOMAIN ? STATUS_NOT_SUPPORTED : STATUS_INVALID_PARAMETER;
}

// The interface identifiers run without gaps from 1 (cipher) to 7 (key derivation), so two
// comparisons suffice: 0 and 8 are refused.
bool IsInterface(ULONG dwInterface)
{
    return dwInterface >= BCRYPT_CIPHER_INTERFACE && dwInterface <= BCRYPT_KEY_DERIVATION_INTERFACE;
}

NTSTATUS EnumAlgorithms(ULONG operations, ULONG* pAlgCount, BCRYPT_ALGORITHM_IDENTIFIER** ppAlgList)
{
    // One shared bit is enough for a row to match: asking for hash (0x02) and random number (0x20)
    // operations gives 0x22, which lists the rows of either kind.
    const ULONG mask = operations != 0 ? operations : kAllOperations;
    const auto found =
        OfferedAlgorithms([&](const AlgorithmInfo& info) { return (info.operations & mask) != 0; });
    *pAlgCount = 0;
    *ppAlgList = nullptr;
    // No match is a success with a zero count and a null list, so the caller has nothing to free.
    if (found.empty()) return STATUS_SUCCESS;

    const auto names = NamesOf(found);
    const ResultLayout layout(found.size() * sizeof(BCRYPT_ALGORITHM_IDENTIFIER), names);
    // The outputs were cleared above, so a failure here leaves an empty list and no stale pointer.
    std::byte* block = AllocateResult(layout.Size());
    if (block == nullptr) return STATUS_NO_MEMORY;
    auto* records = reinterpret_cast<BCRYPT_ALGORITHM_IDENTIFIER*>(block);
    layout.WriteStrings(block, [&](std::size_t i, PWSTR s) {
        // The class is handed out as the interface number, so the enumerators of algorithmClass
        // must keep the values of the BCRYPT interface constants.
        records[i] = {s, static_cast<ULONG>(found[i]->algorithmClass), 0};
    });
    *pAlgCount = static_cast<ULONG>(found.size());
    *ppAlgList = records;
    return STATUS_SUCCESS;
}

NTSTATUS EnumProviders(LPCWSTR pszAlgId, ULONG* pImplCount, BCRYPT_PROVIDER_NAME** ppImplList)
{
    *pImplCount = 0;
    *ppImplList = nullptr;
    if (FindAlgorithm(pszAlgId) == nullptr) return STATUS_NOT_FOUND;
    const std::u16string_view names[] = {kPrimitiveProviderName};
    const ResultLayout layout(sizeof(BCRYPT_PROVIDER_NAME), names);
    std::byte* block = AllocateResult(layout.Size());
    if (block == nullptr) return STATUS_NO_MEMORY;
    auto* record = reinterpret_cast<BCRYPT_PROVIDER_NAME*>(block);
    layout.WriteStrings(block, [&](std::size_t, PWSTR s) { record->pszProviderName = s; });
    *pImplCount = 1;
    *ppImplList = record;
    return STATUS_SUCCESS;
}

} // namespace

extern "C" {

NTSTATUS KZ_WINAPI BCryptEnumRegisteredProviders(ULONG* pcbBuffer, CRYPT_PROVIDERS** ppBuffer)
{
    if (pcbBuffer == nullptr || ppBuffer == nullptr) return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        const std::u16string_view names[] = {kPrimitiveProviderName};
        return ReturnNameList<CRYPT_PROVIDERS, &CRYPT_PROVIDERS::cProviders,
                              &CRYPT_PROVIDERS::rgpszProviders>(names, pcbBuffer, ppBuffer);
    });
}

NTSTATUS KZ_WINAPI BCryptEnumAlgorithms(ULONG dwAlgOperations, ULONG* pAlgCount,
                                        BCRYPT_ALGORITHM_IDENTIFIER** ppAlgList, ULONG dwFlags)
{
    if (pAlgCount == nullptr || ppAlgList == nullptr) return STATUS_INVALID_PARAMETER;
    // Zero passes and later means every operation. A bit outside the known set, such as 0x80, is
    // an error even beside valid ones.
    if (dwFlags != 0 || (dwAlgOperations & ~kAllOperations) != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] { return EnumAlgorithms(dwAlgOperations, pAlgCount, ppAlgList); });
}

NTSTATUS KZ_WINAPI BCryptEnumProviders(LPCWSTR pszAlgId, ULONG* pImplCount, BCRYPT_PROVIDER_NAME** ppImplList,
                                       ULONG dwFlags)
{
    if (pszAlgId == nullptr || pImplCount == nullptr || ppImplList == nullptr || dwFlags != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    return Guarded([&] { return EnumProviders(pszAlgId, pImplCount, ppImplList); });
}

NTSTATUS KZ_WINAPI BCryptEnumContexts(ULONG dwTable, ULONG* pcbBuffer, CRYPT_CONTEXTS** ppBuffer)
{
    if (pcbBuffer == nullptr || ppBuffer == nullptr) return STATUS_INVALID_PARAMETER;
    if (NTSTATUS status = CheckTable(dwTable); status != STATUS_SUCCESS) return status;
    return Guarded([&] {
        const std::u16string_view names[] = {kDefaultContext};
        return ReturnNameList<CRYPT_CONTEXTS, &CRYPT_CONTEXTS::cContexts, &CRYPT_CONTEXTS::rgpszContexts>(
            names, pcbBuffer, ppBuffer);
    });
}

NTSTATUS KZ_WINAPI BCryptEnumContextFunctions(ULONG dwTable, LPCWSTR pszContext, ULONG dwInterface,
                                              ULONG* pcbBuffer, CRYPT_CONTEXT_FUNCTIONS** ppBuffer)
{
    if (pszContext == nullptr || pcbBuffer == nullptr || ppBuffer == nullptr || !IsInterface(dwInterface)) {
        return STATUS_INVALID_PARAMETER;
    }
    // The table is judged before the context name, so an unknown context in the domain table
    // reports STATUS_NOT_SUPPORTED and not STATUS_NOT_FOUND.
    if (NTSTATUS status = CheckTable(dwTable); status != STATUS_SUCCESS) return status;
    if (!SameName(pszContext, kDefaultContext)) return STATUS_NOT_FOUND;
    return Guarded([&] {
        // An interface without offered algorithms still yields a record, with a count of zero,
        // unlike BCryptEnumAlgorithms, which then returns a null list.
        const auto names = NamesOf(OfferedAlgorithms([&](const AlgorithmInfo& info) {
            return static_cast<ULONG>(info.algorithmClass) == dwInterface;
        }));
        return ReturnNameList<CRYPT_CONTEXT_FUNCTIONS, &CRYPT_CONTEXT_FUNCTIONS::cFunctions,
                              &CRYPT_CONTEXT_FUNCTIONS::rgpszFunctions>(names, pcbBuffer, ppBuffer);
    });
}

void KZ_WINAPI BCryptFreeBuffer(PVOID pvBuffer)
{
    // One call releases a whole result, since its records, pointers and strings share one block. A
    // buffer the caller supplied itself does not belong here.
    FreeResult(pvBuffer);
}

} // extern "C"

} // namespace kz::cng
