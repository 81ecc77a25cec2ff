// Asset imports between content files, the player's side: an import tag's
// URL is checked for the importing file, a file already loaded or loading
// for that URL is found by URL, another is loaded into a level of its own
// above the levels a request may name, and the files are found again by
// their depth. Merging another file's exports asks the URL security check
// first; the importer hears its answer.
#include <string>

#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/content/ScriptThread.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/ActionList.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

// A merge's security check holds both files by their handles: either may
// be gone by the time the check answers.
class ImportMergeCheck : public SecurityCheckRequest {
public:
    ImportMergeCheck(CorePlayer* player, SecurityContext* mine, SecurityContext* theirs,
                     ScriptPlayer* importer, ScriptPlayer* source, bool currentDomain)
        : SecurityCheckRequest(securityOf(player), mine, &answered, mine->urlText(), theirs->urlText(),
                               mine->effectiveUrlText(), theirs->effectiveUrlText(), currentDomain ? 1 : 2,
                               false, false),
          importer_(importer->handle()), source_(source->handle()) {
        if (importer_) importer_->retain();
        if (source_) source_->retain();
    }
    ~ImportMergeCheck() override {
        if (importer_) importer_->release();
        if (source_) source_->release();
    }
    ImportMergeCheck(const ImportMergeCheck&) = delete;
    ImportMergeCheck& operator=(const ImportMergeCheck&) = delete;

private:
    static void answered(SecurityCheckRequest* request, int result) {
        auto* check = static_cast<ImportMergeCheck*>(request);
        ScriptPlayer* importer = check->importer_ ? check->importer_->player() : nullptr;
        ScriptPlayer* source = check->source_ ? check->source_->player() : nullptr;
        if (importer) importer->onImportLoaded(source, result == 1);
    }

    ScriptPlayerHandle* importer_;
    ScriptPlayerHandle* source_;
};

} // namespace

void PlayerContentHost::queueImportedInitAction(ScriptPlayer* definer, const uint8_t* code,
                                                int32_t fileOffset, ScriptThread* target, int32_t length) {
    ActionList* list = player_.actionQueues_ ? player_.actionQueues_->initActionList : nullptr;
    if (!list || !definer) return;
    list->queueAction(&player_.displayHost(), code, fileOffset, target, -1, definer->securityContext(),
                      definer, length);
}

bool PlayerContentHost::classifyImportUrl(ScriptPlayer* importer, const std::string& url) {
    SecurityContext* context = importer ? importer->securityContext() : nullptr;
    return context && player_.urlChecks().classifyUrl(url, context, PlayerUrlChecks::kUrlKindLoad) ==
                          PlayerUrlChecks::kUrlAllowed;
}

ScriptPlayer* PlayerContentHost::findLoadedContent(ScriptPlayer* importer, const std::string& url) {
    SecurityContext* context = importer ? importer->securityContext() : nullptr;
    if (!context) return nullptr;
    const std::string wanted = player_.urlChecks().resolveUrl(url, context).url();
    if (wanted.empty()) return nullptr;
    ContentLoads& l = player_.loading().loads();
    for (const ContentLoads::Level& level : l.levels())
        if (level.file != importer && level.file->url().url() == wanted) return level.file;
    for (ScriptPlayer* file : l.importLevels())
        if (file != importer && file->url().url() == wanted) return file;
    return nullptr;
}

int32_t PlayerContentHost::loadForImport(ScriptPlayer* importer, const std::string& url,
                                         const UrlResolution* base, ScriptPlayer* parent) {
    SecurityContext* context = importer ? importer->securityContext() : nullptr;
    if (!context) return -1;
    std::string target = url;
    if (base && !base->url().empty()) {
        UrlResolution resolved;
        resolved.setWithBase(url, base, true);
        if (!resolved.url().empty()) target = resolved.url();
    }
    return player_.loading().loadIntoNewLevel(target, nullptr, context, parent);
}

ScriptPlayer* PlayerContentHost::contentAtDepth(int32_t depth) {
    if (depth == 0) return player_.rootMovie_;
    ContentLoads& l = player_.loading().loads();
    if (ScriptPlayer* file = l.findLevel(depth)) return file;
    for (ScriptPlayer* file : l.importLevels())
        if (file->depth() == depth) return file;
    return nullptr;
}

bool PlayerContentHost::checkImportSecurity(ScriptPlayer* importer, ScriptPlayer* source,
                                            bool currentDomain) {
    SecurityContext* mine = importer ? importer->securityContext() : nullptr;
    SecurityContext* theirs = source ? source->securityContext() : nullptr;
    if (!mine || !theirs || closing()) return false;
    player_.urlChecks().checkUrlSecurity(
        new ImportMergeCheck(&player_, mine, theirs, importer, source, currentDomain));
    return true;
}

void PlayerContentHost::dispatchSecurityError(ScriptPlayer* player, int errorId, const std::string& url,
                                              const std::string& otherUrl) {
    if (ScriptLoader* loader = player ? player->loader() : nullptr)
        loader->securityError(errorId, url, otherUrl);
}

// ---- The levels of imports

void ContentLoads::setImportParent(int32_t level, ScriptPlayer* parent) {
    ScriptPlayerHandle* handle = parent ? parent->handle() : nullptr;
    if (!handle) return;
    handle->retain();
    importParents_.push_back({level, handle});
}

ScriptPlayer* ContentLoads::takeImportParent(int32_t level) {
    for (auto it = importParents_.begin(); it != importParents_.end(); ++it) {
        if (it->level != level) continue;
        ScriptPlayerHandle* handle = it->parent;
        importParents_.erase(it);
        ScriptPlayer* parent = handle->player();
        handle->release();
        return parent;
    }
    return nullptr;
}

ScriptPlayer* PlayerLoading::newDetachedLevel(UrlStreamLoader& loader) {
    auto* file = new ScriptPlayer(&player_.contentHost_);
    file->initRoot();
    file->setUrl(loader.url().url());
    file->setDepth(loader.level());
    // An import a QL3 file started reads its blocks into that file's
    // application domain.
    if (ScriptPlayer* parent = loads().takeImportParent(loader.level()))
        if (PlayerQvmCore* core = dynamic_cast<PlayerQvmCore*>(player_.vmCore_); core && parent->usesQL3())
            file->setContentDomainEnv(core->contentDomainEnv(parent));
    // The file is of its own URL, as the content of a level is.
    file->setTakesUrlContext(true);
    if (player_.stageContent_) file->setDisplayList(player_.stageContent_.get());
    loads().detached().push_back(file);
    loads().addImportLevel(file, new ScriptThread(&player_.contentHost_));
    return file;
}

void PlayerLoading::importLevelLoaded(ScriptPlayer* file, bool success) {
    ScriptThread* timeline = loads().importTimelineOf(file);
    if (!timeline || !success) return;
    // The file's characters and the names it exports are defined by its
    // tags: they run to its last frame once it is whole.
    timeline->refreshFromOwner();
    timeline->runTagsToFrame(file->frameCount());
}

} // namespace player
