// Loading content files into the player: requests into levels, the root
// movie and its preload files, the full reset that loading into level 0
// implies, the content file each request kind gets, and the player's side
// of the URL streams' reports.
#include <algorithm>
#include <cstdio>

#include "player/content/ContentMediaStream.h"
#include "player/content/ContentStreamSound.h"
#include "player/content/GatherLoader.h"
#include "player/content/MediaStreamLoader.h"
#include "player/content/PolicyFileLoader.h"
#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/content/ScriptThread.h"
#include "player/content/SideLoader.h"
#include "player/core/ConnectionCallSink.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/SettingsManager.h"
#include "player/core/View.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContextTable.h"

namespace player {

// ---- The level list

namespace {

// Node and its descendants, still alive while their file goes, forget
// its timeline and its characters (a node's own record is released while
// the file is there to release it from).
void forgetScriptLoadedTimeline(SObject* node, const ScriptThread* timeline) {
    if (!node) return;
    if (node->timeline == timeline) node->setTimeline(nullptr);
    if (node->flags & kPrivateCharacter) {
        if (node->character) node->character->releaseContent();
        delete node->character;
        node->flags &= ~uint32_t(kPrivateCharacter);
    }
    node->setCharacter(nullptr);
    for (SObject* child = node->firstChild; child; child = child->nextSibling)
        forgetScriptLoadedTimeline(child, timeline);
}

} // namespace

ContentLoads::~ContentLoads() {
    tearingDown_ = true;
    cancelStarted();
    deleteSoundLoaders();
    pendingInits_.clear();
    for (const ImportParent& entry : importParents_) entry.parent->release();
    importParents_.clear();
    std::vector<ScriptLoaded> files = takeScriptLoaded();
    deleteScriptLoaded(files);
    deleteDetached();
    deleteLevelsAboveZero();
}

void ContentLoads::adoptScriptLoaded(ScriptPlayer* file, ScriptThread* timeline) {
    scriptLoaded_.push_back({file, timeline});
}

void ContentLoads::retireScriptLoaded(ScriptPlayer* file) {
    auto it = std::find_if(scriptLoaded_.begin(), scriptLoaded_.end(),
                           [&](const ScriptLoaded& loaded) { return loaded.file == file; });
    if (it == scriptLoaded_.end()) return;
    const ScriptLoaded loaded = *it;
    scriptLoaded_.erase(it);
    file->leaveLoadedMovies();
    if (loaded.timeline) player_->frameTick().state().frameTimelines.remove(loaded.timeline);
    for (UrlStreamLoader* stream : started_)
        if (stream->target() == file) stream->setTarget(nullptr);
    pendingInits_.erase(std::remove_if(pendingInits_.begin(), pendingInits_.end(),
                                       [&](const PendingInit& p) { return p.file == file; }),
                        pendingInits_.end());
    retired_.push_back(loaded);
}

void ContentLoads::deleteRetired() {
    if (retired_.empty() || tearingDown_) return;
    std::vector<ScriptLoaded> gone;
    for (auto it = retired_.begin(); it != retired_.end();) {
        // A root node still alive may be shown to script: the file waits.
        if (it->timeline && it->timeline->rootNode()) {
            ++it;
            continue;
        }
        gone.push_back(*it);
        it = retired_.erase(it);
    }
    for (const ScriptLoaded& loaded : gone) player_->dropContentReferences(loaded.file);
    deleteScriptLoaded(gone);
}

std::vector<ContentLoads::ScriptLoaded> ContentLoads::takeScriptLoaded() {
    std::vector<ScriptLoaded> files;
    files.swap(scriptLoaded_);
    files.insert(files.end(), retired_.begin(), retired_.end());
    retired_.clear();
    for (const ScriptLoaded& loaded : files) {
        if (loaded.timeline) player_->frameTick().state().frameTimelines.remove(loaded.timeline);
        for (UrlStreamLoader* stream : started_)
            if (stream->target() == loaded.file) stream->setTarget(nullptr);
    }
    return files;
}

void ContentLoads::deleteScriptLoaded(std::vector<ScriptLoaded>& files) {
    for (const ScriptLoaded& loaded : files) {
        if (ScriptLoader* loader = loaded.file->loader()) loader->contentFileDeleted();
        loaded.file->setLoader(nullptr);
        // The timeline goes before its file. The nodes of a root still
        // alive forget both first; a root that died first told the timeline.
        if (ScriptThread* timeline = loaded.timeline) {
            forgetScriptLoadedTimeline(timeline->rootNode(), timeline);
            timeline->setNode(nullptr);
            delete timeline;
        }
        loaded.file->setDisplayList(nullptr);
        delete loaded.file;
    }
    files.clear();
}

bool ContentLoads::holdsFile(const ScriptPlayer* file) const {
    if (!file) return false;
    for (const Level& level : levels_)
        if (level.file == file) return true;
    for (const ScriptLoaded& loaded : scriptLoaded_)
        if (loaded.file == file) return true;
    return false;
}

void ContentLoads::addPendingInit(ScriptPlayer* file, std::unique_ptr<UrlStreamLoadListener> listener) {
    for (PendingInit& pending : pendingInits_)
        if (pending.file == file) {
            pending.listener = std::move(listener);
            return;
        }
    pendingInits_.push_back({file, std::move(listener)});
}

ScriptPlayer* ContentLoads::findLevel(int32_t number) const {
    for (const Level& level : levels_)
        if (level.number == number) return level.file;
    return nullptr;
}

void ContentLoads::insertLevel(int32_t number, ScriptPlayer* file) {
    if (number == 0 || levels_.empty()) {
        levels_.insert(levels_.begin(), Level{number, file});
        return;
    }
    levels_.insert(levels_.begin() + (levels_.front().number == 0 ? 1 : 0), Level{number, file});
}

bool ContentLoads::deleteLevel(int32_t number) {
    if (number == 0) return false;
    for (auto it = levels_.begin(); it != levels_.end(); ++it)
        if (it->number == number) {
            ScriptPlayer* file = it->file;
            levels_.erase(it);
            for (UrlStreamLoader* loader : started_)
                if (loader->target() == file) loader->setTarget(nullptr);
            pendingInits_.erase(std::remove_if(pendingInits_.begin(), pendingInits_.end(),
                                               [&](const PendingInit& p) { return p.file == file; }),
                                pendingInits_.end());
            // While the player lives, nothing of the level's script runs on.
            if (!tearingDown_) player_->dropContentReferences(file);
            file->setDisplayList(nullptr);
            delete file;
            return true;
        }
    return false;
}

void ContentLoads::deleteLevelsAboveZero() {
    std::vector<int32_t> numbers;
    for (const Level& level : levels_)
        if (level.number != 0) numbers.push_back(level.number);
    for (int32_t number : numbers) deleteLevel(number);
}

void ContentLoads::addImportLevel(ScriptPlayer* file, ScriptThread* timeline) {
    timeline->attachToPlayer(file, nullptr);
    timeline->setDepth(file->depth());
    importLevels_.push_back({file, timeline});
}

std::vector<ScriptPlayer*> ContentLoads::importLevels() const {
    std::vector<ScriptPlayer*> files;
    for (const ImportLevel& level : importLevels_) files.push_back(level.file);
    return files;
}

ScriptThread* ContentLoads::importTimelineOf(const ScriptPlayer* file) const {
    for (const ImportLevel& level : importLevels_)
        if (level.file == file) return level.timeline;
    return nullptr;
}

void ContentLoads::deleteDetached() {
    // The timelines of import levels go before their files.
    for (const ImportLevel& level : importLevels_) delete level.timeline;
    importLevels_.clear();
    for (ScriptPlayer* file : detached_) {
        for (UrlStreamLoader* loader : started_)
            if (loader->target() == file) loader->setTarget(nullptr);
        file->setDisplayList(nullptr);
        delete file;
    }
    detached_.clear();
}

void ContentLoads::cancelStarted(UrlStreamLoader* kept) {
    std::vector<UrlStreamLoader*> loaders;
    loaders.swap(started_);
    for (UrlStreamLoader* loader : loaders) {
        if (loader == kept) {
            // The load goes on into the new content; the listener of the
            // content it replaces goes with that content.
            loader->releaseOwner();
            started_.push_back(loader);
            continue;
        }
        // A file of the load's own goes with it; the others are the
        // levels', clips' and detached lists' to delete.
        ScriptPlayer* file = loader->target();
        if (file && file->ownedByItsLoad()) delete file;
        loader->setTarget(nullptr);
        // The listener's owner goes while the collector is still there.
        loader->releaseOwner();
        loader->cancel();
    }
}

void ContentLoads::urlStreamOpened(UrlStreamLoader& loader) {
    player_->loading().urlStreamOpened(loader);
}
void ContentLoads::urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length) {
    player_->loading().urlStreamData(loader, data, length);
}
void ContentLoads::urlStreamSizeKnown(UrlStreamLoader& loader, int32_t total) {
    player_->loading().urlStreamSizeKnown(loader, total);
}
void ContentLoads::urlStreamLengthKnown(UrlStreamLoader& loader, int64_t total) {
    player_->loading().urlStreamLengthKnown(loader, total);
}
void ContentLoads::urlStreamFinished(UrlStreamLoader& loader) {
    player_->loading().urlStreamFinished(loader);
}
void ContentLoads::urlStreamFailed(UrlStreamLoader& loader, int32_t status) {
    player_->loading().urlStreamFailed(loader, status);
}
bool ContentLoads::urlStreamPrepareTarget(UrlStreamLoader& loader) {
    // Level 0 takes its new content when the stream opens, at the
    // completion queue's turn: replacing it resets all content and stops
    // every stream, this one too were it done while the stream starts.
    if (loader.loadsIntoLevelZero()) return true;
    return player_->loading().prepareLoadTarget(loader);
}

