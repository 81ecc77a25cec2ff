// The file natives: checks first, then the second file manager or a job of
// the player's worker.
#include "api/storage/FileObject.h"

#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ReportingUncaught.h"
#include "player/foundation/BackgroundWorkManager.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/TaskHandlerRegistry.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

enum : int32_t {
    kFileNotAvailableError = 2014,
    kFileMissingError = 3003,
    kNotAFolderError = 3007,
    kContainingFolderError = 3014,
    kBrowseUnsupportedError = 3230,
};

String* fileText(Toplevel* toplevel, const std::string& s) {
    return toplevel->core()->stringFromUTF8(s.data(), int32_t(s.size()));
}

void askPrivilege(ScriptObject* object, const char* name) {
    if (player::PlayerQvmCore* core = playerCoreOf(object)) core->checkApiAvailable(name);
}

ArrayObject* newFileArray(Toplevel* toplevel) {
    return static_cast<ArrayClass*>(toplevel->arrayClass())->newArray();
}

} // namespace

FileObject::FileObject(VTable* ivtable, ScriptObject* prototype) : FileReferenceObject(ivtable, prototype) {}

FileObject::~FileObject() {
    if (pendingJob_) pendingJob_->detach();
    pendingJob_ = nullptr;
    delete pin_;
    pin_ = nullptr;
}

ScriptObject* FileObject::createFor(ClassClosure* cls) {
    askPrivilege(cls, "file");
    return new (allocate(cls->ivtable(), sizeof(FileObject))) FileObject(cls->ivtable(), cls->prototype());
}

player::CTFileManager* FileObject::files() {
    player::PlayerQvmCore* core = playerCoreOf(this);
    if (core && core->player() && core->player()->scriptFileManager())
        return core->player()->scriptFileManager();
    if (!ownFiles_) {
        ownFiles_ = std::make_unique<player::CTFileManager>(player::CTFileManager::kSandbox);
        ownFiles_->configure(player::CTFileManager::kConfigureWord);
    }
    return ownFiles_.get();
}

std::string FileObject::path() {
    player::FileReference* item = record();
    return item ? item->path() : std::string();
}

uint32_t FileObject::permissionFlags() {
    player::FileReference* item = record();
    return item ? item->flags() : 0;
}

bool FileObject::hasPath() {
    player::FileReference* item = record();
    return item && item->hasPath();
}

void FileObject::requirePath() {
    if (!hasPath()) toplevel()->raiseIllegalOperationError(kCallSequenceError);
}

void FileObject::raiseLast() {
    const int32_t error = files()->getLastError();
    toplevel()->raiseIOError(error ? error : 2038);
}

void FileObject::checkRead() {
    requirePath();
    const uint32_t flags = permissionFlags();
    if (flags & kFilePermissionUpload) return;
    if (flags & kFilePermissionTemp) {
        askPrivilege(this, "fileTemp");
    } else if (flags & kFilePermissionLocalStore) {
        askPrivilege(this, "fileAppstore");
    } else if (!(flags & kFilePermissionAppResource)) {
        askPrivilege(this, "fileRead");
    }
}

void FileObject::checkWrite() {
    requirePath();
    const uint32_t flags = permissionFlags();
    if (!(flags & (kFilePermissionUpload | kFilePermissionProgrammatic))) return;
    if (flags & kFilePermissionAppResource) askPrivilege(this, "fileWriteResource");
    if (flags & kFilePermissionTemp) {
        askPrivilege(this, "fileTemp");
    } else if (flags & kFilePermissionLocalStore) {
        askPrivilege(this, "fileAppstore");
    } else {
        askPrivilege(this, "fileWrite");
    }
}

// ---- Information

void FileObject::_setFileInfo(String* pathText, uint32_t flags, uint32_t redline) {
    const std::string p = pathText ? std::string(UTF8StringCopy(pathText).c_str()) : std::string();
    setFileInfo(p, uint8_t(flags));
    redline_ = redline;
}

bool FileObject::_exists() {
    checkRead();
    return files()->exists(path().c_str());
}

bool FileObject::_isDirectory() {
    checkRead();
    return files()->isDirectory(path().c_str());
}

bool FileObject::_isHidden() {
    checkRead();
    return files()->isHidden(path().c_str());
}

bool FileObject::_isPackage() {
    checkRead();
    return files()->isPackage(path().c_str());
}

bool FileObject::_isSymbolicLink() {
    checkRead();
    return files()->isSymbolicLink(path().c_str());
}

String* FileObject::_getCanonicalPath() {
    requirePath();
    player::VantelFileString text = player::VantelFileString::fromUtf8(path().c_str());
    if (!player::canonicalizePathFully(files(), &text)) return fileText(toplevel(), path());
    return fileText(toplevel(), text.utf8() ? text.utf8() : path());
}

bool FileObject::isRegisteredExecutable() {
    return player::isRegisteredExecutablePath(files(), path());
}

