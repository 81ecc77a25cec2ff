// One load of the player: the root movie, a movie loaded by script or into
// a legacy level, and every other content download (variables, text,
// images, sounds, policy files, debugging information). It owns the file
// buffer through its timeline's reader, the character dictionary, the
// loading state and the URL records of the load, and is known to others
// through a counted weak handle.
//
// Bytes arrive through pushData: the first ones decide what the data is; a
// movie's header is checked, its body inflated or LZMA-decoded into one
// buffer of the declared length, and after every push the frames that have
// fully arrived are counted so that the timeline can play while loading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/content/ContentHost.h"
#include "player/foundation/HashTable.h"
#include "player/geometry/SRECT.h"
#include "player/geometry/TagReader.h"
#include "player/legacy/ScriptAtom.h"
#include "player/security/UrlResolution.h"

namespace HXgc {
class GCRoot;
}

namespace qvmplus {
class CompatibilityFlags;
class PoolObject;
class Toplevel;
} // namespace qvmplus

namespace player {

class BufferUsers;
class PlayerCodeContext;
class RequestRecord;
class SecurityContext;
class SymbolClassMap;
class ManagedReferences;
class ContentDecompressor;
class ContentDisplayList;
class ContentNode;
class ContentStreamSound;
class ObjectTable;
class RingBuffer;
class ScriptLoader;
class ScriptPlayerHandle;
class ScriptThread;
class CharacterContent;
class CsmTableSet;
class JpegDecoder;
struct CharacterRecord;
struct SoundCharacterData;

class ScriptPlayer {
public:
    // What the bytes are.
    enum DataKind : int32_t {
        kUndecided = 0,
        kMovieOrText = 1,
        kJpeg = 2,
        kMp3 = 4,
        kStreamedMp3 = 8,
        kPng = 16,
        kGif = 32,
        kJpegXr = 64,
        kQtf = 256,
    };
    // The timeline's status.
    enum Status : int16_t {
        kStatusNormal = 0,
        kStatusBadHeader = -1,
        kStatusRefused = -2,
        kStatusDecompression = -4,
        kStatusAttachment = -5,
    };
    // framesLoaded once the whole file has arrived.
    static constexpr int32_t kAllFramesLoaded = 16000;
    static constexpr int kDictionaryBuckets = 128;
    // Request flags.
    static constexpr uint32_t kRequestSoundLoad = 0x1800;
    static constexpr uint32_t kRequestSound = 0x1000;
    static constexpr uint32_t kRequestStreamedSound = 0x800;
    static constexpr uint32_t kRequestNoHostVariables = 0x8;
    // The clip event fired for each frame that arrives.
    static constexpr uint32_t kClipEventFrameLoaded = 0x100;
    // Timeline flags.
    static constexpr uint16_t kTimelineEndRead = 0x10;
    static constexpr uint16_t kTimelineOwnNode = 0x800;
    // The streamed-sound ring.
    static constexpr int32_t kStreamRingBytes = 10000;

    // The managed objects a file keeps, in a root of the core's collector.
    enum ManagedSlot {
        kCompatibilitySlot,
        kAttachedSlot,
        kParametersSlot,
        kSymbolClassSlot,
        kDomainEnvSlot,
        kRootClassSlot,
        kManagedSlots
    };

    explicit ScriptPlayer(ContentHost* host);
    // The in-place form, for blocks the loader variants allocate.
    static ScriptPlayer* construct(void* memory, ContentHost* host);
    virtual ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // ---- Virtual operations the network layer drives
    virtual int isMediaStream() const { return 0; }
    // The file belongs to the load that fills it (a policy file, a gathered
    // reply, a side load, a media stream's bytes): it deletes itself when the
    // load completes, and whoever ends the load before that deletes it.
    virtual bool ownedByItsLoad() const { return false; }
    // The bytes of one delivery; start 1 marks the root movie's first one.
    virtual void pushData(const uint8_t* data, int32_t n, int start);
    // The sniffed data is complete.
    virtual void finishSniffedData();
    virtual int isSideLoad() const { return 0; }
    virtual void setBytesTotal(int32_t total);
    // The parser entry; sets *stop when the load must not go on.
    virtual void parseData(const uint8_t* data, int32_t n, bool* stop, int flag);
    // Completion of the load: its success and the content version it is
    // reported with. The loader variants delete themselves here.
    virtual void loadComplete(bool success, int version);