ContentLoads& PlayerLoading::loads() {
    if (!loads_) loads_ = std::make_unique<ContentLoads>(&player_);
    return *loads_;
}

void PlayerLoading::dropLoads() {
    if (loads_) scriptLoaded_ = loads_->takeScriptLoaded();
    loads_.reset();
}

bool PlayerLoading::resettingContent() const {
    return loads_ && loads_->resetting;
}

// ---- Requests

namespace {

bool isNumericTarget(ScriptAtom target) {
    return target.kind() == ScriptAtom::kInteger || target.kind() == ScriptAtom::kNumber;
}

int32_t targetLevel(ScriptAtom target) {
    const double value = target.toNumberFast();
    if (!(value >= 0)) return -1;
    if (value > 2147483647.0) return 0x7FFFFFFF;
    return int32_t(value);
}

} // namespace

UrlStreamLoader* PlayerLoading::loadUrl(const std::string& url, ScriptAtom target, uint32_t flags,
                                        std::unique_ptr<RequestRecord>& record,
                                        const std::vector<uint8_t>& postData, const std::string& headers,
                                        std::unique_ptr<UrlStreamLoadListener> listener,
                                        ScriptPlayer* targetBase) {
    const bool numeric = isNumericTarget(target);
    if (flags <= 64 && numeric && targetLevel(target) == 0 && player_.hasExternalData()) return nullptr;
    if (url.size() > ContentLoads::kLongestUrl) return nullptr;
    if (!(flags & UrlStreamLoader::kTargetPlayer) && url.empty() && numeric) {
        unloadLevel(targetLevel(target));
        return nullptr;
    }
    // A target path is kept as text: the clip it names is found when the
    // stream opens.
    if (target.isStringLike() && (url.empty() || player_.legacy().atomToText(target).empty())) return nullptr;
    return startFileLoad(UrlResolution(url), target, flags, record, postData, headers, std::move(listener),
                         targetBase);
}

UrlStreamLoader* PlayerLoading::startFileLoad(const UrlResolution& url, ScriptAtom target, uint32_t flags,
                                              std::unique_ptr<RequestRecord>& record,
                                              const std::vector<uint8_t>& postData,
                                              const std::string& headers,
                                              std::unique_ptr<UrlStreamLoadListener> listener,
                                              ScriptPlayer* targetBase) {
    player_.tracing().beginSpan(".network.loadfile", 0);
    player_.tracing().recordText(".network.loadfile", url.url());
    struct SpanEnd {
        CorePlayer* player;
        ~SpanEnd() { player->tracing().endSpan(".network.loadfile"); }
    } spanEnd{&player_};
    const SecurityContext* requester = player_.legacy().currentSecurityContext();
    const bool local = url.isFile();
    if (local && requester && isLocalFileReadDisabledFor(player_.globals_->settings, requester))
        return nullptr;
    player_.async_.asyncManager().reap(&player_.async_);
    const bool clip = target.isStringLike();
    int32_t level = isNumericTarget(target) ? targetLevel(target) : clip ? -1 : 0;
    auto* loader = new UrlStreamLoader(player_.async_.asyncManager(), &player_.async_, &loads());
    // The requester's local sandbox rules hold for what the stream reads.
    loader->setSecurity(&player_, UrlStreamSecurity{requester, requester ? 3 : 0});
    loader->setTargetAtom(target);
    if (clip) loader->setTargetText(player_.legacy().atomToText(target));
    if (clip && targetBase) loader->setTargetBase(targetBase);
    if (listener) loader->setLoadListener(std::move(listener));
    if (!loader->startRequest(loads().provider(), url, flags, level, record, player_.userAgent(), postData,
                              headers)) {
        loader->cancel();
        return loader;
    }
    addStartedLoad(loader);
    // A media stream whose owner holds its download starts held.
    if ((flags & UrlStreamLoader::kMediaStream) && target.isObject())
        if (ContentMediaStream* stream = ContentMediaStream::ofCarrier(target.asObject()))
            if (stream->downloadHeld()) loader->setReceiveHeld(true);
    return loader;
}

