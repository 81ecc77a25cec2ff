// The shared state behind a DrawableLayer: the contexts that gave a
// renderbuffer storage from the layer hold it weakly, so a layer that goes
// first leaves their renderbuffers without one.
#pragma once

#include "host/gl/DrawableLayer.h"

namespace hostgl {

struct DrawableLayer::State {
    int32_t width = 0, height = 0;
    bool opaque = false;
    bool retained = false;
    bool onScreen = true;
    ColorFormat format = ColorFormat::RGBA8;
    int32_t samples = 0;
    hostcg::BitmapContext picture;
    uint64_t presents = 0;
    hostuikit::PresentationSurface* surface = nullptr;
};

} // namespace hostgl
