#include "player/storage/SharedObjectFile.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "gc/SystemAlloc.h"
#include "player/core/CorePlayer.h"
#include "player/core/QmfStreamRef.h"
#include "player/foundation/CTFile.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/RecordStream.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectList.h"
#include "player/storage/SharedObjectPaths.h"

namespace player::sharedobjects {

namespace {

// The manager of an object's files: the player's second one for runtime
// and application content, else the first.
CTFileManager* filesOf(const SharedObjectCore& object) {
    CorePlayer* player = object.player();
    if (!player) return nullptr;
    if (object.sandboxType == 4 || object.sandboxType == 5)
        if (CTFileManager* second = player->scriptFileManager()) return second;
    return player->fileManager();
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Where tag 2 ends and its fields begin, checked against the file.
struct ObjectTag {
    int32_t fieldsAt = 0;
    int32_t end = 0;
};

bool readObjectTag(RecordStream& stream, ObjectTag* tag) {
    int32_t length = 0;
    const int32_t type = stream.readRecordHeader(&length);
    if (type != kObjectTag || length < 0 || stream.overran()) return false;
    if (length > stream.remaining()) return false;
    tag->fieldsAt = stream.position();
    tag->end = stream.position() + length;
    return true;
}

struct FreeBlock {
    void operator()(char* block) const { HXgc::systemFree(block); }
};

} // namespace

int32_t writeSharedObjectFile(SharedObjectCore& object, Qmf0Stream& writer, bool* empty) {
    *empty = true;
    const std::string name =
        !object.name.empty() && object.name[0] == '/' ? object.name.substr(1) : object.name;
    if (name.size() > UINT16_MAX || object.paths.longPathText.size() > UINT16_MAX) return -1;
    RecordStream& stream = writer.stream();
    stream.beginRecord(kObjectTag, true);
    stream.writeU32(kSharedObjectSignature);
    stream.writeU16(kSharedObjectFileVersion);
    stream.writeU32(object.reserved);
    stream.writeString(name.c_str(), 2);
    const int32_t body = object.writeBody(writer);
    stream.endRecord();
    if (!object.paths.longPathText.empty()) {
        stream.beginRecord(kLongPathTag, true);
        stream.writeString(object.paths.longPathText.c_str(), 2);
        stream.endRecord();
    }
    if (body < 0 || stream.overran()) return -1;
    *empty = body == 0;
    return stream.position();
}

bool readSharedObjectImage(SharedObjectCore& object, const uint8_t* bytes, uint32_t length) {
    if (length <= 9 || length > uint32_t(INT32_MAX)) return false;
    RecordStream header;
    header.initReader(bytes, int32_t(length));
    ObjectTag tag;
    if (!readObjectTag(header, &tag)) return false;
    if (header.readU32() != kSharedObjectSignature) return false;
    const uint16_t version = header.readU16();
    if (version < 2 || version > 4) return false;
    uint32_t reserved = object.reserved;
    if (version == 4) reserved = header.readU32();
    const int32_t nameLength = header.readU16();
    if (header.overran() || int64_t(header.position()) + nameLength > tag.end) return false;
    const std::string name(reinterpret_cast<const char*>(header.take(nameLength)), size_t(nameLength));
    std::string expected = object.name;
    if (!expected.empty() && expected[0] == '/') expected.erase(0, 1);
    if (!equalsIgnoringAsciiCase(name, expected)) return false;
    object.reserved = reserved;
    // The body reader sees the bytes of tag 2 and nothing after them; a
    // script object's values read as the script's own (an aliased class as
    // that class).
    const QmfStreamRef codec =
        QmfStreamRef::makeReader(object.qmfOwner(), bytes, tag.end, &object.player()->legacy(), 0);
    Qmf0Stream& reader = *codec;
    reader.stream().moveTo(header.position());
    object.readBody(reader, tag.end);
    object.afterRead();
    return true;
}

void readSharedObjectFile(SharedObjectCore& object) {
    CTFileManager* files = filesOf(object);
    if (!files) return;
    std::string path;
    bool fromFallback = false;
    if (!object.paths.existingPath.empty() && files->exists(object.paths.existingPath.c_str())) {
        path = object.paths.existingPath;
    } else if (!object.paths.fallbackPath.empty() && files->exists(object.paths.fallbackPath.c_str())) {
        path = object.paths.fallbackPath;
        fromFallback = true;
    }
    if (!path.empty()) {
        uint32_t length = 0;
        std::unique_ptr<char, FreeBlock> bytes(readWholeFile(files, path.c_str(), &length));
        if (bytes) readSharedObjectImage(object, reinterpret_cast<const uint8_t*>(bytes.get()), length);
    }
    if (fromFallback) {
        // Written at the new place; the old file goes only once that worked
        // (and is not the new place itself).
        object.locallyChanged = true;
        const std::string target = object.privileged ? object.paths.documentsPath : object.paths.storePath;
        if (flushSharedObject(object, 0, false) && path != target) files->deleteFile(path.c_str());
    }
    object.refreshSnapshot();
}

bool commitSharedObjectFile(SharedObjectCore& object, const uint8_t* bytes, int32_t length, bool empty) {
    CTFileManager* files = filesOf(object);
    if (!files) return false;
    const std::string target = object.privileged ? object.paths.documentsPath : object.paths.storePath;
    if (target.size() < 2) return false;
    const std::string temporary = target.substr(0, target.size() - 2) + "xx";
    if (empty) {
        // An empty object keeps no file, here or in the older layout.
        bool removed = true;
        if (files->exists(target.c_str())) removed = files->deleteFile(target.c_str());
        if (files->exists(temporary.c_str())) files->deleteFile(temporary.c_str());
        if (!object.paths.documentsPath.empty() && object.paths.documentsPath != target &&
            files->exists(object.paths.documentsPath.c_str()))
            removed = files->deleteFile(object.paths.documentsPath.c_str()) && removed;
        if (removed) object.paths.existingPath.clear();
        return removed;
    }
    // A folder that cannot be made fails the flush: the data stay changed.
    const std::string folder = folderOf(temporary);
    if (folder.empty() || !files->createFolderPath(folder.c_str())) return false;
    {
        std::unique_ptr<CTFile> file(
            files->openFile(temporary.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate));
        if (!file) return false;
        const bool written = (length == 0 || file->writeChecked(bytes, uint32_t(length))) && file->flush();
        file.reset();
        if (!written) {
            files->deleteFile(temporary.c_str());
            return false;
        }
    }
    if (!files->replaceFile(target.c_str(), temporary.c_str())) {
        files->deleteFile(temporary.c_str());
        return false;
    }
    object.paths.existingPath = target;
    return true;
}

bool readLongPathTag(CTFileManager* files, const std::string& path, std::string* text) {
    uint32_t length = 0;
    std::unique_ptr<char, FreeBlock> bytes(readWholeFile(files, path.c_str(), &length));
    if (!bytes || length <= 9 || length > uint32_t(INT32_MAX)) return false;
    RecordStream stream;
    stream.initReader(reinterpret_cast<const uint8_t*>(bytes.get()), int32_t(length));
    ObjectTag tag;
    if (!readObjectTag(stream, &tag)) return false;
    stream.moveTo(tag.end);
    int32_t tagLength = 0;
    if (stream.readRecordHeader(&tagLength) != kLongPathTag || tagLength < 2) return false;
    if (tagLength > stream.remaining()) return false;
    const int32_t tagEnd = stream.position() + tagLength;
    const int32_t n = stream.readU16();
    if (stream.overran() || int64_t(stream.position()) + n > tagEnd) return false;
    text->assign(reinterpret_cast<const char*>(stream.take(n)), size_t(n));
    return true;
}

// ---- Folders of a domain

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && startsWithIgnoringAsciiCase(text, prefix);
}

// The folders content may not list or remove: the one two levels above the
// player's own objects, and the settings pages of the settings domain.
bool isProtectedFolder(SharedObjectList& list, const std::string& folder) {
    CorePlayer* player = list.player();
    if (!player) return true;
    SharedObjectPathRequest request;
    request.context = player->rootSecurityContext();
    request.name = "dummy";
    SharedObjectPaths own;
    if (request.context && buildSharedObjectPaths(list, request, &own)) {
        for (const std::string* path : {&own.storePath, &own.documentsPath}) {
            const std::string above = folderOf(folderOf(*path));
            if (!above.empty() && equalsIgnoringAsciiCase(above, folder)) return true;
        }
    }
    for (const std::string* root : {&list.storeRoot(), &list.documentsRoot()}) {
        if (!startsWithNoCase(folder, *root)) continue;
        std::string rest = folder.substr(root->size());
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        const size_t slash = rest.find('/');
        const std::string host = rest.substr(0, slash);
        const std::string after = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        if (isSettingsDomainHost(host) && startsWithIgnoringAsciiCase(after, sharedObjectProtectedPrefix()))
            return true;
    }
    return false;
}

int64_t usageOf(CTFileManager* files, const std::string& folder, const char* leaveOut, bool recursive) {
    int64_t total = 0;
    FolderEntry entry;
    CTFolderListing* listing = files->openFolderListing(folder.c_str(), &entry);
    if (!listing) return 0;
    do {
        const std::string path = folder + "/" + entry.name.utf8();
        if (entry.kind == FolderEntry::kFolder && !files->isSymbolicLink(path.c_str())) {
            if (recursive) total += usageOf(files, path, leaveOut, recursive);
        } else if (entry.kind == FolderEntry::kFile || entry.kind == FolderEntry::kFolder) {
            if (leaveOut && equalsIgnoringAsciiCase(path, leaveOut)) continue;
            uint64_t size = 0;
            if (files->getFileSize(path.c_str(), &size)) total += int64_t(size);
        }
    } while (files->nextFolderEntry(listing, &entry));
    files->closeFolderListing(listing);
    return total;
}

bool removeTree(CTFileManager* files, const std::string& folder, bool recursive) {
    bool result = false;
    FolderEntry entry;
    if (CTFolderListing* listing = files->openFolderListing(folder.c_str(), &entry)) {
        do {
            const std::string path = folder + "/" + entry.name.utf8();
            // A link is removed itself, never what it leads to.
            if (entry.kind == FolderEntry::kFolder && !files->isSymbolicLink(path.c_str())) {
                if (recursive) result |= removeTree(files, path, recursive);
            } else if (entry.kind == FolderEntry::kFile || entry.kind == FolderEntry::kFolder) {
                result |= files->deleteFile(path.c_str());
            }
        } while (files->nextFolderEntry(listing, &entry));
        files->closeFolderListing(listing);
    }
    result |= files->removeEntry(folder.c_str());
    return result;
}

// The domain folders of a URL (or of both local sandboxes), by calling
// visit with each built set of paths.
template <class Visit>
void forDomainFolders(SharedObjectList& list, const SecurityContext* context, const std::string& url,
                      Visit&& visit) {
    if (url == "file:///" || (context && context->sandboxType() != 0)) {
        for (const char* local : {"file:///local", "file:///localWithNet"}) {
            SharedObjectPathRequest request;
            request.context = context;
            request.urlOverride = local;
            request.name = "dummy";
            SharedObjectPaths paths;
            if (buildSharedObjectPaths(list, request, &paths)) visit(paths);
        }
        return;
    }
    SharedObjectPathRequest request;
    request.context = context;
    request.urlOverride = url.c_str();
    request.name = "dummy";
    SharedObjectPaths paths;
    if (buildSharedObjectPaths(list, request, &paths)) visit(paths);
}

} // namespace

