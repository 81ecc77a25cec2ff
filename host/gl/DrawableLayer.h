// The layer a GL drawable shows: its size in pixels, whether it is opaque,
// and the drawable properties (retained backing, colour format) that a
// renderbuffer takes its storage with. Each present reads the renderbuffer
// back into the layer's picture (premultiplied ARGB32, top row first) and
// hands it to the presentation surface when one is set: the memory surface
// that --png writes, or a window. Not retained, the renderbuffer's pixels
// are poisoned after each present, since the next frame must not rely on
// them.
#pragma once

#include <cstdint>
#include <memory>

#include "host/coregraphics/BitmapContext.h"

namespace hostuikit {
class PresentationSurface;
}

namespace hostgl {

// The colour a non-retained renderbuffer holds after a present.
constexpr uint32_t kPoisonArgb = 0xFFFF00FF;

class DrawableLayer {
public:
    enum class ColorFormat { RGBA8, RGB565 };

    DrawableLayer(int32_t width, int32_t height);
    ~DrawableLayer();
    DrawableLayer(const DrawableLayer&) = delete;
    DrawableLayer& operator=(const DrawableLayer&) = delete;

    int32_t width() const;
    int32_t height() const;
    // Storage taken afterwards has the new size.
    void setSize(int32_t width, int32_t height);
    bool isOpaque() const;
    void setOpaque(bool opaque);
    bool retainedBacking() const;
    // A layer whose window is hidden or minimised is off screen: nothing
    // presented on it would be seen.
    bool isOnScreen() const;
    void setOnScreen(bool onScreen);
    ColorFormat colorFormat() const;
    // samples above 1: storage taken from the layer is multisampled with
    // that many samples (as many as the driver has, at most), resolved when
    // it is presented; 0 or 1: one sample a pixel.
    int32_t samples() const;
    void setDrawableProperties(bool retainedBacking, ColorFormat format, int32_t samples = 0);

    // What the last present showed.
    const hostcg::BitmapContext& picture() const;
    uint64_t presentCount() const;
    // Not owned; null: presents only fill the picture.
    void setPresentationSurface(hostuikit::PresentationSurface* surface);

    struct State;
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

} // namespace hostgl
