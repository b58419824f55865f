// Random bytes from the DRBG of this library's OpenSSL context, through an RNG handle or, with the
// system-preferred flag, without one.

#include "BCrypt.h"
#include "Boundary.h"
#include "LibraryContext.h"
#include "Objects.h"

#include <openssl/rand.h>

namespace kz::cng {

extern "C" {

NTSTATUS KZ_WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbBuffer, ULONG cbBuffer,
                                   ULONG dwFlags)
{
    // Extra entropy in the buffer is accepted and not used: the generator seeds itself.
    if ((dwFlags & ~(BCRYPT_RNG_USE_ENTROPY_IN_BUFFER | BCRYPT_USE_SYSTEM_PREFERRED_RNG)) != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    const bool systemPreferred = (dwFlags & BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0;
    if (systemPreferred && hAlgorithm != nullptr) return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        if (!systemPreferred) {
            auto algorithm = LookUp<AlgorithmObject>(hAlgorithm);
            if (algorithm == nullptr || algorithm->Algorithm().algorithmClass != AlgorithmClass::Random) {
                return STATUS_INVALID_HANDLE;
            }
        }
        if (pbBuffer == nullptr && cbBuffer != 0) return STATUS_INVALID_PARAMETER;
        if (cbBuffer == 0) return STATUS_SUCCESS;
        return RAND_bytes_ex(LibraryContext::Instance().OpenSsl(), pbBuffer, cbBuffer, 0) == 1
                   ? STATUS_SUCCESS
                   : STATUS_INTERNAL_ERROR;
    });
}

} // extern "C"

} // namespace kz::cng
