#include "player/storage/FileJob.h"

#include <utility>

#include "player/foundation/CTFileManager.h"
#include "player/foundation/WorkerRunContext.h"

namespace player {

namespace {

// The canonical form of a path, built a component at a time so that a link
// anywhere along it is resolved; what does not exist yet (a destination)
// is kept as it is written.
std::string canonicalOf(CTFileManager* files, const char* path) {
    std::string current = "/";
    std::string text = path;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            const size_t cut = current.find_last_of('/');
            current = cut == 0 || cut == std::string::npos ? "/" : current.substr(0, cut);
            continue;
        }
        std::string candidate = current == "/" ? "/" + part : current + "/" + part;
        VantelFileString resolved = VantelFileString::fromUtf8(candidate.c_str());
        if (canonicalizePathFully(files, &resolved) && resolved.utf8() && resolved.utf8()[0] == '/')
            candidate = resolved.utf8();
        while (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
        current = candidate;
    }
    return current;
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
