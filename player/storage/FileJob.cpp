#include "player/storage/FileJob.h"

#include <utility>

#include "player/foundation/CTFileManager.h"
#include "player/foundation/WorkerRunContext.h"

namespace player {

namespace {

// The canonical form of a path, or the path itself when it cannot be had
// (a destination that does not exist yet).
std::string canonicalOf(CTFileManager* files, const char* path) {
    VantelFileString text = VantelFileString::fromUtf8(path);
    canonicalizePathFully(files, &text);
    std::string out = text.utf8() ? text.utf8() : path;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Whether inner is outer or lies inside it, by whole components.
bool holds(const std::string& outer, const std::string& inner) {
    if (inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
    if (inner.size() == outer.size()) return true;
    return outer == "/" || inner[outer.size()] == '/';
}

} // namespace

FileJob::FileJob(Kind k, std::string p, FileJobClient* client)
    : kind(k), path(std::move(p)), client_(client) {
    names.reserve(16);
}

FileJob::~FileJob() {
    // A job that goes without completing still frees its client.
    if (FileJobClient* client = client_.exchange(nullptr)) client->fileJobDropped(*this);
}

bool copyTargetOverlapsSource(CTFileManager* files, const char* source, const char* destination) {
    const std::string from = canonicalOf(files, source);
    const std::string to = canonicalOf(files, destination);
    return holds(to, from) || holds(from, to);
}

void FileJob::run(WorkerRunContext& context) {
    if (isDetached()) return;
    runWith(context.fileManager());
}

void FileJob::runWith(CTFileManager* files) {
    const char* p = path.c_str();
    bool ok = true;
    switch (kind) {
    case kDeleteFile:
        ok = files->deleteFile(p);
        break;
    case kDeleteFolder:
        ok = deleteContents ? files->deleteFolderTree(p) : files->removeEntry(p);
        break;
    case kMoveToTrash:
        ok = files->moveToTrash(p);
        break;
    case kCopy:
    case kMove:
        if (copyTargetOverlapsSource(files, p, destination.c_str())) {
            errorId = kContainmentError;
            return;
        }
        ok = kind == kCopy ? files->copyPath(p, destination.c_str(), overwrite ? 1 : 0)
                           : files->movePathTo(p, destination.c_str(), overwrite ? 1 : 0);
        break;
    case kListing: {
        if (!files->exists(p)) {
            errorId = kMissingError;
            return;
        }
        // Something that is no folder lists as nothing.
        FolderEntry entry;
        CTFolderListing* listing = files->openFolderListing(p, &entry);
        if (!listing) return;
        do {
            if (entry.kind == FolderEntry::kSelfLink || entry.kind == FolderEntry::kParentLink) continue;
            names.emplace_back(entry.name.utf8() ? entry.name.utf8() : "");
        } while (files->nextFolderEntry(listing, &entry));
        files->closeFolderListing(listing);
        return;
    }
    }
    if (!ok) errorId = files->getLastError() ? files->getLastError() : 2038;
}

void FileJob::complete(ASyncPlayer*) {
    FileJobClient* client = client_.exchange(nullptr);
    if (client) client->fileJobDone(*this);
}

} // namespace player
