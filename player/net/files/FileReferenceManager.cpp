// The file-reference manager, its dialogs and its tick.
#include "player/net/files/FileReferenceManager.h"

#include <utility>

#include "player/core/CorePlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/PlatformSettings.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/net/files/FileReference.h"
#include "player/net/files/HttpUploadFileReference.h"
#include "player/net/files/UploadBodySource.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"

namespace player {

// ---- Dialogs

BrowseInfo::BrowseInfo(CorePlayer* player, SecurityContext* context)
    : player_(player), context_(context), thread_(117) {}

BrowseInfo::~BrowseInfo() {
    thread_.stop(FileReference::kStopLimitMs);
}

int32_t BrowseInfo::threadBody(void* self) {
    static_cast<BrowseInfo*>(self)->wait();
    return 0;
}

void BrowseInfo::start() {
    setState(kStarted);
    show();
    if (player_->fileReferences().fileDialogs().fileDialogsRunOnThread() &&
        thread_.start(threadBody, this, TSafeThread::kModeNormal, "BrowseInfo",
                      &player_->scriptClock().threadList()))
        return;
    player_->scriptClock().beginModalWait();
    wait();
    player_->scriptClock().endModalWait();
}

void BrowseInfo::wait() {
    waitForOpenDialog();
}

void BrowseInfo::waitForOpenDialog() {
    thread_.suspendPoint();
    setState(player_->fileReferences().fileDialogs().openFileDialogFinished() ? kAnswered : kCancelled);
}

namespace {

// Keeps a managed object (or weak reference) marked while a dialog holds it.
struct PointerRoot : HXgc::GCRoot {
    PointerRoot(HXgc::GC* gc, const void* pointer) : HXgc::GCRoot(gc, true), pointer(pointer) {}
    bool gcTrace(HXgc::GC* gc, size_t) override {
        gc->tracePointer(pointer);
        return false;
    }
    const void* pointer;
};

// A record's file from a chosen path: the path, its last component as name.
void chooseFile(CorePlayer* player, FileReference* record, const std::string& path, uint8_t flags) {
    record->setPath(path);
    record->setName(fileNameOfPath(path));
    record->afterSelection(player);
    record->setFlags(flags);
}

// Open dialogs for one file (browse, and the file class's open kind).
class OpenBrowseInfo : public BrowseInfo {
public:
    OpenBrowseInfo(CorePlayer* player, SecurityContext* context, FileReference* target,
                   std::unique_ptr<FileFilterList> filters)
        : BrowseInfo(player, context), target_(target), filters_(std::move(filters)) {}
    void show() override {
        player_->fileReferences().fileDialogs().showOpenFileDialog(2, false, context_, filters_.get(),
                                                                   initialPathOrNull(), titleOrNull());
    }
    void collect() override {
        std::vector<std::string> paths;
        if (!player_->fileReferences().fileDialogs().fetchOpenFileDialogResult(&paths) || paths.empty() ||
            !target_) {
            setState(kCancelled);
            return;
        }
        chooseFile(player_, target_, paths[0], FileReference::kFileKnown | FileReference::kLoadable);
        setState(kSelected);
    }
    void deliver(int32_t code, int32_t detail) override {
        if (!target_) return;
        target_->releaseOwnerRefs();
        target_->notify(code, detail);
    }
    FileReference* target() const override { return target_; }
    void setTarget(FileReference* record) override { target_ = record; }

protected:
    FileReference* target_;
    std::unique_ptr<FileFilterList> filters_;
};

// Save dialogs: a download's destination, or a save's.
class SaveBrowseInfo final : public BrowseInfo {
public:
    SaveBrowseInfo(CorePlayer* player, SecurityContext* context, FileReference* target,
                   std::string defaultName, bool forDownload)
        : BrowseInfo(player, context), target_(target), defaultName_(std::move(defaultName)),
          forDownload_(forDownload) {}
    void show() override {
        player_->fileReferences().fileDialogs().showSaveFileDialog(context_, defaultName_,
                                                                   initialPathOrNull(), titleOrNull());
    }
    void wait() override {
        const int32_t cancelled = forDownload_ ? kDownloadCancelled : kSaveCancelled;
        setState(player_->fileReferences().fileDialogs().saveFileDialogFinished() ? kAnswered : cancelled);
    }
    void collect() override {
        ChosenFile chosen;
        if (!target_ || !player_->fileReferences().fileDialogs().fetchChosenFile(&chosen) ||
            chosen.path.empty()) {
            setState(forDownload_ ? kDownloadCancelled : kSaveCancelled);
            return;
        }
        chosenPath_ = chosen.path;
        chooseFile(player_, target_, chosen.path, FileReference::kSaveDestination);
        if (!forDownload_) target_->setSaveTargetHandle(chosen.handle);
        setState(forDownload_ ? kDownloadChosen : kSaveChosen);
    }
    void deliver(int32_t code, int32_t detail) override {
        if (!target_) return;
        // A save keeps its owner held until the worker ends.
        if (forDownload_) target_->releaseOwnerRefs();
        target_->notify(code, detail);
    }
    FileReference* target() const override { return target_; }
    void setTarget(FileReference* record) override { target_ = record; }

private:
    FileReference* target_;
    std::string defaultName_;
    std::string chosenPath_;
    bool forDownload_;
};

// Several files for a script FileReferenceList.
class ListBrowseInfo final : public BrowseInfo {
public:
    ListBrowseInfo(CorePlayer* player, SecurityContext* context, FileReferenceListOwner* list,
                   const void* listObject, std::unique_ptr<FileFilterList> filters)
        : BrowseInfo(player, context), list_(list),
          listRef_(listObject ? HXgc::GC::weakRefFor(listObject) : nullptr), filters_(std::move(filters)) {
        // The weak reference lives while the dialog does.
        if (listRef_) root_ = std::make_unique<PointerRoot>(HXgc::GC::collectorOf(listObject), listRef_);
    }
    FileReferenceListOwner* list() const {
        if (listRef_ && !listRef_->referent()) return nullptr;
        return list_;
    }
    void show() override {
        player_->fileReferences().fileDialogs().showOpenFileDialog(2, true, context_, filters_.get(),
                                                                   initialPathOrNull(), titleOrNull());
    }
    void collect() override {
        std::vector<std::string> paths;
        FileReferenceListOwner* owner = list();
        if (!owner || !player_->fileReferences().fileDialogs().fetchOpenFileDialogResult(&paths)) {
            setState(kCancelled);
            return;
        }
        setState(kSelected);
        for (const std::string& path : paths) {
            FileReference* record = owner->appendChosenFile(path, fileNameOfPath(path));
            if (!record) continue;
            record->setContext(context_);
            record->afterSelection(player_);
            record->setFlags(FileReference::kFileKnown | FileReference::kLoadable);
        }
    }
    void deliver(int32_t code, int32_t) override {
        FileReferenceListOwner* owner = list();
        if (!owner) return;
        if (code == kDialogCancelled)
            owner->listCancelled();
        else if (code == kFilesSelected)
            owner->listSelected();
    }
    uint32_t fileCount() const override {
        FileReferenceListOwner* owner = list();
        return owner ? owner->chosenCount() : 0;
    }
    FileReference* fileAt(uint32_t index) const override {
        FileReferenceListOwner* owner = list();
        return owner ? owner->chosenAt(index) : nullptr;
    }

private:
    FileReferenceListOwner* list_;
    HXgc::GCWeakRef* listRef_;
    std::unique_ptr<PointerRoot> root_;
    std::unique_ptr<FileFilterList> filters_;
};

// Several files for a legacy FileReferenceList (held while the dialog is
// open).
class LegacyListBrowseInfo final : public BrowseInfo {
public:
    LegacyListBrowseInfo(CorePlayer* player, SecurityContext* context, FileReferenceManager* manager,
                         ScriptObject* list, std::unique_ptr<FileFilterList> filters)
        : BrowseInfo(player, context), manager_(manager), list_(ScriptAtom::fromObjectPointer(list)),
          root_(std::make_unique<PointerRoot>(player->legacy().collector(), list)),
          filters_(std::move(filters)) {}
    void show() override {
        player_->fileReferences().fileDialogs().showOpenFileDialog(2, true, context_, filters_.get(),
                                                                   initialPathOrNull(), titleOrNull());
    }
    void collect() override {
        std::vector<std::string> paths;
        if (!player_->fileReferences().fileDialogs().fetchOpenFileDialogResult(&paths)) {
            setState(kCancelled);
            return;
        }
        setState(kSelected);
        SecurityContextScope scope(securityOf(player_), context_);
        for (const std::string& path : paths) manager_->addLegacyListEntry(list_.get().asObject(), path);
    }
    void deliver(int32_t code, int32_t) override {
        ScriptObject* list = list_.get().asObject();
        if (!list) return;
        SecurityContextScope scope(securityOf(player_),
                                   const_cast<SecurityContext*>(list->securityContext()));
        const ScriptAtom argument = ScriptAtom::fromObjectPointer(list);
        player_->legacy().broadcastMessageNamed(list, code != 0 ? "onCancel" : "onSelect", &argument, 1,
                                                false);
        player_->legacy().runPendingActions();
    }
    uint32_t fileCount() const override { return 0; }

private:
    FileReferenceManager* manager_;
    RCScriptAtom list_;
    std::unique_ptr<PointerRoot> root_;
    std::unique_ptr<FileFilterList> filters_;
};

} // namespace

// ---- The manager

FileReferenceManager::FileReferenceManager(CorePlayer* player) : player_(player) {}

FileReferenceManager::~FileReferenceManager() {
    dialog_.reset();
    FileReference* record = allRecords_;
    allRecords_ = activeRecords_ = nullptr;
    while (record) {
        FileReference* next = record->nextInManager;
        record->nextInManager = record->nextActive = nullptr;
        record->active = false;
        // No worker may outlive the player whose thread list it is in.
        record->detachPlayer();
        // A script owner keeps its record and forgets the manager.
        if (FileReferenceOwner* owner = record->attachedOwner())
            owner->managerGone();
        else
            delete record;
        record = next;
    }
}

FileReferenceManager* FileReferenceManager::of(CorePlayer* player) {
    return player ? dynamic_cast<FileReferenceManager*>(player->fileReferences().ensureFileReferenceManager())
                  : nullptr;
}

FileReference* FileReferenceManager::createForScriptObject(FileReferenceOwner* owner,
                                                           const void* scriptObject) {
    auto* record = new PlatformFileReference(player_, player_->legacy().collector());
    record->attachOwner(owner, scriptObject);
    record->nextInManager = allRecords_;
    allRecords_ = record;
    return record;
}

FileReference* FileReferenceManager::createForLegacyObject(ScriptObject* legacyObject) {
    auto* record = new PlatformFileReference(player_, player_->legacy().collector());
    record->attachLegacyObject(legacyObject);
    legacyObject->setKind(kLegacyFileReferenceKind);
    legacyObject->setNativeData(reinterpret_cast<uintptr_t>(record));
    record->nextInManager = allRecords_;
    allRecords_ = record;
    return record;
}

void FileReferenceManager::startDialog(std::unique_ptr<BrowseInfo> dialog) {
    dialog_ = std::move(dialog);
    dialog_->start();
}

bool FileReferenceManager::browse(FileReference* record, std::unique_ptr<FileFilterList> filters) {
    if (dialog_ || !record) return false;
    record->bindCallerContext();
    record->holdOwner();
    auto dialog = std::make_unique<OpenBrowseInfo>(player_, record->context(), record, std::move(filters));
    dialog->initialPath = record->path();
    startDialog(std::move(dialog));
    return true;
}

bool FileReferenceManager::browseList(FileReferenceListOwner* list, const void* listObject,
                                      SecurityContext* context, std::unique_ptr<FileFilterList> filters) {
    if (dialog_ || !list) return false;
    startDialog(std::make_unique<ListBrowseInfo>(player_, context, list, listObject, std::move(filters)));
    return true;
}

bool FileReferenceManager::browseLegacyList(ScriptObject* list, std::unique_ptr<FileFilterList> filters) {
    if (dialog_ || !list) return false;
    startDialog(std::make_unique<LegacyListBrowseInfo>(
        player_, const_cast<SecurityContext*>(list->securityContext()), this, list, std::move(filters)));
    return true;
}

bool FileReferenceManager::load(FileReference* record) {
    if (!record || !record->startLoad()) return false;
    record->bindCallerContext();
    record->holdOwner();
    activate(record);
    return true;
}

int32_t FileReferenceManager::save(FileReference* record, const std::string* defaultName) {
    if (!record) return 1;
    if (dialog_) {
        record->releaseSaveGate(false);
        return -1;
    }
    const std::string kept = record->path();
    record->clearFileInfo();
    record->bindCallerContext();
    record->holdOwner();
    auto dialog = std::make_unique<SaveBrowseInfo>(player_, record->context(), record,
                                                   defaultName ? *defaultName : std::string(), false);
    dialog->initialPath = kept;
    startDialog(std::move(dialog));
    return 1;
}

namespace {

// Resolves a download's URL text against the caller's content; false when
// no URL comes of it.
bool resolveDownloadUrl(FileReference* record, const std::string& urlText) {
    SecurityContext* context = record->context();
    UrlResolution resolved;
    resolved.setWithBase(urlText, context ? &context->effectiveUrl() : nullptr, true);
    if (urlText.empty() || resolved.url().empty() || !resolved.isRecognisedScheme()) return false;
    if ((resolved.scheme() == "http" || resolved.scheme() == "https") && resolved.host().empty())
        return false;
    record->url = resolved;
    return true;
}

} // namespace

int32_t FileReferenceManager::download(FileReference* record, const std::string& urlText,
                                       const std::string* defaultName) {
    if (!record) return 1;
    record->holdOwner();
    // A refusal lets go of the owner again.
    auto refuse = [record](int32_t answer) {
        record->releaseOwnerRefs();
        return answer;
    };
    if (dialog_) return refuse(-1);
    const std::string kept = record->path();
    record->clearFileInfo();
    record->bindCallerContext();
    if (!resolveDownloadUrl(record, urlText)) return refuse(-2);
    std::string name;
    if (defaultName) {
        name = *defaultName;
    } else {
        name = fileNameOfPath(record->url.url());
        name = name.substr(0, name.find('?'));
        if (name.empty()) return refuse(-3);
        if (!isValidFileName(name)) return refuse(-4);
    }
    auto dialog = std::make_unique<SaveBrowseInfo>(player_, record->context(), record, name, true);
    dialog->initialPath = kept;
    startDialog(std::move(dialog));
    return 1;
}

int32_t FileReferenceManager::platformDownload(FileReference* record, const std::string& urlText) {
    if (!record) return -2;
    record->clearFileInfo();
    record->bindCallerContext();
    return resolveDownloadUrl(record, urlText) ? 0 : -2;
}

void FileReferenceManager::forget(FileReference* record) {
    for (FileReference** link = &allRecords_; *link; link = &(*link)->nextInManager) {
        if (*link == record) {
            *link = record->nextInManager;
            record->nextInManager = nullptr;
            break;
        }
    }
    if (dialog_ && dialog_->target() == record) dialog_->setTarget(nullptr);
}

void FileReferenceManager::activate(FileReference* record) {
    deactivate(record);
    record->nextActive = activeRecords_;
    activeRecords_ = record;
    record->active = true;
}

void FileReferenceManager::deactivate(FileReference* record) {
    if (!record->active) return;
    for (FileReference** link = &activeRecords_; *link; link = &(*link)->nextActive) {
        if (*link == record) {
            *link = record->nextActive;
            break;
        }
    }
    record->nextActive = nullptr;
    record->active = false;
}

void FileReferenceManager::ownerGone(FileReference* record, const FileReferenceOwner* owner) {
    // The tick may have deleted the record already: its object was found
    // unreachable before the object itself was destroyed.
    for (FileReference* r = allRecords_; r; r = r->nextInManager) {
        // The owner tells a record at a reused address from its own.
        if (r == record && record->ownedBy(owner)) {
            record->detachOwner();
            return;
        }
    }
}

void FileReferenceManager::deleteRecord(FileReference* record) {
    deactivate(record);
    forget(record);
    delete record;
}

void FileReferenceManager::tick() {
    if (BrowseInfo* dialog = dialog_.get()) {
        const int32_t state = dialog->state();
        if (state == BrowseInfo::kAnswered) {
            dialog->collect();
        } else if (state >= BrowseInfo::kSelected) {
            // Off the manager first: what the events start may open the next.
            std::unique_ptr<BrowseInfo> ended = std::move(dialog_);
            FileReference* target = ended->target();
            switch (state) {
            case BrowseInfo::kSelected:
                ended->deliver(kFilesSelected, 0);
                for (uint32_t i = 0, n = ended->fileCount(); i < n; ++i)
                    if (FileReference* record = ended->fileAt(i)) activate(record);
                break;
            case BrowseInfo::kCancelled:
            case BrowseInfo::kDownloadCancelled:
                ended->deliver(kDialogCancelled, 0);
                break;
            case BrowseInfo::kDownloadChosen:
                ended->deliver(kDestinationChosen, 0);
                if (target && target->startDownloadTransfer()) activate(target);
                break;
            case BrowseInfo::kSaveChosen:
                if (target) {
                    target->releaseSaveGate(true);
                    activate(target);
                }
                ended->deliver(kDestinationChosen, 0);
                break;
            case BrowseInfo::kSaveCancelled:
                if (target) target->releaseSaveGate(false);
                ended->deliver(kDialogCancelled, 0);
                break;
            default:
                break;
            }
        }
    }
    // Records whose owner is gone go without events; the others run their
    // transfers.
    for (FileReference* record = allRecords_; record;) {
        FileReference* next = record->nextInManager;
        if (record->ownerGone() && (!dialog_ || dialog_->target() != record)) deleteRecord(record);
        record = next;
    }
    for (FileReference* record = activeRecords_; record;) {
        FileReference* next = record->nextActive;
        record->pollUpload();
        if (record->progressPending) record->flushPendingProgress();
        record->pumpLoadSave();
        record = next;
    }
}

void FileReferenceManager::shutdown() {
    dialog_.reset();
}

void FileReferenceManager::addLegacyListEntry(ScriptObject* list, const std::string& path) {
    if (!list || !list->findVariableNamed("fileList")) return;
    ScriptAtom fileList;
    if (ScriptVariable* slot = list->findVariableNamed("fileList")) fileList = slot->value;
    ScriptObject* array = player_->legacy().atomToObject(fileList);
    if (!array) return;
    LegacyNativeCall call;
    call.player = &player_->legacy();
    constructClassValue(call, player_->legacy(), "vantel.net.FileReference", nullptr, 0);
    player_->legacy().runPendingActions();
    ScriptObject* object = call.result.unboxed().asObject();
    if (!object) {
        object = player_->legacy().createScriptObject(ScriptObject::kMinimumCapacity);
        if (!object) return;
    }
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    player_->legacy().setClassPrototype(object, "FileReference", false);
    FileReference* record = makeLegacyFileReference(player_, this, object);
    if (!record) return;
    chooseFile(player_, record, path, FileReference::kFileKnown | FileReference::kLoadable);
    array->appendElement(ScriptAtom::fromObjectPointer(object));
}

FileAdminRules fileAdminRules(CorePlayer* player, const SecurityContext* context, const std::string& host) {
    FileAdminRules rules;
    CTGlobals* globals = player ? player->globals() : nullptr;
    if (!globals) return rules;
    const char* h = host.empty() ? nullptr : host.c_str();
    rules.readDisabled = isLocalFileReadDisabledFor(globals->settings, context);
    rules.uploadBlocked =
        isFileUploadDisabledFor(globals->settings, context) && !isFileUploadDomainEnabled(globals, h);
    rules.downloadBlocked =
        isFileDownloadDisabledFor(globals->settings, context) && !isFileDownloadDomainEnabled(globals, h);
    return rules;
}

} // namespace player
