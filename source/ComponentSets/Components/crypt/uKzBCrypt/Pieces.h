#pragma once
// Buffers beyond the 32-bit sizes of the system's calls: data that a call can continue goes in
// pieces, a value that one call must take whole is refused. Private to the library.
#include "../uKzBCrypt.h"

#include <algorithm>

namespace kz::cng {

/// The most that one call is handed of data fed in pieces.
constexpr UInt64 kSystemPiece = 0x40000000;

inline bool BeyondOneCall(UInt64 ASize)
{
    return ASize > 0xFFFFFFFFu;
}

/// Calls `APiece(offset, length)` for consecutive pieces of [0, ASize).
template <class F>
void InPieces(UInt64 ASize, F&& APiece)
{
    for (UInt64 done = 0; done < ASize;) {
        const ULONG n = static_cast<ULONG>(std::min(ASize - done, kSystemPiece));
        APiece(done, n);
        done += n;
    }
}

/// The size of a value that one call takes whole; the invalid-argument error beyond 32 bits.
inline ULONG WholeLength(UInt64 ASize)
{
    if (BeyondOneCall(ASize)) throw EArgumentException(SInvalidArgument);
    return static_cast<ULONG>(ASize);
}

} // namespace kz::cng