void PlayerLoading::loadMovie(const std::string& url, bool escape) {
    (void)escape; // the URL reaches the stream as given
    ContentLoads& l = loads();
    l.movieUrl.set(url);
    l.stageRect.setEmpty();
    // Relative paths are read beside the movie.
    const std::string moviePath = l.localProvider().filePath(url);
    const size_t slash = moviePath.rfind('/');
    if (slash != std::string::npos) l.localProvider().setBaseDirectory(moviePath.substr(0, slash));
    player_.tracing().recordText(".network.loadmovie", url);
    loadPreloadFiles();
    std::unique_ptr<RequestRecord> record;
    loadUrl(url, ScriptAtom::fromInt(0, player_.legacy().collector()), 0, record);
}

void PlayerLoading::loadPreloadFiles() {
    ContentLoads& l = loads();
    if (l.preloadTaken) return;
    l.preloadTaken = true;
    std::vector<std::string> paths;
    for (const DomainListNode* node = player_.globals_->settings.preloadList.head(); node; node = node->next)
        paths.emplace_back(node->text.c_str());
    if (paths.empty()) return;
    l.preloading = true;
    player_.security_.setLoadingPreloadList(true);
    for (const std::string& path : paths) {
        if (!player_.settings().securityContexts() ||
            !player_.settings().securityContexts()->isTrustedLocation(path)) {
            player_.logLine("PreloadQvf paths must be local trusted: " + path);
            continue;
        }
        const std::string file = l.localProvider().filePath(path);
        std::FILE* in = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
        if (!in) {
            player_.logLine("PreloadQvf paths did not exist: " + path);
            continue;
        }
        std::vector<uint8_t> bytes;
        uint8_t piece[4096];
        size_t n = 0;
        while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) bytes.insert(bytes.end(), piece, piece + n);
        std::fclose(in);
        // A content file of its own, read whole as one complete block.
        auto* preload = new ScriptPlayer(&player_.contentHost_);
        preload->initRoot();
        preload->setUrl(path);
        preload->setSecurityContext(
            player_.legacy().currentSecurityContext()
                ? const_cast<SecurityContext*>(player_.legacy().currentSecurityContext())
                : nullptr);
        preload->pushData(bytes.data(), int32_t(bytes.size()), 0);
        preload->loadComplete(true, player_.rootContentVersion());
        player_.setFramesEnabled(false);
        l.detached().push_back(preload);
    }
    player_.security_.setLoadingPreloadList(false);
    l.preloading = false;
}

void PlayerLoading::addStartedLoad(UrlStreamLoader* loader) {
    if (loads().resetting) {
        loader->cancel();
        return;
    }
    loads().started().push_back(loader);
}

void PlayerLoading::cancelStartedLoad(UrlStreamLoader* loader) {
    if (!loader) return;
    auto& started = loads().started();
    started.erase(std::remove(started.begin(), started.end(), loader), started.end());
    loader->cancel();
}

void PlayerLoading::cancelMediaLoads(ScriptObject* carrier) {
    if (!carrier) return;
    player_.urlRequests_.dropRequestsFor(carrier);
    if (!loads_) return;
    std::vector<UrlStreamLoader*> feeding;
    for (UrlStreamLoader* loader : loads_->started())
        if (loader->targetObject() == carrier) feeding.push_back(loader);
    for (UrlStreamLoader* loader : feeding) {
        ScriptPlayer* file = loader->target();
        loader->setTarget(nullptr);
        cancelStartedLoad(loader);
        if (file && file->ownedByItsLoad()) delete file;
    }
}

void PlayerLoading::holdMediaLoads(ScriptObject* carrier, bool held) {
    if (!carrier || !loads_) return;
    for (UrlStreamLoader* loader : loads_->started())
        if (loader->targetObject() == carrier) loader->setReceiveHeld(held);
}

ContentMediaStream* PlayerContentHost::mediaStreamOf(ScriptAtom target) {
    return target.isObject() ? ContentMediaStream::ofCarrier(target.asObject()) : nullptr;
}

// ---- Levels and the reset

void PlayerLoading::unloadLevel(int32_t level) {
    if (level == 0) {
        resetContent(false);
        return;
    }
    loads().deleteLevel(level); // an unknown level is ignored
}

bool CorePlayer::movieSecurityStep(ScriptPlayer* file, bool* stop) {
    if (!file || !settings_.securityContexts()) return false;
    // An image or sound wrapped as a file took its context in the media
    // step: no content of its own runs there.
    if (file->dataKind() != ScriptPlayer::kUndecided && file->dataKind() != ScriptPlayer::kMovieOrText)
        return false;
    SecurityContext* own = file->securityContext();
    if (own && !(file->takesUrlContext() && !file->url().url().empty())) {
        // A script loader's load took its URL's context when it opened: the
        // domains decide whether it may join the content that asked for it.
        ScriptLoader* loader = file->loader();
        SecurityContext* requester = loader ? loader->requesterContext() : nullptr;
        if (requester && requester != own &&
            file->refuseSandboxedLoad(own, requester, settings_.localSecurityEnforced(), stop))
            return true;
        // A load takes its URL's context before the header comes, as a
        // target open to every caller; content runs there now, which only
        // its own allow lists open to others.
        own->openTarget = false;
        return false;
    }
    // A legacy load into a level or clip runs in its own URL's context (a
    // relative one read from the content that asked for it), not in the
    // context of that content.
    const UrlResolution url = own ? urlChecks_.resolveUrl(file->url().url(), own) : file->url();
    file->setTakesUrlContext(false);
    // Local content whose attributes allow the network is local with
    // networking, other local content local with the file system.
    const int kind = (file->fileAttributes() & 0x1) ? kCreateLocalWithNetwork : kCreateLocalWithFile;
    // QL3 content's context says so: the checks between QL3 content and the
    // root, and the owner of a domain's code, read it.
    SecurityContext* loaded = settings_.securityContexts()->contextForUrl(
        url, file->contentVersion(), file->madeForQl3(), kind, nullptr, 0, nullptr, true);
    // The requester's context is the one the file held until now.
    if (loaded && own && file->refuseSandboxedLoad(loaded, own, settings_.localSecurityEnforced(), stop))
        return true;
    file->setSecurityContext(loaded);
    return false;
}

