// What the content-file players need of the player above them: the content
// error, log messages, security contexts, spans and metrics, memory
// accounting, the mixer's lock, the root movie's start and the steps of load
// completion. The player core implements it; tests use a fake with a
// virtual clock. Every operation has a do-nothing default so that a host
// only supplies what its loads use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/legacy/ScriptAtom.h"

namespace HXgc {
class GC;
}

namespace qvmplus {
class PoolObject;
class QvmCore;
class Toplevel;
} // namespace qvmplus

namespace player {

class ContentMediaStream;
class CriticalSection;
class MixerPlayer;
class SoundMix;
class DisplayList;
class SObject;
class ScriptPlayer;
class ScriptThread;
struct CharacterRecord;
class FontEngine;
struct FilterReaders;
class TagReader;
class SecurityContext;
class ActionQueues;
class TagBuffer;
class UrlResolution;

// Name and value pairs of a variables text, already URL-decoded.
using ContentVariables = std::vector<std::pair<std::string, std::string>>;

class ContentHost {
public:
    virtual ~ContentHost() = default;

    // ---- The player
    virtual ScriptPlayer* rootPlayer() { return nullptr; }
    // The player's VM core, or null for a player without one.
    virtual qvmplus::QvmCore* vmCore() { return nullptr; }
    virtual void flagContentError() {}
    virtual bool contentError() const { return false; }
    virtual bool closing() const { return false; }
    // The player's log messages (id, kind, the message's argument).
    virtual void logMessage(int /*id*/, int /*kind*/, const std::string& /*text*/) {}
    // The policy-file log, written only while that log is on.
    virtual void logPolicyMessage(int /*id*/, const std::string& /*text*/) {}
    virtual double timeMs() { return 0; }
    virtual int apiLevel() { return 13; }
    // The collector's mode flag for version 8 root movies.
    virtual void setCollectorVersion8Mode() {}
    virtual void loadPreloadMovies() {}
    // A content file's first data arrived.
    virtual void checkRuntimeVersion() {}
    // The host's variables text for the root movie, handed over once.
    virtual bool takeParameterText(std::string& /*text*/) { return false; }
    // Sets variables on the player's root legacy object (mirrored on its
    // script parameters object).
    virtual void setVariables(ScriptPlayer& /*player*/, const ContentVariables& /*vars*/, int /*version*/) {}
    // Deletes a variable of the script parameters object.
    virtual void deleteParameter(ScriptPlayer& /*player*/, const std::string& /*name*/) {}
    // Converts the URL's texts between UTF-8 and the system code page.
    virtual void convertUrlTexts(UrlResolution& /*url*/, bool /*toUtf8*/) {}
    // The legacy-content setting of the player's globals and the player's
    // forbid-legacy byte.
    virtual int legacyContentSetting() { return 2; }
    virtual bool forbidLegacyContent() { return false; }
    virtual void forgetTimeline(ScriptPlayer* /*timeline*/) {}
    virtual void cancelAsyncWork(ScriptPlayer* /*player*/) {}
    // The player's two current-load references go back to the root player
    // when they point at this one.
    virtual void forgetCurrentLoad(ScriptPlayer* /*player*/) {}
    virtual void cancelRequest(int32_t /*targetId*/) {}
    virtual void tick() {}
    // The collector of the legacy objects (the VM core's by default).
    virtual HXgc::GC* legacyCollector();
    // A new plain script object, the script parameters object of a
    // script-version-3 load; null without a VM core.
    virtual void* newParametersObject(ScriptPlayer* /*player*/) { return nullptr; }
    // How deep the player is inside legacy calls (0 outside them).
    virtual int32_t legacyCallDepth() { return 0; }
    // Takes one reference of a file buffer freed inside a legacy call, and
    // releases it once the calls are over; by default at once.
    virtual void retireFileBuffer(TagBuffer* buffer);
    // Whether script version 3 is refused for this file: by default the
    // file's own rule (ScriptPlayer::isQl3Refused).
    virtual bool isQl3Refused(ScriptPlayer* player);
    // The content files of the player's levels after the root, in order.
    virtual std::vector<ScriptPlayer*> levelPlayers() { return {}; }
    // Whether the file has an application domain of its own.
    virtual bool hasApplicationDomain(ScriptPlayer* /*player*/) { return false; }
    // Progress of a load without a script loader, dispatched by the loader
    // info of the player's node when the node is on the stage.
    virtual void dispatchNodeProgress(ScriptPlayer* /*player*/) {}

