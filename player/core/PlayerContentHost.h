// The player's answer to its content files: what a load asks of the player
// as it reads, runs and completes a file. The player owns one and declares
// it before its other members, so that the list of loaded movies it keeps
// outlives the files the player deletes in its teardown. Code that holds a
// content file's host reaches the player through the part's owner.
#pragma once

#include "player/content/ContentHost.h"
#include "player/core/PlayerPart.h"

namespace player {

class PlayerContentHost final : public PlayerPart, public ContentHost {
public:
    using PlayerPart::PlayerPart;

    // ---- The player
    ScriptPlayer* rootPlayer() override;
    qvmplus::QvmCore* vmCore() override;
    void flagContentError() override;
    bool contentError() const override;
    bool closing() const override;
    void logMessage(int id, int kind, const std::string& text) override;
    void logPolicyMessage(int id, const std::string& text) override;
    double timeMs() override;
    int apiLevel() override;
    // The preload files before the first push, read once, as loadMovie
    // reads them.
    void loadPreloadMovies() override;
    // The runtime-version query, asked as the content's data arrives.
    void checkRuntimeVersion() override;
    // The host's variables for the root movie, handed to the root file once.
    bool takeParameterText(std::string& text) override;
    // On the load's legacy object (a variables load's target, else the
    // file's root) and on the file's script parameters object.
    void setVariables(ScriptPlayer& file, const ContentVariables& vars, int version) override;
    void deleteParameter(ScriptPlayer& file, const std::string& name) override;
    // The administrator's DisableQVM1Loading (1 true, 2 false, 0 not set)
    // and the switch script code sets; the first wins when it is set.
    int legacyContentSetting() override;
    bool forbidLegacyContent() override;
    // The queued actions of a refused load's timeline go.
    void forgetTimeline(ScriptPlayer* file) override;
    // A file reset (or deleted) before its load finished: the streams that
    // still fill it are cancelled, so that nothing of the old load lands
    // in what the file holds next.
    void cancelAsyncWork(ScriptPlayer* file) override;
    // A file that goes: the movies legacy code runs for fall back to the
    // root movie, so that neither points at a deleted file.
    void forgetCurrentLoad(ScriptPlayer* file) override;
    // A load's legacy objects live on the player's collector, with or
    // without a VM core.
    HXgc::GC* legacyCollector() override;
    void* newParametersObject(ScriptPlayer* file) override;
    // Inside legacy calls a content file's buffer is retired, not freed:
    // the calls may still read it. The retired buffers go when the
    // outermost call has returned (and at shutdown).
    int32_t legacyCallDepth() override;
    void retireFileBuffer(TagBuffer* buffer) override;
    std::vector<ScriptPlayer*> levelPlayers() override;
    // A content file's application domain is the domain its blocks load
    // into, once one was given or made for it.
    bool hasApplicationDomain(ScriptPlayer* file) override;
    // Bytes of a QL3 file loaded without a loader (the root content)
    // arrived: the loader information of its root, a child of the stage,
    // sends "progress" with its counts.
    void dispatchNodeProgress(ScriptPlayer* file) override;

    // ---- The VM core: its blocks and symbol classes; without one nothing
    // is read (PlayerQvmCoreContent.cpp).
    qvmplus::Toplevel* toplevelForPlayer(ScriptPlayer* file) override;
    FontEngine* fontEngine() override;
    // The font class registered under className in the file's toplevel.
    CharacterRecord* registeredFont(ScriptPlayer* file, const std::string& className, bool form4) override;
    qvmplus::PoolObject* playerClassPool() override;
    void loadContentBlock(ScriptPlayer* file, const uint8_t* data, int32_t length, bool runNow) override;
    bool bindSymbolClass(ScriptPlayer* file, const std::string& className,
                         CharacterRecord* character) override;
    void runPendingClassInits(ScriptPlayer* file) override;
    void queueNodeForConstruction(SObject* node) override;
    // The loader of a legacy file that showed its first frame completes its
    // initialisation at the frame's action step.
    void queueLoaderInit(ScriptPlayer* file) override;
    // The sampler's pseudo-frame around a file's bytecode decode, on the
    // VM core's call stack.
    void enterPseudoFrame(const char* name) override;
    void leavePseudoFrame() override;
    // The limits of a content file's script-limits tag.
    void setMaxRecursionDepth(int32_t depth) override;
    void setScriptTimeout(int32_t ms) override;

