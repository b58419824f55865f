/*
 * Keeps a process-wide table of in-memory resources, each held under the module that contains its
 * bytes plus an upper-cased name and type. Registration objects add their entry on construction
 * and take it out on destruction; lookups hand back the registered pointer itself, and the stream
 * class raises when there is none. One mutex guards the table.
 */
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Resources.h>
#include <kz/rtl/Strings.h>

#include <map>
#include <mutex>
#include <tuple>

namespace kz {

namespace {

struct Entry
{
    const void* Data;
    std::size_t Size;
};
using Key = std::tuple<HMODULE, String, String>;

// Function-local statics exist from first use, so a registration that is itself a static object
// finds the table ready and is destroyed before it.
std::mutex& TableLock()
{
    static std::mutex m;
    return m;
}
std::map<Key, Entry>& Table()
{
    static std::map<Key, Entry> t;
    return t;
}
Key MakeKey(HMODULE m, const String& name, const String& type)
{
    return {m, UpperCase(name), UpperCase(type)};
}

} // namespace

ResourceRegistration::ResourceRegistration(const char16_t* name, const char16_t* type, const void* data,
                                           std::size_t size)
    : FModule(ModuleOfAddress(data)), FData(data)
{
    std::lock_guard lock(TableLock());
    // A second registration under the same key overwrites the first entry.
    Table()[MakeKey(FModule, name, type)] = Entry{data, size};
    FKey = MakeKey(FModule, name, type);
}

ResourceRegistration::~ResourceRegistration()
{
    std::lock_guard lock(TableLock());
    Table().erase(FKey);
}

const void* FindResourceData(HINSTANCE module, const String& name, const String& type, std::size_t& size)
{
    std::lock_guard lock(TableLock());
    auto it = Table().find(MakeKey(module, name, type));
    if (it == Table().end()) {
        size = 0;
        return nullptr;
    }
    size = it->second.Size;
    return it->second.Data;
}

namespace {
const void* FindOrRaise(HINSTANCE module, const String& name, const String& type, std::size_t& size)
{
    const void* p = FindResourceData(module, name, type, size);
    if (!p) throw EResNotFound(u"Resource " + name + u" not found");
    return p;
}
} // namespace

TResourceStream::TResourceStream(HINSTANCE module, const String& name, const String& type)
    : TPointerStream(nullptr, 0)
{
    std::size_t size = 0;
    const void* p = FindOrRaise(module, name, type, size);
    SetPointer(const_cast<void*>(p), static_cast<Int64>(size));
}

} // namespace kz
