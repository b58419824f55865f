// The exported functions shared by every kind of key: encryption, decryption, export and destruction. Each
// looks the key up, serialises on it and hands over to its family.

#include "BCrypt.h"
#include "Boundary.h"
#include "KeyOperations.h"

namespace kz::cng {
namespace {

// The body of both BCryptEncrypt and BCryptDecrypt; `encrypt` picks the direction and is passed on
// to the family's function.
NTSTATUS Crypt(bool encrypt, BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo,
               PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags)
{
    // A null buffer is accepted only with a zero length. The output buffer is not judged here but
    // passed on as given.
    if (pcbResult == nullptr || (pbInput == nullptr && cbInput != 0) || (pbIV == nullptr && cbIV != 0))
        return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        Pinned<KeyObject> key = Pin<KeyObject>(hKey);
        if (key == nullptr) return STATUS_INVALID_HANDLE;
        // Held for the whole operation, so calls on one key run one after another. The lock is
        // declared after `key` and is therefore released before the key is let go.
        std::lock_guard lock(key->Mutex());
        const AlgorithmInfo& info = key->Algorithm();
        if (IsSymmetric(info))
            return SymmetricCrypt(*key, encrypt, pbInput, cbInput, pPaddingInfo, pbIV, cbIV, pbOutput,
                                  cbOutput, pcbResult, dwFlags);
        // The IV arguments are dropped for RSA. A key that is neither symmetric nor RSA ends in
        // STATUS_NOT_SUPPORTED, even if it can be exported.
        if (info.engine == Engine::Rsa)
            return AsymmetricCrypt(*key, encrypt, pbInput, cbInput, pPaddingInfo, pbOutput, cbOutput,
                                   pcbResult, dwFlags);
        return STATUS_NOT_SUPPORTED;
    });
}

} // namespace

extern "C" {

NTSTATUS KZ_WINAPI BCryptEncrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo,
                                 PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult,
                                 ULONG dwFlags)
{
    return Crypt(true, hKey, pbInput, cbInput, pPaddingInfo, pbIV, cbIV, pbOutput, cbOutput, pcbResult,
                 dwFlags);
}

NTSTATUS KZ_WINAPI BCryptDecrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo,
                                 PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult,
                                 ULONG dwFlags)
{
    return Crypt(false, hKey, pbInput, cbInput, pPaddingInfo, pbIV, cbIV, pbOutput, cbOutput, pcbResult,
                 dwFlags);
}

NTSTATUS KZ_WINAPI BCryptExportKey(BCRYPT_KEY_HANDLE hKey, BCRYPT_KEY_HANDLE hExportKey, LPCWSTR pszBlobType,
                                   PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags)
{
    if (pszBlobType == nullptr || pcbResult == nullptr || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    // Wrapping the exported key under a second key is not offered, so a non-null handle is refused
    // before the key is looked up.
    if (hExportKey != nullptr) return STATUS_NOT_SUPPORTED;
    return Guarded([&] {
        // The shared pointer keeps the object alive until the export ends, even if another thread
        // destroys the handle meanwhile.
        std::shared_ptr<KeyObject> key = LookUp<KeyObject>(hKey);
        if (key == nullptr) return STATUS_INVALID_HANDLE;
        std::lock_guard lock(key->Mutex());
        SecureBytes blob;
        // Stays as it is for a key that is neither symmetric nor a key pair.
        NTSTATUS status = STATUS_NOT_SUPPORTED;
        if (IsSymmetric(key->Algorithm()))
            status = ExportSymmetric(*key, pszBlobType, blob);
        else if (IsKeyPairAlgorithm(key->Algorithm()))
            status = ExportKeyPair(*key, pszBlobType, blob);
        // The caller's buffer and size are handed on only after a successful export; on failure
        // the family's own status goes back.
        return status == STATUS_SUCCESS ? ReturnBytes(blob, pbOutput, cbOutput, pcbResult) : status;
    });
}

NTSTATUS KZ_WINAPI BCryptDestroyKey(BCRYPT_KEY_HANDLE hKey)
{
    // The expected kind goes along with the handle, and a refusal is reported as
    // STATUS_INVALID_HANDLE.
    return Guarded(
        [&] { return CloseHandle(hKey, ObjectKind::Key) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE; });
}

} // extern "C"

} // namespace kz::cng
