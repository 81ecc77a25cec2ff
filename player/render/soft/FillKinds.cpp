// The fill kinds the rasterizer's fill record paints through registered
// operations: each group that paints one registers it here.
#include "player/render/soft/fills/BitmapFill.h"
#include "player/render/soft/fills/GradientFill.h"
#include "player/render/soft/fills/ProjectiveFill.h"
#include "player/render/soft/glyph/GlyphFill.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/shader/ShaderFill.h"

namespace player {

void registerFillKinds() {
    GradientFill::registerKind();
    BitmapFill::registerKind();
    ProjectiveFill::registerKind();
    GlyphFill::registerKind();
    ShaderFill::registerKind();
}

} // namespace player
