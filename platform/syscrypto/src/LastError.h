#pragma once
// The CryptoAPI functions report failure through the thread's last error, which the run-time layer keeps
// for every library of the process.

#include <kz/rtl/System.h>

namespace kz::cng {

/// Sets the last error and returns FALSE, the shape of every failing CryptoAPI call.
inline int32_t Fail(uint32_t code)
{
    kz::SetLastError(code);
    return 0;
}

} // namespace kz::cng
