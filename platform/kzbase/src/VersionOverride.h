#pragma once
// The library's own hook for its tests and those of the libraries built with its objects: not
// exported, not installed.
#include <kz/base/Utils.h>

namespace kz {

/// Makes KzGetWindowsVersion answer `version` (0 restores the real one).
void KzSetWindowsVersionOverride(Word version);

} // namespace kz