void PlayerContentHost::mediaSecurityStep(ScriptPlayer* file) {
    if (!file || !player_.settings().securityContexts()) return;
    // Bytes handed to a loader and media imported into the caller's domain
    // keep the context their loader gave them; other legacy loads than
    // into a level or a clip keep theirs.
    ScriptLoader* loader = file->loader();
    if (loader ? loader->isSynchronous() || loader->importsIntoCallerDomain() : !file->takesUrlContext())
        return;
    if (file->url().url().empty()) return;
    // An image loaded into a legacy level or clip is of its own URL, as a
    // movie there is.
    const SecurityContext* own = file->securityContext();
    const UrlResolution url =
        !loader && own ? player_.urlChecks().resolveUrl(file->url().url(), own) : file->url();
    file->setTakesUrlContext(false);
    if (SecurityContext* media = player_.settings().securityContexts()->contextForUrlOrCreate(
            url, own && own->version ? own->version : apiLevel()))
        file->setSecurityContext(media);
}

ScriptPlayer* PlayerLoading::levelPlayer(DisplayList* list, int32_t level, bool keep, bool force,
                                         UrlStreamLoader* opening) {
    if (level < 0) return nullptr;
    if (level > ContentLoads::kHighestLevel && !force) return nullptr;
    ContentLoads& l = loads();
    const bool rootReset = level == 0 && !keep && !l.resetting && player_.rootMovie_ &&
                           (player_.rootMovie_->bytesPushed() > 0 || player_.rootMovie_->headerParsed());
    if (rootReset) resetContent(false, opening);
    ScriptPlayer* file = level == 0 ? player_.rootMovie_ : l.findLevel(level);
    if (file) {
        const bool cleared = !keep && !(level == 0 && player_.rootMovie_->bytesPushed() == 0);
        if (cleared) file->reset();
        // The context of the content it held goes with it: the caller's is
        // taken below, else the new content's security step gives it one
        // (the host's, for the root).
        if (cleared || rootReset) file->setSecurityContext(nullptr);
        // Its timeline plays the new content from its first frame.
        if (ScriptThread* timeline = keep ? nullptr : file->rootTimeline()) {
            // The old movie's script object, init object and queued actions
            // go; the new movie makes its own under its own context.
            player_.contentHost_.forgetForNewContent(timeline);
            timeline->rewindForNewContent();
        }
        if (const SecurityContext* context = player_.legacy().currentSecurityContext())
            file->setSecurityContext(const_cast<SecurityContext*>(context));
        return file;
    }
    file = new ScriptPlayer(&player_.contentHost_);
    file->initRoot();
    if (list == player_.stage_) file->setDisplayList(player_.stageContent_.get());
    file->setDepth(level);
    l.insertLevel(level, file);
    if (const SecurityContext* context = player_.legacy().currentSecurityContext())
        file->setSecurityContext(const_cast<SecurityContext*>(context));
    return file;
}

void PlayerLoading::resetContent(bool full, UrlStreamLoader* opening) {
    ContentLoads& l = loads();
    const bool wasResetting = l.resetting;
    l.resetting = true;
    player_.legacy_.setActionsManagerBusy(false);
    player_.externalData_ = 0;
    if (player_.intervals_) player_.intervals_->intervalMgr().clear();
    // The managers, the shared objects' and settings' state.
    player_.settings().resetManagers();
    // The player's sounds and streams.
    for (const ContentLoads::Level& level : l.levels())
        if (ContentStreamSound* sound = level.file->streamSound()) sound->stopStreamSound();
    if (player_.rootMovie_ && player_.rootMovie_->streamSound())
        player_.rootMovie_->streamSound()->stopStreamSound();
    player_.stopSounds();
    l.cancelStarted(opening);
    l.deleteSoundLoaders();
    player_.async_.asyncManager().stopStreams(&player_.async_, opening);
    // Every display list loses its content.
    {
        CoreListIterator lists;
        lists.init(&player_.displayLists_, true);
        while (DisplayList* list = lists.next()) {
            if (View* view = PlayerViews::viewOf(list)) view->releaseStagePlanes(true);
            removeStageChildren(list);
        }
    }
    if (ScriptPlayer* root = player_.rootMovie_) {
        // A script root that its script object keeps alive left the list
        // but not the heap: it lets go of the root timeline and of the
        // characters of the file reset below, and the new movie gets a root
        // node (and a document object) of its own.
        ScriptThread* timeline = root->rootTimeline();
        if (SObject* node = timeline ? timeline->rootNode() : nullptr; node && (node->flags & kNoParent)) {
            forgetScriptLoadedTimeline(node, timeline);
            timeline->setNode(nullptr);
        }
        // Nothing of the replaced movie's code runs on (its timers, the
        // listeners it left on the stage and on the frame broadcasts), and
        // the next movie's code is read into a domain of its own.
        player_.dropContentReferences(root);
        if (auto* core = dynamic_cast<PlayerQvmCore*>(player_.vmCore_)) core->retireCodeContexts(root);
        root->forgetScriptState();
    }
    // The next movie's background sets the stage's colour again.
    if (DisplayList* stage = player_.stageDisplayList()) stage->backgroundPriority = 0;
    l.deleteDetached();
    l.deleteLevelsAboveZero();
    if (player_.actionQueues_) player_.legacy().runPendingActions();
    player_.setFramesEnabled(false);
    player_.frameTick().state().movieStartReported = 0;
    if (player_.rootMovie_) player_.rootMovie_->reset();
    if (full && player_.settings().securityContexts()) player_.settings().securityContexts()->clear();
    l.resetting = wasResetting;
}

// ---- What the content files report

void PlayerLoading::logMessage(int id, int kind, const std::string& text) {
    player_.scriptPolicy().logPolicyMessage(kind, id, false, {text});
}

void PlayerContentHost::logPolicyMessage(int id, const std::string& text) {
    if (player_.globals_ && player_.globals_->settings.policyFileLog)
        player_.scriptPolicy().logPolicyMessage(0, id, true, {text});
}

