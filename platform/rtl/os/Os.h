#pragma once
// What the system-specific halves of this folder share with its portable part.
#include <kz/rtl/Types.h>

namespace kz::os {

/// True for the file names of the system's cryptographic libraries, in any letter case.
bool IsSystemCryptoLibrary(const String& fileName);

/// The folder that `variable` names, else `fallback`, with a trailing delimiter; made (owner only) if
/// missing.
String DataFolder(const String& variable, const String& fallback);

/// The local time's offset from UTC at the instant `unixSeconds`, in seconds east of Greenwich.
Int64 LocalUtcOffset(Int64 unixSeconds);

/// Asks on the console or terminal that the user sits at; false when there is none or the user declines.
bool AskOnTerminal(const String& prompt, const String& description);

/// Removes the temporary files that writers of `folder` (WriteFileAtomic) left behind when they were
/// ended before renaming them: those of processes that are gone, and those named after this process,
/// which cannot be writing while it holds the folder's lock. The caller holds that lock.
void RemoveStaleTemporaries(const String& folder);

} // namespace kz::os
