// Opening and closing algorithm providers. There is one provider, the primitive provider, and each open
// gives a new handle.

#include "Algorithms.h"
#include "BCrypt.h"
#include "Boundary.h"
#include "Objects.h"
#include "Text.h"

namespace kz::cng {

extern "C" {

NTSTATUS KZ_WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* phAlgorithm, LPCWSTR pszAlgId,
                                               LPCWSTR pszImplementation, ULONG dwFlags)
{
    if (phAlgorithm == nullptr || pszAlgId == nullptr) return STATUS_INVALID_PARAMETER;
    if (pszImplementation != nullptr && !SameName(pszImplementation, kPrimitiveProviderName)) {
        return STATUS_NOT_FOUND;
    }
    return Guarded([&] {
        const AlgorithmInfo* info = FindAlgorithm(pszAlgId);
        if (info == nullptr) return STATUS_NOT_FOUND;
        if ((dwFlags & ~info->openFlags) != 0) return STATUS_INVALID_PARAMETER;
        *phAlgorithm = RegisterHandle(std::make_shared<AlgorithmObject>(*info, dwFlags));
        return STATUS_SUCCESS;
    });
}

NTSTATUS KZ_WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwFlags)
{
    if (dwFlags != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        // Hashes made from the handle keep working: they hold what they need themselves.
        return UnregisterHandle(hAlgorithm, ObjectKind::Algorithm) != nullptr ? STATUS_SUCCESS
                                                                              : STATUS_INVALID_HANDLE;
    });
}

} // extern "C"

} // namespace kz::cng