    // ---- Binding
    // Binds the player to its core (the host it was made with) and makes it
    // its own owner.
    void initRoot();
    ScriptPlayer* owner() const { return owner_; }
    ScriptPlayerHandle* handle();
    void setLoader(ScriptLoader* loader) { loader_ = loader; }
    ScriptLoader* loader() const { return loader_; }
    // A file its loader replaced while it was still loading: it takes no
    // more bytes.
    void markDetached() { detached_ = true; }
    bool detached() const { return detached_; }
    // The child timeline's player takes the parent's buffer users.
    static void shareBufferUsers(ScriptPlayer* child, ScriptPlayer* parent);
    const std::shared_ptr<BufferUsers>& bufferUsers() const { return bufferUsers_; }
    void setNode(ContentNode* node) { node_ = node; }
    ContentNode* node() const { return node_; }
    // The display list the timeline shows on, and the node's depth there.
    void setDisplayList(ContentDisplayList* list) { displayList_ = list; }
    ContentDisplayList* displayList() const { return displayList_; }
    void setDepth(int32_t depth) { depth_ = depth; }
    int32_t depth() const { return depth_; }
    uint16_t timelineFlags() const { return timelineFlags_; }
    void setTimelineFlags(uint16_t flags) { timelineFlags_ = flags; }
    // The timeline's sound record, or null.
    void setStreamSound(ContentStreamSound* sound) { sound_ = sound; }
    ContentStreamSound* streamSound() const { return sound_; }
    // The legacy object a data load fills (undefined for a movie). With a
    // legacy collector the load holds it, counted and rooted.
    void setLoadTarget(ScriptAtom target);
    ScriptAtom loadTarget() const { return loadTarget_; }
    void setUrl(const std::string& url) { url_.set(url); }
    const UrlResolution& url() const { return url_; }
    void setFinalUrl(const std::string& url) {
        finalUrl_.set(url);
        redirected_ = 1;
    }
    void setRequestFlags(uint32_t flags) { requestFlags_ = flags; }
    // A legacy load into a level or a clip: the context it was given is its
    // requester's until its data shows what it is; then it takes its own
    // (final) URL's.
    void setTakesUrlContext(bool value) { takesUrlContext_ = value; }
    bool takesUrlContext() const { return takesUrlContext_; }
    uint32_t requestFlags() const { return requestFlags_; }
    void setResponseHeaders(const std::string& headers) { responseHeaders_ = headers; }
    void setHoldMode(int mode);
    const std::vector<uint8_t>& heldBytes() const { return held_; }
    void onOpen();

    // ---- Streaming and completion
    // The network layer's end of a streamed load: with success the held
    // data is pushed and a pending completion reported; nothing once the
    // file is closed.
    void finishStream(bool success);
    void setCompletionPending(bool pending) { completionPending_ = pending ? 1 : 0; }
    bool completionPending() const { return completionPending_ != 0; }
    void markClosed() { closed_ = 1; }
    bool closed() const { return closed_ != 0; }
    // Takes the record, deleting the one it replaces.
    void setRequestRecord(RequestRecord* source);
    RequestRecord* requestRecord() const { return requestRecord_.get(); }
    // A managed object kept alive with the file.
    void setAttachedObject(void* object);
    void* attachedObject() const;
    void setSecurityContext(SecurityContext* context) { securityContext_ = context; }
    SecurityContext* securityContext() const { return securityContext_; }
    // The links of the file's classes to its characters, made with the
    // file's toplevel on first use; null without a core.
    SymbolClassMap* symbolClassMap() const;
    SymbolClassMap* ensureSymbolClassMap(qvmplus::Toplevel* owner);
    // The domain environment the file's blocks are read into, and the
    // class linked to its root; null until the VM core sets them. The
    // setters answer false without a VM core.
    void* contentDomainEnv() const { return managedSlot(kDomainEnvSlot); }
    bool setContentDomainEnv(void* env) { return setManagedSlot(kDomainEnvSlot, env); }
    void* rootClass() const { return managedSlot(kRootClassSlot); }
    bool setRootClass(void* classObject) { return setManagedSlot(kRootClassSlot, classObject); }
    // New content replaces the file's: its script reads its blocks into a
    // domain of its own, with its own classes, symbol classes, root class,
    // compatibility and parameters object.
    void forgetScriptState();

