// The objects behind the handles that a layer hands out (HTTP handles, hash
// handles, window ids). A handle is an opaque non-zero integer that is never
// handed out twice in a run: one counter serves every registry, so a handle of
// one kind is never taken for another, and a closed handle stays refused even
// when a new object takes its place in memory. Every use of a handle looks it
// up, so a handle that is not open is refused instead of followed.
//
// Registries may be used from any thread. A looked-up object is shared: it
// stays valid while the caller holds it, even when another thread closes the
// handle meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace qinglan {

using HandleValue = std::uintptr_t;

// A handle value not handed out before.
HandleValue NewHandleValue();

template <class Object>
class HandleRegistry {
public:
    // Opens a handle for the object.
    HandleValue Add(std::shared_ptr<Object> object) {
        const HandleValue handle = NewHandleValue();
        std::lock_guard lock(mutex_);
        objects_.emplace(handle, std::move(object));
        return handle;
    }

    // The object of an open handle, or null.
    std::shared_ptr<Object> Find(HandleValue handle) const {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(handle);
        return it == objects_.end() ? nullptr : it->second;
    }

    // Closes the handle and gives its object back (null when it was not open).
    // The object goes when the caller lets go of it, outside the registry's lock.
    std::shared_ptr<Object> Remove(HandleValue handle) {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(handle);
        if (it == objects_.end()) return nullptr;
        std::shared_ptr<Object> object = std::move(it->second);
        objects_.erase(it);
        return object;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<HandleValue, std::shared_ptr<Object>> objects_;
};

}  // namespace qinglan
