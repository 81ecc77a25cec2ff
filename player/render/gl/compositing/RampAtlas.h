// Gradient ramps as rows of one texture a wrap mode, so that gradient fills
// of different colours share a texture and batch as solid fills do. Each
// ramp takes two identical rows of 256 texels and is sampled on the line
// between them: the linear filter then reads the ramp's own texels for any
// rounding of the row's coordinate within half a row (the shaders carry it
// at high precision), and across the ramp the
// texture's wrap and filter are the ones a ramp texture of its own has.
//
// A new ramp takes a free row, else the row least recently used that no
// draw still to be sent samples. Rows are written with sub-image uploads,
// which the GL orders after the draws already sent; a draw waiting in an
// open batch is sent later, so the rows such draws sample (marked with the
// flush they wait for) are never written. When every row is marked, the
// caller sends its batches and asks again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace hostgl {
class GlContext;
}

namespace player {

class RampAtlas {
public:
    static constexpr int32_t kRamps = 1024;
    static constexpr int32_t kRows = 2 * kRamps;
    // Pad, repeat and reflect.
    static constexpr int32_t kWraps = 3;

    struct Row {
        uint32_t texture = 0;
        // The texture's vertical coordinate that samples the ramp.
        float coordinate = 0;
        int32_t index = 0;
    };
    enum class Found { kRow, kFull, kFailed };

    RampAtlas() = default;
    ~RampAtlas();
    RampAtlas(const RampAtlas&) = delete;
    RampAtlas& operator=(const RampAtlas&) = delete;

    // The wrap index of a gradient's spread, and the GL wrap mode of one.
    static int32_t wrapOf(uint8_t spread) { return spread == 1 ? 1 : spread == 2 ? 2 : 0; }
    static uint32_t wrapMode(int32_t wrap);

    // The row of gradient through transform in wrap's texture, built and
    // uploaded when new, marked as sampled by draws sent at flush. kFull:
    // every row is sampled by draws still to be sent at flush.
    Found find(hostgl::GlContext& g, const GPUGradient& gradient, const ColorTransform& transform,
               int32_t wrap, uint64_t flush, Row& row);
    // The row that holds the ramp already (none is made), marked as find
    // marks it.
    bool lookup(const GPUGradient& gradient, const ColorTransform& transform, int32_t wrap, uint64_t flush,
                Row& row);
    // The row at index of wrap's texture marked as sampled by a draw sent
    // at flush (a draw of an earlier selection appended after a flush).
    void mark(int32_t wrap, int32_t index, uint64_t flush) {
        if (wrap >= 0 && wrap < kWraps && index >= 0 && size_t(index) < sheets_[wrap].entries.size())
            sheets_[wrap].entries[size_t(index)].flush = flush;
    }
    // The textures deleted and every row forgotten (g null: the context is
    // gone, the names are dropped).
    void clear(hostgl::GlContext* g);

    // Ramps held in wrap's texture, and rows written since made.
    int32_t ramps(int32_t wrap) const { return int32_t(sheets_[wrap].entries.size()); }
    int32_t uploads() const { return uploads_; }

private:
    struct Entry {
        GPUGradient gradient;
        ColorTransform transform;
        uint32_t key = 0;
        // The flush that sends the last draw sampling it, and when it was
        // last asked for.
        uint64_t flush = 0, used = 0;
    };
    struct Sheet {
        uint32_t texture = 0;
        // The texture could not be made: its gradients are drawn unbatched
        // until the atlas is cleared.
        uint8_t unavailable = 0;
        std::vector<Entry> entries;
        std::unordered_multimap<uint32_t, int32_t> byKey;
    };
    int32_t indexOf(const Sheet& sheet, const GPUGradient& gradient, const ColorTransform& transform,
                    uint32_t key) const;
    Row rowOf(Sheet& sheet, int32_t index, uint64_t flush);
    Sheet sheets_[kWraps];
    uint64_t clock_ = 0;
    int32_t uploads_ = 0;
};

} // namespace player
