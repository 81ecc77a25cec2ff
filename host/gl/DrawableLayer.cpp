#include "host/gl/DrawableLayer.h"

#include "host/gl/DrawableLayerState.h"

namespace hostgl {

DrawableLayer::DrawableLayer(int32_t width, int32_t height) : state_(std::make_shared<State>()) {
    setSize(width, height);
}

DrawableLayer::~DrawableLayer() = default;

int32_t DrawableLayer::width() const {
    return state_->width;
}
int32_t DrawableLayer::height() const {
    return state_->height;
}

void DrawableLayer::setSize(int32_t width, int32_t height) {
    state_->width = width < 0 ? 0 : width;
    state_->height = height < 0 ? 0 : height;
}

bool DrawableLayer::isOpaque() const {
    return state_->opaque;
}
void DrawableLayer::setOpaque(bool opaque) {
    state_->opaque = opaque;
}
bool DrawableLayer::retainedBacking() const {
    return state_->retained;
}
bool DrawableLayer::isOnScreen() const {
    return state_->onScreen;
}
void DrawableLayer::setOnScreen(bool onScreen) {
    state_->onScreen = onScreen;
}
DrawableLayer::ColorFormat DrawableLayer::colorFormat() const {
    return state_->format;
}

int32_t DrawableLayer::samples() const {
    return state_->samples;
}

void DrawableLayer::setDrawableProperties(bool retainedBacking, ColorFormat format, int32_t samples) {
    state_->retained = retainedBacking;
    state_->format = format;
    state_->samples = samples > 1 ? samples : 0;
}

const hostcg::BitmapContext& DrawableLayer::picture() const {
    return state_->picture;
}
uint64_t DrawableLayer::presentCount() const {
    return state_->presents;
}

void DrawableLayer::setPresentationSurface(hostuikit::PresentationSurface* surface) {
    state_->surface = surface;
}

} // namespace hostgl
