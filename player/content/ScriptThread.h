// One timeline: the frames of a content file's root or of a placed sprite.
// It reads its tags through its own reader, counts frames, keeps the node
// that shows it, plays, stops and seeks, and runs each tag through doTag:
// definitions fill the owning file's dictionary, control tags act on the
// node's children through the display list. A backward seek replays the
// frames inside a rebuild of the display list, so nodes placed again
// compatibly survive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/content/ClipActions.h"
#include "player/content/SceneInfo.h"
#include "player/display/DisplayHost.h"
#include "player/foundation/SortedIntMap.h"
#include "player/geometry/TagReader.h"
#include "player/media/ObjectWeakCell.h"

namespace player {

class ActionQueues;
class ContentHost;
class ContentStreamSound;
class DisplayList;
class MixerChannel;
class StreamMessage;
class StreamSoundPlayer;
class TimelineSound;
struct SoundXform;
class SObject;
class ScriptPlayer;
struct CharacterRecord;
struct PlacementRecord;

class ScriptThread : public DisplayTimeline, public LoopbackTarget {
public:
    // flags
    static constexpr uint16_t kLoop = 0x1;
    static constexpr uint16_t kPlaying = 0x2;
    static constexpr uint16_t kPlayingLegacy = 0x4;
    static constexpr uint16_t kLoadEventSent = 0x8;
    static constexpr uint16_t kEndRead = 0x10;
    static constexpr uint16_t kSkipNextAdvance = 0x20;
    static constexpr uint16_t kSeeking = 0x40;
    static constexpr uint16_t kSoundResync = 0x80;
    static constexpr uint16_t kSoundLatency = 0x100;
    static constexpr uint16_t kUnloading = 0x200;
    static constexpr uint16_t kOwnNode = 0x800;
    static constexpr uint16_t kWaiting = 0x2000;
    // Script set the clip's lock-root switch: "_root" below it is the clip.
    static constexpr uint16_t kLockRoot = 0x4000;

    // Results of doTag, runTagsToFrame and seekFrame.
    static constexpr int kGoOn = 0;
    static constexpr int kWait = 1;
    static constexpr int kEnd = 2;
    static constexpr int kMalformed = -1;
    static constexpr int kNoNode = -2;
    static constexpr int kNoOwner = -3;
    static constexpr int kContentError = -5;

    // Clip-event bits used here.
    static constexpr uint32_t kEventLoad = 0x1;
    static constexpr uint32_t kEventEnterFrame = 0x2;
    static constexpr uint32_t kEventKeyDown = 0x40;
    static constexpr uint32_t kEventKeyUp = 0x80;
    static constexpr uint32_t kEventData = 0x100;
    static constexpr uint32_t kEventInitialize = 0x200;

    explicit ScriptThread(ContentHost* host);
    ~ScriptThread() override;
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    // ---- Binding
    // Ready for (re)use: frame -1, no data, a fresh timeline loops and plays.
    void reset();
    // The same for new content of the file it is the root of: it stays
    // that file's root and reads the new tags from their start.
    void rewindForNewContent();
    void setOwnerPlayer(ScriptPlayer* player);
    void setNode(SObject* node) { node_ = node; }
    // Makes this the root timeline of player: its tags are the file's,
    // from its first tag, as far as they have arrived.
    void attachToPlayer(ScriptPlayer* player, DisplayList* list);
    // The node a file's root node is placed under when made (a loader's);
    // null: the display list's root.
    void setRootParent(SObject* parent) { rootParent_ = parent; }
    // A sprite's timeline over its tags (body after the frame count).
    void attachToSprite(ScriptPlayer* owner, const CharacterRecord& sprite, int32_t streamBase);

    // ---- Running
    int runTagsToFrame(int32_t frame);
    // The root timeline's view of the owner's tags as they arrive.
    void refreshFromOwner();
    int seekFrame(int32_t frame, bool rebuild);
    void advanceFrame(int32_t count);
    void gotoFrame(int32_t frame);
    void play(bool fromEnd);
    void stopPlaying();
    // Marks node and every descendant timeline to skip its next advance.
    static void markSkipNextAdvance(SObject* node);
    // Runs the next tag.
    int doTag();
    // The length of a block of tags up to and including its end tag; 0 (and
    // a content error) for a malformed header or a block without an end.
    int32_t tagStreamLength(const uint8_t* data, int32_t length);

