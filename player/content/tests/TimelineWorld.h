// A content file loaded into a player and run by its root timeline on a
// real display list, over a recording content host and a small display
// host: what the timeline tests, the content-file cases and the timeline
// benchmark share. The caller owns the collector and enters it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"

namespace timelinetest {

// One queued action block or handler call.
struct QueuedCall {
    player::ContentHost::ActionQueue queue;
    const uint8_t* code;
    int32_t fileOffset;
    player::ScriptThread* timeline;
    int32_t event;
    int32_t length;
    player::SecurityContext* context = nullptr;
};

struct TimelineHost : player::ContentHost {
    player::ScriptPlayer* rootPlayer() override { return root; }
    // The mixer the sound tests give the timelines.
    player::SoundMix* soundMix() override { return mix; }
    player::MixerPlayer* mixerPlayer() override { return mixPlayer; }
    double soundBufferTime() override { return bufferTime; }
    void addStreamSoundTimeline(player::ScriptThread* t) override { streamTimelines.push_back(t); }
    void removeStreamSoundTimeline(player::ScriptThread* t) override {
        streamTimelines.erase(std::remove(streamTimelines.begin(), streamTimelines.end(), t),
                              streamTimelines.end());
    }
    double timeMs() override { return clockMs; }
    player::SoundMix* mix = nullptr;
    player::MixerPlayer* mixPlayer = nullptr;
    double bufferTime = -1;
    double clockMs = 0;
    std::vector<player::ScriptThread*> streamTimelines;
    player::ScriptPlayer* root = nullptr;
    void flagContentError() override { ++contentErrors; }
    bool contentError() const override { return contentErrors > 0; }
    player::DisplayList* mainDisplayList() override { return list; }
    void queueAction(ActionQueue queue, const uint8_t* code, int32_t offset, player::ScriptThread* timeline,
                     int32_t event, int32_t length, player::SecurityContext* context) override {
        calls.push_back({queue, code, offset, timeline, event, length, context});
    }
    bool runsFrameScripts() override { return frameScripts; }
    // Queued once, as the player's construction queue marks a queued node.
    void queueNodeForConstruction(player::SObject* node) override {
        if (std::find(constructed.begin(), constructed.end(), node) == constructed.end())
            constructed.push_back(node);
    }
    void queueFrameScripts(player::SObject* node) override { frameScriptNodes.push_back(node); }
    bool hasFrameScripts(player::SObject*) override { return true; }
    void notifyVideo(player::SObject* node, int mode) override { videos.emplace_back(node, mode); }
    void forgetThread(player::ScriptThread* timeline) override { forgotten.push_back(timeline); }
    void initPlacedClip(player::ScriptThread* timeline) override {
        if (placedClip) placedClip(timeline);
    }
    // What a legacy player does for a placed clip at its first frame.
    std::function<void(player::ScriptThread*)> placedClip;
    bool loadJpegTables(player::ScriptPlayer*, player::TagReader&) override {
        ++jpegTables;
        return true;
    }
    player::CharacterRecord* characterForClass(player::ScriptPlayer* file, const std::string& name) override {
        for (const auto& [className, id] : classes)
            if (className == name) return file->findCharacter(id);
        return nullptr;
    }

    void* decodePlacementMetadata(player::ScriptPlayer*, const uint8_t*, int32_t n) override {
        metadataBytes.push_back(n);
        return nullptr;
    }

    // The VM core's side: blocks, symbol classes and class initialisations.
    void loadContentBlock(player::ScriptPlayer*, const uint8_t* data, int32_t length, bool runNow) override {
        blocks.push_back({std::vector<uint8_t>(data, data + length), runNow});
    }
    bool bindSymbolClass(player::ScriptPlayer*, const std::string& name,
                         player::CharacterRecord* c) override {
        bindings.emplace_back(name, c ? c->id : 0);
        return name != failingClass;
    }
    void runPendingClassInits(player::ScriptPlayer*) override { ++classInits; }
    void setMaxRecursionDepth(int32_t depth) override { recursionDepth = depth; }
    void setScriptTimeout(int32_t ms) override { timeoutMs = ms; }
    bool telemetryActive() override { return telemetry; }
    bool telemetryPasswordDigest(uint8_t digest[32]) override {
        std::copy(passwordDigest.begin(), passwordDigest.end(), digest);
        return true;
    }
    void enableDetailedMetrics() override { ++detailedMetrics; }
    void recordText(const char* name, const std::string& value) override { texts.emplace_back(name, value); }
    void recordMetric(const char* name, int64_t value) override { metrics.emplace_back(name, value); }
    bool debuggingAllowed() override { return debugging; }
    void enableDebugger(const char*) override { ++debuggerEnables; }
    void debugIdChanged(player::ScriptPlayer*) override { ++debugIdChanges; }

