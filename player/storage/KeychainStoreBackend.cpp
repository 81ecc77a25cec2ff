#include "player/storage/KeychainStoreBackend.h"

#include <cstring>

#include "host/security/HostSecCrypto.h"

namespace player {

using hostsec::Keychain;

KeychainStoreBackend::KeychainStoreBackend(const std::string& applicationId, std::string storeFolder,
                                           const std::string& keychainRoot)
    : keychain_(applicationId, keychainRoot), storeFolder_(std::move(storeFolder)) {}

Keychain::Query KeychainStoreBackend::query(const std::string* name) const {
    Keychain::Query q;
    q.itemClass = Keychain::kClassGenericPassword;
    q.label.assign(kItemLabel, kItemLabel + std::strlen(kItemLabel));
    if (name) q.account = *name;
    return q;
}

uint32_t KeychainStoreBackend::setItem(const std::string& name, const uint8_t* bytes, uint32_t length,
                                       const std::vector<uint8_t>& applicationHash) {
    // Added when absent; present, only its data and digest are replaced.
    Keychain::Item item;
    item.itemClass = Keychain::kClassGenericPassword;
    item.label.assign(kItemLabel, kItemLabel + std::strlen(kItemLabel));
    item.account = name;
    item.data.assign(bytes, bytes + (bytes ? length : 0));
    item.accessibility = Keychain::kAccessibleAfterFirstUnlockThisDeviceOnly;
    item.applicationHash = applicationHash;
    int32_t status = keychain_.add(item);
    if (status == Keychain::kDuplicateItem)
        status = keychain_.update(query(&name), item.data, applicationHash);
    hostsec::wipe(item.data.data(), item.data.size());
    return status == Keychain::kSuccess ? kSuccess : kFailure;
}

uint32_t KeychainStoreBackend::getItem(const std::string& name, std::vector<uint8_t>* data, bool* found,
                                       std::vector<uint8_t>* applicationHash) {
    *found = false;
    Keychain::Item item;
    const int32_t status = keychain_.copyMatching(query(&name), &item);
    if (status == Keychain::kItemNotFound) return kSuccess;
    if (status != Keychain::kSuccess) return kFailure;
    *found = true;
    *data = std::move(item.data);
    *applicationHash = std::move(item.applicationHash);
    return kSuccess;
}

uint32_t KeychainStoreBackend::removeItem(const std::string& name) {
    const int32_t status = keychain_.remove(query(&name));
    return status == Keychain::kSuccess || status == Keychain::kItemNotFound ? kSuccess : kFailure;
}

uint32_t KeychainStoreBackend::reset() {
    const int32_t status = keychain_.remove(query(nullptr));
    return status == Keychain::kSuccess || status == Keychain::kItemNotFound ? kSuccess : kFailure;
}

} // namespace player
