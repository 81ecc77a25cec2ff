// The notifiers that listen for remote notifications: the platform's
// callbacks would deliver the notification, token and status events to the
// objects listed here. The list holds no reference: an object is removed
// before it goes. The array starts at 128 entries and grows by half when
// full.
#pragma once

#include <cstdint>
#include <memory>

namespace player {

class RemoteNotifierRegistry {
public:
    static constexpr int32_t kInitialCapacity = 128;

    RemoteNotifierRegistry() = default;
    RemoteNotifierRegistry(const RemoteNotifierRegistry&) = delete;
    RemoteNotifierRegistry& operator=(const RemoteNotifierRegistry&) = delete;

    void append(void* object);
    // The first occurrence goes, the later entries move up one place;
    // false when the object is not listed.
    bool remove(void* object);
    bool contains(const void* object) const;
    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    void* at(int32_t index) const { return objects_[index]; }

    // Whatever the platform keeps with the registry.
    uintptr_t owner = 0;

private:
    std::unique_ptr<void*[]> objects_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

} // namespace player
