#include "Binding.h"

namespace kz {

namespace wincrypt {

namespace {

const char16_t* const kLibraryNames[] = {u"Crypt32.dll", u"Advapi32.dll", u"SoftPub.dll", u"MsSign32.dll"};
std::atomic<HMODULE> gLibraries[4];
std::atomic<void*> gSlots[kCryptSlotCount];

} // namespace

std::atomic<void*>& CryptSlot(int index)
{
    KZ_ASSERT(index >= 0 && index < kCryptSlotCount, SAssertionFailed);
    return gSlots[index];
}

void BindCryptProc(int libraryIndex, std::atomic<void*>& slot, const String& name)
{
    bool validIndex = libraryIndex >= 0 && libraryIndex < 4;
    if (validIndex) {
        std::atomic<HMODULE>& library = gLibraries[libraryIndex];
        if (!library.load(std::memory_order_acquire))
            library.store(
                LoadLibraryW(kLibraryNames[libraryIndex], reinterpret_cast<const void*>(&BindCryptProc)),
                std::memory_order_release);
        if (slot.load(std::memory_order_acquire)) return;
        slot.store(GetProcAddress(library.load(std::memory_order_acquire), ToUtf8(name)),
                   std::memory_order_release);
    }
    if (!validIndex || !slot.load(std::memory_order_acquire))
        AssertFailed(u"There is no function " + name + u" in the specified library.", __FILE__, __LINE__);
}

} // namespace wincrypt

void KzUnInitializeCrypt()
{
    using namespace wincrypt;
    for (auto& slot : gSlots)
        slot.store(nullptr, std::memory_order_release);
    for (auto& library : gLibraries)
        if (HMODULE h = library.exchange(nullptr)) FreeLibrary(h);
}

} // namespace kz
