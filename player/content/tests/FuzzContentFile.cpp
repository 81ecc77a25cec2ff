// Any bytes as a content file loaded by a player and played by its root
// timeline on a real display list: the signature and header, the zlib and
// LZMA bodies, the tag loop and every tag body the timeline reads
// (definitions, placements, sounds, clip actions, symbol classes, imports,
// filter lists, labels, scenes). Ten frames are played, then the timeline
// seeks back to its first frame and forward again, which replays the tags
// into a rebuild of the display list. Checks: no crash, no hang, no
// allocation beyond what the file declares and the player allows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gc/GC.h"
#include "gc/tests/GraphTestSupport.h"
#include "gc/tests/RunCollector.h"
#include "player/content/tests/TimelineWorld.h"

namespace {

// The page heap and one collector for the whole run; each input's world is
// released and its nodes collected before the world goes, so that they are
// finalized while their hosts still exist.
HXgc::GC* collector() {
    return HXgc::testing::enteredRunCollector();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    HXgc::GC* gc = collector();
    // Worlds wait for one collection every few inputs (a collection costs
    // far more than an input): each is released, the nodes collected while
    // the hosts live, then the worlds go.
    static std::vector<std::unique_ptr<timelinetest::TimelineWorld>> played;
    auto world = std::make_unique<timelinetest::TimelineWorld>(gc, std::vector<uint8_t>(data, data + size));
    for (int i = 0; i < 10 && world->root->status() == 0; ++i) world->advance();
    world->root->gotoFrame(0);
    world->root->gotoFrame(3);
    played.push_back(std::move(world));
    if (played.size() >= 32) {
        for (auto& w : played) w->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        played.clear();
    }
    return 0;
}
