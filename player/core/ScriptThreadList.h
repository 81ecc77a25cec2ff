// The lists of timelines the frame tick walks (the timelines with stream
// sound, the timelines to be advanced). Walkers register with the list, and
// removing the node a walker stands on moves the walker to the next node,
// so that a walk survives the removal of any entry, its own included.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace player {

class ScriptThread;
class ScriptThreadListIterator;

class ScriptThreadList {
public:
    struct Node {
        ScriptThread* timeline;
        Node* next;
        Node* previous = nullptr;
    };

    ScriptThreadList() = default;
    ~ScriptThreadList();
    ScriptThreadList(const ScriptThreadList&) = delete;
    ScriptThreadList& operator=(const ScriptThreadList&) = delete;

    // A new node at the head; the node.
    Node* add(ScriptThread* timeline);
    // Moves every walker standing on node to its next, then frees it.
    void removeNode(Node* node);
    // The node of a timeline, or null.
    Node* find(const ScriptThread* timeline) const;
    // Removes the timeline's node; false when it has none.
    bool remove(const ScriptThread* timeline);
    Node* head() const { return head_; }
    int32_t count() const;
    int32_t walkers() const;

private:
    friend class ScriptThreadListIterator;
    Node* head_ = nullptr;
    ScriptThreadListIterator* walkers_ = nullptr;
    // The newest node of each timeline: lists of thousands of clips find
    // and unlink theirs at once. Adds of a timeline already listed are
    // counted; only then does a removal look for an older node.
    std::unordered_map<const ScriptThread*, Node*> index_;
    int32_t repeatedAdds_ = 0;
};

class ScriptThreadListIterator {
public:
    ScriptThreadListIterator() = default;
    ~ScriptThreadListIterator() { finish(); }
    ScriptThreadListIterator(const ScriptThreadListIterator&) = delete;
    ScriptThreadListIterator& operator=(const ScriptThreadListIterator&) = delete;

    // Registers at the head of the list's walkers and starts at its head.
    void init(ScriptThreadList* list);
    // The current node's timeline, advancing; null at the end.
    ScriptThread* next();
    // Unlinks the walker wherever it stands among the list's walkers.
    void finish();

private:
    friend class ScriptThreadList;
    ScriptThreadList* list_ = nullptr;
    ScriptThreadList::Node* current_ = nullptr;
    ScriptThreadListIterator* nextWalker_ = nullptr;
};

} // namespace player
