// The record behind one file reference of script (the current form, owned
// by a FileReferenceOwner) or of legacy code (an object of kind 45): the
// chosen file's path and name, the operation in progress, the upload
// settings, and the load and save transfers. A load reads the file on a
// worker thread and hands 512 KB chunks to the main thread; a save gets its
// chunks from the main thread and writes them on a worker thread once the
// save dialog has chosen a destination. The manager's tick runs the main
// thread's side (pumpLoadSave) for every active record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/TSafeThread.h"
#include "player/security/UrlResolution.h"

namespace HXgc {
class GC;
class GCWeakRef;
} // namespace HXgc

namespace player {

class CorePlayer;
class FileReferenceManager;
class ScriptObject;
class SecurityCheckRequest;
class SecurityContext;
class ScriptAtom;

// The event codes of notify and of a dialog's delivery, with the error
// details that codes 4 and 7 carry.
enum FileReferenceEvent : int32_t {
    kFilesSelected = 0,
    kDialogCancelled = 1,
    kDestinationChosen = 2,
    kDownloadOpened = 3,
    kDownloadFailed = 4,
    kDownloadComplete = 5,
    kUploadOpened = 6,
    kUploadFailed = 7,
};
enum FileReferenceErrorDetail : int32_t { kNoErrorDetail = 0, kSecurityRefusal = -6, kIOFailure = -7 };

// The operations of a reference (busyOperation).
enum FileReferenceOperation : int32_t {
    kNoOperation = 0,
    kDownloading = 1,
    kBrowsingOrUploading = 2,
    kLoading = 3,
    kSaving = 4
};

// The script side of a record: the events it is sent, and the byte arrays
// of its load and save, which only the main thread touches.
class FileReferenceOwner {
public:
    enum Plain : int32_t { kSelect, kCancel, kOpen, kComplete };
    virtual ~FileReferenceOwner() = default;
    // Each event is built only when somebody listens (bubbles and
    // cancelable false).
    virtual void fileEvent(Plain type) = 0;
    virtual void fileProgress(uint32_t done, uint32_t total) = 0;
    virtual void fileIOError(int32_t errorId, const std::string& url) = 0;
    virtual void fileSecurityError(int32_t errorId, const std::string& callerUrl,
                                   const std::string& targetUrl) = 0;
    // The load's byte array: its length set (false when that failed: the
    // owner reported the error), bytes appended, its position set to 0.
    virtual bool loadSetLength(uint32_t length) = 0;
    virtual void loadAppend(const uint8_t* bytes, uint32_t count) = 0;
    virtual void loadFinished() = 0;
    // The save's byte array: bytes read from its position on (advancing it).
    virtual uint32_t saveLength() = 0;
    virtual uint32_t saveRead(uint8_t* out, uint32_t maximum) = 0;
    // Whether the load and save side runs (content of file version 10 or
    // later with script version 3).
    virtual bool transfersEnabled() = 0;
    // The security context of the owner's code, and its content's URL.
    virtual SecurityContext* ownerContext() = 0;
    // The manager went first: the owner must not call it any more.
    virtual void managerGone() = 0;
    // An upload's HTTP status: "httpResponseStatus" (with the response's
    // location and header lines) when responseStatus, else "httpStatus".
    virtual void fileHttpStatus(bool responseStatus, int32_t status, const std::string& url,
                                const std::string& location, const std::string& headers) {
        (void)responseStatus, (void)status, (void)url, (void)location, (void)headers;
    }
    // "uploadCompleteData" with the response's text.
    virtual void fileUploadData(const std::string& text) { (void)text; }
    // Whether some object on the event path listens for "httpResponseStatus".
    virtual bool hearsHttpResponseStatus() { return false; }
};

// A chunk handed between a worker and the main thread.
struct FileChunkBuffer {
    static constexpr uint32_t kCapacity = 524288;
    FileChunkBuffer() : data(new uint8_t[kCapacity]) {}
    uint32_t capacity = kCapacity;
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
};

// Held by the main thread from the start of a save until its dialog ended;
// the save worker waits to pass it. A stop request ends that wait, so that
// a cancel on the main thread never waits out the worker's stop limit.
class SaveGate {
public:
    void close();
    void open();
    // True once the gate is open; false when stop() answered true first.
    template <class StopQuery>
    bool pass(StopQuery stop) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (closed_) {
            if (stop()) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
        return true;
    }
    bool isClosed();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
};

class FileReference : public HXgc::GCRoot {
public:
    static constexpr uint32_t kStopLimitMs = 5000;
    // flags
    enum : uint8_t { kFileKnown = 0x01, kLoadable = 0x02, kSaveDestination = 0x04 };
    enum TransferState : int32_t { kIdle = 0, kRunning = 1, kComplete = 2, kFailed = 3 };