    // ---- The loaded movies
    // Every content file of the player whose header was read, in the order
    // the headers were read (the root first), until the file is unloaded,
    // reset or deleted. Font lookups that search beyond a field's own file
    // walk it. Kept here, below every host's own members, so that it
    // outlives the files a host deletes in its teardown.
    const std::vector<ScriptPlayer*>& loadedMovies() const { return loadedMovies_; }
    // Enters the file (once; a file already listed keeps its place).
    void movieLoaded(ScriptPlayer* movie);
    // Takes the file out; nothing when it is not listed.
    void movieUnloaded(ScriptPlayer* movie);
    // Changes with every entry and removal, so that what was found in the
    // list can be known to be current.
    uint32_t loadedMoviesGeneration() const { return loadedMoviesGeneration_; }

    // ---- The VM core: compiled blocks and the classes of symbols
    // Makes the player's VM core when it has none.
    virtual void ensureVmCore(ScriptPlayer* /*player*/) {}
    // The script toplevel of the file's security domain; null without a core.
    virtual qvmplus::Toplevel* toplevelForPlayer(ScriptPlayer* /*player*/) { return nullptr; }
    // The font engine of form-4 fonts (the text engine context); null
    // when the player has none.
    virtual FontEngine* fontEngine() { return nullptr; }
    // The character of the font class registered as className in the
    // file's toplevel (the form-4 registry or the classic one); null for none.
    virtual CharacterRecord* registeredFont(ScriptPlayer* /*player*/, const std::string& /*className*/,
                                            bool /*form4*/) {
        return nullptr;
    }
    // The bytecode pool of the player class library; null without a core.
    virtual qvmplus::PoolObject* playerClassPool() { return nullptr; }
    // A block of a bytecode tag (a compiled-block reference), run at once or
    // kept for lazy initialisation.
    virtual void loadContentBlock(ScriptPlayer* /*player*/, const uint8_t* /*data*/, int32_t /*length*/,
                                  bool /*runNow*/) {}
    // Binds a class name to a character (null: the file's main class);
    // false when the binding failed.
    virtual bool bindSymbolClass(ScriptPlayer* /*player*/, const std::string& /*className*/,
                                 CharacterRecord* /*character*/) {
        return true;
    }
    virtual void runPendingClassInits(ScriptPlayer* /*player*/) {}
    // The script object of a QL3 timeline's node is due: it is built at the
    // host's next queued-actions pass.
    virtual void queueNodeForConstruction(SObject* /*node*/) {}
    // The loader of a legacy file whose first frame was shown completes its
    // initialisation at the frame's action step (not inside the tag loop).
    virtual void queueLoaderInit(ScriptPlayer* /*player*/) {}
    // The sampler's pseudo-frame around a decode.
    virtual void enterPseudoFrame(const char* /*name*/) {}
    virtual void leavePseudoFrame() {}
    // Script limits of the file's tags: the recursion depth and the timeout
    // in milliseconds (0: the platform default).
    virtual void setMaxRecursionDepth(int32_t /*depth*/) {}
    virtual void setScriptTimeout(int32_t /*ms*/) {}

    // ---- The telemetry connection and the debugger hooks
    virtual bool telemetryActive() { return false; }
    // The digest of the configured telemetry password (of the empty text when
    // none is configured); false when the host has none to compare with.
    virtual bool telemetryPasswordDigest(uint8_t /*digest*/[32]) { return false; }
    virtual void enableDetailedMetrics() {}
    // The script kind the debugger serves: 2 undecided, 1 QL3, 0 legacy.
    virtual int debuggerScriptKind() { return debuggerKind_; }
    virtual void setDebuggerScriptKind(int kind) { debuggerKind_ = kind; }
    virtual bool debuggingAllowed() { return false; }
    virtual bool debuggerConnected() { return false; }
    // The platform's debugger hooks. They do nothing in this system; the
    // password must never be logged or kept.
    virtual void enableDebugger(const char* /*password*/) {}
    virtual void debugIdChanged(ScriptPlayer* /*player*/) {}

