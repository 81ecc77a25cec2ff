#include "host/foundation/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/foundation/HostLog.h"
#include "host/foundation/PropertyList.h"

namespace hostfoundation {

namespace {

std::mutex mainLock;
Bundle* mainBundle = nullptr;
// Every main bundle ever named stays alive: callers may hold references.
std::vector<std::unique_ptr<Bundle>>& madeBundles() {
    static std::vector<std::unique_ptr<Bundle>> bundles;
    return bundles;
}

std::optional<std::vector<std::string>>& installedFolders() {
    static std::optional<std::vector<std::string>> folders;
    return folders;
}

std::string executablePath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, size_t(n));
}

} // namespace

std::string Bundle::processName() {
    std::string path = executablePath();
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "nimbra" : name;
}

std::string Bundle::processFolder() {
    std::string path = executablePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

Bundle& Bundle::main() {
    std::lock_guard<std::mutex> hold(mainLock);
    if (!mainBundle) {
        madeBundles().emplace_back(new Bundle(processFolder() + "/" + processName() + ".app"));
        mainBundle = madeBundles().back().get();
    }
    return *mainBundle;
}

void Bundle::setMainBundlePath(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::lock_guard<std::mutex> hold(mainLock);
    madeBundles().emplace_back(new Bundle(folder));
    mainBundle = madeBundles().back().get();
}

Bundle* Bundle::withIdentifier(const std::string& identifier) {
    if (identifier.empty()) return nullptr;
    Bundle& bundle = main();
    if (bundle.bundleIdentifier() == identifier) return &bundle;
    namespace fs = std::filesystem;
    for (const std::string& folder : installedBundleFolders()) {
        std::error_code error;
        std::vector<std::string> candidates;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (entry.is_directory(error) && fs::exists(entry.path() / "Info.plist", error))
                candidates.push_back(entry.path().string());
        std::sort(candidates.begin(), candidates.end());
        for (const std::string& path : candidates) {
            Bundle* found = nullptr;
            {
                std::lock_guard<std::mutex> hold(mainLock);
                for (const std::unique_ptr<Bundle>& made : madeBundles())
                    if (made.get() != mainBundle && made->path_ == path) found = made.get();
                if (!found) {
                    madeBundles().emplace_back(new Bundle(path));
                    found = madeBundles().back().get();
                }
            }
            if (found->bundleIdentifier() == identifier) return found;
        }
    }
    return nullptr;
}

void Bundle::setInstalledBundleFolders(std::vector<std::string> folders) {
    std::lock_guard<std::mutex> hold(mainLock);
    installedFolders() = std::move(folders);
}

std::vector<std::string> Bundle::installedBundleFolders() {
    std::lock_guard<std::mutex> hold(mainLock);
    if (installedFolders()) return *installedFolders();
    std::vector<std::string> folders;
    if (const char* path = std::getenv("NIMBRA_BUNDLE_PATH")) {
        std::string list = path;
        size_t start = 0;
        while (start <= list.size()) {
            size_t colon = list.find(':', start);
            if (colon == std::string::npos) colon = list.size();
            if (colon > start) folders.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    return folders;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    std::string file = type.empty() ? name : name + "." + type;
    if (file.empty() || climbsOut(file)) return std::nullopt;
    std::string path = path_ + "/" + file;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return path;
}

void Bundle::loadInfo() {
    if (loaded_) return;
    loaded_ = true;
    std::string path = path_ + "/Info.plist";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    std::string error;
    std::optional<PropertyValue> value = PropertyList::readFile(path, &error);
    if (!value) {
        infoError_ = error;
    } else if (const PropertyValue::Dictionary* members = value->dictionary()) {
        info_ = *members;
    } else {
        infoError_ = path + ": the information list is not a dictionary";
    }
    if (!infoError_.empty()) log("bundle: " + infoError_);
}

const PropertyValue::Dictionary& Bundle::infoDictionary() {
    std::lock_guard<std::mutex> hold(lock_);
    loadInfo();
    return info_;
}

const PropertyValue* Bundle::objectForInfoDictionaryKey(const std::string& key) {
    const PropertyValue::Dictionary& info = infoDictionary();
    auto found = info.find(key);
    return found == info.end() ? nullptr : &found->second;
}

std::string Bundle::bundleIdentifier() {
    const PropertyValue* id = objectForInfoDictionaryKey("CFBundleIdentifier");
    return id && id->string() ? *id->string() : std::string();
}

std::string Bundle::executableName() {
    const PropertyValue* name = objectForInfoDictionaryKey("CFBundleExecutable");
    if (name && name->string() && !name->string()->empty()) return *name->string();
    return processName();
}

std::string Bundle::infoError() {
    std::lock_guard<std::mutex> hold(lock_);
    loadInfo();
    return infoError_;
}

bool climbsOut(const std::string& name) {
    if (name.empty() || name[0] == '/') return !name.empty();
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) return true;
        start = slash + 1;
    }
    return false;
}

} // namespace hostfoundation