    // Queues the legacy action blocks of frame (0-based) on the host's main
    // list, reading from the timeline's first tag: 1 when the frame exists,
    // 0 when the data ends before it (nothing queued). A damaged tag flags
    // the content error and ends the search or the frame.
    int queueFrameActions(int32_t frame);

    // ---- Labels
    // The frame of label name at or after fromFrame, or -1; mode 1 exact,
    // otherwise case-insensitive.
    int32_t findLabel(const char* name, int32_t fromFrame, int mode);
    // The label text of frame n in the buffer, or null.
    const char* labelOfFrame(int32_t frame);
    // Every label tag as far as the data has arrived, in stream order:
    // its frame (0-based) and its text in the buffer.
    std::vector<std::pair<int32_t, const char*>> labelsInStream();

    // ---- Events and video
    // The clip-event handler: the clip's event actions and its legacy
    // handler. One-time events go once between two EnterFrames; param is
    // the key code of a key press. 1 when something was queued.
    int fireEvent(uint32_t eventBit, int32_t param, bool upFlag);
    // Attaches the clip actions of the placement that made the timeline.
    void attachClipActions(const PlacementRecord& record);
    // Tells the videos of the node and its children to stop (0) or play (1).
    void notifyVideoChildren(int mode);

    // ---- Placement and control tags
    void placeObject1();
    void placeObject(int form);
    void placeBitmap();
    void removeObject();
    void showFrame();
    void initAction();
    void setTabIndex();
    void videoFrame();
    SObject* duplicateClip(ScriptThread* source, uintptr_t name, int32_t depth, void* initData);
    void unloadClip(ScriptThread* timeline, bool replace, bool byPlayer);

    // ---- Definition tags
    void defineShape(uint16_t code);
    void defineMorphShape(uint16_t code);
    void defineBitmap();
    void defineJpegTables();
    void defineButton(uint16_t code);
    void defineButtonExtra(uint16_t code);
    void defineText(uint16_t code);
    void defineEditText();
    void defineTextSettings();
    void defineSprite();
    void defineVideoStream();
    void defineBinaryData();
    void defineScale9Grid();
    // Font definitions: form 1 (code 10), forms 2 and 3 (48, 75), form 4
    // (91), font information (13, 62) and alignment zones (73).
    void defineFont1();
    void defineFont(uint16_t code);
    void defineFont4();
    void defineFontInfo(uint16_t code);
    void defineFontAlignZones();
    // Reads the font's name at the position and enters it in the font table.
    void registerFontName(CharacterRecord* font, uint16_t infoCode);
    // ScriptPlayer::findFont on the owner with fallback 1, then on the
    // enclosing file.
    CharacterRecord* findFont(const std::string& name, int32_t style, bool form4);
    // data, dataLength and dataOffset of record from the reader's position.
    void takeTagData(CharacterRecord* record);

