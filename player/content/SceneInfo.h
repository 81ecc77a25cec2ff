// The scenes and frame labels a content file declares for its root
// timeline: per scene its first frame, its length in frames and its name;
// per label its frame and its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

struct SceneInfo {
    struct Scene {
        int32_t startFrame = 0;
        int32_t frameCount = 0;
        std::string name;
    };
    struct Label {
        int32_t frame = 0;
        std::string name;
    };
    std::vector<Scene> scenes;
    std::vector<Label> labels;
};

} // namespace player