    // ---- Legacy objects of the load
    // The objects registered with the load, made on first use; null when it
    // cannot be made.
    ObjectTable* objectTable();
    // The script object mirroring the load's variables for script-version-3
    // content, made on first use; null for other content.
    void* parametersObject();

    // ---- Streamed sound
    // The ring that collects a streamed sound's bytes between frames, made
    // on the first streamed push; while it exists the load takes the data
    // route. Null when it cannot be made.
    RingBuffer* createStreamRing();
    RingBuffer* streamRing() const { return streamRing_.get(); }

    // ---- Loaded media wrapped as content files
    enum MediaType { kMediaMp3 = 0, kMediaJpeg, kMediaPng, kMediaGif, kMediaJpegXr, kMediaQtf };
    // The media type of a data kind (an image or MP3 kind), else -1.
    static int mediaTypeOfKind(int kind);
    // Writes a content file around a complete image (one frame showing it)
    // or MP3 sound (its definition) and parses it.
    void wrapMedia(const uint8_t* data, size_t n, int type);
    // One push of a streamed MP3: its complete frames become stream blocks
    // of a movie that plays as it arrives; the rest waits in the ring.
    void wrapStreamedSound(const uint8_t* data, size_t n);
    // The largest bitmap side for the root movie's version.
    static int32_t maxBitmapDimension(int rootVersion);
    // The streamed sound's running state.
    double streamStartMs() const { return streamStartMs_; }
    // Milliseconds of the stream blocks a streamed sound wrote so far.
    double streamDurationMs() const { return streamDurationMs_; }
    void setFrameDuration(double ms) { frameDuration_ = ms; }
    // Frames per second, as script sets it on the stage.
    void setFrameRate(double rate) { frameRate_ = rate; }

    // ---- Sound
    bool soundDisabled() const { return soundDisabled_ != 0; }
    // The player's time when the stream feeder last ran out of data; -1
    // while it has not.
    double lastStarvationMs() const { return lastStarvationMs_; }
    void setLastStarvationMs(double ms) { lastStarvationMs_ = ms; }
    // The sound of a sound character this file defined, made on first use
    // (null without memory); dropSound stops its channels and frees it.
    SoundCharacterData* soundOf(const CharacterRecord* record) const;
    SoundCharacterData* makeSound(const CharacterRecord* record);
    void dropSound(const CharacterRecord* record);

    // ---- Compatibility and code contexts
    // 0 below version 10, version - 9 up to 21, 13 above.
    static int compatibilityLevelFor(int version);
    // Made once per file: the VM core's flags for the file's level, or,
    // without a core, a record of that level of the file's own.
    qvmplus::CompatibilityFlags* compatibilityLevel();
    // A new context {this file, its security context} with the file's
    // compatibility flags; null when it cannot be allocated.
    PlayerCodeContext* newCodeContext();

    // ---- Versions
    // The header's version, or 22 / the parent node's (0 below 6) before it.
    int contentVersion() const;
    int32_t rawContentVersion() const { return contentVersion_; }
    // The runtime's own content, which has no header, is given its version.
    void setContentVersion(int32_t version) { contentVersion_ = version; }
    // Set on the script player the application runtime runs its own code in.
    bool isRuntime() const { return runtime_ != 0; }
    void setRuntime(bool on) { runtime_ = on ? 1 : 0; }
    bool hasVersion8Ancestry() const;

    // ---- Loading steps
    static bool checkSignature(const uint8_t* bytes, size_t length);
    bool isAttachment() const;
    void readHeaderFields();
    void scanDebugTags();
    void loadDebugInfo();
    void reportProgress(int32_t n);
    bool frameSizePixels(int* width, int* height) const;
    // The URL of the debugging file of a movie URL.
    static std::string debugInfoUrl(const std::string& movieUrl);

