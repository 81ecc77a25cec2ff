#include "player/media/PlatformCameraManager.h"

namespace player {

std::vector<VideoCaptureDevices::Device> HostVideoCaptureDevices::devices() {
    std::vector<Device> out;
    for (const std::shared_ptr<hostav::CaptureDevice>& d : hostav::CaptureDevice::videoDevices())
        out.push_back({d->uniqueId(), d->localizedName(), d});
    return out;
}

PlatformCameraManager::~PlatformCameraManager() {
    // The cameras go outside the list's lock: each takes its own settings
    // lock, which capture holds while it takes the list's.
    PlatformCamera* cameras = nullptr;
    {
        CriticalSectionGuard hold(lock_);
        cameras = head_;
        head_ = nullptr;
    }
    while (PlatformCamera* c = cameras) {
        cameras = c->next;
        delete c;
    }
}

PlatformCamera* PlatformCameraManager::buildList(int* count) {
    PlatformCamera* head = nullptr;
    PlatformCamera** tail = &head;
    *count = 0;
    if (!source_) return head;
    for (const VideoCaptureDevices::Device& d : source_->devices()) {
        auto* camera = new PlatformCamera(d.id, d.name, std::to_string(*count), d.device, this);
        *tail = camera;
        tail = &camera->next;
        ++*count;
    }
    return head;
}

void PlatformCameraManager::enumerate() {
    CriticalSectionGuard hold(lock_);
    if (count_ != 0) return;
    // Cameras kept detached stay after the ones found.
    PlatformCamera* detached = head_;
    head_ = buildList(&count_);
    PlatformCamera** tail = &head_;
    while (*tail) tail = &(*tail)->next;
    *tail = detached;
}

CoreCamera* PlatformCameraManager::findByName(const std::string& indexText) {
    CriticalSectionGuard hold(lock_);
    enumerate();
    for (PlatformCamera* c = head_; c; c = c->next)
        if (c->core()->indexText() == indexText) return c->core();
    return nullptr;
}

void PlatformCameraManager::rescan(PlatformCamera** removed) {
    std::vector<PlatformCamera*> replaced;
    PlatformCamera* old = nullptr;
    {
        CriticalSectionGuard hold(lock_);
        old = head_;
        head_ = buildList(&count_);
        for (PlatformCamera** p = &head_; *p; p = &(*p)->next) {
            PlatformCamera* fresh = *p;
            for (PlatformCamera** q = &old; *q; q = &(*q)->next) {
                PlatformCamera* o = *q;
                if (o->core()->indexText() == "-1" || o->name() != fresh->name()) continue;
                // The camera still present keeps its objects, with the new index.
                *q = o->next;
                o->core()->setIndexText(fresh->core()->indexText());
                o->next = fresh->next;
                *p = o;
                replaced.push_back(fresh);
                break;
            }
        }
        if (removed) {
            *removed = old;
            old = nullptr;
        }
    }
    while (old) {
        PlatformCamera* next = old->next;
        delete old;
        old = next;
    }
    for (PlatformCamera* c : replaced) delete c;
}

void PlatformCameraManager::appendDetached(PlatformCamera* camera) {
    CriticalSectionGuard hold(lock_);
    camera->core()->setIndexText("-1");
    camera->next = nullptr;
    PlatformCamera** tail = &head_;
    while (*tail) tail = &(*tail)->next;
    *tail = camera;
}

void PlatformCameraManager::suspendOthers(PlatformCamera* starting) {
    CriticalSectionGuard hold(lock_);
    for (PlatformCamera* c = head_; c; c = c->next)
        if (c != starting) c->suspend();
}

void PlatformCameraManager::resumeOne(PlatformCamera* stopped) {
    CriticalSectionGuard hold(lock_);
    for (PlatformCamera* c = head_; c; c = c->next) {
        if (c != stopped && c->suspended()) {
            c->resume();
            return;
        }
    }
}

int PlatformCameraManager::count() {
    CriticalSectionGuard hold(lock_);
    return count_;
}

} // namespace player
