// Storage for the objects made per fragment and per message (send and
// receive fragments, message lifetimes): freed blocks are kept, per thread
// and per class, up to a bound, and handed out again, so that a flow in
// steady state allocates nothing per fragment.
#pragma once

#include <cstddef>
#include <new>

namespace rtmfp {

template <typename T, size_t kKeep = 4096>
class PooledStorage {
public:
    static void* operator new(size_t size) {
        FreeList& list = freeList();
        if (size == sizeof(T) && list.head) {
            Node* node = list.head;
            list.head = node->next;
            --list.count;
            return node;
        }
        return ::operator new(size);
    }
    static void operator delete(void* block, size_t size) {
        FreeList& list = freeList();
        if (size == sizeof(T) && list.count < kKeep) {
            auto* node = static_cast<Node*>(block);
            node->next = list.head;
            list.head = node;
            ++list.count;
            return;
        }
        ::operator delete(block);
    }

private:
    struct Node {
        Node* next;
    };
    struct FreeList {
        Node* head = nullptr;
        size_t count = 0;
        ~FreeList() {
            while (head) {
                Node* next = head->next;
                ::operator delete(head);
                head = next;
            }
        }
    };
    static FreeList& freeList() {
        static thread_local FreeList list;
        return list;
    }
};

} // namespace rtmfp