    // ---- The telemetry connection: the EnableTelemetry tag's questions,
    // answered from the player's telemetry (nothing without a session).
    bool telemetryActive() override;
    bool telemetryPasswordDigest(uint8_t digest[32]) override;
    void enableDetailedMetrics() override;

    // ---- Asset imports (CoreImports.cpp): the import tags' URL check, the
    // files loaded for them (found by URL or by depth), their loads into
    // levels of their own, the security check of a merge and the error of
    // a mixed import.
    ActionQueues* actionQueues() override;
    void queueImportedInitAction(ScriptPlayer* definer, const uint8_t* code, int32_t fileOffset,
                                 ScriptThread* target, int32_t length) override;
    bool classifyImportUrl(ScriptPlayer* importer, const std::string& url) override;
    ScriptPlayer* findLoadedContent(ScriptPlayer* importer, const std::string& url) override;
    int32_t loadForImport(ScriptPlayer* importer, const std::string& url, const UrlResolution* base,
                          ScriptPlayer* parent) override;
    ScriptPlayer* contentAtDepth(int32_t depth) override;
    bool checkImportSecurity(ScriptPlayer* importer, ScriptPlayer* source, bool currentDomain) override;
    void dispatchSecurityError(ScriptPlayer* file, int errorId, const std::string& url,
                               const std::string& otherUrl) override;

    // ---- Security
    // The context of a data load's URL: the settings site's own, else the
    // URL's, made for its own sandbox when it has none (never a sandbox the
    // URL does not earn).
    SecurityContext* contextForUrlDefault(const UrlResolution& url) override;
    SecurityContext* contextForUrlOrCreate(const UrlResolution& url, int apiLevel) override;

    // ---- Telemetry: spans of the content files, from begin to end with
    // their values, while telemetry is active.
    void beginSpan(const char* name, int64_t value) override;
    void endSpan(const char* name) override;
    void recordMetric(const char* name, int64_t value) override;
    void recordText(const char* name, const std::string& value) override;

    // ---- Memory
    // A content file's buffer is an entry of the player's bitmap cache, of
    // its category (15 movie, 17 image, 18 sound), counted in the memory
    // figures of that category until the buffer goes; the cache never
    // purges it.
    void accountFileBuffer(ScriptPlayer* file, int category, size_t bytes) override;
    void releaseFileBufferAccount(ScriptPlayer* file) override;

    // ---- The sound mixer
    // The lock the mixer's thread reads stream sound under: the mixer's
    // own, which it holds through every mix (none without a mixer, when no
    // stream sound plays).
    CriticalSection* mixerLock() override;
    // A file's bytes go: the sounds the mixer reads from them stop.
    void releaseSoundData(const void* data) override;
    SoundMix* soundMix() override;
    MixerPlayer* mixerPlayer() override;
    // The whole seconds of sound the player buffers (legacy content sets
    // them), which a stream sound waits for before it starts.
    double soundBufferTime() override;
    // The timelines whose stream sound has a mixer channel.
    void addStreamSoundTimeline(ScriptThread* timeline) override;
    void removeStreamSoundTimeline(ScriptThread* timeline) override;

    // ---- Load completion, security and wrapping
    bool movieSecurityStep(ScriptPlayer* file, bool* stop) override;
    void mediaSecurityStep(ScriptPlayer* file) override;
    // The ID3 data of a sound a legacy Sound object loads, and its end
    // (SoundLoads.cpp).
    void collectSoundTags(ScriptPlayer* file, const uint8_t* data, size_t n, int code) override;
    void legacyLoadDone(ScriptPlayer* file, bool success) override;