    // Imports: the files loaded for URLs and at depths, the loads started,
    // the security checks asked for and the errors dispatched.
    player::ScriptPlayer* findLoadedContent(player::ScriptPlayer*, const std::string& url) override {
        auto it = loadedByUrl.find(url);
        return it == loadedByUrl.end() ? nullptr : it->second;
    }
    player::ScriptPlayer* contentAtDepth(int32_t depth) override {
        auto it = byDepth.find(depth);
        return it == byDepth.end() ? nullptr : it->second;
    }
    int32_t loadForImport(player::ScriptPlayer*, const std::string& url, const player::UrlResolution* base,
                          player::ScriptPlayer* parent) override {
        importLoads.push_back({url, base ? base->url() : std::string("-"), parent});
        return importLoadDepth;
    }
    bool checkImportSecurity(player::ScriptPlayer* importer, player::ScriptPlayer* source, bool) override {
        securityChecks.emplace_back(importer, source);
        return true;
    }
    void dispatchSecurityError(player::ScriptPlayer*, int id, const std::string& url,
                               const std::string& other) override {
        securityErrors.push_back(std::to_string(id) + " " + url + " " + other);
    }
    player::ActionQueues* actionQueues() override { return queues; }
    HXgc::GC* legacyCollector() override { return collector; }
    void queueImportedInitAction(player::ScriptPlayer* definer, const uint8_t* code, int32_t,
                                 player::ScriptThread* target, int32_t length) override {
        importedInits.push_back({definer, code, target, length});
    }

    bool playerStarted() override { return started; }
    void startPlayer(player::ScriptPlayer*) override {
        ++starts;
        started = true;
    }
    void updateViewSize() override { ++viewSizeUpdates; }
    bool started = true;
    int starts = 0, viewSizeUpdates = 0;

    struct ImportLoad {
        std::string url, base;
        player::ScriptPlayer* parent;
    };
    struct ImportedInit {
        player::ScriptPlayer* definer;
        const uint8_t* code;
        player::ScriptThread* target;
        int32_t length;
    };
    std::map<std::string, player::ScriptPlayer*> loadedByUrl;
    std::map<int32_t, player::ScriptPlayer*> byDepth;
    std::vector<ImportLoad> importLoads;
    int32_t importLoadDepth = -1;
    std::vector<std::pair<player::ScriptPlayer*, player::ScriptPlayer*>> securityChecks;
    std::vector<std::string> securityErrors;
    std::vector<ImportedInit> importedInits;
    player::ActionQueues* queues = nullptr;
    HXgc::GC* collector = nullptr;

    struct Block {
        std::vector<uint8_t> bytes;
        bool runNow;
    };
    std::vector<Block> blocks;
    std::vector<std::pair<std::string, uint16_t>> bindings;
    std::string failingClass;
    int classInits = 0;
    int32_t recursionDepth = -1, timeoutMs = -1;
    bool telemetry = false, debugging = false;
    std::array<uint8_t, 32> passwordDigest{};
    int detailedMetrics = 0, debuggerEnables = 0, debugIdChanges = 0;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, int64_t>> metrics;