    FileReference(CorePlayer* player, HXgc::GC* gc);
    ~FileReference() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Owners
    // The current form: the owner and the script object it is (weakly).
    void attachOwner(FileReferenceOwner* owner, const void* scriptObject);
    // The owner object is going: nothing more is sent to it.
    void detachOwner();
    FileReferenceOwner* owner() const;
    // The attached owner, reachable or not (it detaches when destroyed).
    FileReferenceOwner* attachedOwner() const { return owner_; }
    // Whether owner was attached, alive or not.
    bool ownedBy(const FileReferenceOwner* owner) const { return owner_ && owner_ == owner; }
    // The legacy form: the object is held weakly, strongly while an
    // operation runs.
    void attachLegacyObject(ScriptObject* object);
    ScriptObject* legacyObject() const;
    // Neither a legacy object reachable nor a script owner attached (a
    // script owner detaches in its destructor, which may run well after it
    // became unreachable; until then it gets no events).
    bool ownerGone() const { return !owner_ && !legacyObject(); }
    // Holds the owning object while an operation runs; releases it.
    void holdOwner();
    void releaseOwnerRefs();

    // ---- File information
    void clearFileInfo();
    void setPath(const std::string& path) { path_ = path; }
    void setName(const std::string& name) {
        name_ = name;
        hasName_ = true;
        typeTextCached_ = false;
    }
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    bool hasPath() const { return !path_.empty(); }
    bool hasName() const { return hasName_; }
    uint8_t flags() const { return flags_; }
    void setFlags(uint8_t flags) { flags_ = flags; }
    // The name from its last '.' on, null (false) when none.
    virtual bool typeText(std::string* out) = 0;
    // The file service's size, 0 when unknown or above 32 bits.
    uint32_t fileSize() const;
    // The file's creator code as four characters; false when none.
    bool creatorText(std::string* out) const;
    // Nothing on this platform.
    virtual void afterSelection(CorePlayer* player) { (void)player; }

    // ---- Operations
    bool setBusy(int32_t operation);
    void clearBusy() { busyOperation_ = kNoOperation; }
    int32_t busyOperation() const { return busyOperation_; }
    // The caller's context for the operation to come.
    void bindCallerContext();
    void setContext(SecurityContext* context) { context_ = context; }
    SecurityContext* context() const { return context_; }
    // Sends the outcome to the legacy object's listeners or the owner.
    void notify(int32_t code, int32_t detail);

    // The upload side (carried out by the HTTP upload): nothing here.
    virtual void startUpload() {}
    virtual void pollUpload() {}
    virtual void cancelUpload() {}
    // Asks the player's URL checks whether the upload may go; their answer
    // (uploadSecurityCheckDone) starts it or reports the refusal.
    void requestUploadSecurityCheck();
    static void uploadSecurityCheckDone(SecurityCheckRequest* check, int result);
    // The process's one counter of upload and download checks.
    static int32_t nextSecurityRequestId();
    int32_t securityRequestId = 0;
    // A refused check: the owner let go, nothing busy, the security error.
    void uploadSecurityCheckRefused();
    // Progress to the legacy object's listeners ("onProgress") or the owner.
    void notifyProgress(uint32_t done, uint32_t total);
    // Calls method on the legacy object's listeners with the reference and
    // the extra arguments; false when there is no legacy object.
    bool broadcastToLegacy(const char* method, const ScriptAtom* extra, int32_t extraCount);
    // Cancels the download's transfer unless it has ended.
    void cancelDownloadStream();
    // Starts fetching url into the chosen destination (the path) through the
    // player's download loader; false when it did not start.
    bool startDownloadTransfer();
    // Reports the progress a download's loader left pending.
    void flushPendingProgress();