void PlayerContentHost::forgetTimeline(ScriptPlayer* file) {
    if (ScriptThread* timeline = file ? file->rootTimeline() : nullptr)
        player_.displayHost_.purgeFromActionQueues(timeline);
}

void PlayerContentHost::releaseCompletedLoad(ScriptPlayer* file) {
    std::vector<ScriptPlayer*>& detached = player_.loading().loads().detached();
    const auto at = std::find(detached.begin(), detached.end(), file);
    if (at == detached.end()) return;
    detached.erase(at);
    // Its reset in the deletion cancels what still fills it.
    file->setDisplayList(nullptr);
    delete file;
}

std::vector<ScriptPlayer*> PlayerContentHost::levelPlayers() {
    std::vector<ScriptPlayer*> files;
    for (const ContentLoads::Level& level : player_.loading().loads().levels())
        if (level.file && level.file != player_.rootMovie_) files.push_back(level.file);
    return files;
}

// ---- The content file of each request kind

ScriptPlayer* PlayerLoading::newReplacingLoader(UrlStreamLoader& loader) {
    auto* file = new SideLoader(&player_.contentHost_, nullptr);
    file->initRoot();
    file->setUrl(loader.url().url());
    return file;
}

ScriptPlayer* PlayerLoading::newLoaderB(UrlStreamLoader& loader) {
    auto* file = new MediaStreamLoader(&player_.contentHost_);
    file->initRoot();
    file->setUrl(loader.url().url());
    // The stream it feeds is its target's.
    if (ScriptObject* object = loader.targetObject())
        file->setLoadTarget(ScriptAtom::fromObjectPointer(object));
    return file;
}

ScriptPlayer* PlayerLoading::newLoaderC(UrlStreamLoader& loader, int mode) {
    auto* file = new GatherLoader(&player_.contentHost_, mode);
    file->initRoot();
    file->setUrl(loader.url().url());
    return file;
}

ScriptPlayer* PlayerLoading::newTargetPlayer(UrlStreamLoader& loader) {
    auto* file = new ScriptPlayer(&player_.contentHost_);
    file->initRoot();
    file->setUrl(loader.url().url());
    // The object the load fills hears of its data.
    if (ScriptObject* object = loader.targetObject())
        file->setLoadTarget(ScriptAtom::fromObjectPointer(object));
    loads().detached().push_back(file);
    return file;
}

ScriptPlayer* PlayerLoading::duplicateTarget(ScriptThread* target) {
    SObject* node = target ? target->node() : nullptr;
    SObject* parent = node ? node->parent : nullptr;
    DisplayList* list = node ? node->displayList() : nullptr;
    if (!parent || !list) return nullptr;
    // A target below the placed depths stands for its sibling at the
    // target's level.
    if (node->depth < 0) {
        SObject* sibling = parent->firstChild;
        while (sibling && (sibling == node || sibling->depth != target->depth()))
            sibling = sibling->nextSibling;
        if (!sibling) return nullptr;
        node = sibling;
        target = dynamic_cast<ScriptThread*>(node->timeline);
    }

    PlacementRecord record;
    record.flags =
        PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix | PlacementRecord::kHasColorTransform;
    record.depth = node->depth;
    record.matrix = node->matrix;
    const SObjectAuxiliaryData* aux = node->auxRead();
    if (aux) record.colorTransform = aux->colorTransform;
    // The filters are copied: the target's go with it.
    FilterList filters;
    if (target && target->contentVersion() >= contentversion::kLoadedTargetFilters) {
        record.flags |= PlacementRecord::kHasCacheAsBitmap | PlacementRecord::kHasBlendMode;
        record.cacheAsBitmap = node->legacyCacheAsBitmap() ? 1 : 0;
        record.blendMode = aux ? aux->blendMode : 1;
        if (node->renderState && node->renderState->filterList.count) {
            filters.assign(node->renderState->filterList);
            record.filters = &filters;
            record.flags |= PlacementRecord::kHasFilters;
        }
    }
    if (aux && aux->clipDepth) {
        record.clipDepth = aux->clipDepth;
        record.flags |= PlacementRecord::kHasClipDepth;
    }
    // A name atom (its tag in the low three bits) goes with the place.
    if ((node->name & 7) == ScriptAtom::kNameTag) record.name = node->name;
    if (const ClipActionSource* actions = target ? target->clipActions.head() : nullptr) {
        record.clipActions = actions->tagData;
        record.clipActionsLength = int32_t(actions->start - actions->tagData) + actions->length;
        record.clipActionsOffset = actions->fileOffset;
        record.clipActionsVersion = target->clipActions.contentVersion();
    }
    const bool mask = (node->flags & kIsMask) != 0;
    SRECT bounds{};
    if (node->character) bounds = node->character->shapeBounds;

    // The new content file and the record of its clip.
    auto* file = new ScriptPlayer(&player_.contentHost_);
    file->initRoot();
    file->setDepth(record.depth);
    if (const SecurityContext* context = player_.legacy().currentSecurityContext())
        file->setSecurityContext(const_cast<SecurityContext*>(context));
    auto* character = new CharacterRecord();
    character->init(file, CharacterRecord::kLoadedClipId, kMovieRootChar, 0);
    character->flags |= CharacterRecord::kPrivateRecord;
    character->content = file->characterContent();
    character->shapeBounds = character->edgeBounds = bounds;
    record.character = character;
    record.thread = parent->timeline;

    // Content loaded into the clip before: the new content replaces it.
    ScriptPlayer* replaced = target && target->isRootOfOwner() ? target->owner() : nullptr;

    // The target goes; the new node takes its place and shows the file.
    list->removeAtDepth(parent, record.depth, nullptr);
    SObject* made = list->placeObject(parent, record);
    if (!made) {
        delete character;
        delete file;
        return nullptr;
    }
    if (replaced) loads().retireScriptLoaded(replaced);
    if (mask) made->flags |= kIsMask;
    auto* timeline = new ScriptThread(&player_.contentHost_);
    timeline->attachToPlayer(file, list);
    timeline->setDepth(record.depth);
    timeline->setNode(made);
    timeline->attachClipActions(record);
    made->setTimeline(timeline);
    player_.frameTick().state().frameTimelines.add(timeline);
    loads().adoptScriptLoaded(file, timeline);
    return file;
}

ScriptPlayer* PlayerLoading::newLoaderA(UrlStreamLoader& loader) {
    auto* file = new PolicyFileLoader(&player_.contentHost_);
    file->initRoot();
    file->setUrl(loader.url().url());
    return file;
}

