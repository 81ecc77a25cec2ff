// The record of a file reference: owners, file information, notification.
#include "player/net/files/FileReference.h"

#include <atomic>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/UrlStreamDownloadLoader.h"
#include "player/foundation/CTFileManager.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/net/files/FileReferenceManager.h"
#include "player/net/files/UploadBodySource.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"

namespace player {

void SaveGate::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

void SaveGate::open() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = false;
    }
    changed_.notify_all();
}

bool SaveGate::isClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

FileReference::FileReference(CorePlayer* player, HXgc::GC* gc)
    : HXgc::GCRoot(gc, true), player_(player), loadThread_(100), saveThread_(101) {}

FileReference::~FileReference() {
    // The download's loader reports to the record: it stops first.
    cancelDownloadStream();
    // The workers use the record: they end before it goes.
    saveGate_.open();
    stopLoadWorker();
    stopSaveWorker();
    releaseOwnerRefs();
}

void FileReference::detachPlayer() {
    saveConfirmed_ = false;
    saveGate_.open();
    stopLoadWorker();
    stopSaveWorker();
    cancelDownloadStream();
    player_ = nullptr;
}

bool FileReference::gcTrace(HXgc::GC* gc, size_t) {
    if (ownerRef_) gc->tracePointer(ownerRef_);
    if (legacyRef_) gc->tracePointer(legacyRef_);
    if (heldOwner_) gc->tracePointer(heldOwner_);
    if (heldLegacy_) gc->tracePointer(heldLegacy_);
    return false;
}

void FileReference::attachOwner(FileReferenceOwner* owner, const void* scriptObject) {
    owner_ = owner;
    ownerRef_ = scriptObject ? HXgc::GC::weakRefFor(scriptObject) : nullptr;
}

void FileReference::detachOwner() {
    owner_ = nullptr;
    ownerRef_ = nullptr;
    // The object is being destroyed: it cannot be held any more.
    heldOwner_ = nullptr;
}

FileReferenceOwner* FileReference::owner() const {
    if (!owner_) return nullptr;
    if (ownerRef_ && !ownerRef_->referent()) return nullptr;
    return owner_;
}

void FileReference::attachLegacyObject(ScriptObject* object) {
    legacyRef_ = object ? HXgc::GC::weakRefFor(object) : nullptr;
}

ScriptObject* FileReference::legacyObject() const {
    if (heldLegacy_) return heldLegacy_;
    return legacyRef_ ? static_cast<ScriptObject*>(legacyRef_->referent()) : nullptr;
}

void FileReference::holdOwner() {
    if (!heldLegacy_) {
        if (ScriptObject* object = legacyObject()) {
            heldLegacy_ = object;
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        }
    }
    if (!heldOwner_ && owner() && ownerRef_) {
        heldOwner_ = ownerRef_->referent();
        HXgc::RCObject::incrementRef(const_cast<void*>(heldOwner_));
    }
}

void FileReference::releaseOwnerRefs() {
    if (ScriptObject* object = heldLegacy_) {
        heldLegacy_ = nullptr;
        ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    }
    if (const void* object = heldOwner_) {
        heldOwner_ = nullptr;
        HXgc::RCObject::decrementRef(const_cast<void*>(object));
    }
}

void FileReference::clearFileInfo() {
    path_.clear();
    name_.clear();
    hasName_ = false;
    typeTextValue_.clear();
    typeTextCached_ = false;
    flags_ = 0;
    cancelled = false;
}

uint32_t FileReference::fileSize() const {
    if (path_.empty()) return 0;
    CTFileManager files;
    uint64_t size = 0;
    if (!files.getFileSize(path_.c_str(), &size) || size > 0xFFFFFFFFu) return 0;
    return uint32_t(size);
}

bool FileReference::creatorText(std::string* out) const {
    if (path_.empty()) return false;
    CTFileManager files;
    const uint32_t code = files.getCreatorCode(path_.c_str());
    if (code == 0) return false;
    out->assign({char(code >> 24), char(code >> 16), char(code >> 8), char(code)});
    return true;
}

