#include "player/telemetry/MetricNameTree.h"

#include <cstring>

namespace player {

namespace {

// The length that matching sees: a trailing "*" and then a "." before it
// (or a trailing "." alone) are ignored.
size_t patternLength(const char* text) {
    size_t n = std::strlen(text);
    if (n && text[n - 1] == '*') --n;
    if (n && text[n - 1] == '.') --n;
    return n;
}

// A cache entry's word: the generation above the answer bit.
uintptr_t cacheWord(bool result, uint32_t generation) {
    return (uintptr_t(generation) << 1) | (result ? 1 : 0);
}

} // namespace

MetricNameTree::MetricNameTree() : root_{new char[2]{'*', 0}, true, nullptr, nullptr} {}

MetricNameTree::~MetricNameTree() {
    deleteChildren(&root_);
    delete[] root_.segment;
}

MetricNameTree::Node* MetricNameTree::newNode(const char* segment, size_t length, bool enabled) {
    char* text = new char[length + 1];
    std::memcpy(text, segment, length);
    text[length] = 0;
    return new Node{text, enabled, nullptr, nullptr};
}

void MetricNameTree::deleteChildren(Node* node) {
    for (Node* child = node->child; child;) {
        Node* next = child->next;
        deleteChildren(child);
        delete[] child->segment;
        delete child;
        child = next;
    }
    node->child = nullptr;
}

MetricNameTree::Match MetricNameTree::match(const Node* node, const char* text) {
    const char* s = node->segment;
    if (s[0] == '*') return text[0] == '*' ? Match::kExact : Match::kDescend;
    const size_t n = patternLength(text);
    const size_t k = std::strlen(s);
    if (n < k || std::memcmp(s, text, k) != 0) return Match::kNone;
    if (n == k) return Match::kExact;
    return text[k] == '.' ? Match::kDescend : Match::kNone;
}

// The text after this node's segment and its dot; a "*" node consumes
// nothing.
const char* MetricNameTree::advance(const Node* node, const char* text) {
    if (node->segment[0] == '*') return text;
    return text + std::strlen(node->segment) + 1;
}

bool MetricNameTree::search(const Node* list, const char* text, bool* result) {
    for (const Node* node = list; node; node = node->next) {
        switch (match(node, text)) {
        case Match::kNone:
            continue;
        case Match::kExact:
            *result = node->enabled;
            return true;
        case Match::kDescend:
            if (node->child && search(node->child, advance(node, text), result)) return true;
            *result = node->enabled;
            return true;
        }
    }
    return false;
}

bool MetricNameTree::lookup(const char* name) const {
    bool result = root_.enabled;
    if (name) search(&root_, name, &result);
    return result;
}

bool MetricNameTree::isEnabled(const char* name) {
    uintptr_t word;
    const uintptr_t key = reinterpret_cast<uintptr_t>(name);
    if (cache_.lookup(key, &word) && uint32_t(word >> 1) == generation_) return word & 1;
    const bool result = lookup(name);
    cache_.insert(key, cacheWord(result, generation_));
    return result;
}

// Discarding finer settings changes answers below the node even when its
// own flag stays, so it counts as a change too (cached answers must go).
void MetricNameTree::setExact(Node* node, bool value, bool* changed, bool* collapse) {
    const bool hadChildren = node->child != nullptr;
    if (node->enabled != value || hadChildren) *collapse = true;
    deleteChildren(node);
    *changed = node->enabled != value || hadChildren;
    node->enabled = value;
}

// A node whose children all hold its own flag and have none of their own
// loses them; collapsing goes on upward only while nodes are pruned.
void MetricNameTree::collapseInto(Node* node, bool* collapse) {
    if (!*collapse) return;
    for (const Node* child = node->child; child; child = child->next) {
        if (child->enabled != node->enabled || child->child) {
            *collapse = false;
            return;
        }
    }
    if (!node->child) {
        *collapse = false;
        return;
    }
    deleteChildren(node);
}

void MetricNameTree::setBelow(Node* parent, const char* text, bool value, bool* changed, bool* collapse) {
    for (Node* node = parent->child; node; node = node->next) {
        switch (match(node, text)) {
        case Match::kNone:
            continue;
        case Match::kExact:
            setExact(node, value, changed, collapse);
            return;
        case Match::kDescend:
            setBelow(node, advance(node, text), value, changed, collapse);
            collapseInto(node, collapse);
            return;
        }
    }
    // A new chain for the rest, first among the parent's children: one node
    // per segment, the inner ones holding the parent's flag.
    const size_t n = patternLength(text);
    Node* first = nullptr;
    Node** link = &first;
    size_t at = 0;
    while (true) {
        const char* dot = static_cast<const char*>(std::memchr(text + at, '.', n - at));
        const size_t end = dot ? size_t(dot - text) : n;
        Node* node = newNode(text + at, end - at, dot ? parent->enabled : value);
        *link = node;
        link = &node->child;
        if (!dot) break;
        at = end + 1;
    }
    first->next = parent->child;
    parent->child = first;
    *changed = true;
}

bool MetricNameTree::setEnabled(const char* pattern, bool enabled) {
    if (!pattern) return false;
    bool changed = false;
    bool collapse = false;
    if (match(&root_, pattern) == Match::kExact) {
        setExact(&root_, enabled, &changed, &collapse);
    } else {
        setBelow(&root_, pattern, enabled, &changed, &collapse);
        collapseInto(&root_, &collapse);
    }
    if (changed) ++generation_;
    return changed;
}

int32_t MetricNameTree::countNodes(const Node* list, size_t* bytes) {
    int32_t count = 0;
    for (const Node* node = list; node; node = node->next) {
        ++count;
        *bytes += sizeof(Node) + std::strlen(node->segment);
        count += countNodes(node->child, bytes);
    }
    return count;
}

int32_t MetricNameTree::nodeCount() const {
    size_t bytes = 0;
    return countNodes(root_.child, &bytes);
}

size_t MetricNameTree::memorySize() {
    if (sizedGeneration_ != generation_ || nodeBytes_ == 0) {
        nodeBytes_ = 0;
        countNodes(&root_, &nodeBytes_);
        sizedGeneration_ = generation_;
    }
    return sizeof(*this) + size_t(cache_.entryCount()) * sizeof(HashTable::Entry) + nodeBytes_;
}

} // namespace player
