#include "host/uikit/PhotoAlbum.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <mutex>

#include "host/foundation/FileManager.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/ImageRepresentation.h"

namespace hostuikit {

namespace {

std::mutex albumLock;
std::string folderOverride;

bool isPictureName(const std::string& name) {
    return name.size() == 12 && name.compare(0, 4, "IMG_") == 0 && name.compare(8, 4, ".JPG") == 0 &&
           std::all_of(name.begin() + 4, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> pictureNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (isPictureName(entry->d_name)) names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the next IMG_nnnn.JPG; false when the folder cannot be made or
// written, or holds 9999 pictures.
bool writePicture(const std::vector<uint8_t>& jpeg) {
    const std::string folder = PhotoAlbum::folder();
    if (jpeg.empty() || !hostfoundation::FileManager::createDirectories(folder, nullptr)) return false;
    const std::vector<std::string> names = pictureNames(folder);
    const int next = names.empty() ? 1 : std::stoi(names.back().substr(4, 4)) + 1;
    if (next > 9999) return false;
    char name[16];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", next);
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return false;
    const bool written = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string PhotoAlbum::folder() {
    {
        std::lock_guard<std::mutex> hold(albumLock);
        if (!folderOverride.empty()) return folderOverride;
    }
    return hostfoundation::FileManager::sandboxRoot() + "/Media/DCIM";
}

void PhotoAlbum::setFolder(const std::string& path) {
    std::lock_guard<std::mutex> hold(albumLock);
    folderOverride = path;
}

std::vector<std::string> PhotoAlbum::files() {
    const std::string dir = folder();
    std::vector<std::string> paths;
    for (const std::string& name : pictureNames(dir)) paths.push_back(dir + "/" + name);
    return paths;
}

std::optional<hostcg::Image> PhotoAlbum::imageAt(size_t index) {
    const std::vector<std::string> paths = files();
    if (index >= paths.size()) return std::nullopt;
    return imageFromJPEGFile(paths[index]);
}

void writeImageToSavedPhotosAlbum(const hostcg::Image& image, std::function<void(bool failed)> completion) {
    std::vector<uint8_t> jpeg = jpegRepresentation(image, 1.0);
    hostfoundation::RunLoop::main().perform(0, [jpeg = std::move(jpeg), completion = std::move(completion)] {
        const bool failed = !writePicture(jpeg);
        if (completion) completion(failed);
    });
}

} // namespace hostuikit
