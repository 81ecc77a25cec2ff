// The compositing context's programs by key: a chained hash table that
// doubles its buckets before an insertion would take its load above one
// half, and never evicts. Emptied (programs deleted) with the context's GL
// resources.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/render/gl/compositing/ProgramKey.h"
#include "player/render/gl/program/GLProgram.h"

namespace player {

class ProgramCache {
public:
    static constexpr uint32_t kInitialBuckets = 16;

    ProgramCache();
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // Null when no program was inserted under an equal key.
    GLProgram* find(const ProgramKey& key) const;
    // Takes the program; the key (and its extra words) is copied.
    GLProgram* insert(std::unique_ptr<GLProgram> program, const ProgramKey& key);
    // Deletes every program and leaves 16 empty buckets.
    void clear();

    uint32_t size() const { return count_; }
    uint32_t bucketCount() const { return uint32_t(buckets_.size()); }
    static uint32_t bucketOf(uint32_t hash, uint32_t buckets);

private:
    struct Entry {
        std::unique_ptr<GLProgram> program;
        ProgramKey key;
        std::vector<uint32_t> extras;
        Entry* next = nullptr;
    };
    static bool equal(const Entry& stored, const ProgramKey& probe);
    void grow();
    void deleteAll();

    std::vector<Entry*> buckets_;
    uint32_t count_ = 0;
};

} // namespace player