    // ---- Sound
    // The timeline's sound record, made on first use; null without memory.
    TimelineSound* soundInfo();
    TimelineSound* existingSoundInfo() const { return soundRecord_.get(); }
    // Codes 14 and 1022 (alternate) read from reader.
    void defineSound(TagReader& reader, bool alternate);
    // Starts sound id of this file: with id -1 the id and a sound-info
    // record come from reader; otherwise a start offset in seconds and a
    // loop count apply (0: none). owner is the legacy sound object, or null.
    void startSound(TagReader* reader, void* ownerObject, int32_t id, double startSeconds, int32_t loops);
    // Code 89: the sound bound to a QL3 class name.
    void startSoundByClass(TagReader& reader);
    // Codes 18 and 45, and code 19 while no stream channel is open.
    void streamHead();
    void streamBlock();
    void stopStreamSound();
    // The mixer's pull of the next frame of stream blocks: 1 when the
    // channel may go on, 0 when it must wait.
    int feedStream();
    void compensateStreamLatency();
    static int streamFetchCallback(MixerChannel* channel);
    // Audio of a microphone or net stream played through the timeline: one
    // stream player per timeline, made again when the source changes. The
    // source's own transform (null: none) applies over the timeline's. The
    // samples decoded, as the stream player counts them.
    int attachAudioStream(StreamMessage& data, const void* source, const SoundXform* sourceTransform);
    void detachAudioStream();
    StreamSoundPlayer* audioStream() const { return audioStream_.get(); }
    // The timeline as the target of a microphone or net stream attached to
    // it by script: the source's messages play through the stream player
    // above. The source word names the attached source (null for none);
    // the source stores null there when it lets the timeline go.
    ObjectWeakCell** weakCellSlot() override { return &audioCell_; }
    void playLoopback(StreamMessage* message) override;
    void dropLoopbackPlayer() override { detachAudioStream(); }
    void** audioSourceWord() { return &audioSourceWord_; }
    bool audioSourceIsMicrophone() const { return audioSourceIsMicrophone_; }
    void setAudioSourceIsMicrophone(bool microphone) { audioSourceIsMicrophone_ = microphone; }
    // The break between two sources (an empty audio message): what the
    // stream player buffered plays out.
    void endAudioStream(uint32_t timeMs);

    // ---- Bytecode, scene data, telemetry and debugging
    // Hands the frame's compiled-block references and symbol classes to the
    // VM core, each tag once. upTo (when not -1) ends the scan: a tag that
    // has not been read yet defines nothing a symbol class could name.
    void decodeBytecode(int32_t upTo = -1);
    void defineSceneInfo();
    // Fills record from the reader; false (and a content error) for bad data.
    bool readSceneInfo(SceneInfo& record, TagReader& reader, int32_t frames);
    void enableTelemetry();
    void enableDebugger();
    void setDebugId();
    void setScriptLimits();

    // ---- Exports and imports
    void exportAssets();
    void importAssets();
    void importAssets2();
    // The four lists holding this timeline's actions while an import is
    // pending, made on first use; null without a collector.
    ActionQueues* heldActions();
    ActionQueues* existingHeldActions() const { return heldActions_.get(); }
    // The owner's export of that name, then the enclosing file's.
    CharacterRecord* findExport(const char* name) const;

    // ---- DisplayTimeline
    // The root timeline of a file stands for the file; the display list
    // never deletes it.
    bool isContentFile() const override { return rootOfOwner_; }
    bool hasPlayer() const override { return owner_ != nullptr; }
    int32_t contentVersion() const override;
    bool runsQvmScripts() const override;
    SObject* rootNode() const override { return node_; }
    void setRootNode(SObject* node) override { node_ = node; }
    DisplayTimeline* actionTarget() const override { return const_cast<ScriptThread*>(this); }
    DisplayList* bindDisplayList(DisplayList* list) override;
    bool isUnloading() const override { return (flags & kUnloading) != 0; }
    void markUnloading() override { flags |= kUnloading; }
    bool seekFirstFrame() override;
    bool hasClipActions() const override { return !clipActions.empty(); }
    bool fireUnloadEvent() override;
    bool ownsClipAction(const uint8_t* code, int32_t event) const override {
        return clipActions.isLoadOrUnloadBlock(code, event);
    }
    uint32_t legacyEventMask() const override;
    void fireClipEvent(uint32_t eventBit, bool menuForm) override { fireEvent(eventBit, 0, menuForm); }
    bool deliverClipEvent(uint32_t eventBit, int32_t keyCode) override {
        return fireEvent(eventBit, keyCode, false) != 0;
    }
    // The state labels of a clip used as a button ("_up", "_over", "_down",
    // in any letter case): the timeline goes to the first such frame.
    bool gotoLabel(const char* label) override;

    // ---- State
    TagReader& reader() { return reader_; }
    ScriptPlayer* owner() const { return owner_; }
    ContentHost* host() const { return host_; }
    // The host of the timeline's display list (the stage's without one).
    DisplayHost* displayHost() const;
    SObject* node() const { return node_; }
    DisplayList* displayList() const { return displayList_; }
    bool isRootOfOwner() const { return rootOfOwner_; }
    int16_t status() const { return status_; }