    // ---- State
    int32_t dataKind() const { return dataKind_; }
    int32_t expectedLength() const { return expectedLength_; }
    bool headerParsed() const { return headerParsed_ != 0; }
    // The file's content was taken away (its loader unloaded it or loaded
    // another): it leaves the host's loaded movies, and a header read after
    // this does not enter it again until a reset.
    void leaveLoadedMovies();
    bool parseStarted() const { return parseStarted_ != 0; }
    uint32_t fileAttributes() const { return fileAttributes_; }
    // The header's attributes say the file was made for QL3 script.
    bool madeForQl3() const { return (fileAttributes_ & 0x8) != 0; }
    int32_t framesLoaded() const { return framesLoaded_; }
    int32_t bytesTotal() const { return bytesTotal_; }
    int32_t bytesPushed() const { return bytesPushed_; }
    int32_t dataLimit() const { return dataLimit_; }
    int16_t status() const { return status_; }
    bool refused() const { return refused_ != 0; }
    bool usesQL3() const { return usesQL3_ != 0; }
    bool caseSensitiveNames() const { return caseSensitive_ != 0; }
    const SRECT& frameRect() const { return frameRect_; }
    double frameRate() const { return frameRate_; }
    double frameDuration() const { return frameDuration_; }
    int32_t frameCount() const { return frameCount_; }
    int32_t startPosition() const { return startPosition_; }
    int32_t currentFrame() const { return currentFrame_; }
    const TagReader& reader() const { return reader_; }
    TagReader& reader() { return reader_; }
    const std::vector<uint8_t>& sniffBuffer() const { return sniff_; }
    bool finished() const { return finished_ != 0; }
    bool isLoadComplete() const { return loadComplete_ != 0; }
    // The file's exports: name to character record.
    StringHashTable& exports() { return exports_; }
    // The dictionary's records in bucket id & 127.
    CharacterRecord* dictionaryBucket(int i) const { return dictionary_[size_t(i)]; }
    void addCharacter(CharacterRecord* record);
    // A new record of id (kind 0) at the head of its bucket; null when the
    // id is defined already (the later definition is ignored).
    CharacterRecord* newCharacter(uint16_t id);
    // The first record of id, placeholders followed; null for none.
    CharacterRecord* findCharacter(uint16_t id) const;
    // Unlinks every record of id: now frees it, otherwise it is retired (id
    // 0xFFF3, kept until the file goes) so that nodes showing it keep a
    // valid record.
    void freeCharacter(uint16_t id, bool now);
    CharacterRecord* retiredCharacters() const { return retired_; }
    // Only the first shared-tables tag of a file counts.
    bool jpegTablesSeen() const { return jpegTablesSeen_ != 0; }
    void setJpegTablesSeen() { jpegTablesSeen_ = 1; }
    // The decoder holding the file's shared JPEG tables, or null; the
    // stores of its tag-6 images share it.
    const std::shared_ptr<JpegDecoder>& jpegTables() const { return jpegTables_; }
    void setJpegTables(std::shared_ptr<JpegDecoder> tables) { jpegTables_ = std::move(tables); }
    // What the display nodes ask of the file about its characters (and
    // the glyph renderer of its fonts and texts).
    CharacterContent* characterContent();

    // The file's TextRenderer settings: the anti-alias type (0 "off", 1
    // "on", 999 "default") and the maximum level (3, 4 or 7), and its own
    // advanced anti-aliasing tables, made on first use.
    int32_t textAntiAliasType = 999;
    int32_t textMaxLevel = 4;
    CsmTableSet& csmTables();

    // ---- Fonts
    // The font table (forms 1 to 3 and font information) or the form-4
    // table: a key is one style character (32 + bits 1 bold, 2 italic and
    // 0x40) followed by the name.
    std::unordered_map<std::string, CharacterRecord*>& fontTable(bool form4) {
        return form4 ? form4Fonts_ : fonts_;
    }
    // The font of name and style (bits 1 bold, 2 italic, 0x40), falling
    // back over the style variants (fallback 1, version 9 and up), the
    // files imported from and the registered font classes; null for none.
    CharacterRecord* findFont(const std::string& name, int32_t style, bool form4, int32_t fallback);
    // A font of name in any style, from this file's table (forms 1 to 3)
    // or those of the files it imports; null for none.
    CharacterRecord* findFontByName(const std::string& name);
    // Takes a freed record out of both font tables.
    void forgetFont(const CharacterRecord* record);

