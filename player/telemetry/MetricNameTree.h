// Which metric names the profiling tool has enabled: a tree of the names'
// dot-separated segments under a root "*" (everything), where the deepest
// node on a name's path decides. Patterns address a node: "x.y", "x.y." and
// "x.y.*" are the same node, "*" the root; setting one discards the finer
// settings below it, and a subtree whose settings all agree with their
// parent collapses into it. A cache keyed by the name's address answers the
// static names that are recorded every frame; any change of the tree moves
// the generation on, which retires every cached answer at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/foundation/HashTable.h"

namespace player {

class MetricNameTree {
public:
    static constexpr int32_t kCacheBuckets = 15;

    MetricNameTree();
    ~MetricNameTree();
    MetricNameTree(const MetricNameTree&) = delete;
    MetricNameTree& operator=(const MetricNameTree&) = delete;

    // The uncached answer.
    bool lookup(const char* name) const;
    // The cached answer; only names that live for the whole run (string
    // constants) may be passed, as the cache keeps their address.
    bool isEnabled(const char* name);
    // True when the tree changed (the generation then moved on).
    bool setEnabled(const char* pattern, bool enabled);
    // The tree object, one cache entry per cached name, and every node with
    // its segment's text; the node part is counted again only after a change.
    size_t memorySize();

    // 0 until a pattern first changed the tree: every name is then enabled.
    uint32_t generation() const { return generation_; }
    // Nodes below the root.
    int32_t nodeCount() const;

private:
    struct Node {
        char* segment;
        bool enabled;
        Node* next;
        Node* child;
    };
    enum class Match { kNone, kDescend, kExact };

    static Match match(const Node* node, const char* text);
    static const char* advance(const Node* node, const char* text);
    static bool search(const Node* list, const char* text, bool* result);
    static Node* newNode(const char* segment, size_t length, bool enabled);
    static void deleteChildren(Node* node);
    static int32_t countNodes(const Node* list, size_t* bytes);
    // Below `parent`, which `text` descended into.
    void setBelow(Node* parent, const char* text, bool value, bool* changed, bool* collapse);
    void setExact(Node* node, bool value, bool* changed, bool* collapse);
    static void collapseInto(Node* node, bool* collapse);

    Node root_;
    HashTable cache_{kCacheBuckets};
    uint32_t generation_ = 0;
    uint32_t sizedGeneration_ = 0;
    size_t nodeBytes_ = 0;
};

} // namespace player
