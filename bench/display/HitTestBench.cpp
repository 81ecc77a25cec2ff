// The display list's hit-test entry on one core over a 1,000-node tree of
// script sprites (100 sprites of 9 rectangles each over a 1024 × 768
// stage, either all on the stage or grouped by region into 10 containers):
// 10,000 queries at random points, each walking the tree with the touch
// search, and repeated queries at one point, which the one-entry cache
// answers.
#include <benchmark/benchmark.h>

#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "bench/BenchHeap.h"
#include "bench/display/BenchDisplayHost.h"
#include "bench/render/BenchRenderHost.h"
#include "gc/GCRoot.h"
#include "gc/GCTraceableBase.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

using namespace player;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kSprites = 100, kShapesPerSprite = 9;
constexpr int32_t kQueries = 10000;

struct ScriptContent : CharacterContent {
    bool contentError() const override { return false; }
    bool unbindSymbolClass(CharacterRecord*) override { return false; }
    void deleteMesh(void*) override {}
    void releaseBitmapSurface(void*) override {}
    void releaseScriptBitmap(void*) override {}
    void stopSoundChannels(CharacterRecord*) override {}
    int32_t contentVersion() const override { return 30; }
    bool usesQl3() const override { return ql3; }
    bool ql3 = false;
};

struct SpriteTimeline : DisplayTimeline {
    bool isContentFile() const override { return false; }
    bool hasPlayer() const override { return true; }
    int32_t contentVersion() const override { return 30; }
    bool runsQvmScripts() const override { return true; }
    SObject* rootNode() const override { return nullptr; }
    void setRootNode(SObject*) override {}
    DisplayTimeline* actionTarget() const override { return nullptr; }
    DisplayList* bindDisplayList(DisplayList*) override { return nullptr; }
};

struct DisplayObjectStandIn : HXgc::GCTraceableBase {};

// One solid rectangle in pixels.
struct RectBytes : Shapes {
    RectBytes(int32_t w, int32_t h) {
        u8(1);
        u8(0);
        u8(0x80);
        u8(0x40);
        u8(0x20);
        u8(0xFF);
        u8(0);
        bits(1, 4);
        bits(0, 4);
        bits(0, 1);
        bits(0x01 | 0x02, 5);
        bits(18, 5);
        sbits(0, 18);
        sbits(0, 18);
        bits(1, 1);
        line(w * 20, 0);
        line(0, h * 20);
        line(-w * 20, 0);
        line(0, -h * 20);
        bits(0, 6);
        if (pendingBits) bits(0, 8 - pendingBits);
    }
};