void PlayerLoading::startPolicyFileLoad(const std::string& url) {
    auto* loader = new UrlStreamLoader(player_.async_.asyncManager(), &player_.async_, &loads());
    std::unique_ptr<RequestRecord> record;
    // A load that cannot start fails as a stream does, later, so that the
    // checks hear of it outside the tick that asked.
    if (!loader->startRequest(loads().provider(), UrlResolution(url), UrlStreamLoader::kPolicyFile, 0, record,
                              player_.userAgent()))
        loader->postFailed(0);
    addStartedLoad(loader);
}

void PlayerContentHost::policyFileLoaded(const std::string& finalUrl, const std::string& requestUrl,
                                         bool success, const char* text, const std::string& headers) {
    if (PolicyFileProvider* provider = player_.urlChecks().policyFileProvider())
        provider->onHttpPolicyLoaded(requestUrl, finalUrl, success, success ? text : nullptr,
                                     headers.empty() ? nullptr : &headers);
}

namespace {

// The response of a policy file's load completes its loader before the
// end: the final URL, the headers, the HTTP status.
void notePolicyResponse(UrlStreamLoader& loader, ScriptPlayer* file) {
    if (!(loader.flags() & UrlStreamLoader::kPolicyFile)) return;
    if (auto* policy = dynamic_cast<PolicyFileLoader*>(file))
        policy->setResponse(loader.responseUrl(), loader.responseHeaders(), loader.httpStatus());
}

} // namespace

ScriptPlayer* PlayerLoading::newClipTarget(UrlStreamLoader& loader) {
    ScriptPlayer* base = loader.targetBase();
    SObject* baseNode = base && base->rootTimeline() ? base->rootTimeline()->node() : nullptr;
    if (base && !baseNode) return nullptr;
    ScriptThread* clip =
        player_.legacy().resolveTargetPath(baseNode, loader.targetText().c_str(), loader.security().context);
    if (!clip) return nullptr;
    // A level's root is loaded as that level (by its number). The root of
    // content loaded into a clip stands for that clip: new content takes
    // its place again.
    if (clip->isRootOfOwner()) {
        const ScriptPlayer* owner = clip->owner();
        if (!owner || owner == player_.rootMovie_ || loads().findLevel(owner->depth()) == owner)
            return nullptr;
        const auto& detached = loads().detached();
        if (std::find(detached.begin(), detached.end(), owner) != detached.end()) return nullptr;
    }
    ScriptPlayer* file = duplicateTarget(clip);
    if (file) {
        file->setUrl(loader.url().url());
        file->setTakesUrlContext(true);
    }
    return file;
}

ScriptPlayer* PlayerLoading::contentFileFor(UrlStreamLoader& loader) {
    const uint32_t flags = loader.flags();
    if (flags & UrlStreamLoader::kSideLoad) return newReplacingLoader(loader);
    if (flags & UrlStreamLoader::kRootPlayer) return player_.rootMovie_;
    if (flags & UrlStreamLoader::kMediaStream) return newLoaderB(loader);
    if (flags & UrlStreamLoader::kGatherMode0) return newLoaderC(loader, 0);
    if (flags & UrlStreamLoader::kGatherMode1) return newLoaderC(loader, 1);
    if (flags & UrlStreamLoader::kTargetPlayer) return newTargetPlayer(loader);
    if (flags & UrlStreamLoader::kPolicyFile) return newLoaderA(loader);
    if (flags & UrlStreamLoader::kDetachedLevel) return newDetachedLevel(loader);
    if (!loader.targetText().empty()) return newClipTarget(loader);
    // A load into level 0 replaces what it holds: the reset it makes
    // leaves this load going.
    ScriptPlayer* file = levelPlayer(player_.stage_, loader.level(), false, false, &loader);
    if (file) {
        file->setUrl(loader.url().url());
        // Content that content loads into a level, over the root too, runs
        // in its own URL's context, whichever code runs as the stream's
        // report comes: the asking content's context, held until the
        // security step, only decides whether it may load it there. The
        // root's content that its host loads keeps the context the host gave
        // it; with none, its security step gives it the one the host's rule
        // gives the URL (an application's content its sandbox).
        const SecurityContext* asking = loader.security().context;
        if (!asking) asking = player_.legacy().currentSecurityContext();
        if (asking && !file->securityContext())
            file->setSecurityContext(const_cast<SecurityContext*>(asking));
        file->setTakesUrlContext(file != player_.rootMovie_ || asking);
    }
    return file;
}

// ---- The streams' reports

namespace {

// A telemetry span over a stream report's work.
struct LoaderSpan {
    LoaderSpan(CorePlayer* player, const char* name) : player(player), name(name) {
        player->tracing().beginSpan(name, 0);
    }
    ~LoaderSpan() { player->tracing().endSpan(name); }
    LoaderSpan(const LoaderSpan&) = delete;
    LoaderSpan& operator=(const LoaderSpan&) = delete;
    CorePlayer* player;
    const char* name;
};

// A stream whose load completed no longer fills anything.
void finishLoad(CorePlayer& player, UrlStreamLoader& loader) {
    auto& started = player.loading().loads().started();
    started.erase(std::remove(started.begin(), started.end(), &loader), started.end());
    loader.setTarget(nullptr);
    loader.cancel();
}

} // namespace

void PlayerContentHost::cancelAsyncWork(ScriptPlayer* file) {
    // A player tearing down has cancelled its streams already.
    if (!file || !player_.loading_.loadsIfMade()) return;
    std::vector<UrlStreamLoader*> filling;
    for (UrlStreamLoader* loader : player_.loading_.loadsIfMade()->started())
        if (loader->target() == file) filling.push_back(loader);
    for (UrlStreamLoader* loader : filling) finishLoad(player_, *loader);
    player_.async().asyncManager().cancelForMovie(file, 0);
}

void PlayerContentHost::accountFileBuffer(ScriptPlayer* file, int category, size_t bytes) {
    if (!file) return;
    auto entry = std::make_unique<FixedCacheItem>(&bitmapHostOf(&player_)->bitmapCache(), category, bytes);
    entry->touch();
    // A file accounts one buffer at a time: a new one replaces the old.
    player_.fileBufferEntries_[file] = std::move(entry);
}

void PlayerContentHost::releaseFileBufferAccount(ScriptPlayer* file) {
    player_.fileBufferEntries_.erase(file);
}