// The file's icon: the file system of this device keeps no icon images
// for files, so the icon has no bitmaps.
ScriptObject* FileObject::get_icon() {
    checkRead();
    player::PlayerQvmCore* core = playerCoreOf(this);
    ClassClosure* iconClass = core ? core->playerClass(toplevel(), "vantel.desktop:Icon") : nullptr;
    if (!iconClass) return nullptr;
    Atom argv[1] = {nullObjectAtom};
    ScriptObject* icon = QvmCore::atomToScriptObject(iconClass->construct(0, argv));
    ArrayObject* bitmaps = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    toplevel()->setPublicProperty(icon->atom(), core->internStaticLatin1("bitmaps"), bitmaps->atom());
    return icon;
}

double FileObject::get_spaceAvailable() {
    checkRead();
    double freeBytes = 0;
    return files()->getFreeSpace(path().c_str(), &freeBytes) ? freeBytes : 0;
}

bool FileObject::get_preventBackup() {
    const std::string p = path();
    if (!p.empty() && files()->exists(p.c_str())) return files()->isExcludedFromBackup(p.c_str());
    return preventBackup_;
}

void FileObject::set_preventBackup(bool value) {
    preventBackup_ = value;
    const std::string p = path();
    if (!p.empty() && files()->exists(p.c_str())) files()->setExcludedFromBackup(p.c_str(), value);
}

void FileObject::_openWithDefaultApplication() {
    requirePath();
    if (!files()->openWithDefaultApplication(path().c_str())) raiseLast();
}

bool FileObject::_isBlackListed() {
    return files()->isBlacklisted(path().c_str());
}

bool FileObject::_getDownloadedStatus() {
    return files()->getDownloadedMark(path().c_str());
}

void FileObject::_setDownloadedStatus(bool value) {
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    const std::string origin = context ? context->urlText() : std::string();
    if (!files()->setDownloadedMark(path().c_str(), "", origin.c_str(), value ? 1 : 0)) raiseLast();
}

// ---- Synchronous operations

void FileObject::createDirectory() {
    checkWrite();
    if (!files()->createFolderPath(path().c_str())) raiseLast();
    // A backup exclusion asked for before the folder existed applies now.
    if (preventBackup_ != get_preventBackup()) set_preventBackup(preventBackup_);
}

void FileObject::deleteFile() {
    checkWrite();
    if (!files()->deleteFile(path().c_str())) raiseLast();
}

void FileObject::deleteDirectory(bool deleteContents) {
    checkWrite();
    const std::string p = path();
    const bool ok = deleteContents ? files()->deleteFolderTree(p.c_str()) : files()->removeEntry(p.c_str());
    if (!ok) raiseLast();
}

void FileObject::moveToTrash() {
    checkWrite();
    if (!files()->moveToTrash(path().c_str())) raiseLast();
}

std::string FileObject::destinationOf(FileReferenceObject* destination) {
    if (!destination) toplevel()->raiseNullArgumentError("destination");
    auto* target = dynamic_cast<FileObject*>(destination);
    if (!target || !target->hasPath()) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    return target->path();
}

void FileObject::copyOrMove(FileReferenceObject* destination, bool overwrite, bool move) {
    const std::string to = destinationOf(destination);
    if (move) {
        checkWrite();
    } else {
        checkRead();
    }
    static_cast<FileObject*>(destination)->checkWrite();
    const std::string from = path();
    if (player::copyTargetOverlapsSource(files(), from.c_str(), to.c_str()))
        toplevel()->raiseIOError(kContainingFolderError);
    const bool ok = move ? files()->movePathTo(from.c_str(), to.c_str(), overwrite ? 1 : 0)
                         : files()->copyPath(from.c_str(), to.c_str(), overwrite ? 1 : 0);
    if (!ok) raiseLast();
}

void FileObject::copyTo(FileReferenceObject* destination, bool overwrite) {
    copyOrMove(destination, overwrite, false);
}

void FileObject::moveTo(FileReferenceObject* destination, bool overwrite) {
    copyOrMove(destination, overwrite, true);
}

ScriptObject* FileObject::newChild(const std::string& childPath, uint32_t flags, uint32_t redline) {
    player::PlayerQvmCore* core = playerCoreOf(this);
    ClassClosure* fileClass = core ? core->playerClass(toplevel(), "vantel.filesystem:File") : nullptr;
    if (!fileClass) toplevel()->raiseIllegalOperationError(kFileNotAvailableError);
    Atom argv[1] = {fileClass->atom()};
    auto* child = dynamic_cast<FileObject*>(QvmCore::atomToScriptObject(fileClass->construct(0, argv)));
    if (!child) toplevel()->raiseIllegalOperationError(kFileNotAvailableError);
    child->setFileInfo(childPath, uint8_t(flags));
    child->redline_ = redline;
    return child;
}