struct HitScene {
    explicit HitScene(bool groupedScene)
        : grouped(groupedScene), gc(benchsupport::benchCollector(4096)), display(gc, 30, true) {
        list = DisplayList::create(gc, &display);
        slots[0] = list;
        listRoot.emplace(gc, slots, uint32_t(sizeof(slots)));
        list->setRenderHost(&renderHost);
        list->raster->aaFactor = 1;
        list->rootState.matrix = MATRIX::floating(1.0f / 20, 0, 0, 1.0f / 20);
        context.surface = &surface;
        list->setDisplayContext(&context);
        scriptContent.ql3 = true;
        spriteCharacter.kind = kSpriteChar;
        spriteCharacter.content = &scriptContent;
        build();
        list->render();
    }
    ~HitScene() {
        list->setDisplayContext(nullptr);
        listRoot.reset();
    }
    SObject* place(CharacterRecord* c, int32_t depth, SObject* parent, int32_t x, int32_t y) {
        SObject* n = SObject::construct(gc, &display);
        n->depth = depth;
        parent->insertChild(n);
        n->attachToList();
        n->setCharacter(c);
        n->matrix = MATRIX::floating(1, 0, 0, 1, x * 20, y * 20);
        n->flags |= kNodeVisible;
        n->invalidate(kNodeChanged);
        return n;
    }
    SObject* scriptSprite(int32_t depth, SObject* parent, int32_t x, int32_t y) {
        SObject* sprite = place(&spriteCharacter, depth, parent, x, y);
        sprite->timeline = &timelines.emplace_back();
        void* memory = gc->allocate(sizeof(DisplayObjectStandIn), HXgc::GC::kFinalize | HXgc::GC::kZero);
        sprite->setScriptObject(new (memory) DisplayObjectStandIn());
        return sprite;
    }
    void build() {
        std::mt19937 random(7);
        for (int32_t size = 20; size <= 80; size += 10) {
            RectBytes& r = rects.emplace_back(size, size);
            CharacterRecord& c = records.emplace_back();
            c.kind = kShapeChar;
            c.data = r.bytes.data();
            c.dataLength = int32_t(r.bytes.size());
            c.definitionCode = 32;
            c.content = &plainContent;
            c.shapeBounds = SRECT{0, size * 20, 0, size * 20};
            c.edgeBounds = c.shapeBounds;
        }
        // Ten regions of 205 × 384 pixels, one container each when grouped.
        std::vector<SObject*> groups;
        for (int32_t g = 0; g < 10 && grouped; ++g)
            groups.push_back(scriptSprite(g + 1, list->root(), (g % 5) * 205, (g / 5) * 384));
        for (int32_t i = 0; i < kSprites; ++i) {
            const int32_t region = i % 10;
            const int32_t x = int32_t(random() % 125), y = int32_t(random() % 304);
            SObject* sprite =
                grouped ? scriptSprite(i + 1, groups[size_t(region)], x, y)
                        : scriptSprite(i + 1, list->root(), (region % 5) * 205 + x, (region / 5) * 384 + y);
            for (int32_t j = 0; j < kShapesPerSprite; ++j)
                place(&records[random() % records.size()], j + 1, sprite, int32_t(random() % 80),
                      int32_t(random() % 80));
        }
        for (int32_t i = 0; i < kQueries; ++i)
            points.push_back(SPOINT{int32_t(random() % kWidth), int32_t(random() % kHeight)});
    }

    bool grouped;
    HXgc::GC* gc;
    BenchRenderHost renderHost{false};
    BenchDisplayHost display;
    CpuBitmapSurface surface{&renderHost, kWidth, kHeight, 2};
    BenchContext context;
    DisplayList* list = nullptr;
    void* slots[1] = {};
    std::optional<HXgc::GCRoot> listRoot;
    ScriptContent scriptContent, plainContent;
    CharacterRecord spriteCharacter;
    std::deque<RectBytes> rects;
    std::deque<CharacterRecord> records;
    std::deque<SpriteTimeline> timelines;
    std::vector<SPOINT> points;
};

// One scene per arrangement, made on first use.
HitScene& hitScene(bool grouped) {
    static HitScene* scenes[2] = {};
    HitScene*& s = scenes[grouped ? 1 : 0];
    if (!s) s = new HitScene(grouped);
    return *s;
}

// 10,000 walks at random points; the target is under 5 ms per iteration.
void BM_DisplayList_HitTestRandomPoints(benchmark::State& state) {
    HitScene& s = hitScene(state.range(0) != 0);
    int64_t hits = 0;
    const int64_t visitsBefore = s.display.visits;
    for (auto _ : state) {
        for (const SPOINT& p : s.points) {
            s.list->clearHitCache();
            hits += s.list->hitTest(p, 0) != nullptr;
        }
    }
    state.counters["nodes"] = double(kSprites * (kShapesPerSprite + 1) + (s.grouped ? 10 : 0));
    state.counters["hit_share"] = double(hits) / double(state.iterations()) / kQueries;
    state.counters["visits_per_query"] =
        double(s.display.visits - visitsBefore) / double(state.iterations()) / kQueries;
}
BENCHMARK(BM_DisplayList_HitTestRandomPoints)
    ->ArgName("grouped")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The same point again: answered from the cache without a walk.
void BM_DisplayList_HitTestRepeatedPoint(benchmark::State& state) {
    HitScene& s = hitScene(false);
    s.list->clearHitCache();
    const SPOINT p = s.points.front();
    SObject* first = s.list->hitTest(p, 0);
    int64_t same = 0;
    for (auto _ : state) same += s.list->hitTest(p, 0) == first;
    state.counters["same_answer"] = double(same) / double(state.iterations());
}
BENCHMARK(BM_DisplayList_HitTestRepeatedPoint)->Unit(benchmark::kNanosecond);

} // namespace
BENCHMARK_MAIN();