// The legacy listener calls of a level load: "onLoadStart" once a response
// that is not an HTTP error opened the stream, "onLoadProgress" per block,
// and at the end "onLoadComplete" or "onLoadError" (a 404 is an error, and
// an error after the start one that never completed), after which the
// listener is let go.
ConnectionCallSink* ConnectionCallSink::of(ScriptObject* object) {
    if (!object || object->kind() != kCarrierKind || !object->nativeData()) return nullptr;
    return reinterpret_cast<ConnectionCallSink*>(object->nativeData());
}

namespace {
// A connection call's reply goes to its batch, never into content.
ConnectionCallSink* callSinkOf(UrlStreamLoader& loader) {
    if (!(loader.flags() & UrlStreamLoader::kConnectionCall)) return nullptr;
    return ConnectionCallSink::of(loader.targetObject());
}
} // namespace

bool PlayerLoading::prepareLoadTarget(UrlStreamLoader& loader) {
    if (callSinkOf(loader)) return true;
    if (!loader.target()) loader.setTarget(contentFileFor(loader));
    // A load of the high kind makes its file when it opens.
    return loader.target() || (loader.flags() & UrlStreamLoader::kHighFlag);
}

void PlayerLoading::adoptFinalUrl(UrlStreamLoader& loader, ScriptPlayer* file) {
    // A policy file is known by the URL the checks asked for; its final
    // URL comes with its response at the end.
    if (loader.flags() & UrlStreamLoader::kPolicyFile) return;
    const std::string& text = loader.request().finalUrl();
    if (text.empty()) return;
    // The content is of the place it came from: its URL, and so its
    // sandbox, are the final one's; from another domain it counts as
    // redirected.
    const UrlResolution final(text);
    if (final.url().empty() || final.url() == loader.request().firstUrl().url()) return;
    file->setUrl(final.url());
    if (!equalsIgnoringAsciiCase(final.domain(), loader.request().firstUrl().domain()))
        file->setFinalUrl(final.url());
}

void PlayerLoading::urlStreamOpened(UrlStreamLoader& loader) {
    if (callSinkOf(loader)) return;
    prepareLoadTarget(loader);
    if (ScriptPlayer* file = loader.target()) {
        adoptFinalUrl(loader, file);
        file->onOpen();
        UrlStreamLoadListener* listener = loader.loadListener();
        if (listener && !listener->started && loader.request().isSuccessStatus() &&
            callLoadListener(loader, file, "onLoadStart", {}))
            listener->started = true;
        return;
    }
    if (loader.flags() & UrlStreamLoader::kHighFlag) {
        auto* file = new ScriptPlayer(&player_.contentHost_);
        file->initRoot();
        file->setUrl(loader.url().url());
        loads().detached().push_back(file);
        file->loadComplete(true, player_.rootContentVersion());
    } else if (!loader.targetText().empty()) {
        // The clip was gone when the stream opened: the load fails, and
        // its listener hears it.
        urlStreamFailed(loader, loader.request().httpStatus());
        return;
    }
    finishLoad(player_, loader);
}

void CorePlayer::startPlayer(ScriptPlayer* file) {
    // The arrival step sent the file to frame 0. For the root movie the
    // frames run from now on, on a clock anchored here, and the stage is
    // fitted; another root of its own (a preloaded movie) leaves the
    // player's frames as they are. Then frame 0's pending actions, objects
    // and scripts run, before the first tick.
    if (file == rootMovie_) {
        setFramesEnabled(true);
        frameTick_.reportMovieStart();
        updateViewSize(stage_, 2);
    }
    legacy().runPendingActions();
    if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore_)) core->executeQueuedActions();
}

void PlayerLoading::urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length) {
    if (player_.quitting().quitIssued()) return;
    LoaderSpan span(&player_, ".network.loader.receive");
    if (ConnectionCallSink* sink = callSinkOf(loader)) {
        sink->callData(data, length);
        return;
    }
    ScriptPlayer* file = loader.target();
    if (!file) return;
    file->pushData(data, length, 0);
    if (loader.loadListener()) {
        // A total not known yet (-1) is sent as 0.
        const int32_t total = file->bytesTotal() < 0 ? 0 : file->bytesTotal();
        callLoadListener(loader, file, "onLoadProgress",
                         {ScriptAtom::fromInt(file->bytesPushed(), player_.legacy().collector()),
                          ScriptAtom::fromInt(total, player_.legacy().collector())});
    }
}

void PlayerLoading::urlStreamSizeKnown(UrlStreamLoader& loader, int32_t total) {
    if (callSinkOf(loader)) return;
    if (!loader.target()) loader.setTarget(contentFileFor(loader));
    if (ScriptPlayer* file = loader.target()) file->setBytesTotal(total);
}

void PlayerLoading::urlStreamLengthKnown(UrlStreamLoader& loader, int64_t total) {
    urlStreamSizeKnown(loader, int32_t(total > 0x7FFFFFFF ? 0x7FFFFFFF : total));
    ScriptPlayer* file = loader.target();
    if (file && file->isMediaStream()) static_cast<MediaStreamLoader*>(file)->setStreamLength(total);
}

void PlayerLoading::sendHttpStatus(UrlStreamLoader& loader) {
    if (player_.closing() || player_.quitting().contentError() ||
        player_.rootContentVersion() < contentversion::kHttpStatusEvents || loader.loadListener())
        return;
    if (!(loader.flags() & UrlStreamLoader::kTargetPlayer) || loader.url().isFile()) return;
    ScriptObject* object = loader.targetObject();
    // The legacy objects that load data: variables and XML documents.
    if (!object || (object->kind() != 10 && object->kind() != 25)) return;
    QuillonStack& stack = player_.legacy().operandStack();
    const size_t depth = stack.size();
    stack.push(ScriptAtom::fromInt(loader.request().httpStatus(), player_.legacy().collector()));
    if (player_.legacy().callMethodByName(object, nullptr, "onHTTPStatus", 1))
        player_.legacy().runPendingActions();
    while (stack.size() > depth) stack.pop();
}

