#pragma once
// Records that the system hands out in one block, with pointers into that same block, and copies of
// them that must point into themselves.
#include "../uKzWinCrypt.h"

namespace kz::wincrypt {

/// A copy of a certificate-information record of `size` bytes at `record` (the record followed by
/// what it points to), whose pointers into the block are moved onto the copy. Pointers outside the
/// block stay as they are.
TKzBytes CopyCertInfo(const void* record, std::size_t size);

/// Moves the pointers of the certificate-information record at the start of `bytes` that point into
/// [`oldBase`, `oldBase` + size) onto `bytes`' own memory.
void RebaseCertInfo(TKzBytes& bytes, const void* oldBase);

} // namespace kz::wincrypt
