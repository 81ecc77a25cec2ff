#include "player/storage/SharedObjectList.h"

#include <algorithm>

#include "player/core/CorePlayer.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/RandomBytes.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/security/UrlResolution.h"
#include "player/storage/SharedObjectChannel.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectNatives.h"

namespace player::sharedobjects {

namespace {

// UTF-16 units of a UTF-8 name.
size_t utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = uint8_t(text[i]);
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Filled before any player exists (the table is read-only from then on).
const bool kSharedObjectRowFilled =
    registerLegacyNativeHandler(kLegacySharedObjectClassId, legacySharedObjectNatives);

} // namespace

SharedObjectList::SharedObjectList(CorePlayer* player) : player_(player) {}

SharedObjectList::~SharedObjectList() {
    deleteAll();
}

void SharedObjectList::makeRoots() {
    if (rootsMade_) return;
    rootsMade_ = true;
    CTFileManager* files = player_ ? player_->fileManager() : nullptr;
    if (!files) return;
    VantelFileString documents;
    if (!files->getDocumentsFolder(&documents)) return;
    documentsRoot_ = documents.utf8();
    while (documentsRoot_.size() > 1 && documentsRoot_.back() == '/') documentsRoot_.pop_back();
    const std::string objects = documentsRoot_ + "/#SharedObjects";
    if (!files->exists(objects.c_str()) && !files->createFolderPath(objects.c_str())) return;
    // The first folder of 8 units is the store; else a new random one.
    std::string id;
    FolderEntry entry;
    if (CTFolderListing* listing = files->openFolderListing(objects.c_str(), &entry)) {
        do {
            const std::string name = entry.name.utf8();
            if (entry.kind == FolderEntry::kFolder && utf16Length(name) == 8) {
                id = name;
                break;
            }
        } while (files->nextFolderEntry(listing, &entry));
        files->closeFolderListing(listing);
    }
    if (id.empty()) {
        uint8_t bytes[8];
        if (!randomBytes(bytes, sizeof bytes)) return;
        for (uint8_t byte : bytes) id += kStoreIdAlphabet[byte & 31];
        if (!files->createFolderPath((objects + "/" + id).c_str())) return;
    }
    storeRoot_ = objects + "/" + id;
}

const std::string& SharedObjectList::documentsRoot() {
    makeRoots();
    return documentsRoot_;
}

const std::string& SharedObjectList::storeRoot() {
    makeRoots();
    return storeRoot_;
}

void SharedObjectList::add(SharedObjectCore* object) {
    object->serial = created_++;
    object->next = first_;
    first_ = object;
}

void SharedObjectList::remove(SharedObjectCore* object) {
    for (SharedObjectCore** link = &first_; *link; link = &(*link)->next)
        if (*link == object) {
            *link = object->next;
            object->next = nullptr;
            return;
        }
}

SharedObjectCore* SharedObjectList::find(const std::string& key, const char* remoteUri, bool persistent,
                                         bool secure) const {
    for (SharedObjectCore* object = first_; object; object = object->next) {
        if (!equalsIgnoringAsciiCase(object->paths.key, key)) continue;
        if (remoteUri) {
            if (object->isLocal() || !equalsIgnoringAsciiCase(object->remoteUri, remoteUri)) continue;
            if (((object->flags & kPersistentOnServer) != 0) != persistent) continue;
        } else if (!object->isLocal()) {
            continue;
        }
        if (object->isSecure() != secure) continue;
        return object;
    }
    return nullptr;
}

void SharedObjectList::addChannel(ScriptObject* connectionObject, SharedObjectChannel* channel) {
    removeChannel(channel);
    channels_.push_back({connectionObject, channel});
}

void SharedObjectList::removeChannel(SharedObjectChannel* channel) {
    channels_.erase(std::remove_if(channels_.begin(), channels_.end(),
                                   [&](const ChannelEntry& entry) { return entry.channel == channel; }),
                    channels_.end());
}

SharedObjectChannel* SharedObjectList::channelOf(ScriptObject* connectionObject) const {
    for (const ChannelEntry& entry : channels_)
        if (entry.object == connectionObject) return entry.channel;
    return nullptr;
}

void SharedObjectList::service(bool unloading) {
    if (!player_) return;
    SharedObjectCore* object = first_;
    while (object) {
        SharedObjectCore* next = object->next;
        const SecurityContext* previous = player_->legacy().exchangeSecurityContext(object->context);
        if (!object->isLocal()) sendChanges(*object, false);
        if (unloading && object->persistedLocally()) flushSharedObject(*object, 0, true);
        if (object->closeDeferred) {
            object->closeDeferred = false;
            closeSharedObject(*object);
        }
        player_->legacy().exchangeSecurityContext(previous);
        object = next;
    }
}

void SharedObjectList::deleteAll() {
    while (SharedObjectCore* object = first_) {
        object->closeAndDetach();
        if (first_ == object) first_ = object->next;
        delete object;
    }
}

std::unique_ptr<SharedObjectService> makeSharedObjectStore(CorePlayer* player) {
    (void)kSharedObjectRowFilled;
    return std::make_unique<SharedObjectList>(player);
}

} // namespace player::sharedobjects
