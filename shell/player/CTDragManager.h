// The native state behind the script's drag manager on a device without
// drag and drop: a root of the player's collector whose answers say that
// no drag is supported, none is in progress and nothing was dropped.
#pragma once

#include <vector>

#include "gc/GCRoot.h"

namespace ctshell {

class CTPlayer;

class CTDragManager : public HXgc::GCRoot {
public:
    // The drag-actions constant for no action.
    static constexpr const char* kNoAction = "none";

    explicit CTDragManager(CTPlayer* player);
    // Clears every reference and the list.
    ~CTDragManager() override;

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    CTPlayer* player() const { return player_; }
    // Stores the script class the first time; later calls do nothing.
    void setManagerClass(void* classObject) {
        if (!managerClass_) managerClass_ = classObject;
    }
    void* managerClass() const { return managerClass_; }

    virtual bool isSupported() const { return false; }
    virtual const char* dropAction() const { return kNoAction; }
    virtual void setDropAction(const char* action) { (void)action; }
    virtual void acceptDragDrop(void* target) { (void)target; }
    virtual bool isDragging() const { return dragging_; }
    virtual void* dragInitiator() const { return nullptr; }
    // Forgets the drag in progress and what was dropped.
    void clearState();

private:
    CTPlayer* player_;
    void* managerClass_ = nullptr;
    // What a drag in progress and a drop would hold; always clear here.
    void* dragReferences_[3] = {nullptr, nullptr, nullptr};
    void* dropReferences_[2] = {nullptr, nullptr};
    int dropWords_[3] = {0, 0, 0};
    std::vector<void*> list_;
    bool dragging_ = false;
};

} // namespace ctshell
