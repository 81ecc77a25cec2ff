// The display host of the display-list benchmarks: no content errors, no
// timelines, no text fields or stage text; float matrices and one shared
// auxiliary record kept alive by a root. A benchmark sets the root content's
// version it plays as, and may count the nodes the walks test.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gc/GCRoot.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

struct BenchDisplayHost : DisplayHost {
    explicit BenchDisplayHost(HXgc::GC* gc, int32_t version = 0, bool countVisits = false)
        : defaultRecord(SObjectAuxiliaryData::createDefault(gc)), contentVersion(version),
          countsVisits(countVisits) {
        untagged = reinterpret_cast<void*>(defaultRecord & ~uintptr_t(1));
        root.emplace(gc, &untagged, uint32_t(sizeof(untagged)));
    }
    bool contentError() const override { return false; }
    bool closing() const override { return false; }
    uint32_t actionsHook() const override { return 0; }
    void purgeFromActionQueues(DisplayTimeline*) override {}
    void deleteTimeline(DisplayTimeline*) override {}
    SObject* draggedNode() const override { return nullptr; }
    void clearDraggedNode() override {}
    bool usesFloatMatrices() const override { return true; }
    RichEdit* createRichEdit(SObject*) override { return nullptr; }
    void setSurfacesPresent() override {}
    int32_t rootContentVersion() const override { return contentVersion; }
    uint32_t scriptCompatibilityFlags() const override { return 0; }
    void registerCacheMatrixObject(SObject*, uint8_t& registered) override { registered = 1; }
    void unregisterCacheMatrixObject(SObject*) override {}
    bool isStageTextHost(const SObject*) const override { return false; }
    bool stageTextShown(const SObject*) const override { return false; }
    uintptr_t sharedAuxRecord() const override { return defaultRecord; }
    bool enterWalkGuard() override {
        if (countsVisits) ++visits;
        return false;
    }

    uintptr_t defaultRecord;
    void* untagged;
    std::optional<HXgc::GCRoot> root;
    int32_t contentVersion;
    bool countsVisits;
    int64_t visits = 0;
};

// A display context whose pixels are one surface.
struct BenchContext : DisplayContext {
    BitmapSurface* pixelSurface() const override { return surface; }
    BitmapSurface* surface = nullptr;
};

// Shape records of one fill over polygons, or a horizontal gradient.
struct Shapes {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    int32_t pendingBits = 0;
    void bits(uint32_t v, int32_t n) {
        for (int32_t i = n - 1; i >= 0; --i) {
            pending = pending << 1 | ((v >> i) & 1);
            if (++pendingBits == 8) {
                bytes.push_back(uint8_t(pending));
                pending = pendingBits = 0;
            }
        }
    }
    void sbits(int32_t v, int32_t n) { bits(uint32_t(v) & ((1u << n) - 1), n); }
    void u8(uint8_t v) {
        if (pendingBits) bits(0, 8 - pendingBits);
        bytes.push_back(v);
    }
    void rgba(uint32_t argb) {
        u8(uint8_t(argb >> 16));
        u8(uint8_t(argb >> 8));
        u8(uint8_t(argb));
        u8(uint8_t(argb >> 24));
    }
    void line(int32_t dx, int32_t dy) {
        bits(3, 2);
        bits(15, 4);
        bits(1, 1);
        sbits(dx, 17);
        sbits(dy, 17);
    }
    void rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fill) {
        bits(0, 1);
        bits(0x01 | 0x02, 5);
        bits(18, 5);
        sbits(x0 * 20, 18);
        sbits(y0 * 20, 18);
        bits(uint32_t(fill), 2);
        line((x1 - x0) * 20, 0);
        line(0, (y1 - y0) * 20);
        line(-(x1 - x0) * 20, 0);
        line(0, -(y1 - y0) * 20);
    }
    void end() {
        bits(0, 6);
        if (pendingBits) bits(0, 8 - pendingBits);
    }
};

} // namespace player