int64_t directoryUsage(SharedObjectList& list, const std::string& folder, const char* leaveOut,
                       bool recursive) {
    CorePlayer* player = list.player();
    CTFileManager* files = player ? player->fileManager() : nullptr;
    if (!files || folder.empty() || isProtectedFolder(list, folder)) return 0;
    return usageOf(files, folder, leaveOut, recursive);
}

bool removeDirectoryTree(SharedObjectList& list, const std::string& folder, bool recursive) {
    CorePlayer* player = list.player();
    CTFileManager* files = player ? player->fileManager() : nullptr;
    if (!files || folder.empty() || isProtectedFolder(list, folder)) return false;
    return removeTree(files, folder, recursive);
}

void deleteAllForUrl(SharedObjectList& list, const SecurityContext* context, const std::string& url) {
    forDomainFolders(list, context, url, [&](const SharedObjectPaths& paths) {
        removeDirectoryTree(list, paths.documentsDomainFolder, true);
        removeDirectoryTree(list, paths.storeDomainFolder, true);
        // The open objects of the domain are written again by their next
        // flush.
        for (SharedObjectCore* object = list.first(); object; object = object->next)
            if (equalsIgnoringAsciiCase(object->paths.storeDomainFolder, paths.storeDomainFolder)) {
                object->locallyChanged = true;
                object->paths.existingPath.clear();
            }
    });
}

int32_t diskUsageForUrl(SharedObjectList& list, const SecurityContext* context, const std::string& url) {
    int64_t total = 0;
    forDomainFolders(list, context, url, [&](const SharedObjectPaths& paths) {
        total += directoryUsage(list, paths.storeDomainFolder, nullptr, true);
    });
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

} // namespace player::sharedobjects