    // The scratch array of points (two 32-bit coordinates each), at least
    // max(n, 64) long; growing it zeroes it.
    int32_t* pointBuffer(int32_t n);
    int32_t pointBufferCapacity() const { return pointCapacity_; }

    // Back to the constructed state (a level reused).
    void reset();
    // Removes the timeline's node from its display list and releases the
    // dictionary (unless the file uses script version 3), the decompressor
    // and the position in the tags.
    void clearContent();

    ContentHost* host() const { return host_; }

    // ---- The VM core (bytecode tags)
    // The root timeline reading this file's tags (null before one attaches).
    ScriptThread* rootTimeline() const { return rootTimeline_; }
    void setRootTimeline(ScriptThread* timeline) { rootTimeline_ = timeline; }
    // The script toplevel of the file, making the player's VM core first.
    qvmplus::Toplevel* toplevel();
    // 1 when QL3 bytecode must not be used for this file.
    bool isQl3Refused() const;
    // The player class library's bytecode pool, taken once; null without a core.
    qvmplus::PoolObject* playerPool();
    bool loadedIntoLoader() const { return loadedIntoLoader_ != 0; }
    void setLoadedIntoLoader(bool on) { loadedIntoLoader_ = on ? 1 : 0; }
    // The root of a legacy file in a loader has shown its first frame (its
    // wrapper went to the loader); once per file.
    bool firstFrameShown() const { return firstFrameShown_ != 0; }
    void setFirstFrameShown() { firstFrameShown_ = 1; }
    // Damage found in a file a script loader loads stays with that file:
    // its timelines stop, and the loader hears of it at the frame's action
    // step. Elsewhere damage is the player's content error.
    void flagDamage();
    bool damaged() const { return damaged_ != 0; }
    // The loader hears of the damage (ioError 2036), once.
    void reportDamage();
    void setExtensionPlayer(bool on) { extensionPlayer_ = on ? 1 : 0; }
    bool redirected() const { return redirected_ != 0; }
    const uint8_t* debugId() const { return debugId_; }
    void setDebugId(const uint8_t id[16]);

    // ---- Completion
    // The legacy target's "_bytesTotal" (never below 0), beside setBytesTotal.
    void setBytesTotalVariable(int32_t total);
    // The arrival step after parsed bytes and at completion.
    void afterData();
    // A clip event of the file's root timeline (a frame arrived, the first
    // frame is there): nothing before the root timeline exists.
    void fireFrameEvent(uint32_t event);
    // The loaded bytes as UTF-8 text, by their byte-order mark.
    std::string decodeLoadedText(bool urlDecode);
    bool opened() const { return opened_ != 0; }
    // The error number that keeps content of context loaded out of target
    // (the domains' own checks, then 2140 between the two local sandboxes of
    // a local URL while their separation is enforced); 0 allows the load.
    static int sandboxRefusal(SecurityContext* loaded, SecurityContext* target, bool localUrl,
                              bool separationEnforced);
    // Refuses the load when the domains keep it out: the loader is closed,
    // given a security error with both URLs and let go, or without one the
    // legacy target is told and *stop set. True when refused.
    bool refuseSandboxedLoad(SecurityContext* loaded, SecurityContext* target, bool separationEnforced,
                             bool* stop);
    bool firstFramePosted() const { return firstFramePosted_ != 0; }

