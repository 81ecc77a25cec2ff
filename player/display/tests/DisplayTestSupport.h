// A collector per test with a recording display host, fake timelines and
// fake render states.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"

namespace player {

struct RecordingHost : DisplayHost {
    explicit RecordingHost(HXgc::GC* gc) : defaultRecord(SObjectAuxiliaryData::createDefault(gc)) {
        untagged = reinterpret_cast<void*>(defaultRecord & ~uintptr_t(1));
        root.emplace(gc, &untagged, uint32_t(sizeof(untagged)));
    }
    bool contentError() const override { return error; }
    bool closing() const override { return isClosing; }
    bool isClosing = false;
    void releaseMovieTimeline(DisplayTimeline* t) override { releasedMovies.push_back(t); }
    std::vector<DisplayTimeline*> releasedMovies;
    uint32_t actionsHook() const override { return hook; }
    void purgeFromActionQueues(DisplayTimeline* t) override { purged.push_back(t); }
    void deleteTimeline(DisplayTimeline* t) override { deleted.push_back(t); }
    SObject* draggedNode() const override { return dragged; }
    void clearDraggedNode() override { dragged = nullptr; }
    uint32_t scriptCompatibilityFlags() const override { return compat; }
    bool usesFloatMatrices() const override { return floatMatrices; }
    RichEdit* createRichEdit(SObject*) override { return nextEngine; }
    RichEdit* nextEngine = nullptr;
    VideoDecoderRef* createVideoDecoder(SObject* node, int32_t codec) override {
        return videoDecoders ? videoDecoders(node, codec) : nullptr;
    }
    // The decoders of embedded video, when a test gives some.
    std::function<VideoDecoderRef*(SObject*, int32_t)> videoDecoders;
    const void* stageVideoPlaneFor(const SObject* node) const override {
        return node == planeNode ? &planeNode : nullptr;
    }
    // The node a stage-video plane shows.
    const SObject* planeNode = nullptr;
    void setSurfacesPresent() override { surfacesPresent = true; }
    void registerCacheMatrixObject(SObject* node, uint8_t& registered) override {
        registeredNodes.push_back(node);
        registered = 1;
    }
    void unregisterCacheMatrixObject(SObject* node) override { unregisteredNodes.push_back(node); }
    uintptr_t sharedAuxRecord() const override { return defaultRecord; }
    bool isStageTextHost(const SObject* node) const override { return node == stageText; }
    bool stageTextShown(const SObject*) const override { return stageTextVisible; }
    const SObject* stageText = nullptr;
    bool stageTextVisible = false;

    DisplayList* mainDisplayList() const override { return mainList; }
    bool showsRedrawRegions() const override { return redrawRegions; }
    void setShowsRedrawRegions(bool on) override { redrawRegions = on; }
    bool redrawRegions = false;
    void setContentError(bool on) override { error = on; }
    int32_t rootContentVersion() const override { return rootVersion; }
    uintptr_t nameToAtom(const std::string& text) override {
        names.push_back(text);
        // Atoms of tag 6 (no pointer) stand for the interned names.
        return uintptr_t(names.size() - 1) << 3 | 6;
    }
    void setDisplayProperty(SObject* node, int32_t index, double value) override {
        properties.push_back({node, index, value});
    }
    TimelineFactory* timelineFactory() const override { return factory; }
    void constructNodeObject(SObject* node) override { constructed.push_back(node); }
    void setUnloadPending() override { unloadPending = true; }
    bool frameScriptsQueued() const override { return framesQueued; }
    void clearFromFrameScripts(SObject* node) override { clearedFromFrames.push_back(node); }
    void dispatchDisplayEvent(void* object, const char* type, bool bubbles) override {
        events.push_back(std::string(type) + (bubbles ? "" : "!"));
        eventTargets.push_back(object);
        if (onEvent) onEvent(object, type);
    }
    void broadcastDisplayEvent(void* object, const char* type, SObject*) override {
        events.push_back(std::string("*") + type);
        eventTargets.push_back(object);
    }
    bool isOnStage(void*) const override { return onStage; }
    void reregisterListeners(void*, SObject*) override { ++reregistered; }
    void listenerCounts(void* object, int32_t& first, int32_t& second) const override {
        first = second = 0;
        for (const auto& entry : listeners)
            if (entry.object == object) {
                first = entry.first;
                second = entry.second;
            }
    }
    void rebuildDragPath() override { ++dragPathRebuilds; }
    void detachScriptObject(void* object) override { detached.push_back(object); }
    bool isShapeObject(void* object) const override { return object && object == shapeObject; }
    int32_t scriptObjectReferences(void*) const override { return references; }
    void notifyStageChanged(void* object) override { stageNotified.push_back(object); }
    void setLegacyFocus(DisplayList*, SObject* node) override { legacyFocus.push_back(node); }

