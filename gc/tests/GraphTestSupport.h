// A managed object graph for collector tests, with the test's own model of
// it. Nodes are exactly traced or scanned conservatively, small or large;
// every node counts its destructions in a table indexed by its id, so a
// test can tell which nodes the collector freed and whether any was freed
// twice. Roots are slots of a registered root range and of a stack-memory
// root; the model's breadth-first walk from them says what must survive.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <new>
#include <random>
#include <vector>

#include "gc/GCInternal.h"
#include "gc/GCMember.h"
#include "gc/GCRoot.h"
#include "gc/GCTraceableBase.h"
#include "gc/StackMemory.h"

namespace HXgc {
namespace graph {

constexpr uint32_t kAlive = 0xA11CE5ED;
constexpr uint32_t kDead = 0xDEADDEAD;

struct Node : GCTraceableBase {
    Node(uint32_t id, uint32_t edges, std::vector<int>* finalized)
        : magic(kAlive), id(id), edgeCount(edges), finalized(finalized) {}
    ~Node() override {
        magic = kDead;
        if (finalized) (*finalized)[id] += 1;
    }
    GCMember<Node>* edges() { return reinterpret_cast<GCMember<Node>*>(this + 1); }
    GCMember<Node>& edge(uint32_t i) { return edges()[i]; }

    // Large nodes trace 100 edges per slice; small ones all at once.
    bool gcTrace(GC* gc, size_t cursor) override {
        bool large = sizeof(Node) + edgeCount * sizeof(void*) > GC::kLargestSmallObject;
        uint32_t from = large ? uint32_t(cursor) * 100 : 0;
        uint32_t to = large ? std::min(edgeCount, from + 100) : edgeCount;
        for (uint32_t i = from; i < to; ++i) edges()[i].trace(gc);
        return large && to < edgeCount;
    }

    uint32_t magic;
    uint32_t id;
    uint32_t edgeCount;
    std::vector<int>* finalized;
};

inline Node* newNode(GC* gc, uint32_t id, uint32_t edges, bool exact, std::vector<int>* finalized) {
    uint32_t flags = GC::kZero | GC::kContainsPointers | GC::kFinalize | (exact ? uint32_t(GC::kExact) : 0u);
    void* memory = gc->allocateExtra(sizeof(Node), edges * uint32_t(sizeof(void*)), flags);
    return new (memory) Node(id, edges, finalized);
}

// The graph and its model. Root slots live in unmanaged memory registered
// as a root (ordinary or stack-memory).
class Graph {
public:
    Graph(GC* gc, uint32_t seed, uint32_t rootSlots = 64)
        : gc(gc), rng(seed), rootArray(rootSlots, nullptr), stackArray(rootSlots, nullptr) {
        root = new GCRoot(gc, rootArray.data(), uint32_t(rootArray.size() * sizeof(Node*)));
        stackRoot = new StackMemory(gc, stackArray.data(), uint32_t(stackArray.size() * sizeof(Node*)));
    }
    // Nodes that outlive the graph (still referenced, or kept by stale
    // stack words) forget its table.
    ~Graph() {
        delete root;
        delete stackRoot;
        for (uint32_t i = 0; i < nodes.size(); ++i)
            if (finalized[i] == 0) nodes[i]->finalized = nullptr;
    }

    uint32_t random(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }

    Node* add(uint32_t edges, bool exact) {
        uint32_t id = uint32_t(nodes.size());
        finalized.push_back(0);
        // The table may move; nodes keep a pointer to the vector object.
        Node* node = newNode(gc, id, edges, exact, &finalized);
        nodes.push_back(node);
        return node;
    }
    // A node picked at random among those that the collector has not freed.
    Node* anyLiveNode() {
        for (int tries = 0; tries < 64; ++tries) {
            uint32_t i = random(uint32_t(nodes.size()));
            if (finalized[i] == 0) return nodes[i];
        }
        for (uint32_t i = 0; i < nodes.size(); ++i)
            if (finalized[i] == 0) return nodes[i];
        return nullptr;
    }

    // Builds n nodes: mostly small, some large, mixed tracing; random edges
    // and random root slots.
    void build(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            bool large = random(40) == 0;
            uint32_t edges = large ? 250 + random(300) : random(6);
            add(edges, random(2) == 0);
        }
        for (Node* node : nodes)
            for (uint32_t e = 0; e < node->edgeCount; ++e)
                if (random(3) != 0) node->edge(e) = nodes[random(uint32_t(nodes.size()))];
        for (auto& slot : rootArray)
            if (random(4) == 0) slot = nodes[random(uint32_t(nodes.size()))];
        for (auto& slot : stackArray)
            if (random(4) == 0) slot = nodes[random(uint32_t(nodes.size()))];
    }

    // The model: nodes reachable from the root slots and extra roots.
    std::vector<bool> reachable(const std::vector<Node*>& extra = {}) const {
        std::vector<bool> seen(nodes.size(), false);
        std::deque<Node*> queue;
        auto visit = [&](Node* n) {
            if (n && !seen[n->id]) {
                seen[n->id] = true;
                queue.push_back(n);
            }
        };
        for (Node* n : rootArray) visit(n);
        for (Node* n : stackArray) visit(n);
        for (Node* n : extra) visit(n);
        while (!queue.empty()) {
            Node* n = queue.front();
            queue.pop_front();
            for (uint32_t e = 0; e < n->edgeCount; ++e) visit(n->edge(e).get());
        }
        return seen;
    }

    // Reachable nodes are intact and never finalized; no node was finalized
    // twice; with exact, every unreachable node was finalized once.
    void check(const std::vector<bool>& live, bool exact, const char* what) const {
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < nodes.size() && wrong < 5; ++i) {
            if (live[i]) {
                if (finalized[i] != 0 || nodes[i]->magic != kAlive) {
                    ++wrong;
                    ADD_FAILURE() << what << ": reachable node " << i << " was freed";
                }
            } else if (finalized[i] > 1 || (exact && finalized[i] != 1)) {
                ++wrong;
                ADD_FAILURE() << what << ": unreachable node " << i << " finalized " << finalized[i]
                              << " times";
            }
        }
    }

    GC* gc;
    std::mt19937 rng;
    std::vector<Node*> nodes;
    std::vector<int> finalized;
    std::vector<Node*> rootArray;
    std::vector<Node*> stackArray;
    GCRoot* root;
    StackMemory* stackRoot;
};

// Overwrites a stretch of the stack below the caller, so that dead locals
// of earlier calls do not look like references to a conservative scan.
// Not instrumented: the address sanitizer would put a red zone of a few
// hundred bytes between the caller's frame and the area, which nothing
// writes, so a stale pointer there would outlive the scrub.
__attribute__((noinline)) __attribute__((no_sanitize_address)) inline void wipeStack() {
    volatile char buffer[32768];
    std::memset(const_cast<char*>(buffer), 0, sizeof buffer);
    asm volatile("" : : "r"(buffer) : "memory");
}

} // namespace graph
} // namespace HXgc