void PlayerLoading::urlStreamFinished(UrlStreamLoader& loader) {
    LoaderSpan span(&player_, ".network.loader.close");
    if (ConnectionCallSink* sink = callSinkOf(loader)) {
        // The sink goes before the request lets its object go.
        loader.markRequestDone();
        sink->callFinished();
        finishLoad(player_, loader);
        return;
    }
    ScriptPlayer* file = loader.target();
    loader.markRequestDone();
    sendHttpStatus(loader);
    finishLoad(player_, loader);
    if (!file) return;
    if (file->bytesTotal() <= 0) file->setBytesTotal(file->bytesPushed());
    // Loader variants delete themselves in their completion; listeners hear
    // level loads only, whose file stays.
    const bool level = !(loader.flags() & UrlStreamLoader::kReceiverKindBits);
    // The bytes are all there: what was held back to be sniffed becomes the
    // file's content (a whole MP3 of a sound load, an image loaded into a
    // level or a clip). Bytes of no kind stay unparsed, as they were.
    if (loads().soundLoaderOf(file) || file->dataKind() != ScriptPlayer::kUndecided)
        file->finishSniffedData();
    notePolicyResponse(loader, file);
    file->loadComplete(true, player_.rootContentVersion());
    // The picture of an image in a legacy field's HTML text (a clip's load,
    // whose file stays): the field places it in its text.
    if (SObject* clip = level && file->rootTimeline() ? file->rootTimeline()->node() : nullptr)
        if (clip->parent && clip->parent->kind == kEditTextChar)
            if (player::RichEdit* field = clip->parent->richEdit()) field->imageLoaded(clip);
    if (level && loader.loadListener()) {
        const int32_t status = loader.request().httpStatus();
        if (status == 404) {
            loadListenerError(loader, file);
        } else if (callLoadListener(loader, file, "onLoadComplete",
                                    {ScriptAtom::fromInt(status, player_.legacy().collector())})) {
            // The file keeps the listener until its clip is initialised.
            if (UrlStreamLoadListener* listener = loader.loadListener()) listener->completed = true;
            if (loads().holdsFile(file)) loads().addPendingInit(file, loader.takeLoadListener());
        }
    }
    loader.releaseOwner();
}

void PlayerLoading::runLoadInits() {
    std::vector<ContentLoads::PendingInit> pending = loads().takePendingInits();
    LegacyDisplayView* view = player_.legacy().displayView();
    for (ContentLoads::PendingInit& entry : pending) {
        ScriptPlayer* file = entry.file;
        UrlStreamLoadListener* listener = entry.listener.get();
        if (!view || !listener || !listener->listener || !loads().holdsFile(file)) continue;
        // The clip the load's target names now, else the file's own.
        std::string path = listener->target;
        if (listener->level >= 0) {
            path.clear();
            LegacyPlayer::appendLevelName(path, listener->level);
        }
        ScriptThread* clip =
            path.empty() ? nullptr : player_.legacy().resolveTargetPath(nullptr, path.c_str(), nullptr);
        if (!clip || clip->owner() != file) clip = file->rootTimeline();
        ScriptObject* object = clip ? view->objectOf(clip) : nullptr;
        if (!object) {
            // Not shown yet: it waits for a later frame.
            loads().addPendingInit(file, std::move(entry.listener));
            continue;
        }
        player_.tracing().beginSpan(".player.load", 0);
        QuillonStack& stack = player_.legacy().operandStack();
        const size_t depth = stack.size();
        stack.push(ScriptAtom::fromObjectPointer(object));
        player_.legacy().callLegacyFunction(
            listener->listener, nullptr, player_.legacy().nameToAtom("onLoadInit"), 1, false, nullptr, 0, 0);
        while (stack.size() > depth) stack.pop();
        player_.tracing().endSpan(".player.load");
    }
}

void PlayerLoading::loadListenerError(UrlStreamLoader& loader, ScriptPlayer* file) {
    UrlStreamLoadListener* listener = loader.loadListener();
    if (!listener || listener->completed) return;
    const char* code = listener->started ? "LoadNeverCompleted" : "URLNotFound";
    callLoadListener(loader, file, "onLoadError",
                     {ScriptAtom::fromCString(code, &player_.legacy(), player_.rootContentVersion()),
                      ScriptAtom::fromInt(loader.request().httpStatus(), player_.legacy().collector())});
}

bool PlayerLoading::callLoadListener(UrlStreamLoader& loader, ScriptPlayer* file, const char* method,
                                     std::initializer_list<ScriptAtom> arguments) {
    UrlStreamLoadListener* listener = loader.loadListener();
    if (!listener || !listener->listener) return false;
    if (listener->level >= 0 ? listener->level != loader.level() : listener->target != loader.targetText())
        return false;
    ScriptAtom display = ScriptAtom::undefined();
    LegacyDisplayView* view = player_.legacy().displayView();
    ScriptThread* shown = file ? file->rootTimeline() : nullptr;
    // Before a clip's content arrived, the clip the path names.
    if (!shown && !loader.targetText().empty())
        shown = player_.legacy().resolveTargetPath(nullptr, loader.targetText().c_str(),
                                                   loader.security().context);
    if (shown && view)
        if (ScriptObject* object = view->objectOf(shown)) display = ScriptAtom::fromObjectPointer(object);
    std::vector<ScriptAtom> all{display};
    all.insert(all.end(), arguments.begin(), arguments.end());
    QuillonStack& stack = player_.legacy().operandStack();
    const size_t depth = stack.size();
    // Pushed last argument first.
    for (auto it = all.rbegin(); it != all.rend(); ++it) stack.push(*it);
    player_.legacy().callLegacyFunction(listener->listener, nullptr, player_.legacy().nameToAtom(method),
                                        int32_t(all.size()), false, nullptr, 0, 0);
    while (stack.size() > depth) stack.pop();
    return true;
}

void PlayerLoading::urlStreamFailed(UrlStreamLoader& loader, int32_t status) {
    if (loader.requestDone()) return;
    if (ConnectionCallSink* sink = callSinkOf(loader)) {
        loader.markRequestDone();
        sink->callFailed(status);
        finishLoad(player_, loader);
        return;
    }
    loader.markRequestDone();
    sendHttpStatus(loader);
    // A failed load into a clip leaves the clip as it was.
    const bool intoClip = !loader.targetText().empty();
    ScriptPlayer* file = loader.target();
    if (!file && !player_.closing() && !intoClip) file = contentFileFor(loader);
    finishLoad(player_, loader);
    if (!file && intoClip && !loads().resetting && !player_.closing()) loadListenerError(loader, nullptr);
    if (loads().resetting || !file) {
        loader.releaseOwner();
        return;
    }
    const bool level = !(loader.flags() & UrlStreamLoader::kReceiverKindBits);
    notePolicyResponse(loader, file);
    file->loadComplete(false, player_.rootContentVersion());
    if (level) loadListenerError(loader, file);
    loader.releaseOwner();
    // A level made for a stream that was refused holds nothing: it goes,
    // rather than standing empty among the levels.
    if (level && loader.refused() && file != player_.rootMovie_ && !file->headerParsed() &&
        loads().findLevel(file->depth()) == file)
        unloadLevel(file->depth());
}

} // namespace player
