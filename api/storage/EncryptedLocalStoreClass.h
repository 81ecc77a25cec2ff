// The natives of vantel.data:EncryptedLocalStore: isSupported and the four
// operations the script half turns into errors by their result codes. Each
// operation first asks the runtime whether the caller may use the
// application store ("fileAppstore") and whether the player supports the
// store; set, get and remove then refuse a publisher identity passed in
// where a migrated one is verified (5). Items bound to the application
// digest need the runtime's digest (6) and read back only under the same
// digest (7). The store folder is made once on first use; the backend is
// the keychain's, made for the application's id (3 without one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/runtime/ClassClosure.h"

namespace player {
class CorePlayer;
class EncryptedStoreBackend;
class PlayerQvmCore;
} // namespace player

namespace qvmplus {

class ByteArrayObject;
class String;

class EncryptedLocalStoreClass : public ClassClosure {
public:
    static constexpr uint32_t kSuccess = 0;
    static constexpr uint32_t kNoBackend = 3;
    static constexpr uint32_t kPublisherConflict = 5;
    static constexpr uint32_t kNoApplicationHash = 6;
    static constexpr uint32_t kApplicationHashMismatch = 7;
    static constexpr uint32_t kNotSupported = 8;
    // Below this runtime API level the store folder is under the runtime's
    // data folder.
    static constexpr int32_t kApplicationSupportLevel = 21;

    explicit EncryptedLocalStoreClass(VTable* cvtable);
    ~EncryptedLocalStoreClass() override;

    bool get_isSupported();
    uint32_t setItemNative(String* name, ByteArrayObject* data, bool stronglyBound);
    uint32_t getItemNative(String* name, ByteArrayObject* data);
    uint32_t removeItemNative(String* name);
    uint32_t resetNative();

    // Replaces the backend (null: made again on next use).
    void setBackend(std::unique_ptr<player::EncryptedStoreBackend> backend);
    // The store folder ("" until first use).
    const std::string& storeFolder() const { return storeFolder_; }

private:
    player::PlayerQvmCore* playerCore() const;
    player::CorePlayer* player() const;
    // The privilege check (throws the runtime's refusal); false when the
    // player does not support the store.
    bool prologue();
    bool publisherConflict();
    // The runtime's digest of the application; false without one.
    bool applicationHash(std::vector<uint8_t>* out);
    // The backend, made on first use; null without an application id.
    player::EncryptedStoreBackend* backend();
    const std::string& ensureStoreFolder();

    std::unique_ptr<player::EncryptedStoreBackend> backend_;
    std::string storeFolder_;
    std::string privilege_;
};

} // namespace qvmplus
