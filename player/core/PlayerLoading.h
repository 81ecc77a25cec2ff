// The player's loading of content files (CoreLoading.cpp, CoreImports.cpp,
// SoundLoads.cpp): requests into levels and clip targets, the root movie
// and its preload files, the reset of all content, the content file each
// request kind gets, the player's side of the URL streams' reports, the
// legacy load listeners, the sounds legacy Sound objects load, and what
// the content files ask of the player as they load. It owns the loads
// (ContentLoads), the host's variables for the root movie and the files
// script loaders made that go last at teardown.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "player/core/ContentLoads.h"
#include "player/core/PlayerPart.h"

namespace qvmplus {
class Toplevel;
} // namespace qvmplus

namespace player {

class DisplayList;
class ScriptObject;
class ScriptPlayer;
class ScriptThread;
class SecurityContext;
struct FilterReaders;

class PlayerLoading final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // ---- Loading content files into levels

    // A load of url into the target (a level number, or a target path
    // text: the clip it names when the stream opens takes the content in
    // its place). A listener record hears the load. Null when refused, or
    // when the request only unloaded a level.
    // A relative target path starts from targetBase's root when given.
    UrlStreamLoader* loadUrl(const std::string& url, ScriptAtom target, uint32_t flags,
                             std::unique_ptr<RequestRecord>& record,
                             const std::vector<uint8_t>& postData = {}, const std::string& headers = {},
                             std::unique_ptr<UrlStreamLoadListener> listener = nullptr,
                             ScriptPlayer* targetBase = nullptr);
    UrlStreamLoader* startFileLoad(const UrlResolution& url, ScriptAtom target, uint32_t flags,
                                   std::unique_ptr<RequestRecord>& record,
                                   const std::vector<uint8_t>& postData = {}, const std::string& headers = {},
                                   std::unique_ptr<UrlStreamLoadListener> listener = nullptr,
                                   ScriptPlayer* targetBase = nullptr);
    // The clip a load's target path names gets a content file of its own
    // in its place; null when the path names none.
    ScriptPlayer* newClipTarget(UrlStreamLoader& loader);
    // "onLoadInit" of the listeners whose loads completed: each hears it
    // once, with the clip that shows the loaded content, on the frame after
    // the completion.
    void runLoadInits();
    // Loads the root movie into level 0.
    void loadMovie(const std::string& url, bool escape = false);
    void loadPreloadFiles();
    // Resets all content; full also resets the security-context table.
    // The load that opens into level 0 (opening) goes on: the reset is
    // made for what it brings.
    void resetContent(bool full, UrlStreamLoader* opening = nullptr);
    void unloadLevel(int32_t level);
    // Unloads the root content: every content file goes, its sounds and
    // streams stop and its timeline no longer plays.
    void unloadMovie() { unloadLevel(0); }
    // The content file of a level, made when there is none; level 0 that
    // holds content is reset first (everything but the opening load).
    ScriptPlayer* levelPlayer(DisplayList* list, int32_t level, bool keep, bool force,
                              UrlStreamLoader* opening = nullptr);
    void addStartedLoad(UrlStreamLoader* loader);
    // Cancels a load its owner gives up before it ended: it leaves the
    // started loads first, which would otherwise hold it after it went.
    void cancelStartedLoad(UrlStreamLoader* loader);
    // The loads of a media stream's carrier (ContentMediaStream): cancel
    // takes its requests off the queue and cancels its streams with their
    // content files; hold holds its streams back or lets them read on.
    void cancelMediaLoads(ScriptObject* carrier);
    void holdMediaLoads(ScriptObject* carrier, bool held);
    // The content file a stream fills, by its request kind flags (null when
    // none can be made).
    ScriptPlayer* contentFileFor(UrlStreamLoader& loader);
    // The stream's content file, found or made once (by contentFileFor);
    // false when there is none.
    bool prepareLoadTarget(UrlStreamLoader& loader);
    // A stream that was redirected: its content file takes the final URL
    // (and is marked redirected when that is of another domain).
    void adoptFinalUrl(UrlStreamLoader& loader, ScriptPlayer* file);
    ScriptPlayer* newReplacingLoader(UrlStreamLoader& loader);
    ScriptPlayer* newLoaderB(UrlStreamLoader& loader);
    ScriptPlayer* newLoaderC(UrlStreamLoader& loader, int mode);
    ScriptPlayer* newTargetPlayer(UrlStreamLoader& loader);
    // The clip that receives a movie loaded into a clip target: the
    // target's place (depth, matrix, colour, name, clip actions and, for
    // content above version 8, cache-as-bitmap, blend and filters) taken
    // by a new node of the loaded-clip kind with the target's bounds, shown
    // by the root timeline of a new content file, which is returned (it
    // stays until the player goes). Null when the target has no node under
    // a parent.
    ScriptPlayer* duplicateTarget(ScriptThread* target);
    ScriptPlayer* newLoaderA(UrlStreamLoader& loader);
    // The file of an asset import's level: it is shown nowhere, and its
    // tags run once it is whole (CoreImports.cpp).
    ScriptPlayer* newDetachedLevel(UrlStreamLoader& loader);
    void importLevelLoaded(ScriptPlayer* file, bool success);
    // The player's side of the stream call-backs.
    void urlStreamOpened(UrlStreamLoader& loader);
    void urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length);
    void urlStreamFinished(UrlStreamLoader& loader);
    void urlStreamSizeKnown(UrlStreamLoader& loader, int32_t total);
    void urlStreamLengthKnown(UrlStreamLoader& loader, int64_t total);
    void urlStreamFailed(UrlStreamLoader& loader, int32_t status);
    // Made on first use.
    ContentLoads& loads();
    // The loads when made, else null (a player tearing down has dropped
    // them).
    ContentLoads* loadsIfMade() const { return loads_.get(); }
    // A reset of the player's content is running (resetContent).
    bool resettingContent() const;

    // ---- The legacy load listeners

    // Calls a method of a legacy load's listener with the display object of
    // the content file receiving the load (undefined while it has none) and
    // the given arguments, when the listener is the one of the loader's
    // level or target path; false when it is not.
    bool callLoadListener(UrlStreamLoader& loader, ScriptPlayer* file, const char* method,
                          std::initializer_list<ScriptAtom> arguments);
    // "onLoadError" to the loader's listener unless it completed.
    void loadListenerError(UrlStreamLoader& loader, ScriptPlayer* file);
    // A data load of a legacy data object by content of version 8 or more,
    // without a load listener and not of a local file: "onHTTPStatus" of
    // the object with the stream's HTTP status, before its completion.
    void sendHttpStatus(UrlStreamLoader& loader);

    // ---- Sounds legacy Sound objects load from URLs (SoundLoads.cpp)

    // Starts loading url as the sound loader of that number for the Sound
    // object owner, asked by context (streamed: its timeline plays the sound
    // as it arrives); the client hears its tags and its end. False when no
    // stream could start.
    bool startSoundLoad(int32_t number, const std::string& url, ScriptObject* owner, bool streamed,
                        SecurityContext* context, SoundLoadClient* client);
    // The content of an asset import in a level of its own; the level, or
    // -1 when no load started.
    int32_t loadIntoNewLevel(const std::string& url, void* value, SecurityContext* context,
                             ScriptPlayer* movie);

    // ---- Content files

    // Their blocks and symbol classes go to the player's VM core; without
    // one nothing is read (PlayerQvmCoreContent.cpp).
    qvmplus::Toplevel* toplevelForPlayer(ScriptPlayer* player);
    // The readers of the filter lists of place tags and button records, one
    // for each stream type code, making records of the rasterizer's filters
    // (CoreDisplayProperties.cpp).
    const FilterReaders* filterReaders() const;

    // ---- The variables of a load (PlayerQvmCoreContent.cpp)

    // The host's variables for the root movie ("a=1&b=2", as a page
    // passes them to embedded content), handed to the root file once.
    void setParameterText(const std::string& text) {
        parameterText_ = text;
        hasParameterText_ = true;
    }
    // Takes the host's variables once; false when there are none.
    bool takeParameterText(std::string& text);
    // Loaded text was read in the native code page (convertLegacyText).
    bool codePageRuns() const { return codePageRuns_; }
    void setCodePageRuns() { codePageRuns_ = true; }

    // ---- What a content file's load tells the player as it goes

    // A policy URL the policy checks asked for: fetched as a load of its
    // own kind (request flag 0x20) into a policy-file loader, whose text
    // goes back to the checks when it ends (CoreLoading.cpp).
    void startPolicyFileLoad(const std::string& url);
    // The loaders of legacy files that showed their first frame complete
    // their initialisation (the frame's action step).
    void runLoaderInits();
    void logMessage(int id, int kind, const std::string& text);

    // ---- Teardown

    // The loads cancel their streams and go; the files script loaders made
    // are kept, to go once every node that may show them was collected.
    void dropLoads();
    bool keepsScriptLoaded() const { return !scriptLoaded_.empty(); }
    void deleteScriptLoaded() { ContentLoads::deleteScriptLoaded(scriptLoaded_); }

private:
    std::unique_ptr<ContentLoads> loads_;
    std::vector<ContentLoads::ScriptLoaded> scriptLoaded_;
    std::string parameterText_;
    bool hasParameterText_ = false;
    bool codePageRuns_ = false;
    // Asset imports get levels above those content may name.
    int32_t nextNewLevel_ = ContentLoads::kHighestLevel + 1;
};

} // namespace player