    // Pointer input: the objects' interaction flags (both mouse bits when
    // not given), buttons, hit areas, legacy variables and sounds.
    uint32_t interactionFlags(void* object) const override {
        auto it = interaction.find(object);
        return it == interaction.end() ? kMouseEnabled | kMouseChildren : it->second;
    }
    bool spriteButtonMode(void* object) const override { return interactionFlags(object) & kButtonMode; }
    bool isSimpleButton(void* object) const override { return simpleButtons.count(object) != 0; }
    SObject* scriptHitArea(void* object) const override {
        auto it = hitAreas.find(object);
        return it == hitAreas.end() ? nullptr : it->second;
    }
    SObject* hitTestStateNode(void* object) const override {
        auto it = hitStates.find(object);
        return it == hitStates.end() ? nullptr : it->second;
    }
    void showSimpleButtonState(void*, int32_t state) override { simpleButtonStates.push_back(state); }
    bool legacyFlag(SObject* node, const char* name, bool fallback) const override {
        auto it = legacyFlags.find({node, name});
        return it == legacyFlags.end() ? fallback : it->second;
    }
    bool enterWalkGuard() override {
        ++guardEntries;
        if (walking) return false;
        walking = true;
        return true;
    }
    void leaveWalkGuard() override { walking = false; }
    // Keyboard focus: the focus changes announced (cancelled while
    // cancelFocus is set) and the clicks of buttons pressed from the keys.
    bool announceFocusChange(DisplayList*, SObject* node, int32_t kind, uint32_t) override {
        focusChanges.push_back({node, kind});
        return cancelFocus;
    }
    void clickFocusedObject(SObject* node) override { focusClicks.push_back(node); }
    int32_t scriptTabEnabled(void* object) const override {
        auto it = tabEnabled.find(object);
        return it == tabEnabled.end() ? -1 : it->second;
    }
    void startButtonSound(DisplayList*, CharacterRecord* sound, const SoundPlayInfo&, SecurityContext*,
                          int32_t) override {
        sounds.push_back(sound->id);
    }
    struct FocusChange {
        SObject* node;
        int32_t kind;
    };
    std::vector<FocusChange> focusChanges;
    bool cancelFocus = false;
    std::vector<SObject*> focusClicks;
    std::map<void*, int32_t> tabEnabled;
    std::map<void*, uint32_t> interaction;
    std::set<void*> simpleButtons;
    std::map<void*, SObject*> hitAreas, hitStates;
    std::vector<int32_t> simpleButtonStates;
    std::map<std::pair<SObject*, std::string>, bool> legacyFlags;
    int guardEntries = 0;
    bool walking = false;
    std::vector<uint16_t> sounds;

    struct Property {
        SObject* node;
        int32_t index;
        double value;
    };
    struct Listeners {
        void* object;
        int32_t first, second;
    };
    DisplayList* mainList = nullptr;
    int32_t rootVersion = 10;
    std::vector<std::string> names;
    std::vector<Property> properties;
    TimelineFactory* factory = nullptr;
    std::vector<SObject*> constructed, clearedFromFrames, legacyFocus;
    bool unloadPending = false;
    bool framesQueued = false;
    std::vector<std::string> events;
    std::vector<void*> eventTargets, detached, stageNotified;
    std::function<void(void*, const char*)> onEvent;
    bool onStage = false;
    int reregistered = 0;
    std::vector<Listeners> listeners;
    int dragPathRebuilds = 0;
    void* shapeObject = nullptr;
    int32_t references = 1;

    uintptr_t defaultRecord;
    void* untagged;
    std::optional<HXgc::GCRoot> root;
    bool error = false;
    uint32_t hook = 0;
    uint32_t compat = 0;
    bool floatMatrices = false;
    bool surfacesPresent = false;
    SObject* dragged = nullptr;
    std::vector<DisplayTimeline*> purged, deleted;
    std::vector<SObject*> registeredNodes, unregisteredNodes;
};

struct FakeTimeline : DisplayTimeline {
    bool isContentFile() const override { return contentFile; }
    bool contentFile = false;
    bool hasPlayer() const override { return player; }
    int32_t contentVersion() const override { return version; }
    bool runsQvmScripts() const override { return qvm; }
    SObject* rootNode() const override { return root; }
    void setRootNode(SObject* node) override { root = node; }
    DisplayList* bindDisplayList(DisplayList* list) override {
        DisplayList* previous = bound;
        bound = list;
        return previous;
    }
    DisplayList* bound = nullptr;
    DisplayTimeline* actionTarget() const override { return target; }
    DisplayTimeline* target = nullptr;
    bool player = true;
    int32_t version = 10;
    bool qvm = false;
    SObject* root = nullptr;

