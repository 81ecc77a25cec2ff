#include "api/storage/EncryptedLocalStoreClass.h"

#include "api/services/NimbraRuntime.h"
#include "api/services/RuntimeServices.h"
#include "api/system/shared/ApiRoutines.h"
#include "host/security/HostSecCrypto.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/VantelFileString.h"
#include "player/storage/KeychainStoreBackend.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

std::string storeUtf8Of(String* s) {
    if (!s) return std::string();
    UTF8StringCopy copy(s);
    return std::string(copy.c_str(), size_t(copy.length));
}

std::string storePathJoined(std::string path, const std::string& component) {
    if (path.empty() || path.back() != '/') path += '/';
    return path + component;
}

player::RuntimeServices* servicesOf(player::CorePlayer* player) {
    player::NimbraRuntime* runtime = player ? player->application().runtime() : nullptr;
    return runtime ? runtime->services() : nullptr;
}

} // namespace

EncryptedLocalStoreClass::EncryptedLocalStoreClass(VTable* cvtable)
    : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

EncryptedLocalStoreClass::~EncryptedLocalStoreClass() {
    backend_.reset();
}

player::PlayerQvmCore* EncryptedLocalStoreClass::playerCore() const {
    return dynamic_cast<player::PlayerQvmCore*>(core());
}

player::CorePlayer* EncryptedLocalStoreClass::player() const {
    player::PlayerQvmCore* vm = playerCore();
    return vm ? vm->player() : nullptr;
}

void EncryptedLocalStoreClass::setBackend(std::unique_ptr<player::EncryptedStoreBackend> backend) {
    backend_ = std::move(backend);
}

bool EncryptedLocalStoreClass::get_isSupported() {
    player::CorePlayer* p = player();
    return p && p->application().isEncryptedLocalStoreSupported();
}

bool EncryptedLocalStoreClass::prologue() {
    player::PlayerQvmCore* vm = playerCore();
    if (privilege_.empty())
        privilege_ = player::securityPrivilegeName(toplevel(), "FILE_APPSTORE", "fileAppstore");
    if (vm) vm->checkApiAvailable(privilege_.c_str());
    return get_isSupported();
}

bool EncryptedLocalStoreClass::publisherConflict() {
    player::RuntimeServices* services = servicesOf(player());
    player::PlayerQvmCore* vm = playerCore();
    if (!services || !vm) return false;
    String* verified = services->verifiedPublisherId(0);
    if (!verified || verified->length() == 0 || services->isPublisherIdDeprecated()) return false;
    if (!vm->publisherMigrated()) return false;
    String* deprecated = services->verifiedAndDeprecatedPublisherId(0);
    return deprecated && deprecated->length() > 0;
}

bool EncryptedLocalStoreClass::applicationHash(std::vector<uint8_t>* out) {
    out->clear();
    player::RuntimeServices* services = servicesOf(player());
    if (!services) return false;
    const std::string hash = storeUtf8Of(services->applicationHash());
    out->assign(hash.begin(), hash.end());
    return !out->empty();
}

const std::string& EncryptedLocalStoreClass::ensureStoreFolder() {
    if (!storeFolder_.empty()) return storeFolder_;
    player::PlayerQvmCore* vm = playerCore();
    player::CorePlayer* p = player();
    if (!vm || !p) return storeFolder_;
    const std::string id = storeUtf8Of(vm->applicationId());
    const std::string publisher = storeUtf8Of(vm->publisherId());
    const std::string scope = publisher.empty() ? id : id + "." + publisher;
    std::string folder;
    if (p->application().apiLevel() < kApplicationSupportLevel) {
        player::RuntimeServices* services = servicesOf(p);
        if (!services) return storeFolder_;
        folder =
            storePathJoined(storePathJoined(storeUtf8Of(services->runtimeSupportDirectory()), "ELS"), scope);
    } else {
        player::CTFileManager* files = p->scriptFileManager();
        player::VantelFileString support;
        if (!files || !files->getApplicationSupportFolder(&support)) return storeFolder_;
        folder = storePathJoined(storePathJoined(support.utf8(), scope), "ELS");
    }
    // The keychain keeps the items; the folder is made as the platform's
    // store expects it and kept.
    if (player::CTFileManager* files = p->scriptFileManager()) (void)files->createFolderPath(folder.c_str());
    storeFolder_ = storePathJoined(folder, "PrivateEncryptedData");
    return storeFolder_;
}

player::EncryptedStoreBackend* EncryptedLocalStoreClass::backend() {
    if (backend_) return backend_.get();
    player::PlayerQvmCore* vm = playerCore();
    const std::string id = vm ? storeUtf8Of(vm->applicationId()) : std::string();
    if (id.empty()) return nullptr;
    backend_ = std::make_unique<player::KeychainStoreBackend>(id, ensureStoreFolder());
    return backend_.get();
}

uint32_t EncryptedLocalStoreClass::setItemNative(String* name, ByteArrayObject* data, bool stronglyBound) {
    if (!prologue()) return kNotSupported;
    if (publisherConflict()) return kPublisherConflict;
    std::vector<uint8_t> hash;
    if (stronglyBound && !applicationHash(&hash)) return kNoApplicationHash;
    player::EncryptedStoreBackend* store = backend();
    if (!store) return kNoBackend;
    const uint8_t* bytes = data ? data->byteArray().bytes() : nullptr;
    const uint32_t length = data ? data->byteArray().getLength() : 0;
    return store->setItem(storeUtf8Of(name), bytes, length, hash);
}

uint32_t EncryptedLocalStoreClass::getItemNative(String* name, ByteArrayObject* data) {
    if (!prologue()) return kSuccess;
    if (publisherConflict()) return kPublisherConflict;
    player::EncryptedStoreBackend* store = backend();
    if (!store) return kNoBackend;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> storedHash;
    bool found = false;
    const uint32_t code = store->getItem(storeUtf8Of(name), &bytes, &found, &storedHash);
    uint32_t result = code;
    if (code == kSuccess && found && !storedHash.empty()) {
        std::vector<uint8_t> current;
        if (!applicationHash(&current))
            result = kNoApplicationHash;
        else if (current.size() != storedHash.size() ||
                 !hostsec::constantTimeEquals(current.data(), storedHash.data(), current.size()))
            result = kApplicationHashMismatch;
    }
    if (result == kSuccess && found && !bytes.empty() && data) {
        ByteArray& target = data->byteArray();
        target.setLength(0, false);
        target.setPosition(0);
        target.write(bytes.data(), uint32_t(bytes.size()));
        target.setPosition(0);
    }
    hostsec::wipe(bytes.data(), bytes.size());
    return result;
}

uint32_t EncryptedLocalStoreClass::removeItemNative(String* name) {
    if (!prologue()) return kSuccess;
    if (publisherConflict()) return kPublisherConflict;
    player::EncryptedStoreBackend* store = backend();
    return store ? store->removeItem(storeUtf8Of(name)) : kNoBackend;
}

uint32_t EncryptedLocalStoreClass::resetNative() {
    if (!prologue()) return kSuccess;
    player::EncryptedStoreBackend* store = backend();
    return store ? store->reset() : kNoBackend;
}

} // namespace qvmplus