    player::DisplayList* list = nullptr;
    std::vector<int32_t> metadataBytes;
    int contentErrors = 0;
    bool frameScripts = false;
    int jpegTables = 0;
    std::vector<QueuedCall> calls;
    std::vector<player::SObject*> constructed, frameScriptNodes;
    std::vector<std::pair<player::SObject*, int>> videos;
    std::vector<player::ScriptThread*> forgotten;
    std::vector<std::pair<std::string, uint16_t>> classes;
};

// The display list's player: names are interned in a table, timelines of
// placed sprites come from the content floor's factory.
struct TimelineDisplayHost : player::DisplayHost {
    TimelineDisplayHost(HXgc::GC* gc, player::ContentHost* content)
        : factory(content), defaultRecord(player::SObjectAuxiliaryData::createDefault(gc)) {
        untagged = reinterpret_cast<void*>(defaultRecord & ~uintptr_t(1));
        root.emplace(gc, &untagged, uint32_t(sizeof(untagged)));
    }
    bool contentError() const override { return error; }
    bool closing() const override { return false; }
    uint32_t actionsHook() const override { return 0; }
    void purgeFromActionQueues(player::DisplayTimeline*) override {}
    void deleteTimeline(player::DisplayTimeline* timeline) override { factory.release(timeline); }
    player::SObject* draggedNode() const override { return nullptr; }
    void clearDraggedNode() override {}
    bool usesFloatMatrices() const override { return false; }
    player::RichEdit* createRichEdit(player::SObject* node) override {
        return engineFactory ? engineFactory(node) : nextEngine;
    }
    // When set, the engines of edit-text nodes (else nextEngine).
    std::function<player::RichEdit*(player::SObject*)> engineFactory;
    void setSurfacesPresent() override {}
    uint32_t scriptCompatibilityFlags() const override { return 0; }
    void registerCacheMatrixObject(player::SObject*, uint8_t& registered) override { registered = 1; }
    void unregisterCacheMatrixObject(player::SObject*) override {}
    bool isStageTextHost(const player::SObject*) const override { return false; }
    bool stageTextShown(const player::SObject*) const override { return false; }
    uintptr_t sharedAuxRecord() const override { return defaultRecord; }
    player::DisplayList* mainDisplayList() const override { return list; }
    player::SObject* focusedTextField() const override { return focused; }
    void setContentError(bool on) override { error = on; }
    int32_t rootContentVersion() const override { return rootVersion; }
    uintptr_t nameToAtom(const std::string& text) override {
        if (interner) return interner(text);
        // The list's own names ("instanceN", one for every unnamed
        // placement) carry their number in the atom: content that places a
        // sprite in itself makes and drops hundreds of thousands of nodes,
        // and a table kept every one's name.
        if (const uint64_t number = instanceNumber(text)) return (uintptr_t(number) << 4) | kInstanceAtomBit;
        // The others are found through an index: a walk of the list for
        // every name made that quadratic.
        const auto [at, made] = nameIndex.emplace(text, names.size());
        if (made) names.push_back(text);
        return atomOfName(at->second);
    }
    uintptr_t instanceNameAtom(int32_t number) override {
        if (interner || number <= 0) return nameToAtom("instance" + std::to_string(number));
        return (uintptr_t(number) << 4) | kInstanceAtomBit;
    }
    // A name's atom is its number, from 1, as an integer atom: nodes hold
    // it where a player keeps a name string, and the collector marks what
    // a node's name points at, which an integer never does. Bit 3 tells a
    // generated instance name (its number above it) from a table entry.
    static constexpr uintptr_t kInstanceAtomBit = 8;
    static uintptr_t atomOfName(size_t index) { return uintptr_t(index + 1) << 4; }
    // N of "instanceN" written as the list writes it (no leading zero, at
    // most 15 digits); 0 for any other text.
    static uint64_t instanceNumber(const std::string& text) {
        static const std::string kPrefix = "instance";
        if (text.size() <= kPrefix.size() || text.size() > kPrefix.size() + 15 ||
            text.compare(0, kPrefix.size(), kPrefix) != 0 || text[kPrefix.size()] == '0')
            return 0;
        uint64_t number = 0;
        for (size_t i = kPrefix.size(); i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return 0;
            number = number * 10 + uint64_t(text[i] - '0');
        }
        return number;
    }
    std::string atomText(uintptr_t atom) override {
        const std::string name = nameOf(atom);
        return name == "-" ? std::string() : name;
    }
    // When set, names are interned by it (a legacy player's name atoms).
    std::function<uintptr_t(const std::string&)> interner;
    // The interned text of an atom, "-" for none.
    std::string nameOf(uintptr_t atom) const {
        if ((atom & 7) != 0 || atom == 0) return "-";
        if (atom & kInstanceAtomBit) return "instance" + std::to_string(atom >> 4);
        if ((atom >> 4) > names.size()) return "-";
        return names[(atom >> 4) - 1];
    }
    player::TimelineFactory* timelineFactory() const override {
        return const_cast<player::ScriptThreadFactory*>(&factory);
    }
    void constructNodeObject(player::SObject* node) override { constructed.push_back(node); }
    player::TextGlyphRenderer* createTextGlyphRenderer(player::SObject* node, player::RichEdit*,
                                                       const player::MATRIX& textMatrix,
                                                       const player::MATRIX* lineMatrix) override {
        return textRenderer ? textRenderer(node, textMatrix, lineMatrix) : nullptr;
    }
    // When set, the per-text renderers of static texts.
    std::function<player::TextGlyphRenderer*(player::SObject*, const player::MATRIX&, const player::MATRIX*)>
        textRenderer;
    void setDisplayProperty(player::SObject*, int32_t index, double value) override {
        properties.emplace_back(index, value);
    }
    std::vector<std::pair<int32_t, double>> properties;

