#include "player/media/MicrophoneList.h"

#include "player/media/CoreMicrophone.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/MicrophoneManager.h"

namespace player {

int MicrophoneList::count() {
    if (count_ < 0) count_ = manager_->count();
    return count_;
}

int MicrophoneList::defaultIndex() {
    std::string wanted = host_->defaultMicrophoneSetting();
    if (!wanted.empty()) {
        for (int i = 0; i < count(); ++i)
            if (manager_->name(i) == wanted) return i;
    }
    if (defaultIndex_ < 0) defaultIndex_ = manager_->defaultIndex();
    return defaultIndex_;
}

MicrophoneInstance* MicrophoneList::get(int index) {
    bool isDefault = false;
    if (index == -1) {
        index = defaultIndex();
        isDefault = true;
    }
    for (MicrophoneInstance* m = head_; m; m = m->listNext)
        if (m->device()->index() == index && m->isDefault() == isDefault && host_->mayAccessMicrophone(*m))
            return m;
    if (index < 0 || index >= count()) return nullptr;
    CoreMicrophone* device =
        manager_->devices().findOrCreate(index, host_->gainSetting(), host_->echoSuppressionSetting());
    auto* m = new MicrophoneInstance(host_, device, isDefault);
    m->listNext = head_;
    head_ = m;
    return m;
}

std::vector<std::string> MicrophoneList::names() {
    rescan();
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i) out.push_back(manager_->name(i));
    return out;
}

std::string MicrophoneList::nameOf(int index) {
    if (index == -1) index = defaultIndex();
    return manager_->name(index);
}

void MicrophoneList::rescan() {
    CoreMicrophone* removed = nullptr;
    manager_->devices().rescan(host_->gainSetting(), host_->echoSuppressionSetting(), &removed);
    while (removed) {
        CoreMicrophone* next = removed->next;
        // Devices are the process's: an instance of another player keeps
        // one alive as much as one of this player.
        if (removed->hasConsumers())
            manager_->devices().appendDetached(removed);
        else
            delete removed;
        removed = next;
    }
    count_ = manager_->count();
}

void MicrophoneList::clear() {
    while (MicrophoneInstance* m = head_) {
        head_ = m->listNext;
        delete m;
    }
    count_ = -1;
}

void MicrophoneList::tick() {
    for (MicrophoneInstance* m = head_; m; m = m->listNext) m->tick();
}

} // namespace player
