// What the view asks of the Zeziz3A in its slot: the frame's service
// (creating a requested 3D context, polling uploads), and the disposal of
// its context when the view's display context goes or the view itself.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace qvmplus {
class ScriptObject;
}

namespace player {

class BitmapSurface;
class View;

class Zeziz3AService {
public:
    virtual ~Zeziz3AService() = default;
    // The stage that made it (index 0 of its list) and the stage's view.
    virtual void attachToStage(qvmplus::ScriptObject* stage, View* view, int32_t index) = 0;
    // The view that shows the stage, once it exists.
    virtual void attachView(View* view) = 0;
    virtual void serviceFrame(View& view) = 0;
    // The display context the 3D context draws through is going: the
    // context is disposed, to be made again.
    virtual void displayContextLost() = 0;
    // The view goes; it is never used again.
    virtual void viewGone(View& view) = 0;
    // While its presented frame shows under the display list: the area it
    // covers, in the stage's pixels.
    virtual bool shownUnderList(SRECT& pixels) const {
        (void)pixels;
        return false;
    }
    // The software copy of the back buffer that the list draws under
    // itself in that area while the frame cannot reach the display by the
    // GPU path; null while there is none.
    virtual BitmapSurface* softwareCopy() const { return nullptr; }
    // The presents that filled that copy so far.
    virtual uint32_t softwareCopies() const { return 0; }
};

} // namespace player
