#pragma once
// The boundary of the exported encoding, signing and query functions: a failure raised inside becomes
// FALSE and the thread's last error.

#include "CertInfo.h"
#include "CspObjects.h"
#include "LastError.h"

#include <new>

namespace kz::cng {

/// Runs `body`; a body that returns nothing succeeds with TRUE.
template <class Body>
BOOL Guarded(Body&& body) noexcept
{
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return 1;
        } else {
            return body();
        }
    } catch (const cert::Error& error) {
        return Fail(error.code);
    } catch (const capi::CapiError& error) {
        return Fail(error.code);
    } catch (const ksp::Failure& failure) {
        return Fail(static_cast<DWORD>(failure.status));
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return Fail(static_cast<DWORD>(NTE_FAIL));
    }
}

} // namespace kz::cng