    player::ScriptThreadFactory factory;
    player::DisplayList* list = nullptr;
    player::SObject* focused = nullptr;
    player::RichEdit* nextEngine = nullptr;
    bool error = false;
    int32_t rootVersion = 10;
    std::vector<std::string> names;
    std::unordered_map<std::string, size_t> nameIndex;
    std::vector<player::SObject*> constructed;
    uintptr_t defaultRecord;
    void* untagged;
    std::optional<HXgc::GCRoot> root;
};

// A loaded file and its root timeline on a display list of its own.
struct TimelineWorld {
    TimelineWorld(HXgc::GC* gc, const std::vector<uint8_t>& file,
                  std::function<uintptr_t(const std::string&)> interner = nullptr)
        : display(gc, &content), player(&content) {
        display.interner = std::move(interner);
        list = player::DisplayList::create(gc, &display);
        listSlot = list;
        listRoot.emplace(gc, &listSlot, uint32_t(sizeof(listSlot)));
        content.list = list;
        display.list = list;
        player.initRoot();
        player.pushData(file.data(), int32_t(file.size()), 1);
        display.rootVersion = player.contentVersion();
        root = std::make_unique<player::ScriptThread>(&content);
        root->attachToPlayer(&player, list);
    }
    ~TimelineWorld() { release(); }
    // Destroys the tree while the hosts live and stops holding the list;
    // the caller collects before the hosts go.
    void release() {
        if (!list) return;
        if (player::SObject* node = root->node()) list->removeAtDepth(list->root(), node->depth, nullptr);
        root.reset();
        listRoot.reset();
        display.root.reset();
        list = nullptr;
    }
    TimelineWorld(const TimelineWorld&) = delete;
    TimelineWorld& operator=(const TimelineWorld&) = delete;

    // The frame loop's pass over every timeline: the root first, then the
    // sprite timelines that existed when the pass began, oldest first
    // (those the pass places start on their next one).
    void advance() {
        std::vector<const player::DisplayTimeline*> sprites;
        for (const auto& line : display.factory.timelines()) sprites.push_back(line.get());
        root->advanceFrame(1);
        for (const player::DisplayTimeline* line : sprites)
            if (player::ScriptThread* made = stillMade(line)) made->advanceFrame(1);
    }
    // line when it is still one of the factory's timelines, else null: a
    // live timeline's slot says where the factory keeps it (a walk of the
    // factory's list for each made the pass quadratic in the clips).
    player::ScriptThread* stillMade(const player::DisplayTimeline* line) const {
        if (!player::DisplayTimeline::isLive(line)) return nullptr;
        const auto& made = display.factory.timelines();
        if (line->factorySlot >= made.size() || made[line->factorySlot].get() != line) return nullptr;
        return made[line->factorySlot].get();
    }
    player::SObject* rootNode() const { return root->node(); }
    // When set, lines the dump adds under a node (at the given indent).
    std::function<std::string(const player::SObject*, int)> describeNode;
    player::SObject* childAt(int32_t depth, player::SObject* parent = nullptr) const {
        for (player::SObject* c = (parent ? parent : rootNode())->firstChild; c; c = c->nextSibling)
            if (c->depth == depth) return c;
        return nullptr;
    }

