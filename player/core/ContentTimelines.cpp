#include "player/core/ContentTimelines.h"

#include "player/core/CorePlayer.h"
#include "player/display/SObject.h"

namespace player {

namespace {

// Clears the links to timeline of node and its descendants.
void forgetTimeline(SObject* node, const ScriptThread* timeline) {
    if (!node) return;
    if (node->timeline == timeline) node->setTimeline(nullptr);
    for (SObject* child = node->firstChild; child; child = child->nextSibling)
        forgetTimeline(child, timeline);
}

} // namespace

class ContentTimelines::Sprites : public ScriptThreadFactory {
public:
    Sprites(ContentHost* host, FrameTickState* tick) : ScriptThreadFactory(host), tick_(tick) {}
    DisplayTimeline* createTimeline(SObject* node, const PlacementRecord& record,
                                    DisplayTimeline* searchLink) override {
        DisplayTimeline* line = ScriptThreadFactory::createTimeline(node, record, searchLink);
        if (auto* thread = dynamic_cast<ScriptThread*>(line)) tick_->frameTimelines.add(thread);
        return line;
    }
    void forget(DisplayTimeline* line) {
        if (auto* thread = dynamic_cast<ScriptThread*>(line)) tick_->frameTimelines.remove(thread);
        release(line);
    }
    void releaseAll() {
        while (!timelines().empty()) {
            ScriptThread* thread = timelines().back().get();
            forgetTimeline(thread->node(), thread);
            forget(thread);
        }
    }

private:
    FrameTickState* tick_;
};

ContentTimelines::ContentTimelines(CorePlayer* player)
    : player_(player),
      sprites_(std::make_unique<Sprites>(&player->contentHost(), &player->frameTick().state())) {}

ContentTimelines::~ContentTimelines() {
    releaseAll();
}

TimelineFactory* ContentTimelines::factory() {
    return sprites_.get();
}

void ContentTimelines::forget(DisplayTimeline* timeline) {
    if (timeline && timeline == root_.get()) return;
    sprites_->forget(timeline);
}

bool ContentTimelines::attachRoot(ScriptPlayer* file) {
    if (root_ || !file || !player_->stageDisplayList()) return false;
    root_ = std::make_unique<ScriptThread>(&player_->contentHost());
    root_->attachToPlayer(file, player_->stageDisplayList());
    player_->frameTick().state().timelines = this;
    player_->frameTick().state().frameTimelines.add(root_.get());
    return true;
}

void ContentTimelines::detachRoot() {
    if (!root_) return;
    FrameTickState& tick = player_->frameTick().state();
    tick.frameTimelines.remove(root_.get());
    if (tick.timelines == this) tick.timelines = nullptr;
    // The stage's nodes go with the player; the root's node and the nodes of
    // its content forget the timeline first.
    forgetTimeline(root_->node(), root_.get());
    root_->setNode(nullptr);
    root_.reset();
}

void ContentTimelines::releaseAll() {
    sprites_->releaseAll();
}

} // namespace player