    // ---- Exports and imports
    // The player's action queues (main, init, construct, deferred); null
    // without them.
    virtual ActionQueues* actionQueues() { return nullptr; }
    // Queues an init-action block of a file the timeline imports from.
    virtual void queueImportedInitAction(ScriptPlayer* /*definer*/, const uint8_t* /*code*/,
                                         int32_t /*fileOffset*/, ScriptThread* /*target*/,
                                         int32_t /*length*/) {}
    // How many import tags are being handled, after adding delta.
    virtual int32_t adjustImportNesting(int32_t delta) { return importNesting_ += delta; }
    // Whether the URL may be loaded for this file's content.
    virtual bool classifyImportUrl(ScriptPlayer* /*player*/, const std::string& /*url*/) { return true; }
    // A content file loaded or loading for the URL under the file's context.
    virtual ScriptPlayer* findLoadedContent(ScriptPlayer* /*importer*/, const std::string& /*url*/) {
        return nullptr;
    }
    // Starts the load of an import the file asks for; the depth of the file
    // it loads into, or -1 when nothing was started. base and parent may be
    // null.
    virtual int32_t loadForImport(ScriptPlayer* /*importer*/, const std::string& /*url*/,
                                  const UrlResolution* /*base*/, ScriptPlayer* /*parent*/) {
        return -1;
    }
    virtual ScriptPlayer* contentAtDepth(int32_t /*depth*/) { return nullptr; }
    // Starts the asynchronous security check of a merge of source's exports
    // into importer; the host answers with ScriptPlayer::onImportLoaded.
    // False when no check can run (the merge then fails).
    virtual bool checkImportSecurity(ScriptPlayer* /*importer*/, ScriptPlayer* /*source*/,
                                     bool /*currentDomain*/) {
        return false;
    }
    // A security error event (with both URLs) to the loader info of the
    // file's root script object, when it has one.
    virtual void dispatchSecurityError(ScriptPlayer* /*player*/, int /*errorId*/, const std::string& /*url*/,
                                       const std::string& /*otherUrl*/) {}

    // ---- Debugging information: fetched only with a debugger attached.
    virtual bool debuggerAttached() { return false; }
    // The address of the player's online settings page (a setting): no
    // debugging file is asked for it.
    virtual std::string onlineSettingsUrl() { return "https://settings.nimbra.invalid/manager.html"; }
    virtual void queueDebugInfoRequest(ScriptPlayer* /*player*/, const std::string& /*url*/) {}

    // ---- Security
    virtual SecurityContext* contextForUrlDefault(const UrlResolution& /*url*/) { return nullptr; }
    virtual SecurityContext* contextForUrlOrCreate(const UrlResolution& /*url*/, int /*apiLevel*/) {
        return nullptr;
    }

    // ---- Telemetry
    virtual void beginSpan(const char* /*name*/, int64_t /*value*/) {}
    virtual void endSpan(const char* /*name*/) {}
    virtual void recordMetric(const char* /*name*/, int64_t /*value*/) {}
    virtual void recordText(const char* /*name*/, const std::string& /*value*/) {}

    // ---- Memory
    // Registers a file buffer with the player's memory accounting.
    virtual void accountFileBuffer(ScriptPlayer* /*player*/, int /*category*/, size_t /*bytes*/) {}
    virtual void releaseFileBufferAccount(ScriptPlayer* /*player*/) {}
    // The largest declared file length a file buffer is made for; by default
    // a quarter of the memory available when asked.
    virtual size_t maxFileBufferLength();

