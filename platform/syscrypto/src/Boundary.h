#pragma once
// The edge between the exported C functions and the C++ inside: no exception may cross it.

#include "BCrypt.h"

#include <new>

namespace kz::cng {

/// Runs the body of an exported function and turns an escaping exception into a status.
template <class Body>
NTSTATUS Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return STATUS_NO_MEMORY;
    } catch (...) {
        return STATUS_INTERNAL_ERROR;
    }
}

} // namespace kz::cng