    // ---- Exports and imports
    // The export of name here, in the files imported from (version 6 and
    // up), then in the enclosing file; null for none.
    CharacterRecord* findExport(const char* name) const;
    // True when no import is pending after the call.
    bool importsResolved();
    void requestImportMerge(ScriptPlayer* source);
    // The end of a merge's security check (library null: it went).
    void onImportLoaded(ScriptPlayer* library, bool success);
    void resolveImports(ScriptPlayer* library, bool success);
    // The depth of the file awaited by an import tag, -1 for none.
    int32_t pendingImportId() const { return pendingImportId_; }
    void setPendingImportId(int32_t id) { pendingImportId_ = id; }
    // Where the import tag that waits was read: the position of its URL,
    // the tag's end and its code.
    void recordImport(int32_t position, int32_t end, uint16_t code);
    bool importMergePending() const { return importMergePending_ != 0; }
    // The live files imported from, in the order they were first used.
    std::vector<ScriptPlayer*> importedPlayers() const;
    // Takes the record's name out of the export table.
    void forgetExport(CharacterRecord* record);

protected:
    // Own-buffer append of the policy-file and side loaders: the new
    // dataLimit, or -2.
    int32_t appendOwnBuffer(const uint8_t* data, int32_t n, bool refuseAfterFailure);
    // False (nothing kept) past the file-buffer cap or without memory.
    bool appendSniffed(const uint8_t* data, int32_t n);
    bool isRootPlayer() const;
    void releaseFileBuffer();

    ContentHost* host_;
    ScriptPlayer* owner_ = nullptr;
    int32_t dataKind_ = 0;
    UrlResolution url_;
    UrlResolution finalUrl_;
    UrlResolution reportedUrl_;
    UrlResolution fourthUrl_;
    bool urlConverted_ = false;
    int32_t expectedLength_ = -1;
    uint8_t header_[8] = {};
    int32_t headerCount_ = 0;
    uint8_t headerParsed_ = 0;
    // Taken out of the host's loaded movies by leaveLoadedMovies.
    uint8_t leftLoadedMovies_ = 0;
    uint32_t fileAttributes_ = 0;
    uint8_t parseStarted_ = 0;
    int32_t framesLoaded_ = -1;
    int32_t scanPosition_ = 0;
    SRECT frameRect_{};
    double frameRate_ = 0;
    double frameDuration_ = 0;
    uint8_t refused_ = 0;
    uint8_t scanDebug_ = 1;
    uint8_t loadComplete_ = 0;
    uint8_t finished_ = 0;
    std::vector<uint8_t> sniff_;
    int32_t bytesTotal_ = 0;
    int32_t bytesPushed_ = 0;
    uint32_t requestFlags_ = 0;
    bool detached_ = false;
    ScriptAtom loadTarget_ = ScriptAtom::undefined();
    uint8_t targetCounted_ = 0;
    std::unique_ptr<HXgc::GCRoot> targetRoot_;
    std::array<CharacterRecord*, kDictionaryBuckets> dictionary_{};
    CharacterRecord* retired_ = nullptr;
    uint8_t jpegTablesSeen_ = 0;
    std::shared_ptr<JpegDecoder> jpegTables_;
    std::unique_ptr<CharacterContent, void (*)(CharacterContent*)> characterContent_{nullptr, nullptr};
    std::unique_ptr<CsmTableSet> csmTables_;
    std::unordered_map<std::string, CharacterRecord*> fonts_;
    std::unordered_map<std::string, CharacterRecord*> form4Fonts_;
    int32_t findFontDepth_ = 0;
    // The key of the last name looked up (its room kept between lookups).
    std::string fontKey_;
    StringHashTable exports_{HashTable::kDefaultBuckets,
                             StringHashTable::kCaseSensitive | StringHashTable::kOwnsKeys};
    std::string responseHeaders_;
    int32_t contentVersion_ = 0;
    uint8_t runtime_ = 0;
    std::shared_ptr<BufferUsers> bufferUsers_;
    uint8_t caseSensitive_ = 0;
    int holdMode_ = 0;
    std::vector<uint8_t> held_;
    uint8_t completionPending_ = 0;
    int32_t textRendererSettings_[2] = {999, 4};
    ScriptPlayerHandle* handle_ = nullptr;
    uint8_t keepFileBuffer_ = 1;
    std::unique_ptr<ContentDecompressor> decompressor_;
    int32_t* points_ = nullptr;
    int32_t pointCapacity_ = 0;
    uint8_t opened_ = 0;
    uint8_t usesQL3_ = 0;
    ScriptLoader* loader_ = nullptr;
    uint8_t redirected_ = 0;
    bool takesUrlContext_ = false;
    uint8_t extensionPlayer_ = 0;
    bool memoryAccounted_ = false;
    uint8_t closed_ = 0;
    uint8_t pending_ = 0;
    int32_t streamPosition_ = 0;
    SecurityContext* securityContext_ = nullptr;
    std::unique_ptr<RequestRecord> requestRecord_;
    std::unique_ptr<ObjectTable> objectTable_;
    std::unique_ptr<RingBuffer> streamRing_;
    uint32_t streamRemainder_ = 0;
    uint8_t streamHeaderWritten_ = 0;
    double streamDurationMs_ = 0;
    double streamFirstFrameMs_ = 0;
    double streamStartMs_ = 0;
    uint8_t soundDisabled_ = 0;
    double lastStarvationMs_ = -1;
    std::map<const CharacterRecord*, std::unique_ptr<SoundCharacterData>> sounds_;
    uint8_t mediaStreamMarked_ = 0;
    // The compatibility flags and the attached object, kept where the
    // core's collector scans them.
    std::unique_ptr<ManagedReferences> managed_;
    std::unique_ptr<qvmplus::CompatibilityFlags> ownCompatibility_;
    void* attachedUnmanaged_ = nullptr; // without a core

