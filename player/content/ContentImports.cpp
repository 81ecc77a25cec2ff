// Exported and imported characters. A file names some of its characters in
// its export table; an import tag names a URL, and the importing timeline
// waits (its queued actions held back) until that file has loaded and the
// exports the tag asks for have become placeholders in the importer's
// dictionary.
#include <algorithm>
#include <cstring>
#include <string>

#include "gc/SystemAlloc.h"
#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/content/ScriptThread.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {
constexpr uint16_t kFormOneImport = 57;
constexpr uint16_t kInitActionTag = 59;
constexpr int32_t kMaxImportNesting = 32;
constexpr int kLastOpenImportVersion = 5;
constexpr int kImportFlagsVersion = 8;
constexpr int kMixedImportError = 2125;

// The player's import nesting count for one tag.
class ImportNesting {
public:
    explicit ImportNesting(ContentHost* host) : host_(host), depth_(host->adjustImportNesting(1)) {}
    ~ImportNesting() { host_->adjustImportNesting(-1); }
    ImportNesting(const ImportNesting&) = delete;
    ImportNesting& operator=(const ImportNesting&) = delete;
    bool tooDeep() const { return depth_ > kMaxImportNesting; }

private:
    ContentHost* host_;
    int32_t depth_;
};

// Moves the timeline's records between two sets of the four lists; the head
// of the main list stays while it may be running.
void moveQueuedActions(DisplayTimeline* timeline, ActionQueues& from, ActionQueues& to, bool keepMainHead) {
    if (from.actionList && to.actionList)
        from.actionList->moveTimelineActions(timeline, to.actionList, keepMainHead);
    if (from.initActionList && to.initActionList)
        from.initActionList->moveTimelineActions(timeline, to.initActionList, false);
    if (from.constructActionList && to.constructActionList)
        from.constructActionList->moveTimelineActions(timeline, to.constructActionList, false);
    if (from.deferredActionList && to.deferredActionList)
        from.deferredActionList->moveTimelineActions(timeline, to.deferredActionList, false);
}
} // namespace

// ---- Exports

void ScriptThread::exportAssets() {
    const uint16_t count = tagU16();
    if (reader_.overflow()) return;
    StringHashTable& table = owner_->exports();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = tagU16();
        std::optional<std::string> name = reader_.overflow() ? std::nullopt : reader_.readStringCopy();
        if (reader_.overflow() || !name) return;
        CharacterRecord* record = owner_->findCharacter(id);
        if (!record) continue;
        uintptr_t previous = 0;
        if (table.lookup(name->c_str(), &previous) && previous != uintptr_t(record))
            reinterpret_cast<CharacterRecord*>(previous)->exportName = nullptr;
        char* key = heapStrDup(name->c_str());
        if (key && table.insert(key, uintptr_t(record)))
            record->exportName = key;
        else if (key)
            HXgc::systemFree(key);
    }
}

CharacterRecord* ScriptThread::findExport(const char* name) const {
    if (!owner_) return nullptr;
    if (CharacterRecord* record = owner_->findExport(name)) return record;
    return enclosingPlayer && enclosingPlayer != owner_ ? enclosingPlayer->findExport(name) : nullptr;
}

CharacterRecord* ScriptPlayer::findExport(const char* name) const {
    // Files can import from each other in a ring: a file already on the
    // search path answers nothing.
    if (!name || searchingExports_) return nullptr;
    uintptr_t value = 0;
    if (exports_.lookup(name, &value)) return reinterpret_cast<CharacterRecord*>(value);
    searchingExports_ = 1;
    CharacterRecord* found = nullptr;
    if (contentVersion() >= contentversion::kExportsOfImports)
        for (ScriptPlayerHandle* source : importedPlayers_)
            if (ScriptPlayer* file = source->player(); file && (found = file->findExport(name))) break;
    if (!found && rootTimeline_ && rootTimeline_->enclosingPlayer)
        found = rootTimeline_->enclosingPlayer->findExport(name);
    searchingExports_ = 0;
    return found;
}

void ScriptPlayer::clearExports() {
    exports_.forEachValue(
        [](uintptr_t value, void*) { reinterpret_cast<CharacterRecord*>(value)->exportName = nullptr; },
        nullptr);
    exports_.clear();
}

void ScriptPlayer::forgetExport(CharacterRecord* record) {
    if (!record->exportName) return;
    uintptr_t value = 0;
    if (exports_.lookup(record->exportName, &value) && value == uintptr_t(record))
        exports_.remove(record->exportName);
    record->exportName = nullptr;
}

