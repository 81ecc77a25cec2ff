#include "player/render/soft/raster/LayerRecord.h"

#include <algorithm>

namespace player {

void copyLayerRecord(LayerRecord& destination, const LayerRecord& source, RasterContext*) {
    const int32_t depth = std::min<int32_t>(source.depth, LayerRecord::kMaxLevels);
    destination.depth = uint8_t(depth);
    destination.current = source.current;
    std::copy_n(source.ids, LayerRecord::kMaxLevels, destination.ids);
    std::copy_n(source.kinds, LayerRecord::kMaxLevels, destination.kinds);
    std::copy_n(source.transforms, LayerRecord::kMaxLevels, destination.transforms);
    std::copy_n(source.shaders, LayerRecord::kMaxLevels, destination.shaders);
}

} // namespace player
