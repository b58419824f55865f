#pragma once
// How the message functions fail inside: a thrown code, turned into FALSE (or the function's failed value)
// and the thread's last error at the exported boundary.

#include "LastError.h"
#include "WinCert.h"

#include <openssl/err.h>

#include <new>

namespace kz::cng {

struct MessageFailure
{
    DWORD code;
};

inline void Require(bool condition, DWORD code)
{
    if (!condition) throw MessageFailure{code};
}

/// Runs `body` and returns its value, or `failed` with the last error set from what it threw. The engine's
/// error queue is left empty either way.
template <class R, class Body>
R Guarded(R failed, Body&& body) noexcept
{
    try {
        return body();
    } catch (const MessageFailure& f) {
        kz::SetLastError(f.code);
    } catch (const std::bad_alloc&) {
        kz::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        kz::SetLastError(static_cast<DWORD>(NTE_FAIL));
    }
    ERR_clear_error();
    return failed;
}

} // namespace kz::cng
