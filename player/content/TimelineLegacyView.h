// The legacy layer's view of content timelines on a display list: nodes
// and their timelines, instance names (the legacy name atoms placements
// store), levels, paths, frames and labels, and the legacy object of each
// timeline, made on first use and held (rooted) until the timeline is
// forgotten or the view goes. Display properties, text fields and the
// player-wide services answer "none" here; the player core adds them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc/GCRoot.h"
#include "player/legacy/LegacyDisplayView.h"

namespace player {

class LegacyPlayer;

class TimelineLegacyView : public LegacyDisplayView {
public:
    TimelineLegacyView(LegacyPlayer* player, ScriptThread* root);
    ~TimelineLegacyView() override;
    TimelineLegacyView(const TimelineLegacyView&) = delete;
    TimelineLegacyView& operator=(const TimelineLegacyView&) = delete;

    // The timeline shown at a level (null takes it away); the root
    // timeline is level 0 unless another is set there.
    void setLevel(int32_t level, ScriptThread* timeline);
    // Drops the legacy object of a timeline that is going away.
    void forget(ScriptThread* timeline);

    SObject* nodeOf(ScriptThread* timeline) override;
    SObject* parentNode(SObject* node) override;
    ScriptThread* timelineOf(SObject* node) override;
    ScriptObject* objectOf(ScriptThread* timeline) override;
    ScriptObject* nodeObject(SObject* node) override;
    ScriptThread* rootTimeline() override { return root_; }
    SObject* childNamed(SObject* node, StringRep16* name, bool caseSensitive) override;
    int32_t characterKind(SObject* node) override;
    int32_t contentVersion(ScriptThread* timeline) override;
    bool lockRoot(ScriptThread* timeline) override;
    int32_t levelOf(ScriptThread* timeline) override;
    SObject* rootNode(ScriptThread* timeline) override;
    ScriptThread* loadedLevel(int32_t level) override;

    bool getDisplayProperty(ScriptThread* timeline, int32_t index, ScriptAtom* out) override;
    void setDisplayProperty(ScriptThread* timeline, int32_t index, ScriptAtom value) override;
    bool targetPath(ScriptThread* timeline, std::string& path) override;
    bool targetPathOf(ScriptThread* timeline, char separator, bool fromLockedRoot,
                      std::string& path) override;

    SObject* firstChild(SObject* node) override;
    SObject* nextSibling(SObject* node) override;
    StringRep16* instanceName(SObject* node) override;
    int32_t nodeDepth(SObject* node) override;
    bool isContentRoot(ScriptThread* timeline) override;
    int32_t currentFrame(ScriptThread* timeline) override;
    int32_t totalFrames(ScriptThread* timeline) override;
    int32_t frameOfLabel(ScriptThread* timeline, const std::string& label) override;
    // The export name of the symbol the clip shows.
    std::string linkageName(ScriptThread* timeline) override;

    int32_t textFieldScroll(EditText*) override { return 0; }
    int32_t textFieldMaxScroll(EditText*) override { return 0; }
    void setTextFieldScroll(EditText*, int32_t) override {}
    void updateBoundValue(EditText*) override {}

protected:
    LegacyPlayer* player_;

private:
    void rootObjects();

    ScriptThread* root_;
    std::map<int32_t, ScriptThread*> levels_;
    // The timelines given objects, each at its object's place in objects_
    // (the collector's root range); index_ finds a timeline's place.
    std::vector<ScriptThread*> timelines_;
    std::vector<ScriptObject*> objects_;
    std::unordered_map<ScriptThread*, size_t> index_;
    std::unique_ptr<HXgc::GCRoot> objectsRoot_;
};

} // namespace player
