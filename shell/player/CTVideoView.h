// The view the platform's media player shows its picture in: its layer is
// a player layer, and its player is the layer's. The stage video places it
// under the stage view, in the stage view's superview.
#pragma once

#include <memory>

#include "host/avfoundation/MediaPlayer.h"
#include "host/uikit/View.h"

namespace ctshell {

class CTVideoView : public hostuikit::View {
public:
    explicit CTVideoView(hostuikit::Rect frame) : View(frame) {}

    const std::shared_ptr<hostav::Player>& player() const { return layer_.player(); }
    void setPlayer(std::shared_ptr<hostav::Player> player) { layer_.setPlayer(std::move(player)); }
    hostav::PlayerLayer& playerLayer() { return layer_; }
    const hostav::PlayerLayer& playerLayer() const { return layer_; }

    // Draws the layer's picture over the view's frame into a BGRA picture
    // whose origin is at origin (points) and which has scale pixels a
    // point, stretched to the frame as the layer's resize gravity does;
    // pixels outside the picture are left alone. False without a picture.
    bool drawInto(uint8_t* pixels, int32_t width, int32_t height, size_t stride, hostuikit::Point origin,
                  double scale);

private:
    hostav::PlayerLayer layer_;
};

} // namespace ctshell
