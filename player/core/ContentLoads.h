// What the player keeps of the content it loads: the levels (level 0 is
// the root movie; new levels go right after it, so the list is not
// sorted), the detached content files of level requests, the movie URL and
// stage rectangle, the texts of cleared content kept until the player
// goes, the loads started and the flags of a reset in progress. It answers
// the URL streams' reports for the player.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/SoundLoader.h"
#include "player/core/UrlStreamLoader.h"
#include "player/geometry/SRECT.h"
#include "player/security/UrlResolution.h"

namespace player {

class CorePlayer;
class ScriptPlayer;
class ScriptPlayerHandle;
class ScriptThread;

class ContentLoads : public UrlStreamClient {
public:
    // The highest level a request may name unless forced.
    static constexpr int32_t kHighestLevel = 0x7EFFFFFC;
    static constexpr size_t kLongestUrl = 4094;

    explicit ContentLoads(CorePlayer* player) : player_(player), local_() {}
    ~ContentLoads() override;

    struct Level {
        int32_t number;
        ScriptPlayer* file;
    };
    // Level 0 first, then the others newest first.
    const std::vector<Level>& levels() const { return levels_; }
    ScriptPlayer* findLevel(int32_t number) const;
    void insertLevel(int32_t number, ScriptPlayer* file);
    // Unlinks and deletes a level other than 0; false when it is unknown.
    bool deleteLevel(int32_t number);
    void deleteLevelsAboveZero();
    std::vector<ScriptPlayer*>& detached() { return detached_; }
    void deleteDetached();
    // The detached files loaded for asset imports, each with the timeline
    // that runs its tags (it goes with the file).
    void addImportLevel(ScriptPlayer* file, ScriptThread* timeline);
    std::vector<ScriptPlayer*> importLevels() const;
    ScriptThread* importTimelineOf(const ScriptPlayer* file) const;
    // The QL3 file whose import loads into the level: the level's file
    // takes that file's application domain once its stream opens. Taking
    // it answers the file, or null when it is gone or none was set.
    void setImportParent(int32_t level, ScriptPlayer* parent);
    ScriptPlayer* takeImportParent(int32_t level);
    // A content file a script loader made, with its root timeline: both
    // stay while the clip shows it, or until the player goes. The loader is
    // told when they go.
    void adoptScriptLoaded(ScriptPlayer* file, ScriptThread* timeline);
    // New content took the place of the clip that showed file: it no longer
    // plays, and goes once its root's node is gone (a script object may
    // still hold that node for a while).
    void retireScriptLoaded(ScriptPlayer* file);
    // The retired files whose roots are gone are deleted; a frame's start
    // asks.
    void deleteRetired();
    // The files loaded into clips that are still held, retired ones too.
    size_t heldScriptLoaded() const { return scriptLoaded_.size() + retired_.size(); }
    struct ScriptLoaded {
        ScriptPlayer* file;
        ScriptThread* timeline;
    };
    // The player's teardown takes them (their timelines stopped, their
    // streams let go of) to delete them once the stage's nodes are gone.
    std::vector<ScriptLoaded> takeScriptLoaded();
    static void deleteScriptLoaded(std::vector<ScriptLoaded>& files);

    // Whether the file is one of the levels' or of the clips' that loads
    // made.
    bool holdsFile(const ScriptPlayer* file) const;

    // A load that completed with a listener: the file it filled keeps the
    // listener record until "onLoadInit" (one record a file: a newer one
    // replaces the older).
    struct PendingInit {
        ScriptPlayer* file;
        std::unique_ptr<UrlStreamLoadListener> listener;
    };
    void addPendingInit(ScriptPlayer* file, std::unique_ptr<UrlStreamLoadListener> listener);
    std::vector<PendingInit> takePendingInits() { return std::move(pendingInits_); }
    // Files of script loaders whose legacy root showed its first frame: the
    // loader's initialisation waits for the frame's action step.
    void addLoaderInit(ScriptPlayer* file) { loaderInits_.push_back(file); }
    std::vector<ScriptPlayer*> takeLoaderInits() { return std::move(loaderInits_); }

    // The loads started and not yet cancelled.
    std::vector<UrlStreamLoader*>& started() { return started_; }
    // Cancels them all but kept (null for all).
    void cancelStarted(UrlStreamLoader* kept = nullptr);

    // ---- Sounds loaded for legacy Sound objects (SoundLoads.cpp)
    // Each load takes the next number.
    int32_t nextSoundLoaderNumber() { return ++soundLoaderCount_; }
    SoundLoader* findSoundLoader(int32_t number) const;
    SoundLoader* soundLoaderOf(const ScriptPlayer* file) const;
    void addSoundLoader(std::unique_ptr<SoundLoader> loader);
    // The loader stops (its stream, its timeline and its sounds) and is
    // found no more; it is deleted by the next reap.
    void retireSoundLoader(int32_t number);
    // Its Sound went (inside the collector): it hears nothing more, and is
    // retired by the next reap.
    void releaseSoundLoader(int32_t number);
    void reapSoundLoaders();
    // Every loader goes (a reset, or the player's end).
    void deleteSoundLoaders();

    UrlResolution movieUrl;
    SRECT stageRect{};
    bool resetting = false;
    bool preloading = false;
    bool preloadTaken = false;

    // The stream provider for requests (the local one unless replaced).
    UrlStreamProvider* provider() { return provider_ ? provider_ : &local_; }
    void setProvider(UrlStreamProvider* provider) { provider_ = provider; }
    LocalStreamProvider& localProvider() { return local_; }

    void urlStreamOpened(UrlStreamLoader& loader) override;
    void urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length) override;
    void urlStreamSizeKnown(UrlStreamLoader& loader, int32_t total) override;
    void urlStreamLengthKnown(UrlStreamLoader& loader, int64_t total) override;
    void urlStreamFinished(UrlStreamLoader& loader) override;
    void urlStreamFailed(UrlStreamLoader& loader, int32_t status) override;
    bool urlStreamPrepareTarget(UrlStreamLoader& loader) override;

private:
    CorePlayer* player_;
    // Set while the loads go with their player.
    bool tearingDown_ = false;
    std::vector<Level> levels_;
    std::vector<ScriptPlayer*> detached_;
    struct ImportLevel {
        ScriptPlayer* file;
        ScriptThread* timeline;
    };
    std::vector<ImportLevel> importLevels_;
    struct ImportParent {
        int32_t level;
        ScriptPlayerHandle* parent;
    };
    std::vector<ImportParent> importParents_;
    std::vector<ScriptLoaded> scriptLoaded_;
    std::vector<ScriptLoaded> retired_;
    std::vector<PendingInit> pendingInits_;
    std::vector<ScriptPlayer*> loaderInits_;
    std::vector<UrlStreamLoader*> started_;
    LocalStreamProvider local_;
    UrlStreamProvider* provider_ = nullptr;
    std::vector<std::unique_ptr<SoundLoader>> soundLoaders_;
    std::vector<std::unique_ptr<SoundLoader>> retiredSoundLoaders_;
    std::vector<int32_t> releasedSoundLoaders_;
    int32_t soundLoaderCount_ = 0;
};

} // namespace player