    TimelineHost content;
    TimelineDisplayHost display;
    player::ScriptPlayer player;
    player::DisplayList* list = nullptr;
    void* listSlot = nullptr;
    std::optional<HXgc::GCRoot> listRoot;
    std::unique_ptr<player::ScriptThread> root;
};

inline const char* kindName(int32_t kind) {
    switch (kind) {
    case player::kShapeChar:
        return "shape";
    case player::kBitmapChar:
        return "bitmap";
    case player::kButtonChar:
        return "button";
    case player::kStaticTextChar:
        return "text";
    case player::kSpriteChar:
        return "sprite";
    case player::kMorphShapeChar:
        return "morph";
    case player::kEditTextChar:
        return "edittext";
    case player::kVideoChar:
        return "video";
    case player::kScriptBitmapChar:
        return "bitmapfill";
    case player::kBinaryDataChar:
        return "binary";
    case player::kTimelineRootChar:
        return "root";
    default:
        return "other";
    }
}

inline std::string dumpNode(const TimelineWorld& world, const player::SObject* node, int indent) {
    std::string out;
    char line[320];
    const player::SObjectAuxiliaryData* aux = node->auxRead();
    const player::MATRIX& m = node->matrix;
    const player::ColorTransform cx = aux ? aux->colorTransform : player::ColorTransform();
    std::snprintf(line, sizeof(line), "%*sdepth %d %s id %u name %s matrix %d %d %d %d %d %d", indent, "",
                  node->depth, node->character ? kindName(node->character->kind) : "none",
                  node->character ? unsigned(node->character->id) : 0u,
                  world.display.nameOf(node->name).c_str(), m._fixed.a, m._fixed.b, m._fixed.c, m._fixed.d,
                  m.tx, m.ty);
    out += line;
    if (!(cx == player::ColorTransform())) {
        std::snprintf(line, sizeof(line), " cx %d %d %d %d %d %d %d %d", cx.rMul, cx.gMul, cx.bMul, cx.aMul,
                      cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd);
        out += line;
    }
    std::snprintf(line, sizeof(line), " clip %u ratio %u\n", aux ? unsigned(aux->clipDepth) : 0u,
                  aux ? unsigned(aux->ratio) : 0u);
    out += line;
    if (world.describeNode) out += world.describeNode(node, indent + 2);
    for (const player::SObject* c = node->firstChild; c; c = c->nextSibling)
        out += dumpNode(world, c, indent + 2);
    return out;
}

// The state after a frame: frame, label, dictionary (ids in bucket order,
// with kinds) and the tree under the root timeline's node.
inline std::string dumpWorld(const TimelineWorld& world) {
    std::string out = "frame " + std::to_string(world.root->currentFrame) + " label " +
                      (world.root->currentLabel ? world.root->currentLabel : "-") + " status " +
                      std::to_string(world.root->status()) + "\ndict";
    std::vector<std::pair<unsigned, std::string>> entries;
    for (int b = 0; b < player::ScriptPlayer::kDictionaryBuckets; ++b)
        for (const player::CharacterRecord* r = world.player.dictionaryBucket(b); r; r = r->next)
            if (r->kind != player::kTimelineRootChar) entries.emplace_back(r->id, kindName(r->kind));
    std::sort(entries.begin(), entries.end());
    for (const auto& [id, kind] : entries) out += " " + std::to_string(id) + ":" + kind;
    out += "\n";
    if (const player::SObject* node = world.rootNode())
        for (const player::SObject* c = node->firstChild; c; c = c->nextSibling) out += dumpNode(world, c, 2);
    return out;
}

} // namespace timelinetest
