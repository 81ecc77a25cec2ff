// What the encrypted local store's natives ask of the store that keeps the
// items: set, get, remove and reset by name, each answering the store's
// result code (0 success; 1 the store's call failed; a store may answer
// another code of the natives' table, which the natives pass on).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

class EncryptedStoreBackend {
public:
    static constexpr uint32_t kSuccess = 0;
    static constexpr uint32_t kFailure = 1;

    virtual ~EncryptedStoreBackend() = default;
    // The name is UTF-8; an empty hash stores the item unbound, any other
    // binds it to that application digest.
    virtual uint32_t setItem(const std::string& name, const uint8_t* bytes, uint32_t length,
                             const std::vector<uint8_t>& applicationHash) = 0;
    // An absent item is success with *found false. With an item, *data is
    // a copy of its bytes and *applicationHash the digest it is bound to
    // (empty when unbound).
    virtual uint32_t getItem(const std::string& name, std::vector<uint8_t>* data, bool* found,
                             std::vector<uint8_t>* applicationHash) = 0;
    // An absent item is success.
    virtual uint32_t removeItem(const std::string& name) = 0;
    // Deletes every item of the store.
    virtual uint32_t reset() = 0;
};

} // namespace player