    // ---- Load and save
    bool startLoad();
    int32_t loadState();
    bool startSave();
    void stopLoadWorker();
    void stopSaveWorker();
    void pumpLoadSave();
    // The save dialog's outcome: the gate opens with or without a
    // destination.
    void releaseSaveGate(bool confirmed);
    void setSaveTargetHandle(int32_t handle) { saveTargetHandle_ = handle; }
    bool loadWorkerRunning() const { return loadThread_.isRunning(); }
    bool saveWorkerRunning() const { return saveThread_.isRunning(); }

    CorePlayer* player() const { return player_; }
    // The player is going: both workers end (a save's without writing) and
    // the record no longer reaches the player.
    void detachPlayer();

    // Upload and download settings, stored by the natives.
    UrlResolution url;
    std::string uploadFieldName;
    std::string postData;
    std::string method;
    std::string extraHeaders;
    std::string userAgent;
    std::string responseText;
    bool testUpload = false;
    bool unencodedUpload = false;
    bool useCookies = true;
    bool cancelled = false;
    bool progressPending = false;

    // The manager's lists.
    FileReference* nextInManager = nullptr;
    FileReference* nextActive = nullptr;
    bool active = false;

private:
    static int32_t loadWorkerEntry(void* self);
    static int32_t saveWorkerEntry(void* self);
    void loadWorker();
    void saveWorker();
    void pumpLoad();
    void pumpSave();

    CorePlayer* player_;
    SecurityContext* context_ = nullptr;
    FileReferenceOwner* owner_ = nullptr;
    HXgc::GCWeakRef* ownerRef_ = nullptr;
    HXgc::GCWeakRef* legacyRef_ = nullptr;
    // Held while an operation runs (traced).
    const void* heldOwner_ = nullptr;
    ScriptObject* heldLegacy_ = nullptr;

    std::string path_;
    std::string name_;
    bool hasName_ = false;
    std::string typeTextValue_;
    bool typeTextCached_ = false;
    uint8_t flags_ = 0;
    int32_t busyOperation_ = kNoOperation;
    int32_t downloadStreamId_ = 0;
    int32_t saveTargetHandle_ = 0;
    // The download's side of the loader, and where it writes.
    std::unique_ptr<class FileReferenceDownload> download_;

    // Load: loadLock_ guards loadState_ and loadChunk_.
    TSafeThread loadThread_;
    PlatformCriticalSection loadLock_;
    int32_t loadState_ = kIdle;
    FileChunkBuffer* loadChunk_ = nullptr;
    uint32_t loadTotal_ = 0;
    uint32_t loadDone_ = 0;
    bool loadOpened_ = false;
    std::string loadPath_;

    // Save: saveLock_ guards saveState_ and saveRequest_.
    TSafeThread saveThread_;
    PlatformCriticalSection saveLock_;
    SaveGate saveGate_;
    std::atomic<bool> saveConfirmed_{false};
    int32_t saveState_ = kIdle;
    FileChunkBuffer* saveRequest_ = nullptr;
    uint32_t saveTotal_ = 0;
    uint32_t saveDone_ = 0;
    std::string savePath_;

    friend class PlatformFileReference;
    template <class T>
    friend struct FileReferenceTestAccess;
};

// The record of this platform: uploads over the HTTP client
// (HttpUploadFileReference.h), the type text from the name.
class PlatformFileReference;

} // namespace player
