// Hash and HMAC objects. A hash that is not reusable is spent by BCryptFinishHash and then refuses
// everything but properties and destruction, with STATUS_INVALID_HANDLE; a reusable one starts afresh.

#include "BCrypt.h"
#include "Boundary.h"
#include "Objects.h"

#include <span>

namespace kz::cng {
namespace {

/// The caller's hash object buffer: none at all, or at least the advertised object length.
NTSTATUS CheckObjectBuffer(PUCHAR pbHashObject, ULONG cbHashObject)
{
    // The buffer's size is checked and nothing more: neither caller passes the buffer on, so a
    // hash's state lives in its HashObject and the caller may free or reuse the memory at will. A
    // null pointer with a non-zero length is a contradiction and is refused.
    if (pbHashObject == nullptr) return cbHashObject == 0 ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    return cbHashObject >= kHashObjectLength ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
}

NTSTATUS CreateHash(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_HASH_HANDLE* phHash, std::span<const UCHAR> secret,
                    ULONG dwFlags)
{
    Pinned<AlgorithmObject> algorithm = Pin<AlgorithmObject>(hAlgorithm);
    if (algorithm == nullptr || algorithm->Algorithm().algorithmClass != AlgorithmClass::Hash) {
        return STATUS_INVALID_HANDLE;
    }
    // A secret without the HMAC flag would silently give a plain digest.
    if (!algorithm->IsHmac() && !secret.empty()) return STATUS_INVALID_PARAMETER;
    // From here on the secret is either empty or meant for HMAC. An HMAC provider with an empty
    // secret passes the check above and starts a digest with a zero-length key.
    std::unique_ptr<DigestEngine> engine = StartDigest(algorithm->Algorithm(), algorithm->IsHmac(), secret);
    if (engine == nullptr) return STATUS_NO_MEMORY;
    // Either source is enough: the provider handle may make all its hashes reusable, or this one
    // call may ask for it.
    const bool reusable = algorithm->MakesReusableHashes() || (dwFlags & BCRYPT_HASH_REUSABLE_FLAG) != 0;
    *phHash = RegisterHandle(
        std::make_shared<HashObject>(algorithm->Algorithm(), hAlgorithm, reusable, std::move(engine)));
    return STATUS_SUCCESS;
}

NTSTATUS HashData(BCRYPT_HASH_HANDLE hHash, const UCHAR* pbInput, ULONG cbInput)
{
    Pinned<HashObject> hash = Pin<HashObject>(hHash);
    if (hash == nullptr) return STATUS_INVALID_HANDLE;
    // The lock is declared after the pin and so is released before it. The other order could let
    // the object, and its mutex with it, die while still locked.
    std::lock_guard lock(hash->Mutex());
    if (hash->IsFinished()) return STATUS_INVALID_HANDLE;
    // Tested after IsFinished, so even an empty update on a spent hash reports
    // STATUS_INVALID_HANDLE. It also keeps a null pbInput, allowed with length 0, away from the
    // engine.
    if (cbInput == 0) return STATUS_SUCCESS;
    return hash->Engine().Update(pbInput, cbInput) ? STATUS_SUCCESS : STATUS_INTERNAL_ERROR;
}

NTSTATUS FinishHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput)
{
    Pinned<HashObject> hash = Pin<HashObject>(hHash);
    if (hash == nullptr) return STATUS_INVALID_HANDLE;
    std::lock_guard lock(hash->Mutex());
    if (hash->IsFinished()) return STATUS_INVALID_HANDLE;
    // The length must match exactly: for a 32-byte digest both 20 and 64 are refused. This comes
    // before Finish, so the hash is not spent and the caller can try again with the right size.
    if (cbOutput != hash->Algorithm().digestLength) return STATUS_INVALID_PARAMETER;
    bool done = hash->Engine().Finish(pbOutput);
    if (hash->IsReusable()) {
        // Restart stands to the left of && so that it runs even when Finish failed; swapped, a
        // failed Finish would leave a reusable hash without its fresh start.
        done = hash->Engine().Restart() && done;
    } else {
        hash->MarkFinished();
    }
    return done ? STATUS_SUCCESS : STATUS_INTERNAL_ERROR;
}

NTSTATUS DuplicateHash(BCRYPT_HASH_HANDLE hHash, BCRYPT_HASH_HANDLE* phNewHash)
{
    Pinned<HashObject> hash = Pin<HashObject>(hHash);
    if (hash == nullptr) return STATUS_INVALID_HANDLE;
    std::unique_ptr<DigestEngine> engine;
    {
        // The lock covers the state check and the clone, so no update can land halfway through the
        // copy. Registering the new object needs no lock on the old one.
        std::lock_guard lock(hash->Mutex());
        if (hash->IsFinished()) return STATUS_INVALID_HANDLE;
        engine = hash->Engine().Clone();
    }
    if (engine == nullptr) return STATUS_NO_MEMORY;
    *phNewHash = RegisterHandle(std::make_shared<HashObject>(hash->Algorithm(), hash->ProviderHandle(),
                                                             hash->IsReusable(), std::move(engine)));
    return STATUS_SUCCESS;
}

} // namespace

extern "C" {

NTSTATUS KZ_WINAPI BCryptCreateHash(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_HASH_HANDLE* phHash,
                                    PUCHAR pbHashObject, ULONG cbHashObject, PUCHAR pbSecret, ULONG cbSecret,
                                    ULONG dwFlags)
{
    if (phHash == nullptr || (pbSecret == nullptr && cbSecret != 0)) return STATUS_INVALID_PARAMETER;
    // A flag bit other than the reusable one is an error, not ignored.
    if ((dwFlags & ~BCRYPT_HASH_REUSABLE_FLAG) != 0) return STATUS_INVALID_PARAMETER;
    if (NTSTATUS status = CheckObjectBuffer(pbHashObject, cbHashObject); status != STATUS_SUCCESS)
        return status;
    return Guarded(
        [&] { return CreateHash(hAlgorithm, phHash, std::span<const UCHAR>(pbSecret, cbSecret), dwFlags); });
}

NTSTATUS KZ_WINAPI BCryptHashData(BCRYPT_HASH_HANDLE hHash, PUCHAR pbInput, ULONG cbInput, ULONG dwFlags)
{
    if ((pbInput == nullptr && cbInput != 0) || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] { return HashData(hHash, pbInput, cbInput); });
}

NTSTATUS KZ_WINAPI BCryptFinishHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags)
{
    if (pbOutput == nullptr || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] { return FinishHash(hHash, pbOutput, cbOutput); });
}

NTSTATUS KZ_WINAPI BCryptDuplicateHash(BCRYPT_HASH_HANDLE hHash, BCRYPT_HASH_HANDLE* phNewHash,
                                       PUCHAR pbHashObject, ULONG cbHashObject, ULONG dwFlags)
{
    if (phNewHash == nullptr || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    if (NTSTATUS status = CheckObjectBuffer(pbHashObject, cbHashObject); status != STATUS_SUCCESS)
        return status;
    return Guarded([&] { return DuplicateHash(hHash, phNewHash); });
}

NTSTATUS KZ_WINAPI BCryptDestroyHash(BCRYPT_HASH_HANDLE hHash)
{
    // There is no IsFinished test here, so a spent hash can still be destroyed. A live handle of
    // another kind, such as a key, is refused and stays open.
    return Guarded(
        [&] { return CloseHandle(hHash, ObjectKind::Hash) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE; });
}

} // extern "C"

} // namespace kz::cng