bool FileReference::setBusy(int32_t operation) {
    if (busyOperation_ != kNoOperation) return false;
    busyOperation_ = operation;
    return true;
}

void FileReference::bindCallerContext() {
    if (FileReferenceOwner* o = owner()) {
        context_ = o->ownerContext();
    } else if (ScriptObject* object = legacyObject()) {
        context_ = const_cast<SecurityContext*>(object->securityContext());
    }
}

namespace {

// The legacy method of an event code (null: none).
const char* legacyMethodOf(int32_t code, int32_t detail) {
    switch (code) {
    case kFilesSelected:
    case kDestinationChosen:
        return "onSelect";
    case kDialogCancelled:
        return "onCancel";
    case kDownloadOpened:
    case kUploadOpened:
        return "onOpen";
    case kDownloadComplete:
        return "onComplete";
    case kDownloadFailed:
    case kUploadFailed:
        if (detail == kIOFailure) return "onIOError";
        if (detail == kSecurityRefusal) return "onSecurityError";
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace

void FileReference::notify(int32_t code, int32_t detail) {
    SecurityContextScope scope(securityOf(player_), context_);
    if (ScriptObject* object = legacyObject()) {
        const char* method = legacyMethodOf(code, detail);
        if (!method || !player_) return;
        // Held across the call: a listener may drop the last reference.
        RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
        ScriptAtom arguments[2] = {ScriptAtom::fromObjectPointer(object), ScriptAtom::undefined()};
        int32_t count = 1;
        if (detail == kSecurityRefusal) {
            arguments[1] = ScriptAtom::fromCString("securitySandboxError", &player_->legacy(),
                                                   player_->rootContentVersion());
            count = 2;
        }
        player_->legacy().broadcastMessageNamed(object, method, arguments, count, false);
        player_->legacy().runPendingActions();
        return;
    }
    FileReferenceOwner* o = owner();
    if (!o) return;
    const std::string callerUrl = context_ ? context_->urlText() : std::string();
    switch (code) {
    case kFilesSelected:
        busyOperation_ = kNoOperation;
        o->fileEvent(FileReferenceOwner::kSelect);
        break;
    case kDialogCancelled:
        busyOperation_ = kNoOperation;
        o->fileEvent(FileReferenceOwner::kCancel);
        break;
    case kDestinationChosen:
        o->fileEvent(FileReferenceOwner::kSelect);
        break;
    case kDownloadOpened:
    case kUploadOpened:
        o->fileEvent(FileReferenceOwner::kOpen);
        break;
    case kDownloadFailed:
        busyOperation_ = kNoOperation;
        if (detail == kIOFailure)
            o->fileIOError(2038, url.url());
        else if (detail == kSecurityRefusal)
            o->fileSecurityError(2048, callerUrl, url.url());
        break;
    case kDownloadComplete:
        busyOperation_ = kNoOperation;
        o->fileEvent(FileReferenceOwner::kComplete);
        break;
    case kUploadFailed:
        busyOperation_ = kNoOperation;
        if (detail == kSecurityRefusal) o->fileSecurityError(2049, callerUrl, url.url());
        break;
    default:
        break;
    }
}

// What the download loader tells the record, and the part file it writes
// beside the destination.
class FileReferenceDownload final : public DownloadFileReference {
public:
    explicit FileReferenceDownload(FileReference* record) : record_(record) {}
    void notify(int32_t code, int32_t detail) override { record_->notify(code, detail); }
    void setPendingProgress(int64_t written, int64_t total) override {
        pendingDone_ = written;
        pendingTotal_ = total;
        record_->progressPending = true;
    }
    void flushProgress() override {
        if (!record_->progressPending) return;
        record_->progressPending = false;
        record_->notifyProgress(uint32_t(pendingDone_), uint32_t(pendingTotal_ < 0 ? 0 : pendingTotal_));
    }
    void clearBusy() override { record_->clearBusy(); }
    SecurityContext* securityContext() const override { return record_->context(); }
    const std::string& destination() const override { return record_->path(); }
    PartFileWriterFactory writers;

private:
    FileReference* record_;
    int64_t pendingDone_ = 0;
    int64_t pendingTotal_ = 0;
};

bool FileReference::startDownloadTransfer() {
    if (!player_ || !hasPath()) return false;
    cancelDownloadStream();
    SecurityContextScope scope(securityOf(player_), context_);
    download_ = std::make_unique<FileReferenceDownload>(this);
    auto* loader = new UrlStreamDownloadLoader(player_->async().asyncManager(), player_, download_.get(),
                                               &download_->writers);
    loader->setRequestBody(std::vector<uint8_t>(postData.begin(), postData.end()));
    downloadStreamId_ = loader->id();
    securityRequestId = nextSecurityRequestId();
    return loader->begin(player_->loading().loads().provider(), url);
}

void FileReference::flushPendingProgress() {
    if (download_)
        download_->flushProgress();
    else
        progressPending = false;
}

void FileReference::cancelDownloadStream() {
    if (downloadStreamId_ != 0 && player_) {
        if (UrlStreamLoader* loader =
                UrlStreamLoader::findByAsyncId(player_->async().asyncManager(), downloadStreamId_, false))
            loader->cancel();
    }
    downloadStreamId_ = 0;
}

int32_t FileReference::nextSecurityRequestId() {
    static std::atomic<int32_t> counter{1};
    return counter.fetch_add(1);
}

void FileReference::requestUploadSecurityCheck() {
    holdOwner();
    SecurityContext* c = context_;
    if (!player_ || !c) {
        uploadSecurityCheckRefused();
        return;
    }
    auto* check =
        new SecurityCheckRequest(securityOf(player_), c, &FileReference::uploadSecurityCheckDone,
                                 c->urlText(), url.url(), c->effectiveUrlText(), url.url(), 1, true, false);
    securityRequestId = nextSecurityRequestId();
    check->userData = reinterpret_cast<void*>(uintptr_t(uint32_t(securityRequestId)));
    player_->urlChecks().checkUrlSecurity(check);
}

void FileReference::uploadSecurityCheckRefused() {
    releaseOwnerRefs();
    busyOperation_ = kNoOperation;
    notify(kUploadFailed, kSecurityRefusal);
}

void FileReference::uploadSecurityCheckDone(SecurityCheckRequest* check, int result) {
    auto* player = PlayerSecurity::playerOf(check->player());
    FileReferenceManager* manager = player ? FileReferenceManager::of(player) : nullptr;
    if (!manager) return;
    const auto id = int32_t(uint32_t(reinterpret_cast<uintptr_t>(check->userData)));
    FileReference* record = manager->records();
    while (record && record->securityRequestId != id) record = record->nextInManager;
    if (!record) return;
    SecurityContextScope scope(securityOf(player), check->context());
    if (result == 1) {
        record->startUpload();
        manager->activate(record);
    } else {
        record->uploadSecurityCheckRefused();
    }
}

bool FileReference::broadcastToLegacy(const char* method, const ScriptAtom* extra, int32_t extraCount) {
    ScriptObject* object = legacyObject();
    if (!object || !player_) return false;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    ScriptAtom arguments[4] = {ScriptAtom::fromObjectPointer(object)};
    int32_t count = 1;
    for (int32_t i = 0; i < extraCount && count < 4; ++i) arguments[count++] = extra[i];
    player_->legacy().broadcastMessageNamed(object, method, arguments, count, false);
    player_->legacy().runPendingActions();
    return true;
}

void FileReference::notifyProgress(uint32_t done, uint32_t total) {
    SecurityContextScope scope(securityOf(player_), context_);
    if (legacyObject() && player_) {
        const ScriptAtom numbers[2] = {ScriptAtom::fromNumber(double(done), player_->legacy().collector()),
                                       ScriptAtom::fromNumber(double(total), player_->legacy().collector())};
        broadcastToLegacy("onProgress", numbers, 2);
        return;
    }
    if (FileReferenceOwner* o = owner()) o->fileProgress(done, total);
}

} // namespace player