    // ---- The sound mixer: the lock its thread reads stream sound under,
    // and the notice that a file's data is gone.
    virtual CriticalSection* mixerLock() { return nullptr; }
    virtual void releaseSoundData(const void* /*data*/) {}
    // The mixer of the player's globals and the player's side of its
    // channels; without either no sound starts.
    virtual SoundMix* soundMix() { return nullptr; }
    virtual MixerPlayer* mixerPlayer() { return nullptr; }
    // The player's sound buffer time in seconds; negative without a player
    // (the stream feeder then waits for 5 s of frames).
    virtual double soundBufferTime() { return -1; }
    // The player's list of timelines that play a stream sound.
    virtual void addStreamSoundTimeline(ScriptThread* /*timeline*/) {}
    virtual void removeStreamSoundTimeline(ScriptThread* /*timeline*/) {}
    // The pixel size of an image by its header alone (data kind 2, 16, 32,
    // 64 or 256); false when the header cannot be read. By default JPEG,
    // PNG and GIF are read here; JPEG XR and the texture container need the
    // 3D floor's codecs.
    virtual bool readImageHeader(int kind, const uint8_t* data, size_t n, int32_t* width, int32_t* height);

    // ---- Load completion, security and wrapping
    // The context a content file's movie data runs in, decided once its
    // header is read; true when the domains keep the file out of its
    // requester (the load is refused and ends).
    virtual bool movieSecurityStep(ScriptPlayer* /*player*/, bool* /*stop*/) { return false; }
    virtual void mediaSecurityStep(ScriptPlayer* /*player*/) {}
    // A complete image or sound of the given data kind, wrapped as a file.
    // By default the player writes the content file around the bytes.
    virtual void wrapLoadedMedia(ScriptPlayer* player, int kind, const uint8_t* data, size_t n);
    virtual void wrapStreamedSound(ScriptPlayer* player, const uint8_t* data, size_t n);
    // The ID3 data of a loaded sound offered to the load's legacy target
    // (code 2 a piece from a stream's start, 3 the whole file, 4 the last
    // 128 bytes seen).
    virtual void collectSoundTags(ScriptPlayer* /*player*/, const uint8_t* /*data*/, size_t /*n*/,
                                  int /*code*/) {}

    // A refused load, reported to the debugger with both URLs.
    virtual void reportSecurityRefusal(int /*errorId*/, const std::string& /*url*/,
                                       const std::string& /*otherUrl*/) {}
    // The legacy target of a refused load is told.
    virtual void legacyTargetRefused(ScriptPlayer* /*player*/) {}

    // ---- The root movie's start and the ends of loads
    // Whether the root movie has started.
    virtual bool playerStarted() { return true; }
    // The display list's view size, recomputed.
    virtual void updateViewSize() {}
    // The root movie is ready: the player starts (marks itself started,
    // ticks once, runs the queued legacy and VM actions once, dispatches the
    // application's complete event or its content-ready notice).
    virtual void startPlayer(ScriptPlayer* /*player*/) {}
    // Text without a byte-order mark as UTF-8: from the system code page
    // when the player uses it for legacy text (URL-decoded first with
    // urlDecode); by default as it is.
    virtual std::string convertLegacyText(ScriptPlayer* /*player*/, const std::string& text,
                                          bool /*urlDecode*/) {
        return text;
    }
    // A movie load ended: the legacy target's "onLoad" (or its event
    // dispatcher's event) with the success.
    virtual void legacyLoadDone(ScriptPlayer* /*player*/, bool /*success*/) {}
    // The root movie failed: the application's window dispatches an error
    // event with its URL.
    virtual void rootLoadFailed(ScriptPlayer* /*player*/) {}
    // A QL3 load without a script loader ended: the loader info of the
    // file's node is told (error 2036, or complete when on the stage).
    virtual void nodeLoadComplete(ScriptPlayer* /*player*/, bool /*success*/) {}
    // A legacy object's text load ended: "onData" with the text (null: undefined).
    virtual void deliverLoadedText(ScriptPlayer* /*player*/, const std::string* /*text*/) {}
    // A variables load into a level or a clip path ended with success.
    virtual void setTargetVariables(ScriptPlayer* /*player*/, ScriptAtom /*target*/,
                                    const std::string& /*text*/, int /*version*/) {}
    // A load other than a movie is over; its owner may delete the player.
    virtual void releaseCompletedLoad(ScriptPlayer* /*player*/) {}

