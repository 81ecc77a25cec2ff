// A dictionary value (kind 17): keys and values of any kind, with the
// weak-keys flag. Keys hash and compare as QmfValue says: undefined and
// null are one key, 1 and 1.0 two. 128 buckets at first, doubling before
// the entries would outnumber them.
#pragma once

#include <cstdint>
#include <vector>

#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfValue.h"

namespace player {

class QmfDictionary : public QmfCounted {
public:
    static constexpr uint32_t kInitialBuckets = 128;

    explicit QmfDictionary(bool weakKeys = false) : weakKeys_(weakKeys) {}
    ~QmfDictionary() override;

    uint8_t kind() const override { return 17; }
    bool weakKeys() const { return weakKeys_; }
    uint32_t count() const { return count_; }
    // Adds or replaces.
    void set(const QmfValue& key, const QmfValue& value);
    const QmfValue* find(const QmfValue& key) const;
    // Every entry, bucket by bucket.
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (const Node* head : buckets_)
            for (const Node* node = head; node; node = node->next) fn(node->key, node->value);
    }
    int32_t referencesInto(const QmfCycleGroup* group) const override;
    void releaseContents() override;

private:
    struct Node {
        QmfValue key;
        QmfValue value;
        Node* next;
    };

    std::vector<Node*> buckets_;
    uint32_t count_ = 0;
    bool weakKeys_;
};

} // namespace player
