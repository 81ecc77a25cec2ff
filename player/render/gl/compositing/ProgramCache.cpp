#include "player/render/gl/compositing/ProgramCache.h"

namespace player {

ProgramCache::ProgramCache() : buckets_(kInitialBuckets, nullptr) {}

ProgramCache::~ProgramCache() {
    deleteAll();
}

uint32_t ProgramCache::bucketOf(uint32_t h, uint32_t buckets) {
    h ^= h >> 16;
    h ^= h >> 8;
    h ^= h >> 4;
    return h & (buckets - 1);
}

bool ProgramCache::equal(const Entry& stored, const ProgramKey& probe) {
    if (stored.key.family != probe.family || stored.key.features != probe.features ||
        stored.key.context != probe.context)
        return false;
    if (stored.extras.empty() && !stored.key.extras) return true;
    return probe.extras && *probe.extras == stored.extras;
}

GLProgram* ProgramCache::find(const ProgramKey& key) const {
    if (count_ == 0 || buckets_.empty()) return nullptr;
    for (Entry* e = buckets_[bucketOf(key.hash(), bucketCount())]; e; e = e->next)
        if (equal(*e, key)) return e->program.get();
    return nullptr;
}

void ProgramCache::grow() {
    const uint32_t size = buckets_.empty() ? 32 : bucketCount() * 2;
    std::vector<Entry*> grown(size, nullptr);
    for (Entry* head : buckets_)
        while (head) {
            Entry* next = head->next;
            Entry*& slot = grown[bucketOf(head->key.hash(), size)];
            head->next = slot;
            slot = head;
            head = next;
        }
    buckets_.swap(grown);
}

GLProgram* ProgramCache::insert(std::unique_ptr<GLProgram> program, const ProgramKey& key) {
    if (buckets_.empty() || count_ >= bucketCount() / 2) grow();
    auto* e = new Entry;
    e->program = std::move(program);
    e->key = key;
    if (key.extras) {
        e->extras = *key.extras;
        // The copy, not the caller's list, is what the stored key names.
        e->key.extras = &e->extras;
    }
    Entry*& slot = buckets_[bucketOf(e->key.hash(), bucketCount())];
    e->next = slot;
    slot = e;
    ++count_;
    return e->program.get();
}

void ProgramCache::deleteAll() {
    for (Entry*& head : buckets_)
        while (head) {
            Entry* next = head->next;
            delete head;
            head = next;
        }
    count_ = 0;
}

void ProgramCache::clear() {
    deleteAll();
    buckets_.assign(kInitialBuckets, nullptr);
}

} // namespace player