    bool holdsForUnload() const override { return holds; }
    bool fireUnloadEvent() override {
        ++unloadEvents;
        return unloadHandler;
    }
    bool seekFirstFrame() override {
        ++seeks;
        return seekSucceeds;
    }
    bool hasClipActions() const override { return !clipActions.empty(); }
    bool ownsClipAction(const uint8_t* code, int32_t event) const override {
        for (const auto& [c, e] : clipActions)
            if (c == code && e == event) return true;
        return false;
    }
    SecurityContext* rootSecurityContext() const override { return context; }
    DisplayTimeline* ownerFile() const override { return owner; }
    bool loadedIntoLoader() const override { return intoLoader; }
    DisplayTimeline* owner = nullptr;
    bool intoLoader = false;
    bool holds = false;
    bool unloadHandler = false;
    int unloadEvents = 0;
    int seeks = 0;
    bool seekSucceeds = true;
    std::vector<std::pair<const uint8_t*, int32_t>> clipActions;
    SecurityContext* context = nullptr;
};

// The content file of a character: its version and script language.
struct FakeContent : CharacterContent {
    bool contentError() const override { return false; }
    bool unbindSymbolClass(CharacterRecord*) override { return false; }
    void deleteMesh(void*) override {}
    void releaseBitmapSurface(void*) override {}
    void releaseScriptBitmap(void*) override {}
    void stopSoundChannels(CharacterRecord*) override {}
    int32_t contentVersion() const override { return version; }
    bool usesQl3() const override { return ql3; }
    bool loadedIntoLoader() const override { return intoLoader; }
    SRECT frameRect() const override { return frame; }
    int32_t version = 10;
    SRECT frame;
    bool ql3 = false;
    bool intoLoader = false;
};

// Makes a recorded fake timeline for every placed node that asks.
struct FakeTimelineFactory : TimelineFactory {
    DisplayTimeline* createTimeline(SObject* node, const PlacementRecord&,
                                    DisplayTimeline* searchLink) override {
        made.push_back(std::make_unique<FakeTimeline>());
        made.back()->root = node;
        searchLinks.push_back(searchLink);
        return made.back().get();
    }
    std::vector<std::unique_ptr<FakeTimeline>> made;
    std::vector<DisplayTimeline*> searchLinks;
};

// A collected object standing in for a script object.
struct TestScriptObject : HXgc::GCTraceableBase {};

// Holds nodes across a collection: a rooted array of pointers.
struct Held {
    Held(HXgc::GC* gc, int count)
        : slots(count, nullptr), root(gc, slots.data(), uint32_t(count * sizeof(void*))) {}
    std::vector<void*> slots;
    HXgc::GCRoot root;
};

class DisplayTest : public HXgc::CollectorTest {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void SetUp() override {
        CollectorTest::SetUp();
        host.emplace(gc);
        listRoots.emplace(gc, 8);
    }
    void TearDown() override {
        // The nodes are finalized while the host they call still lives.
        listRoots.reset();
        host->root.reset();
        collect();
        host.reset();
        CollectorTest::TearDown();
    }
    void collect() {
        HXgc::graph::wipeStack();
        gc->collect(false, true);
    }
    SObject* node(int32_t depth = 0, SObject* parent = nullptr) {
        SObject* n = SObject::construct(gc, &*host);
        n->depth = depth;
        if (parent) parent->insertChild(n);
        return n;
    }
    // A render state with own-surface features, owned by the test.
    RenderStateRecord* surfaceState(uint32_t features) {
        auto* state = new RenderStateRecord();
        state->features = features;
        return state;
    }

    // A script object that lives while a node or a held slot holds it.
    __attribute__((noinline)) void* newObject() {
        void* memory = gc->allocate(sizeof(TestScriptObject), HXgc::GC::kFinalize | HXgc::GC::kZero);
        return new (memory) TestScriptObject();
    }
    // A display list for the host's player, held until the test ends.
    DisplayList* newList() {
        DisplayList* list = DisplayList::create(gc, &*host);
        for (void*& slot : listRoots->slots)
            if (!slot) {
                slot = list;
                break;
            }
        return list;
    }

    std::optional<RecordingHost> host;
    std::optional<Held> listRoots;
};

} // namespace player
