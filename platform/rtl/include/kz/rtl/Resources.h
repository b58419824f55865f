#pragma once
// Resources compiled into a library, found by the library's handle, name and type.
#include <kz/rtl/Streams.h>

#include <tuple>

namespace kz {

/// The handle of a loaded library: its base address.
using HMODULE = void*;
using HINSTANCE = HMODULE;

/// The library that holds `address`.
KZ_EXPORT HMODULE ModuleOfAddress(const void* address);

/// Registers a resource of the library that holds `data`; made by generated code at load time.
class KZ_EXPORT ResourceRegistration
{
public:
    ResourceRegistration(const char16_t* name, const char16_t* type, const void* data, std::size_t size);
    ~ResourceRegistration();

private:
    HMODULE FModule;
    const void* FData;
    std::tuple<HMODULE, String, String> FKey;
};

/// Looks up a resource; nullptr and 0 when absent.
KZ_EXPORT const void* FindResourceData(HINSTANCE module, const String& name, const String& type,
                                       std::size_t& size);

/// A read-only stream over a resource; raises EResNotFound "Resource %s not found" when absent.
class KZ_EXPORT TResourceStream : public TPointerStream
{
public:
    TResourceStream(HINSTANCE module, const String& name, const String& type);
};

/// The calling library's own handle.
#define KZ_HINSTANCE ::kz::ModuleOfAddress(reinterpret_cast<const void*>(+[] {}))
} // namespace kz