ArrayObject* FileObject::getDirectoryListing() {
    checkRead();
    const std::string p = path();
    player::CTFileManager* manager = files();
    if (!manager->exists(p.c_str())) toplevel()->raiseIOError(kFileMissingError);
    if (!manager->isDirectory(p.c_str())) toplevel()->raiseIOError(kNotAFolderError);
    ArrayObject* result = newFileArray(toplevel());
    const std::string prefix = (!p.empty() && p.back() == '/') ? p : p + "/";
    player::FolderEntry entry;
    player::CTFolderListing* listing = manager->openFolderListing(p.c_str(), &entry);
    if (!listing) return result;
    // The names first: constructing Files runs script.
    std::vector<std::string> names;
    do {
        if (entry.kind == player::FolderEntry::kSelfLink || entry.kind == player::FolderEntry::kParentLink)
            continue;
        names.emplace_back(entry.name.utf8() ? entry.name.utf8() : "");
    } while (manager->nextFolderEntry(listing, &entry));
    manager->closeFolderListing(listing);
    const uint32_t flags = permissionFlags();
    for (const std::string& name : names) {
        const Atom pushed = newChild(prefix + name, flags, redline_)->atom();
        result->push(&pushed, 1);
    }
    return result;
}

// ---- Asynchronous operations

void FileObject::post(player::FileJob* job) {
    pendingJob_ = job;
    if (!pin_) pin_ = new ScriptObjectPin(this);
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player) {
        dropJob();
        job->detach();
        job->destroy();
        toplevel()->raiseIllegalOperationError(kFileNotAvailableError);
    }
    player::postToPlayerWorker(job, &player->async());
}

void FileObject::dropJob() {
    pendingJob_ = nullptr;
    delete pin_;
    pin_ = nullptr;
}

void FileObject::deleteFileAsync() {
    checkWrite();
    if (pendingJob_) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    post(new player::FileJob(player::FileJob::kDeleteFile, path(), this));
}

void FileObject::deleteDirectoryAsync(bool deleteContents) {
    checkWrite();
    if (pendingJob_) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    auto* job = new player::FileJob(player::FileJob::kDeleteFolder, path(), this);
    job->deleteContents = deleteContents;
    post(job);
}

void FileObject::moveToTrashAsync() {
    checkWrite();
    if (pendingJob_) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    post(new player::FileJob(player::FileJob::kMoveToTrash, path(), this));
}

void FileObject::copyToAsync(FileReferenceObject* destination, bool overwrite) {
    const std::string to = destinationOf(destination);
    checkRead();
    static_cast<FileObject*>(destination)->checkWrite();
    if (pendingJob_) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    auto* job = new player::FileJob(player::FileJob::kCopy, path(), this);
    job->destination = to;
    job->overwrite = overwrite;
    post(job);
}

void FileObject::moveToAsync(FileReferenceObject* destination, bool overwrite) {
    const std::string to = destinationOf(destination);
    checkWrite();
    static_cast<FileObject*>(destination)->checkWrite();
    if (pendingJob_) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    auto* job = new player::FileJob(player::FileJob::kMove, path(), this);
    job->destination = to;
    job->overwrite = overwrite;
    post(job);
}

void FileObject::getDirectoryListingAsync() {
    checkRead();
    if (pendingJob_) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    post(new player::FileJob(player::FileJob::kListing, path(), this));
}

void FileObject::_cancel() {
    cancel();
    if (pendingJob_) pendingJob_->detach();
    dropJob();
}

void FileObject::fileJobDropped(player::FileJob& job) {
    if (pendingJob_ == &job) dropJob();
}

void FileObject::fileJobDone(player::FileJob& job) {
    if (pendingJob_ != &job) return;
    // The pin holds the file until its event is out.
    ScriptObjectPin* pin = pin_;
    pin_ = nullptr;
    pendingJob_ = nullptr;
    runReportingUncaught(this, [&](player::PlayerQvmCore* core) {
        if (job.errorId != 0) {
            dispatchIOErrorEvent(this, core->internStaticLatin1("ioError"), false, false, job.errorId,
                                 nullptr);
        } else if (job.kind != player::FileJob::kListing) {
            dispatchSimpleEvent(this, core->internStaticLatin1("complete"), false, false);
        } else {
            ArrayObject* list = newFileArray(toplevel());
            const std::string prefix =
                (!job.path.empty() && job.path.back() == '/') ? job.path : job.path + "/";
            const uint32_t flags =
                (permissionFlags() & kFilePermissionLocalStore) | kFilePermissionProgrammatic;
            for (const std::string& name : job.names) {
                const Atom pushed = newChild(prefix + name, flags, 0)->atom();
                list->push(&pushed, 1);
            }
            Atom argv[5] = {nullObjectAtom, core->internStaticLatin1("directoryListing")->atom(), falseAtom,
                            falseAtom, list->atom()};
            dispatchConstructedEvent(this, "vantel.events:FileListEvent", argv, 4);
        }
    });
    delete pin;
}

// ---- Browsing: this platform has no file dialogs.

void FileObject::browseRefused() {
    dispatchIOErrorEvent(this, core()->internStaticLatin1("ioError"), false, false, kBrowseUnsupportedError,
                         nullptr);
}

void FileObject::browseForOpen(String*, ArrayObject*) {
    browseRefused();
}

void FileObject::browseForOpenMultiple(String*, ArrayObject*) {
    browseRefused();
}

void FileObject::browseForSave(String*) {
    browseRefused();
}

void FileObject::browseForDirectory(String*) {
    browseRefused();
}

} // namespace qvmplus
