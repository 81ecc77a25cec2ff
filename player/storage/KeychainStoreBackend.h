// The encrypted local store over the keychain: each item is a
// generic-password item labelled "Corvane.APS" whose account is the item's
// name, added accessible after the first unlock on this device only. Set
// adds the item when absent or replaces only its data (and the digest it
// is bound to) when present; reset deletes every item with
// the label. Keychain failures are reduced to code 1.
#pragma once

#include <string>

#include "host/security/HostKeychain.h"
#include "player/storage/EncryptedStoreBackend.h"

namespace player {

class KeychainStoreBackend : public EncryptedStoreBackend {
public:
    static constexpr const char* kItemLabel = "Corvane.APS";

    // The items of the application; the store folder is kept, not used
    // (the keychain keeps the items). keychainRoot empty: the keychain's
    // own folder.
    KeychainStoreBackend(const std::string& applicationId, std::string storeFolder,
                         const std::string& keychainRoot = std::string());

    uint32_t setItem(const std::string& name, const uint8_t* bytes, uint32_t length,
                     const std::vector<uint8_t>& applicationHash) override;
    uint32_t getItem(const std::string& name, std::vector<uint8_t>* data, bool* found,
                     std::vector<uint8_t>* applicationHash) override;
    uint32_t removeItem(const std::string& name) override;
    uint32_t reset() override;

    const std::string& storeFolder() const { return storeFolder_; }
    hostsec::Keychain& keychain() { return keychain_; }

private:
    hostsec::Keychain::Query query(const std::string* name) const;

    hostsec::Keychain keychain_;
    std::string storeFolder_;
};

} // namespace player