    uint16_t flags = 0;
    int32_t currentFrame = -1;
    int32_t pendingFrame = 0;
    int32_t startPosition = 0;
    int32_t dataLimit = 0;
    int32_t streamBase = 0;
    int32_t frameCount = 0;
    int32_t firstBytecodeTag = -1;
    uint32_t firedEvents = 0;
    const char* currentLabel = nullptr;
    // The content file of the nearest enclosing timeline, set by placement.
    ScriptPlayer* enclosingPlayer = nullptr;
    // The timeline's root object of the legacy script machine, when any.
    void* legacyObject = nullptr;
    ContentStreamSound* sound = nullptr;
    // Positions of the bytecode tags already handed on.
    SortedIntMap decodedBytecodeTags;
    // The file's scenes and frame labels, when it declares any.
    std::unique_ptr<SceneInfo> sceneInfo;
    // The event actions of the placement that made this clip.
    ClipActions clipActions;

private:
    // code 57 or 71.
    void importTag(uint16_t code);
    bool usesQl3() const;
    // Steps 3 to 5 of a sound start: a channel for the character's sound.
    void startSoundChannel(CharacterRecord* character, void* ownerObject, TagReader* info,
                           double startSeconds, int32_t loops);
    // The feeder's hand-over of a stream block read by reader.
    void handStreamBlockOn(TagReader& reader);
    // The mixer's channels let go of the record before it goes.
    void forgetSoundRecord();
    // Marks the player's content error.
    void contentError();
    // Runs the handler of a definition code; false for other codes.
    bool runDefinition(uint16_t code);
    void runControl(uint16_t code);
    // Makes the timeline's own root node; false when none could be made.
    bool makeRootNode();
    // A private kind-12 wrapper showing bitmap as a filled rectangle.
    CharacterRecord* bitmapWrapper(CharacterRecord* bitmap, bool named);
    // Places (or with move, modifies) under the timeline's node; false when
    // nothing was placed.
    bool placeRecord(const PlacementRecord& record, bool move);
    // The list placements go to: the timeline's own, else the main one.
    DisplayList* placementList() const;
    // The scan of findLabel and labelOfFrame: the next label tag's text and
    // frame; 1 at a label, 0 at the end or the data's end, -1 for a bad tag.
    int nextLabel(TagReader& scan, int32_t& frame, const char*& text);
    uint16_t tagU16();
    uint8_t tagU8();

    ContentHost* host_;
    TagReader reader_;
    ScriptPlayer* owner_ = nullptr;
    SObject* node_ = nullptr;
    SObject* rootParent_ = nullptr;
    DisplayList* displayList_ = nullptr;
    int16_t status_ = 0;
    bool rootOfOwner_ = false;
    std::unique_ptr<ActionQueues> heldActions_;
    std::unique_ptr<TimelineSound> soundRecord_;
    std::unique_ptr<StreamSoundPlayer> audioStream_;
    const void* audioSource_ = nullptr;
    ObjectWeakCell* audioCell_ = nullptr;
    void* audioSourceWord_ = nullptr;
    bool audioSourceIsMicrophone_ = false;
};

// The timelines of placed sprites and movie roots, for the display list.
class ScriptThreadFactory : public TimelineFactory {
public:
    explicit ScriptThreadFactory(ContentHost* host) : host_(host) {}
    ~ScriptThreadFactory() override;
    DisplayTimeline* createTimeline(SObject* node, const PlacementRecord& record,
                                    DisplayTimeline* searchLink) override;
    // Deletes a timeline it made (the display host's deleteTimeline).
    bool release(DisplayTimeline* timeline);
    const std::vector<std::unique_ptr<ScriptThread>>& timelines() const { return made_; }

private:
    ContentHost* host_;
    // Each timeline keeps where it lies in made_ (its factorySlot): a
    // release finds its timeline without walking every timeline made
    // (thousands of clips in a file that places a sprite in itself,
    // released and made again each loop).
    std::vector<std::unique_ptr<ScriptThread>> made_;
};

} // namespace player
