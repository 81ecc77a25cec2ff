// The timelines a platform player advances for its content, the same for
// every platform: the root timeline of the root content file, put on the
// stage once the file has loaded, and the timelines of the sprites the
// content places, each advancing on the frame tick from the frame after it
// was made until its node goes. One per player: the player answers its
// timelineFactory() with factory() and forwards deleteTimeline to forget().
#pragma once

#include <memory>

#include "player/content/ScriptThread.h"
#include "player/core/FrameTick.h"

namespace player {

class CorePlayer;
class DisplayTimeline;
class ScriptPlayer;

class ContentTimelines : public TickTimelines {
public:
    explicit ContentTimelines(CorePlayer* player);
    ~ContentTimelines() override;
    ContentTimelines(const ContentTimelines&) = delete;
    ContentTimelines& operator=(const ContentTimelines&) = delete;

    TimelineFactory* factory();
    // A timeline of the factory's goes (the display host's deleteTimeline).
    void forget(DisplayTimeline* timeline);

    // Inside the player: the root timeline of file on the stage list, on
    // the frame tick from now on; false when there is no stage list or a
    // root timeline is attached already.
    bool attachRoot(ScriptPlayer* file);
    ScriptThread* root() const { return root_.get(); }
    // Inside the player: the root timeline leaves the tick, and the nodes of
    // the stage forget it before it goes.
    void detachRoot();
    // The player goes. The nodes that script objects still hold are
    // finalized by its last collection, after the player that forwards their
    // deleteTimeline here is gone: the sprites' timelines go now, while the
    // player they call is there, and their nodes forget them first.
    void releaseAll();

    // One frame of a timeline per frame due.
    void advanceFrame(ScriptThread* timeline) override { timeline->advanceFrame(1); }

private:
    class Sprites;
    CorePlayer* player_;
    std::unique_ptr<Sprites> sprites_;
    std::unique_ptr<ScriptThread> root_;
};

} // namespace player