// ---- Import tags

void ScriptThread::importAssets() {
    importTag(kFormOneImport);
}

void ScriptThread::importAssets2() {
    importTag(kFormOneImport + 14);
}

void ScriptThread::importTag(uint16_t code) {
    ScriptPlayer* file = owner_;
    ImportNesting nesting(host_);
    if (nesting.tooDeep()) return;
    // The names are read again from the file's buffer when the import
    // resolves: the tag's place there, also for a tag inside a sprite.
    const uint8_t* at = reader_.current();
    const uint8_t* base = file->reader().data();
    if (!at || !base || at < base || at >= base + file->reader().size()) return;
    const int32_t position = int32_t(at - base);
    const int32_t end = position + reader_.bytesLeftInTag();
    const char* url = reader_.readStringInPlaceChecked();
    if (!url || reader_.overflow() || reader_.pastTagEnd()) {
        reader_.setOverflow();
        return;
    }
    const std::string target(url);
    if (target.empty() || !host_->classifyImportUrl(file, target)) return;
    file->recordImport(position, end, code);

    if (ScriptPlayer* source = host_->findLoadedContent(file, target)) {
        file->setPendingImportId(source->depth());
        if (source->isLoadComplete() && !source->refused() && source->importsResolved())
            file->requestImportMerge(source);
    } else if (code == kFormOneImport) {
        file->setPendingImportId(host_->loadForImport(file, target, nullptr, nullptr));
    } else if (tagU8() != 0) {
        // A second flags byte follows the first.
        tagU8();
        file->setPendingImportId(
            host_->loadForImport(file, target, &file->url(), file->usesQL3() ? file : nullptr));
    }
    if (file->pendingImportId() == -1) return;
    ActionQueues* queues = host_->actionQueues();
    ActionQueues* held = queues ? heldActions() : nullptr;
    if (held) moveQueuedActions(this, *queues, *held, host_->legacyCallDepth() > 0);
}

ActionQueues* ScriptThread::heldActions() {
    if (!heldActions_) {
        HXgc::GC* gc = host_ ? host_->legacyCollector() : nullptr;
        if (!gc) return nullptr;
        heldActions_ = std::make_unique<ActionQueues>(gc);
    }
    return heldActions_.get();
}

void ScriptPlayer::recordImport(int32_t position, int32_t end, uint16_t code) {
    importPosition_ = position;
    importLimit_ = end;
    importCode_ = code;
    importRecorded_ = 1;
}

void ScriptPlayer::clearImportState() {
    pendingImportId_ = -1;
    importRecorded_ = 0;
    importPosition_ = 0;
    importLimit_ = 0;
}

void ScriptPlayer::releaseImportedPlayers() {
    for (ScriptPlayerHandle* source : importedPlayers_) source->release();
    importedPlayers_.clear();
}

bool ScriptPlayer::hasImportedFrom(const ScriptPlayer* file) const {
    return std::any_of(importedPlayers_.begin(), importedPlayers_.end(),
                       [file](ScriptPlayerHandle* h) { return h->player() == file; });
}

void ScriptPlayer::addImportedPlayer(ScriptPlayer* file) {
    ScriptPlayerHandle* h = file->handle();
    if (!h) return;
    h->retain();
    importedPlayers_.push_back(h);
}

std::vector<ScriptPlayer*> ScriptPlayer::importedPlayers() const {
    std::vector<ScriptPlayer*> files;
    for (ScriptPlayerHandle* h : importedPlayers_)
        if (h->player()) files.push_back(h->player());
    return files;
}

// ---- Resolution

bool ScriptPlayer::importsResolved() {
    if (pendingImportId_ == -1) return true;
    // A ring of files waiting on each other resolves none of them.
    if (importMergePending_ || resolvingImports_) return false;
    ScriptPlayer* source = host_->contentAtDepth(pendingImportId_);
    if (!source) return false;
    resolvingImports_ = 1;
    bool ready = source->loadComplete_ != 0;
    if (source != this) ready = ready && !source->refused_ && source->importsResolved();
    resolvingImports_ = 0;
    if (!ready) return false;
    requestImportMerge(source);
    if (loadedIntoLoader_ && usesQL3_ && rootTimeline_ && pendingImportId_ == -1)
        rootTimeline_->runTagsToFrame(frameCount_);
    return pendingImportId_ == -1;
}