    // ---- Loader variants
    virtual void policyFileLoaded(const std::string& /*finalUrl*/, const std::string& /*requestUrl*/,
                                  bool /*success*/, const char* /*text*/, const std::string& /*headers*/) {}
    // The media stream in the native data of a legacy object, or null.
    virtual ContentMediaStream* mediaStreamOf(ScriptAtom /*target*/) { return nullptr; }

    // ---- Timelines
    // The action queues a timeline's tags fill.
    enum ActionQueue { kMainActions, kInitActions, kDeferredActions };
    // The actions manager's answer before a seek; non-zero stops it.
    virtual int pollActionsManager() { return 0; }
    // The player's main display list, or null.
    virtual DisplayList* mainDisplayList() { return nullptr; }
    // The player's root counter, incremented (names "root1", "root2", ...).
    virtual int32_t nextRootNumber() { return ++rootCounter_; }
    // Queues an action block (code null: a clip-event handler call); the
    // block runs with context (null: the timeline's file's).
    virtual void queueAction(ActionQueue /*queue*/, const uint8_t* /*code*/, int32_t /*fileOffset*/,
                             ScriptThread* /*timeline*/, int32_t /*event*/, int32_t /*length*/,
                             SecurityContext* /*context*/) {}
    // A timeline made for a placed clip, and one that goes: the player's
    // registry of timelines that clip events are broadcast to.
    virtual void timelineMade(ScriptThread* /*timeline*/) {}
    // A placed legacy clip reaches its first frame: its object takes the
    // class registered for its symbol.
    virtual void initPlacedClip(ScriptThread* /*timeline*/) {}
    // The legacy initialisation object of a script placement (attach,
    // duplicate) for the new timeline: kept until the clip's construction
    // applies it.
    virtual void keepInitObject(ScriptThread* /*timeline*/, void* /*initObject*/) {}
    // Whether the player runs QL3 frame scripts (it has a VM core).
    virtual bool runsFrameScripts() { return vmCore() != nullptr; }
    // A node whose frame scripts run at the frame's end (a root still
    // without its script object is queued for it with
    // queueNodeForConstruction first).
    virtual void queueFrameScripts(SObject* /*node*/) {}
    // The node's script object has frame scripts.
    virtual bool hasFrameScripts(SObject* /*node*/) { return false; }
    // The video glue: a node showing a video is told to stop (0) or play (1).
    virtual void notifyVideo(SObject* /*node*/, int /*mode*/) {}
    // The clip-event bits a timeline's legacy object has handlers for.
    virtual uint32_t legacyEventMask(void* /*legacyObject*/) { return 0; }
    // A timeline that is no longer advanced.
    virtual void forgetThread(ScriptThread* /*timeline*/) {}
    // The bitmap store (an SBitmapCore) of an image character, its bytes in
    // the record, its size read from the tag; null while the player decodes
    // no bitmaps. The record's content frees it with the record.
    virtual void* createBitmapStore(CharacterRecord* /*record*/) { return nullptr; }
    // The bitmap fill reference of a placed bitmap wrapper.
    virtual void* createBitmapFill(ScriptThread* /*timeline*/, CharacterRecord* /*bitmap*/, bool /*named*/) {
        return nullptr;
    }
    // The file's shared JPEG tables read from the tag body; false when the
    // decoder does not take them.
    virtual bool loadJpegTables(ScriptPlayer* /*player*/, TagReader& /*reader*/) { return true; }
    // The character a QL3 class name is bound to in the file's domain.
    virtual CharacterRecord* characterForClass(ScriptPlayer* /*player*/, const std::string& /*name*/) {
        return nullptr;
    }
    // The object a form-4 place tag's trailing QMF3 bytes decode to.
    virtual void* decodePlacementMetadata(ScriptPlayer* /*player*/, const uint8_t* /*data*/, int32_t /*n*/) {
        return nullptr;
    }
    // The readers of placement filter lists; null leaves filters unread.
    virtual const FilterReaders* filterReaders() { return nullptr; }

private:
    std::vector<ScriptPlayer*> loadedMovies_;
    uint32_t loadedMoviesGeneration_ = 0;
    int32_t rootCounter_ = 0;
    int32_t importNesting_ = 0;
    int debuggerKind_ = 2;
};

} // namespace player
