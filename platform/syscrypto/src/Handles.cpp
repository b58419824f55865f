#include "Handles.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace kz::cng {
namespace {

// Handle values look like aligned addresses but point nowhere: the table is the only way in.
constexpr std::uintptr_t kFirstHandle = 0x10000;
constexpr std::uintptr_t kHandleStep = 0x10;

class HandleTable
{
public:
    void* Register(std::shared_ptr<Object> object)
    {
        std::unique_lock lock(mutex_);
        const std::uintptr_t handle = next_;
        objects_.emplace(handle, std::move(object));
        next_ += kHandleStep;
        return reinterpret_cast<void*>(handle);
    }

    std::shared_ptr<Object> LookUp(const void* handle) const
    {
        std::shared_lock lock(mutex_);
        auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
        return found != objects_.end() ? found->second : nullptr;
    }

    std::shared_ptr<Object> Unregister(const void* handle, ObjectKind kind)
    {
        std::unique_lock lock(mutex_);
        auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == objects_.end() || found->second->Kind() != kind) return nullptr;
        std::shared_ptr<Object> object = std::move(found->second);
        objects_.erase(found);
        return object; // released by the caller, outside the lock
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects_;
    std::uintptr_t next_ = kFirstHandle;
};

HandleTable& Table()
{
    // Never destroyed, so that handles stay valid while the process exits.
    static HandleTable* table = new HandleTable;
    return *table;
}

} // namespace

void* RegisterHandle(std::shared_ptr<Object> object)
{
    return Table().Register(std::move(object));
}

std::shared_ptr<Object> LookUpHandle(const void* handle)
{
    return Table().LookUp(handle);
}

std::shared_ptr<Object> UnregisterHandle(const void* handle, ObjectKind kind)
{
    return Table().Unregister(handle, kind);
}

} // namespace kz::cng