void ScriptPlayer::requestImportMerge(ScriptPlayer* source) {
    SecurityContext* mine = securityContext_;
    SecurityContext* theirs = source ? source->securityContext() : nullptr;
    if (!mine || !theirs) {
        resolveImports(source, false);
        return;
    }
    if (mine->version <= kLastOpenImportVersion) {
        resolveImports(source, theirs->version <= kLastOpenImportVersion);
        return;
    }
    importMergePending_ = 1;
    if (!host_->checkImportSecurity(this, source, mine->usesCurrentDomain() || theirs->usesCurrentDomain())) {
        importMergePending_ = 0;
        resolveImports(source, false);
    }
}

void ScriptPlayer::onImportLoaded(ScriptPlayer* library, bool success) {
    importMergePending_ = 0;
    resolveImports(library, success && library);
}

void ScriptPlayer::resolveImports(ScriptPlayer* library, bool success) {
    if (library && (usesQL3_ != 0) != library->usesQL3()) {
        host_->dispatchSecurityError(this, kMixedImportError, url_.url(), library->url().url());
        // Nothing is imported; the timeline goes on without the import
        // instead of waiting for a merge that can never happen.
        clearImportState();
        return;
    }
    ScriptThread* importer = rootTimeline_;
    if (!usesQL3_) {
        ActionQueues* queues = host_->actionQueues();
        ActionQueues* held = importer ? importer->existingHeldActions() : nullptr;
        if (queues && held) moveQueuedActions(importer, *held, *queues, false);
        if (success && library && importRecorded_) mergeImports(library, importer);
    }
    clearImportState();
}

void ScriptPlayer::mergeImports(ScriptPlayer* library, ScriptThread* importer) {
    TagReader scan;
    scan.attachShared(reader_, importPosition_, importLimit_);
    scan.skipStringChecked();
    if (contentVersion() >= kImportFlagsVersion) scan.skipBytes(2);
    if (scan.overflow() || scan.bytesLeftInTag() < 2) {
        host_->flagContentError();
        return;
    }
    const uint16_t count = scan.readU16();
    for (uint16_t i = 0; i < count; ++i) {
        if (scan.bytesLeftInTag() < 3) {
            host_->flagContentError();
            return;
        }
        const uint16_t id = scan.readU16();
        std::optional<std::string> name = scan.readStringCopy();
        if (!name || scan.overflow() || scan.pastTagEnd()) {
            host_->flagContentError();
            return;
        }
        // The importer's own definition of the id wins.
        if (findCharacter(id)) continue;
        CharacterRecord* exported = library->findExport(name->c_str());
        ScriptPlayer* definer = exported ? exported->owner : nullptr;
        if (!definer) continue;
        CharacterRecord* placeholder = newCharacter(id);
        if (placeholder) {
            placeholder->kind = kPlaceholderChar;
            placeholder->data = exported;
            placeholder->definitionCode = importCode_;
        }
        if (contentVersion() <= kLastOpenImportVersion) {
            if (!hasImportedFrom(definer)) addImportedPlayer(definer);
            continue;
        }
        if (!hasImportedFrom(definer)) {
            queueImportedInitActions(definer, importer);
            addImportedPlayer(definer);
        }
        if (!placeholder) continue;
        uintptr_t previous = 0;
        if (exports_.lookup(name->c_str(), &previous) && previous != uintptr_t(placeholder))
            reinterpret_cast<CharacterRecord*>(previous)->exportName = nullptr;
        char* key = heapStrDup(name->c_str());
        if (key && exports_.insert(key, uintptr_t(placeholder)))
            placeholder->exportName = key;
        else if (key)
            HXgc::systemFree(key);
    }
}

void ScriptPlayer::queueImportedInitActions(ScriptPlayer* definer, ScriptThread* target) {
    TagReader scan;
    scan.attachShared(definer->reader_, definer->startPosition_, -1);
    for (;;) {
        const int code = scan.readTagHeader(definer->dataLimit_);
        if (code == TagReader::kNeedMoreData) return;
        if (code == TagReader::kMalformed) {
            host_->flagContentError();
            return;
        }
        const int32_t end = scan.tagEnd();
        if (code == kInitActionTag && scan.bytesLeftInTag() >= 2) {
            scan.readU16();
            host_->queueImportedInitAction(definer, scan.current(), scan.position(), target,
                                           scan.bytesLeftInTag());
        }
        if (code == 0) return;
        scan.setPosition(end);
    }
}

} // namespace player
