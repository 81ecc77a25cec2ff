#include "player/media/MicrophoneDeviceList.h"

#include <vector>

#include "player/media/CoreMicrophone.h"
#include "player/media/MicrophoneManager.h"

namespace player {

MicrophoneDeviceList::~MicrophoneDeviceList() {
    CriticalSectionGuard hold(lock_);
    while (head_) {
        CoreMicrophone* next = head_->next;
        delete head_;
        head_ = next;
    }
}

CoreMicrophone* MicrophoneDeviceList::find(int index) {
    CriticalSectionGuard hold(lock_);
    for (CoreMicrophone* d = head_; d; d = d->next)
        if (d->index() == index) return d;
    return nullptr;
}

CoreMicrophone* MicrophoneDeviceList::findOrCreate(int index, int gain, bool echoSuppression) {
    CriticalSectionGuard hold(lock_);
    if (CoreMicrophone* d = find(index)) return d;
    auto* d = new CoreMicrophone(index, gain, echoSuppression, manager_);
    d->next = head_;
    head_ = d;
    return d;
}

void MicrophoneDeviceList::rescan(int gain, bool echoSuppression, CoreMicrophone** removed) {
    std::vector<CoreMicrophone*> replaced;
    {
        CriticalSectionGuard hold(lock_);
        CoreMicrophone* old = head_;
        head_ = nullptr;
        scanned_ = true;
        CoreMicrophone** tail = &head_;
        const int count = manager_->count();
        for (int i = 0; i < count; ++i) {
            auto* fresh = new CoreMicrophone(i, gain, echoSuppression, manager_);
            CoreMicrophone* taken = fresh;
            // A device of the same name keeps its object and settings.
            for (CoreMicrophone** p = &old; *p; p = &(*p)->next) {
                CoreMicrophone* d = *p;
                if (d->index() != -1 && d->name() == fresh->name()) {
                    *p = d->next;
                    d->setIndex(i);
                    taken = d;
                    replaced.push_back(fresh);
                    break;
                }
            }
            taken->next = nullptr;
            *tail = taken;
            tail = &taken->next;
        }
        if (removed) {
            *removed = old;
        } else {
            while (old) {
                CoreMicrophone* next = old->next;
                delete old;
                old = next;
            }
        }
    }
    for (CoreMicrophone* d : replaced) delete d;
}

void MicrophoneDeviceList::appendDetached(CoreMicrophone* device) {
    CriticalSectionGuard hold(lock_);
    device->setIndex(-1);
    device->next = nullptr;
    CoreMicrophone** tail = &head_;
    while (*tail) tail = &(*tail)->next;
    *tail = device;
}

} // namespace player