    // The timeline's part: its reader over the file buffer, status, frame
    // count, first tag and current frame, and its display node.
    TagReader reader_;
    size_t fileBufferBytes_ = 0;
    int32_t dataLimit_ = 0;
    int16_t status_ = 0;
    int32_t frameCount_ = 0;
    int32_t startPosition_ = 0;
    int32_t currentFrame_ = -1;
    ContentNode* node_ = nullptr;
    ContentDisplayList* displayList_ = nullptr;
    int32_t depth_ = 0;
    uint16_t timelineFlags_ = 0;
    ContentStreamSound* sound_ = nullptr;

    ScriptThread* rootTimeline_ = nullptr;
    qvmplus::PoolObject* playerPool_ = nullptr;
    uint8_t loadedIntoLoader_ = 0;
    uint8_t firstFrameShown_ = 0;
    uint8_t damaged_ = 0;
    uint8_t damageReported_ = 0;
    uint8_t debugId_[16] = {};
    uint8_t firstFramePosted_ = 0;
    // The import state: the awaited depth, the import tag's bytes and code.
    int32_t pendingImportId_ = -1;
    uint8_t importRecorded_ = 0;
    int32_t importPosition_ = 0;
    int32_t importLimit_ = 0;
    uint16_t importCode_ = 0;
    uint8_t importMergePending_ = 0;
    uint8_t resolvingImports_ = 0;
    mutable uint8_t searchingExports_ = 0;
    std::vector<ScriptPlayerHandle*> importedPlayers_;

    void* managedSlot(ManagedSlot slot) const;
    // False without a VM core (nothing kept then).
    bool setManagedSlot(ManagedSlot slot, void* object);

private:
    void movieRoute(const uint8_t* data, int32_t n, bool* stop);
    void dataRoute(const uint8_t* data, int32_t n);
    // -1 wait, 0 go on, 1 stop (the load was refused).
    int firstTagStep(bool* stop);
    bool refuseCodeImport();
    void setQueryVariables();
    bool growFileBuffer(int64_t needed, int32_t extra);
    // The legacy objects of the load lose their values: the buffer their
    // strings may point into is going.
    void clearObjectSlots();
    void sniffPush(const uint8_t* data, int32_t n);
    void freeDictionary();
    void clearExports();
    void clearImportState();
    void releaseImportedPlayers();
    bool hasImportedFrom(const ScriptPlayer* file) const;
    void addImportedPlayer(ScriptPlayer* file);
    // Placeholders for the exports of library that the import tag names.
    void mergeImports(ScriptPlayer* library, ScriptThread* importer);
    // Queues the init-action tags of a file imported from for the importing
    // timeline.
    void queueImportedInitActions(ScriptPlayer* definer, ScriptThread* target);
};

// Name and value pairs of a variables text: pairs split at '&', name and
// value at '=', each decoded from URL encoding ('+' is a space).
ContentVariables parseVariablesText(const std::string& text);
// The query of a URL whose '?' comes before any '#'; empty otherwise.
bool urlQuery(const std::string& url, std::string* query);

} // namespace player
