// The classes a reader knows by name (case-sensitive): their traits make
// the objects of incoming values of that class. The registry deletes only
// the traits it owns; static traits live for the whole run.
#pragma once

#include "player/foundation/HashTable.h"

namespace player {

class QmfTraits;

class QmfClassRegistry {
public:
    static constexpr int32_t kBuckets = 15;

    QmfClassRegistry() = default;
    ~QmfClassRegistry();
    QmfClassRegistry(const QmfClassRegistry&) = delete;
    QmfClassRegistry& operator=(const QmfClassRegistry&) = delete;

    // Under its class name; a later registration of the name replaces it.
    bool registerTraits(const QmfTraits* traits);
    const QmfTraits* lookup(const char* className) const;

private:
    StringHashTable table_{kBuckets, StringHashTable::kCaseSensitive};
};

} // namespace player