    // ---- The root movie's start and the ends of loads
    // The root movie has started (the frame tick's start is reported; a
    // reset clears it), whatever enables or holds its frames meanwhile.
    bool playerStarted() override;
    // The root content's frame arrived or changed: the stage is fitted
    // again and a repaint asked for.
    void updateViewSize() override;
    void startPlayer(ScriptPlayer* file) override;
    // Loaded legacy text without a byte-order mark under System.useCodePage
    // is in the native code page: it is converted to UTF-8 (a variables
    // text URL-decoded unit by unit first, its pair separators kept), and
    // the variables read from such text decode escape runs in the code page
    // too. Without the setting the text stands as it is.
    std::string convertLegacyText(ScriptPlayer* file, const std::string& text, bool urlDecode) override;
    // The root movie failed to load: the application's initial window
    // sends an IO error event whose text is the movie's URL.
    void rootLoadFailed(ScriptPlayer* file) override;
    // A QL3 file loaded without a loader (the root content) ended: its
    // root's loader information learns it when the root is a child of the
    // stage.
    void nodeLoadComplete(ScriptPlayer* file, bool success) override;
    // A legacy object's data arrived (null: none): its "onData" hears the
    // text; an object without one takes the text as URL-encoded variables,
    // is marked "loaded" and hears "onLoad" (LegacyLoadNatives.cpp).
    void deliverLoadedText(ScriptPlayer* file, const std::string* text) override;
    // A load that was no movie (a legacy object's data) is over: its file
    // goes at once, not at the next reset.
    void releaseCompletedLoad(ScriptPlayer* file) override;

    // ---- Loader variants
    void policyFileLoaded(const std::string& finalUrl, const std::string& requestUrl, bool success,
                          const char* text, const std::string& headers) override;
    // The stream a media-stream load feeds: its target's carrier's.
    ContentMediaStream* mediaStreamOf(ScriptAtom target) override;

    // ---- Timelines
    DisplayList* mainDisplayList() override;
    // Blocks of timelines and clip events go on the player's lists.
    void queueAction(ActionQueue queue, const uint8_t* code, int32_t fileOffset, ScriptThread* timeline,
                     int32_t event, int32_t length, SecurityContext* context) override;
    // Placed clips join the registry of timelines that clip events are
    // broadcast to; a legacy clip gets its registered class at its first
    // frame (CoreClipEvents.cpp).
    void timelineMade(ScriptThread* timeline) override;
    void initPlacedClip(ScriptThread* timeline) override;
    // The initialisation object of a script placement, kept for the new
    // timeline when the running code may reach it; applied (display
    // properties through their setters, other names as variables of the
    // timeline's object, hidden ones skipped) and dropped by the clip's
    // construction: before its registered class's constructor runs, or
    // after its construct event without one.
    void keepInitObject(ScriptThread* timeline, void* initObject) override;
    // A clip whose script object has a script for the frame it entered.
    void queueFrameScripts(SObject* node) override;
    bool hasFrameScripts(SObject* node) override;
    // A timeline's stop or seek (0) or play (1) reaches the embedded-video
    // decoder of its video node.
    void notifyVideo(SObject* node, int mode) override;
    void forgetThread(ScriptThread* timeline) override;
    // The handlers the timeline's legacy object or its prototypes hold
    // (whatever stored them: a bound text field's text, an initialisation
    // object's values), as its mask of clip-event bits.
    uint32_t legacyEventMask(void* legacyObject) override;
    // Forgets what the player keeps for a timeline that plays new content,
    // leaving it registered as before.
    void forgetForNewContent(ScriptThread* timeline);
    // An image tag's store over the player's bitmap host, and the file's
    // shared JPEG tables (CoreBitmapStores.cpp).
    void* createBitmapStore(CharacterRecord* record) override;
    void* createBitmapFill(ScriptThread* timeline, CharacterRecord* bitmap, bool named) override;
    bool loadJpegTables(ScriptPlayer* file, TagReader& reader) override;
    // The character a class name is bound to by the file's symbol classes.
    CharacterRecord* characterForClass(ScriptPlayer* file, const std::string& name) override;
    void* decodePlacementMetadata(ScriptPlayer* file, const uint8_t* data, int32_t length) override;
    const FilterReaders* filterReaders() override;
};

// The player's part for code that holds the player but asks only what its
// content files ask, without the player's own header.
PlayerContentHost& contentHostOf(CorePlayer& player);

} // namespace player
