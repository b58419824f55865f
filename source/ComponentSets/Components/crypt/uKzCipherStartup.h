#pragma once
// The start and end of each module of the library, run in dependency order when it loads.
namespace kz {
void uKzBCryptH_Initialize();
void uKzBCryptH_Finalize();
void uKzNCryptH_Finalize();
} // namespace kz
