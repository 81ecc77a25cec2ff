#include "player/net/localconnection/SharedSegment.h"

#include <map>
#include <memory>
#include <mutex>

#include "gc/SystemAlloc.h"

namespace player {

namespace {

// One block; freed when the registry and the last holder let it go.
class SharedMemory {
public:
    SharedMemory(int32_t id, int32_t key, int32_t size)
        : id_(id), key_(key), size_(size),
          memory_(HXgc::systemMalloc(size_t(size > 0 ? size : 1), HXgc::kSystemCanFail)) {}
    ~SharedMemory() { HXgc::systemFreeIfSet(memory_); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void attach() { ++attached_; }
    void detach() {
        if (attached_ > 0) --attached_;
    }
    int32_t attachedCount() const { return attached_; }
    int32_t id() const { return id_; }
    int32_t key() const { return key_; }
    int32_t size() const { return size_; }
    void* memory() const { return memory_; }

private:
    int32_t id_;
    int32_t key_;
    int32_t size_;
    void* memory_;
    int32_t attached_ = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<SharedMemory>> byKey;
    std::map<int32_t, std::shared_ptr<SharedMemory>> byId;
    std::map<const void*, std::shared_ptr<SharedMemory>> byAddress;
    int32_t nextId = 0;
};

Registry& registry() {
    static Registry* r = new Registry; // lives as long as the process
    return *r;
}

} // namespace

int32_t sharedSegmentGet(int32_t key, int32_t size) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto at = r.byKey.find(key);
    if (at != r.byKey.end()) return at->second->id();
    auto segment = std::make_shared<SharedMemory>(r.nextId, key, size);
    if (!segment->memory()) return -1;
    ++r.nextId;
    r.byKey[key] = segment;
    r.byId[segment->id()] = segment;
    r.byAddress[segment->memory()] = segment;
    return segment->id();
}

void* sharedSegmentAttach(int32_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto at = r.byId.find(id);
    if (at == r.byId.end()) return nullptr;
    at->second->attach();
    return at->second->memory();
}

int32_t sharedSegmentDetach(const void* memory) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto at = r.byAddress.find(memory);
    if (at == r.byAddress.end()) return -1;
    at->second->detach();
    return 0;
}

int32_t sharedSegmentControl(int32_t id, int32_t command, SharedSegmentStatus* status) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto at = r.byId.find(id);
    if (at == r.byId.end()) return -1;
    std::shared_ptr<SharedMemory> segment = at->second;
    switch (command) {
    case kSharedSegmentStatus:
        if (status) {
            *status = SharedSegmentStatus{};
            status->attachCount = uint16_t(segment->attachedCount());
            status->key = segment->key();
            status->size = segment->size();
        }
        return 0;
    case kSharedSegmentRemove:
        r.byKey.erase(segment->key());
        r.byId.erase(segment->id());
        r.byAddress.erase(segment->memory());
        return 0;
    default:
        return -1;
    }
}

bool openSharedSegment(int32_t* idCell, int32_t key, int32_t size, bool /*ownerOnly*/, bool* attachedBefore) {
    if (!idCell) return false;
    const int32_t id = sharedSegmentGet(key, size);
    if (id < 0) return false;
    *idCell = id;
    SharedSegmentStatus status;
    if (sharedSegmentControl(id, kSharedSegmentStatus, &status) != 0) return false;
    if (attachedBefore) *attachedBefore = status.attachCount > 0;
    return true;
}

void releaseSharedSegment(int32_t* idCell) {
    if (!idCell) return;
    SharedSegmentStatus status;
    if (sharedSegmentControl(*idCell, kSharedSegmentStatus, &status) == 0 && status.attachCount == 0) {
        sharedSegmentControl(*idCell, kSharedSegmentRemove, nullptr);
        *idCell = 0;
    }
}

} // namespace player
