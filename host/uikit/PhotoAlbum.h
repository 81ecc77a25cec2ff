// The saved-photos album: JPEG files (highest quality, alpha dropped over
// black) in a folder of the application's sandbox, Media/DCIM under the
// sandbox root unless a test names another. A write lands on a later pass
// of the main run loop, as the framework's own is asynchronous; the
// completion then hears whether it failed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/coregraphics/Image.h"

namespace hostuikit {

class PhotoAlbum {
public:
    static std::string folder();
    // Empty: back to the sandbox's folder.
    static void setFolder(const std::string& path);
    // The album's pictures, oldest first (the names sort by number).
    static std::vector<std::string> files();
    // Picture `index` of files(), decoded; nullopt when there is none.
    static std::optional<hostcg::Image> imageAt(size_t index);
};

// Queues the image's JPEG for the album; the completion runs on the main
// run loop after the file was written (false) or could not be (true).
void writeImageToSavedPhotosAlbum(const hostcg::Image& image, std::function<void(bool failed)> completion);

} // namespace hostuikit
