// A collector per test with a recording display host, fake timelines and
// fake render states.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"

namespace player {

struct RecordingHost : DisplayHost {
    explicit RecordingHost(HXgc::GC* gc) : defaultRecord(SObjectAuxiliaryData::createDefault(gc)) {
        untagged = reinterpret_cast<void*>(defaultRecord & ~uintptr_t(1));
        root.emplace(gc, &untagged, uint32_t(sizeof(untagged)));
    }
    bool contentError() const override { return error; }
    bool closing() const override { return false; }
    uint32_t actionsHook() const override { return hook; }
    void purgeFromActionQueues(DisplayTimeline* t) override { purged.push_back(t); }
    void deleteTimeline(DisplayTimeline* t) override { deleted.push_back(t); }
    SObject* draggedNode() const override { return dragged; }
    void clearDraggedNode() override { dragged = nullptr; }
    uint32_t scriptCompatibilityFlags() const override { return compat; }
    bool usesFloatMatrices() const override { return floatMatrices; }
    RichEdit* createRichEdit(SObject*) override { return nextEngine; }
    RichEdit* nextEngine = nullptr;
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
    bool isContentFile() const override { return false; }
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
};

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
