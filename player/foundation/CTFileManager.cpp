#include "player/foundation/CTFileManager.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gc/SystemAlloc.h"
#include "host/corefoundation/HostCFString.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/FileHandle.h"
#include "host/foundation/FileManager.h"
#include "host/foundation/FileURL.h"
#include "player/foundation/CStringUtils.h"

namespace player {

using HostFiles = hostfoundation::FileManager;
using Directory = hostfoundation::FileManager::Directory;

bool isValidOpenFlags(uint32_t flags) {
    if (!(flags & (kOpenRead | kOpenWrite))) return false;
    if ((flags & (kOpenCreate | kOpenTruncate | kOpenAtEnd | kOpenTempName)) && !(flags & kOpenWrite))
        return false;
    return (flags & ~0xF3u) == 0;
}

int32_t clampToUint32(int64_t value, uint32_t* out) {
    if (value < 0) {
        *out = 0;
        return 1;
    }
    if (value > int64_t(0xFFFFFFFFu)) {
        *out = 0xFFFFFFFFu;
        return 1;
    }
    *out = uint32_t(value);
    return 0;
}

namespace {

std::string pathText(const char* s) {
    return s ? s : "";
}

bool somethingAt(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool existsFollowed(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool folderAt(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string normalized(const std::string& utf8) {
    std::string out;
    return hostcf::normalizeToFormC(utf8, &out) ? out : utf8;
}

// The part before the last "/" ("" without one, "/" for a top entry).
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string base = currentFolder();
    return base == "/" ? "/" + path : base + "/" + path;
}

// A leading "~" is the home folder.
std::string expandTilde(const std::string& path) {
    if (path == "~") return HostFiles::homeDirectory();
    if (path.compare(0, 2, "~/") == 0) return HostFiles::homeDirectory() + path.substr(1);
    return path;
}

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// The path with every symbolic link along it resolved (the last one only
// when followLast), "." and ".." applied to what they follow, as the file
// system would walk it; components that do not exist are taken as they
// stand. False for a loop of links.
bool resolvePhysical(const std::string& path, bool followLast, std::string* out) {
    std::vector<std::string> pending = componentsOf(absolutePath(path));
    std::vector<std::string> stack(pending.rbegin(), pending.rend());
    std::string current;
    int links = 0;
    while (!stack.empty()) {
        std::string component = std::move(stack.back());
        stack.pop_back();
        if (component == ".") continue;
        if (component == "..") {
            size_t slash = current.rfind('/');
            current.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        std::string candidate = current + "/" + component;
        struct stat st;
        if ((!stack.empty() || followLast) && ::lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (++links > 40) return false;
            std::vector<char> target(4097);
            ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size() - 1);
            if (n < 0) return false;
            std::string link(target.data(), size_t(n));
            if (!link.empty() && link[0] == '/') current.clear();
            std::vector<std::string> parts = componentsOf(link);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) stack.push_back(*it);
            continue;
        }
        current = std::move(candidate);
    }
    *out = current.empty() ? "/" : current;
    return true;
}

bool isInside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

} // namespace

// ---- Listings

struct CTFolderListing::Enumerator {
    std::unique_ptr<HostFiles::DirectoryEnumerator> entries;
    std::string folder;
};

CTFolderListing::~CTFolderListing() = default;

bool CTFolderListing::next(FolderEntry* out) {
    std::string name;
    if (!enumerator_ || !enumerator_->entries->next(&name)) return false;
    out->name.assignUtf8(normalized(name).c_str());
    out->kind = folderAt(enumerator_->folder + "/" + name) ? FolderEntry::kFolder : FolderEntry::kFile;
    return true;
}

// ---- The manager

CTFileManager::CTFileManager(Reach reach) : reach_(reach) {}

CTFileManager::~CTFileManager() = default;

bool CTFileManager::admits(const char* path, bool forWriting, bool followLast) {
    if (reach_ == kEverywhere) return true;
    std::string root, resolved;
    return admitsUnder(path, forWriting, followLast, &root, &resolved);
}

bool CTFileManager::admitsUnder(const char* path, bool forWriting, bool followLast, std::string* root,
                                std::string* resolved) {
    if (!path || !*path) return fail(kIllegalPath);
    if (!resolvePhysical(path, followLast, resolved) ||
        !resolvePhysical(HostFiles::sandboxRoot(), true, root))
        return fail(kAccessDenied);
    if (isInside(*resolved, *root)) return true;
    if (!forWriting) {
        const std::string& bundle = hostfoundation::Bundle::main().bundlePath();
        if (!bundle.empty() && resolvePhysical(bundle, true, root) && isInside(*resolved, *root)) return true;
    }
    return fail(kAccessDenied);
}

CTFile* CTFileManager::openSandboxed(const std::string& path, const std::string& actual, uint32_t flags) {
    const bool reading = flags & kOpenRead, writing = flags & kOpenWrite;
    std::string root, resolved;
    if (!admitsUnder(actual.c_str(), writing, true, &root, &resolved)) return nullptr;
    const std::string relative = root == "/" ? resolved : resolved.substr(root.size());
    using Access = hostfoundation::FileHandle::Access;
    int error = 0;
    auto handle = hostfoundation::FileHandle::openBeneath(root, relative,
                                                          reading && writing ? Access::ReadWrite
                                                          : writing          ? Access::Write
                                                                             : Access::Read,
                                                          (flags & kOpenCreate) != 0,
                                                          (flags & kOpenTruncate) != 0, &error);
    if (!handle) {
        switch (error) {
        case ENOENT:
            lastError_ = (flags & kOpenCreate) ? kFileIOError : kDoesNotExist;
            break;
        case EISDIR:
            break; // a folder gives no file handle
        case ELOOP:
        case ENOTDIR:
        case EACCES:
        case EPERM:
            // A link where the check found none: the path changed under it.
            lastError_ = kAccessDenied;
            break;
        default:
            lastError_ = mapErrno(error);
            break;
        }
        return nullptr;
    }
    struct stat st;
    if (::fstat(handle->descriptor(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    uint64_t end = 0;
    if (!handle->seekToEnd(&end, &error)) {
        lastError_ = mapErrno(error);
        return nullptr;
    }
    return new CTFile(this, std::move(handle), path.c_str(), end);
}

bool CTFileManager::folderResult(const std::string& path, bool normalize, VantelFileString* out) {
    if (path.empty()) return false;
    out->assignUtf8(normalize ? normalized(path).c_str() : path.c_str());
    return true;
}

bool CTFileManager::getLogsFolder(VantelFileString* out) {
    if (!getDocumentsFolder(out)) return false;
    out->appendPathText("Logs");
    return createFolderPath(out->utf8());
}

CTFile* CTFileManager::openTemporaryFile() {
    CTFile* file = openRoutine("", kOpenTempName | kOpenCreate | kOpenRead | kOpenWrite);
    if (file) file->setDeleteOnClose(true);
    return file;
}

IVantelFileAppendOnly* CTFileManager::openForAppend(const char* path, int32_t truncate) {
    CTFile* file = openRoutine(path, truncate == 1 ? 0x72 : 0x52);
    return file ? file->appendFace() : nullptr;
}

IVantelFileReadOnly* CTFileManager::openForReading(const char* path) {
    CTFile* file = openRoutine(path, kOpenRead);
    return file ? file->readFace() : nullptr;
}

bool CTFileManager::exists(const char* path) {
    return admits(path, false) && existsFollowed(pathText(path));
}

bool CTFileManager::getFileSize(const char* path, uint64_t* out) {
    if (!admits(path, false)) return false;
    HostFiles::Attributes attributes;
    int error = 0;
    if (!path || !HostFiles::attributesOfItem(path, true, &attributes, &error)) return false;
    *out = attributes.size;
    return true;
}

bool CTFileManager::deleteFile(const char* path) {
    if (!admits(path, true, false)) return false;
    if (!path || ::unlink(path) != 0) return fail(mapErrno(path ? errno : ENOENT));
    return true;
}

bool CTFileManager::replaceFile(const char* target, const char* source) {
    std::string to = pathText(target), from = pathText(source);
    if (to.empty() || from.empty()) return false;
    if (!admits(from.c_str(), true, false) || !admits(to.c_str(), true, false)) return false;
    int error = 0;
    if (!HostFiles::replaceItem(from, to, &error)) return fail(mapPosixError(error));
    return true;
}

bool CTFileManager::movePath(const char* newPath, const char* sourcePath) {
    std::string to = pathText(newPath), from = pathText(sourcePath);
    if (to.empty() || from.empty()) return false;
    if (to.find('/') == std::string::npos) {
        std::string folder = folderOf(from);
        if (!folder.empty()) to = (folder == "/" ? "" : folder) + "/" + to;
    }
    if (!admits(from.c_str(), true, false) || !admits(to.c_str(), true, false)) return false;
    int error = 0;
    if (!HostFiles::moveItem(from, to, &error)) return fail(mapPosixError(error));
    return true;
}

bool CTFileManager::getFileTimes(const char* path, double* creationMs, double* modificationMs) {
    if (!admits(path, false)) return false;
    HostFiles::Attributes attributes;
    int error = 0;
    if (!path || !HostFiles::attributesOfItem(path, true, &attributes, &error)) return fail(kDoesNotExist);
    *modificationMs = attributes.modificationSeconds * 1000;
    *creationMs =
        (attributes.hasCreationDate ? attributes.creationSeconds : attributes.modificationSeconds) * 1000;
    return true;
}

int32_t CTFileManager::getAccess(const char* path) {
    if (!admits(path, false) || !existsFollowed(pathText(path))) return 0;
    bool readable = ::access(path, R_OK) == 0;
    // A query, not a failure: the refusal of writing leaves no error.
    const int32_t kept = lastError_;
    bool writable = ::access(path, W_OK) == 0 && admits(path, true);
    lastError_ = kept;
    if (!readable) return 1;
    return writable ? 3 : 2;
}

CTFolderListing* CTFileManager::openFolderListing(const char* path, FolderEntry* first) {
    if (!admits(path, false) || !existsFollowed(pathText(path))) return nullptr;
    int error = 0;
    auto entries = HostFiles::DirectoryEnumerator::open(path, &error);
    if (!entries) return nullptr;
    auto* listing = new CTFolderListing();
    listing->enumerator_ = std::make_unique<CTFolderListing::Enumerator>();
    listing->enumerator_->entries = std::move(entries);
    listing->enumerator_->folder = path;
    if (!listing->next(first)) {
        delete listing;
        return nullptr;
    }
    return listing;
}

bool CTFileManager::nextFolderEntry(CTFolderListing* listing, FolderEntry* out) {
    return listing && listing->next(out);
}

bool CTFileManager::closeFolderListing(CTFolderListing* listing) {
    delete listing;
    return true;
}

bool CTFileManager::getDocumentsFolder(VantelFileString* out) {
    return folderResult(HostFiles::searchPathForDirectories(Directory::Documents, true).front(), true, out);
}

bool CTFileManager::getPlayerTempFolder(VantelFileString* out) {
    if (!getSystemTempFolder(out)) return false;
    out->appendPathText(".corvane");
    out->appendPathText("Vantel_Player");
    return true;
}

bool CTFileManager::toPlatformPath(const char* path, VantelFileString* out) {
    out->assignUtf8(path ? path : "");
    return true;
}

bool CTFileManager::createFolderPath(const char* path) {
    std::string target = pathText(path);
    if (target.empty()) return false;
    if (!admits(path, true)) return false;
    if (existsFollowed(target)) return folderAt(target);
    const bool absolute = target[0] == '/';
    std::string prefix;
    for (const std::string& component : componentsOf(target)) {
        const std::string parent = prefix.empty() ? (absolute ? "/" : ".") : prefix;
        prefix = prefix.empty() ? (absolute ? "/" : "") + component : prefix + "/" + component;
        struct stat st;
        if (::stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        int error = 0;
        if (!HostFiles::createDirectory(prefix, &error)) return fail(mapPosixError(error));
        // The new folder takes its parent's owner, group and permissions;
        // what cannot be copied is left as made.
        HostFiles::Attributes attributes;
        if (HostFiles::attributesOfItem(parent, true, &attributes, &error)) {
            HostFiles::setOwnerAndPermissions(prefix, attributes.ownerId, attributes.groupId, -1, &error);
            HostFiles::setOwnerAndPermissions(prefix, -1, -1, attributes.permissions, &error);
        }
    }
    return true;
}

bool CTFileManager::removeEntry(const char* path) {
    if (!admits(path, true, false)) return false;
    struct stat st;
    int r = path && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode) ? ::unlink(path)
            : path                                                 ? ::rmdir(path)
                                                                   : -1;
    if (r != 0) return fail(mapErrno(path ? errno : ENOENT));
    return true;
}

bool CTFileManager::getHomeFolder(VantelFileString* out) {
    return folderResult(HostFiles::homeDirectory(), true, out);
}

void CTFileManager::configure(uint32_t) {}

bool CTFileManager::setDownloadedMark(const char*, const char*, const char*, int32_t) {
    return true;
}

bool CTFileManager::getDownloadedMark(const char*) {
    return false;
}

bool CTFileManager::isDirectory(const char* path) {
    return admits(path, false) && folderAt(pathText(path));
}

bool CTFileManager::deleteFolderTree(const char* path) {
    if (!admits(path, true, false)) return false;
    if (!somethingAt(pathText(path))) return fail(kDoesNotExist);
    int error = 0;
    if (!HostFiles::removeItem(path, &error)) return fail(mapPosixError(error));
    return true;
}

bool CTFileManager::getVolumeSpace(const char* path, double* freeBytes, double* totalBytes) {
    if (!admits(path, false)) return false;
    struct statvfs vs;
    if (!path || ::statvfs(path, &vs) != 0) return false;
    *freeBytes = double(vs.f_bavail) * double(vs.f_frsize);
    *totalBytes = double(vs.f_blocks) * double(vs.f_frsize);
    return true;
}

bool CTFileManager::getFileLength(const char* path, uint64_t* out) {
    if (IVantelFileReadOnly* file = openForReading(path)) {
        file->getLength(out);
        delete file;
        return true;
    }
    if (isDirectory(path)) {
        *out = 0;
        return true;
    }
    return false;
}

bool CTFileManager::pathToUrl(const char* path, VantelString* url) {
    // A relative path is taken from the current folder: "file://" before it
    // would make its first component a host.
    std::string absolute = absolutePath(expandTilde(pathText(path)));
    std::string escaped =
        "file://" + hostfoundation::addPercentEscapes(absolute, hostfoundation::kURLReservedCharacters);
    url->assign(escaped.c_str());
    return true;
}

bool CTFileManager::pathToFileUrl(const char* path, VantelString* url) {
    std::string absolute = absolutePath(expandTilde(pathText(path)));
    std::string result = "file://" + hostfoundation::escapeFileSystemPath(absolute);
    if (result != "file://localhost/" && result != "file://" && result != "file:///" && result.back() == '/')
        result.pop_back();
    url->assign(result.c_str());
    return true;
}

namespace {

void replaceAll(std::string* s, const std::string& from, const std::string& to) {
    for (size_t at = s->find(from); at != std::string::npos; at = s->find(from, at + to.size()))
        s->replace(at, from.size(), to);
}

} // namespace

bool CTFileManager::urlToPath(const char* url, VantelFileString* path) {
    std::string t = pathText(url);
    if (t.find('%') != std::string::npos && !hostfoundation::replacePercentEscapes(t, &t)) return false;
    std::string escaped = hostfoundation::addPercentEscapes(t, hostfoundation::kURLReservedCharacters);
    replaceAll(&escaped, "%3A//", "://");
    std::string result;
    if (!hostfoundation::urlPath(escaped, &result)) return false;
    path->assignUtf8(result.c_str());
    return true;
}

bool CTFileManager::urlToPathKeepQuery(const char* url, VantelFileString* path) {
    std::string t = pathText(url);
    if (t.find('%') != std::string::npos && !hostfoundation::replacePercentEscapes(t, &t)) return false;
    std::string escaped = hostfoundation::addPercentEscapes(t);
    replaceAll(&escaped, "?", "%3F");
    std::string result;
    if (!hostfoundation::urlPath(escaped, &result)) return false;
    path->assignUtf8(result.c_str());
    return true;
}

bool CTFileManager::isHidden(const char* path) {
    if (!admits(path, false)) return false;
    if (!existsFollowed(pathText(path))) return fail(kDoesNotExist);
    return lastComponentOf(path).compare(0, 1, ".") == 0;
}

bool CTFileManager::isPackage(const char*) {
    return false;
}

bool CTFileManager::isSymbolicLink(const char* path) {
    if (!admits(path, false, false)) return false;
    struct stat st;
    return path && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool CTFileManager::createSymbolicLink(const char* target, const char* linkPath) {
    if (!admits(linkPath, true, false)) return false;
    if (!target || !linkPath || ::symlink(target, linkPath) != 0)
        return fail(mapErrno(target && linkPath ? errno : EINVAL));
    return true;
}

bool CTFileManager::readSymbolicLink(const char* path, VantelFileString* target) {
    if (!admits(path, false, false)) return false;
    if (!path) return fail(kDoesNotExist);
    // The whole target, however long (a fixed buffer would cut it).
    std::vector<char> buffer(1025);
    for (;;) {
        ssize_t n = ::readlink(path, buffer.data(), buffer.size());
        if (n < 0) return fail(mapErrno(errno));
        if (size_t(n) < buffer.size()) {
            target->assignUtf8(std::string(buffer.data(), size_t(n)).c_str());
            return true;
        }
        buffer.resize(buffer.size() * 4);
    }
}

CTFile* CTFileManager::openFile(const char* path, uint32_t flags) {
    if (!isValidOpenFlags(flags)) return nullptr;
    if (!(flags & kOpenTempName) && admits(path, (flags & kOpenWrite) != 0) && folderAt(pathText(path))) {
        lastError_ = kNotAFile;
        return nullptr;
    }
    return openRoutine(path, flags);
}

CTFile* CTFileManager::openRoutine(const char* given, uint32_t flags) {
    std::string path = pathText(given);
    if (!isValidOpenFlags(flags)) return nullptr;
    if (flags & kOpenTempName) {
        VantelFileString temp;
        if (!makeTempName(&temp)) return nullptr;
        path = temp.utf8();
    }
    const bool reading = flags & kOpenRead, writing = flags & kOpenWrite;
    if (!admits(path.c_str(), writing)) return nullptr;
    int error = 0;
    const bool sandboxed = reach_ == kSandbox;
    if (!sandboxed && existsFollowed(path) && (flags & kOpenTruncate)) {
        auto cutter =
            hostfoundation::FileHandle::open(path, hostfoundation::FileHandle::Access::Write, &error);
        if (cutter) cutter->truncateAtOffset(0, &error);
    }
    std::string actual = path;
    if (!existsFollowed(actual) && reading && !writing) {
        VantelFileString converted;
        resolveColonPath(actual.c_str(), &converted);
        actual = converted.utf8();
        if (!admits(actual.c_str(), false)) return nullptr;
    }
    if (sandboxed) return openSandboxed(path, actual, flags);
    if ((flags & kOpenCreate) && !existsFollowed(actual) && !HostFiles::createFile(actual, &error) &&
        error != EEXIST) {
        lastError_ = kFileIOError;
        return nullptr;
    }
    if (!existsFollowed(actual)) {
        lastError_ = kDoesNotExist;
        return nullptr;
    }
    // A folder gives no file handle.
    if (folderAt(actual)) return nullptr;
    using Access = hostfoundation::FileHandle::Access;
    auto handle = hostfoundation::FileHandle::open(actual,
                                                   reading && writing ? Access::ReadWrite
                                                   : writing          ? Access::Write
                                                                      : Access::Read,
                                                   &error);
    if (!handle) {
        bool allowed = (!reading || ::access(actual.c_str(), R_OK) == 0) &&
                       (!writing || ::access(actual.c_str(), W_OK) == 0);
        if (!allowed) lastError_ = kAccessDenied;
        return nullptr;
    }
    uint64_t end = 0;
    if (!handle->seekToEnd(&end, &error)) {
        lastError_ = mapErrno(error);
        return nullptr;
    }
    return new CTFile(this, std::move(handle), path.c_str(), end);
}

bool CTFileManager::getUserFolder(VantelFileString* out) {
    return getHomeFolder(out);
}

bool CTFileManager::getDesktopFolder(VantelFileString* out) {
    return folderResult(HostFiles::searchPathForDirectories(Directory::Desktop, true).front(), true, out);
}

bool CTFileManager::getDocumentsFolderForScript(VantelFileString* out) {
    return getDocumentsFolder(out);
}

bool CTFileManager::getApplicationSupportFolder(VantelFileString* out) {
    return folderResult(HostFiles::searchPathForDirectories(Directory::ApplicationSupport, true).front(),
                        true, out);
}

bool CTFileManager::getApplicationResourceFolder(VantelFileString*) {
    return false;
}

bool CTFileManager::tempEntry(const std::string& folder, bool folderEntry, VantelFileString* out) {
    if (folder.empty()) return fail(kFileIOError);
    if (!admits(folder.c_str(), true)) return false;
    std::string made;
    int error = 0;
    std::string pattern = folder + (folder.back() == '/' ? "" : "/") + "VantelTmp.XXXXXX";
    bool ok = folderEntry ? HostFiles::makeTemporaryFolder(pattern, &made, &error)
                          : HostFiles::makeTemporaryFile(pattern, &made, &error);
    if (!ok) return fail(kFileIOError);
    out->assignUtf8(made.c_str());
    return true;
}

bool CTFileManager::createTempFile(VantelFileString* out) {
    VantelFileString folder;
    if (!getSystemTempFolder(&folder)) return fail(kFileIOError);
    return tempEntry(folder.utf8(), false, out);
}

bool CTFileManager::createTempFolder(VantelFileString* out) {
    VantelFileString folder;
    if (!getSystemTempFolder(&folder)) return fail(kFileIOError);
    return tempEntry(folder.utf8(), true, out);
}

bool CTFileManager::copyOrMove(const char* source, const char* destination, int32_t overwrite, bool move) {
    std::string from = pathText(source), to = pathText(destination);
    if (from.empty() || to.empty()) return false;
    if (!admits(source, move, false) || !admits(destination, true, false)) return false;
    if (!somethingAt(from)) return fail(kDoesNotExist);
    // Replacing a folder that holds the source, or copying a folder into
    // itself, would destroy the source or never end.
    std::string resolvedFrom, resolvedTo;
    if (resolvePhysical(from, false, &resolvedFrom) && resolvePhysical(to, false, &resolvedTo) &&
        (isInside(resolvedFrom, resolvedTo) || isInside(resolvedTo, resolvedFrom)))
        return fail(kOverwritesContainer);
    if (overwrite == 1) {
        if (folderAt(to) && !isSymbolicLink(destination))
            deleteFolderTree(destination);
        else if (somethingAt(to))
            deleteFile(destination);
    }
    if (somethingAt(to)) return fail(kCannotDelete);
    std::string parent = folderOf(to);
    if (!parent.empty() && !createFolderPath(parent.c_str())) return false;
    int error = 0;
    bool ok = move ? HostFiles::moveItem(from, to, &error) : HostFiles::copyItem(from, to, &error);
    if (!ok) return fail(mapPosixError(error));
    return true;
}

bool CTFileManager::copyPath(const char* source, const char* destination, int32_t overwrite) {
    return copyOrMove(source, destination, overwrite, false);
}

bool CTFileManager::movePathTo(const char* source, const char* destination, int32_t overwrite) {
    return copyOrMove(source, destination, overwrite, true);
}

bool CTFileManager::moveToTrash(const char* path) {
    if (!admits(path, true, false)) return false;
    if (!somethingAt(pathText(path))) return fail(kDoesNotExist);
    int error = 0;
    HostFiles::removeItem(path, &error);
    return !somethingAt(path);
}

CTRootListing* CTFileManager::openRootListing(FolderEntry* first) {
    first->kind = FolderEntry::kFolder;
    first->name.assignUtf8("/");
    return new CTRootListing();
}

namespace {

// Expands "~", drops "." and empty components and applies ".." to what it
// follows (nothing above the root).
std::string standardized(const std::string& path) {
    std::string p = expandTilde(path);
    bool absolute = !p.empty() && p[0] == '/';
    std::vector<std::string> kept;
    for (const std::string& c : componentsOf(p)) {
        if (c == ".") continue;
        if (c == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        if (c == ".." && absolute) continue;
        kept.push_back(c);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
    return out.empty() ? "." : out;
}

} // namespace

bool CTFileManager::canonicalizePath(VantelFileString* path) {
    std::string p = path->utf8();
    if (!admits(p.c_str(), false, false)) return false;
    if (isSymbolicLink(p.c_str())) {
        VantelFileString target;
        if (!readSymbolicLink(p.c_str(), &target)) return false;
        std::string t = target.utf8();
        if (t.empty() || t[0] != '/') t = folderOf(p) + "/" + t;
        path->assignUtf8(normalized(t).c_str());
        return true;
    }
    std::string standard = standardized(p);
    std::vector<std::string> parts = componentsOf(standard);
    std::string rebuilt = standard[0] == '/' ? "/" : "";
    size_t firstIndex = 0;
    if (rebuilt.empty() && !parts.empty()) {
        rebuilt = parts[0];
        firstIndex = 1;
    }
    for (size_t i = firstIndex; i < parts.size(); ++i) {
        std::string folder = rebuilt;
        std::string candidate = (rebuilt == "/" ? "/" : rebuilt + "/") + parts[i];
        if (somethingAt(candidate)) {
            rebuilt = candidate;
            continue;
        }
        // No entry of that exact name: one whose name differs only in case.
        int error = 0;
        auto entries = HostFiles::DirectoryEnumerator::open(folder.empty() ? "." : folder, &error);
        std::string name, match;
        while (entries && entries->next(&name))
            if (equalsNoCase(name.c_str(), parts[i].c_str())) {
                match = name;
                break;
            }
        if (match.empty()) return false;
        rebuilt = (rebuilt == "/" ? "/" : rebuilt + "/") + match;
    }
    path->assignUtf8(normalized(rebuilt).c_str());
    return true;
}

bool CTFileManager::getFreeSpace(const char* path, double* freeBytes) {
    double total = 0;
    return getVolumeSpace(path, freeBytes, &total);
}

bool CTFileManager::openWithDefaultApplication(const char*) {
    return false;
}

bool CTFileManager::isBlacklisted(const char*) {
    return false;
}

bool CTFileManager::toDatabasePath(const char* path, VantelFileString* out) {
    out->assignUtf8(path ? path : "");
    return true;
}

int32_t CTFileManager::getLastError() {
    return lastError_;
}

const char* CTFileManager::toNativePath(const char* path) {
    return path;
}

bool CTFileManager::redirectStandardError(const char* path, int32_t truncate) {
    if (!path || !admits(path, true)) return false;
    return std::freopen(path, truncate ? "w" : "a", stderr) != nullptr;
}

uint32_t CTFileManager::getCreatorCode(const char* path) {
    if (!admits(path, false)) return 0;
    HostFiles::Attributes attributes;
    int error = 0;
    if (!path || !HostFiles::attributesOfItem(path, true, &attributes, &error)) {
        lastError_ = kDoesNotExist;
        return 0;
    }
    return 0;
}

bool CTFileManager::createTempFileIn(const char* folder, VantelFileString* out) {
    if (!createFolderPath(folder)) return false;
    return tempEntry(pathText(folder), false, out);
}

bool CTFileManager::createTempFolderIn(const char* folder, VantelFileString* out) {
    return tempEntry(pathText(folder), true, out);
}

bool CTFileManager::getCachesFolder(VantelFileString* out) {
    return folderResult(HostFiles::searchPathForDirectories(Directory::Caches, true).front(), true, out);
}

void CTFileManager::setLastError(int32_t error) {
    lastError_ = error;
}

bool CTFileManager::makeTempName(VantelFileString* out) {
    VantelFileString folder;
    if (!getSystemTempFolder(&folder)) return false;
    std::string made;
    int error = 0;
    if (!HostFiles::makeTemporaryFile(std::string(folder.utf8()) + "/temp.XXXXXX", &made, &error))
        return false;
    out->assignUtf8(made.c_str());
    return true;
}

bool CTFileManager::getSystemTempFolder(VantelFileString* out) {
    // The sandbox's own temporary folder, made when missing.
    return folderResult(HostFiles::directory(Directory::Temporary), false, out);
}

// ---- Routines called directly

bool CTFileManager::bundlePath(VantelFileString* out) {
    out->assignUtf8(hostfoundation::Bundle::main().bundlePath().c_str());
    return true;
}

bool CTFileManager::setExcludedFromBackup(const char* path, bool exclude) {
    if (!admits(path, true)) return false;
    int error = 0;
    return HostFiles::setExcludedFromBackup(absolutePath(expandTilde(pathText(path))), exclude, &error);
}

bool CTFileManager::isExcludedFromBackup(const char* path) {
    if (!admits(path, false)) return false;
    bool excluded = false;
    int error = 0;
    return HostFiles::excludedFromBackup(absolutePath(expandTilde(pathText(path))), &excluded, &error) &&
           excluded;
}

bool CTFileManager::linkContentFileAlias(const char* objectPath) {
    std::string folder = folderOf(pathText(objectPath));
    if (folder.empty() || somethingAt(folder)) return false;
    std::string name = lastComponentOf(folder);
    auto& bundle = hostfoundation::Bundle::main();
    if (const hostfoundation::PropertyValue* initial =
            bundle.objectForInfoDictionaryKey("CTInitialWindowContent"))
        if (const std::string* content = initial->string())
            if (lastComponentOf(*content) != name) return false;
    std::string target = folderOf(folder) + "/" + bundle.executableName() + ".qvf";
    if (!existsFollowed(target)) return false;
    return createSymbolicLink(target.c_str(), folder.c_str());
}

bool CTFileManager::resolveColonPath(const char* path, VantelFileString* out) {
    std::string p = pathText(path);
    size_t stretch = p.find('/');
    size_t colon = p.substr(0, stretch).find(':');
    out->assignUtf8(p.c_str());
    if (colon == std::string::npos) return true;
    // "Volume:folder:file": the volume's folder, then each component ("::"
    // climbs one level; a "/" inside a name is a ":" in the POSIX form).
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t next = p.find(':', at);
        parts.push_back(p.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    if (parts.front().empty()) return false;
    std::string posix = "/Volumes/" + parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string part = parts[i];
        if (part.empty()) {
            if (i + 1 < parts.size()) posix += "/..";
            continue;
        }
        for (char& c : part)
            if (c == '/') c = ':';
        posix += "/" + part;
    }
    out->assignUtf8(normalized(posix).c_str());
    return true;
}

bool CTFileManager::startsWithVolumeName(const char* text) {
    if (!text) return false;
    int error = 0;
    auto entries = HostFiles::DirectoryEnumerator::open("/Volumes/", &error);
    if (!entries) return false;
    std::string name;
    while (entries->next(&name))
        if (name[0] != '.' && matchPrefixNoCase(text, name.c_str())) return true;
    return false;
}

bool CTFileManager::configFolder(VantelFileString* out) {
    std::string path;
    const char* root = std::getenv("NIMBRA_USER_ROOT");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (root && *root) {
        path = std::string(root) + "/config";
    } else if (xdg && *xdg == '/') {
        path = std::string(xdg) + "/nimbra";
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return false;
        path = std::string(home) + "/.config/nimbra";
    }
    out->assignUtf8(path.c_str());
    return true;
}

// ---- Helpers over the manager

bool canonicalizePathFully(CTFileManager* files, VantelFileString* path) {
    VantelFileString current(*path);
    for (int pass = 0; pass < 30; ++pass) {
        VantelFileString next(current);
        if (!files->canonicalizePath(&next)) return false;
        if (next.equals(current)) {
            *path = next;
            return true;
        }
        current = next;
    }
    return false;
}

bool ensureParentFolder(CTFileManager* files, const char* path) {
    std::string p = pathText(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return false;
    return files->createFolderPath(slash == 0 ? "/" : p.substr(0, slash).c_str());
}

char* readWholeFile(CTFileManager* files, const char* path, uint32_t* length) {
    IVantelFileReadOnly* file = files->openForReading(path);
    if (!file) return nullptr;
    uint64_t size = 0;
    file->getLength(&size);
    char* data = nullptr;
    if (size < 0xFFFFFFFCu) {
        uint32_t n = uint32_t(size);
        data = static_cast<char*>(HXgc::systemMalloc(size_t(n) + 3));
        uint32_t done = 0;
        while (data && done < n) {
            uint32_t count = 0;
            if (!file->read(data + done, n - done, &count) || count == 0) break;
            done += count;
        }
        if (data && done != n) {
            HXgc::systemFree(data);
            data = nullptr;
        } else if (data) {
            data[n] = data[n + 1] = data[n + 2] = 0;
            *length = n;
        }
    }
    delete file;
    return data;
}

bool readFileExact(CTFileManager* files, const char* path, void* buffer, uint32_t n) {
    IVantelFileReadOnly* file = files->openForReading(path);
    if (!file) return false;
    uint32_t done = 0;
    while (done < n) {
        uint32_t count = 0;
        if (!file->read(static_cast<char*>(buffer) + done, n - done, &count) || count == 0) break;
        done += count;
    }
    delete file;
    return done == n;
}

bool writeWholeFile(CTFileManager* files, const char* path, const void* bytes, uint32_t length,
                    int32_t truncate) {
    IVantelFileAppendOnly* file = files->openForAppend(path, truncate);
    if (!file) return false;
    bool ok = length == 0 || file->append(bytes, length);
    delete file;
    return ok;
}

bool writeLogText(CTFileManager* files, const char* fileName, const char* text, int32_t truncate) {
    size_t n = text ? std::strlen(text) : 0;
    if (n == 0 && !truncate) return false;
    VantelFileString folder;
    if (!fileName || !files->getLogsFolder(&folder)) return false;
    folder.appendPathText(fileName);
    return writeWholeFile(files, folder.utf8(), text, uint32_t(n), truncate) && n > 0;
}

bool findRootFolder(std::string* path) {
    for (int step = 0; step < 30; ++step) {
        std::string p = *path;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        std::string parent = folderOf(p);
        if (parent.empty()) return false;
        if (parent == p) {
            *path = p;
            return true;
        }
        *path = parent;
    }
    return false;
}

} // namespace player
