#pragma once
// The binding state of the CryptoAPI wrappers: four libraries and one slot per bound function.
#include "../uKzWinCrypt.h"

#include <atomic>

namespace kz::wincrypt {

enum TCryptLibrary : int
{
    libCrypt32 = 0,
    libAdvapi32 = 1,
    libSoftPub = 2,
    libMsSign32 = 3
};

/// One slot for each of the 88 bound functions.
constexpr int kCryptSlotCount = 88;

/// Slots 60 to 86: the provider, key, hash and signature functions of "Advapi32.dll" and the object
/// decoder of "Crypt32.dll" (uKzWinCrypt/Advapi.cpp).
constexpr int kAdvapiFirstSlot = 60;
constexpr int kAdvapiSlotCount = 27;
KZ_EXPORT std::atomic<void*>& CryptSlot(int index);

/// Slot 45: the object encoder of "Crypt32.dll" (uKzWinCrypt/Encoding.cpp).
constexpr int slotCryptEncodeObjectEx = 45;

/// Binds `name` from the library of `libraryIndex` into `slot`. An index outside 0 to 3 loads
/// nothing; an unbound name is an assertion failure.
KZ_EXPORT void BindCryptProc(int libraryIndex, std::atomic<void*>& slot, const String& name);

template <class F>
F BoundCrypt(int libraryIndex, int slotIndex, const char16_t* name)
{
    std::atomic<void*>& slot = CryptSlot(slotIndex);
    if (void* p = slot.load(std::memory_order_acquire)) return reinterpret_cast<F>(p);
    BindCryptProc(libraryIndex, slot, name);
    return reinterpret_cast<F>(slot.load(std::memory_order_acquire));
}

} // namespace kz::wincrypt
