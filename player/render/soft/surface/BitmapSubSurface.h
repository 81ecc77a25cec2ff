// A rectangle view on another surface. It keeps its parent locked for its
// whole life, so the parent's pixels stay valid for it, and addresses the
// parent's rows top-down whatever the parent's storage order.
#pragma once

#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

class BitmapSubSurface : public BitmapSurface {
public:
    // rect null: the whole parent. The rectangle is cut to the parent; a
    // lock of the view clamps to the view's own size.
    BitmapSubSurface(BitmapSurface* parent, const SRECT* rect);
    ~BitmapSubSurface() override;

    bool hasPixels() const override { return parent_->hasPixels(); }
    bool isBottomUp() const override { return false; }
    bool isPlain() const override { return false; }
    // Fails when the parent holds no pixels (its lock failed or it has none).
    bool acquirePixels() override;

    BitmapSurface* parent() const { return parent_; }
    const SRECT& subRect() const { return subRect_; }
    // Whether the construction's lock of the parent succeeded.
    bool parentLocked() const { return parentLocked_; }

private:
    static SRECT wholeOf(const BitmapSurface* parent, const SRECT* rect);

    BitmapSurface* parent_;
    SRECT subRect_;
    bool parentLocked_;
};

} // namespace player
