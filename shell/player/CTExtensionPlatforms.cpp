#include "shell/player/CTExtensionPlatforms.h"

#include <filesystem>
#include <system_error>

namespace ctshell {

const char* const kExtensionsFolder = "/META-INF/NIMBRA/extensions";

const char* currentPlatformName() {
    return "iPhone-ARM";
}

bool isSafeExtensionId(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

ExtensionDescriptors readExtensionDescriptors(const std::vector<std::string>& ids,
                                              const std::string& resourceFolder) {
    namespace fs = std::filesystem;
    ExtensionDescriptors descriptors;
    const std::string base = resourceFolder + kExtensionsFolder;
    for (const std::string& id : ids) {
        if (!isSafeExtensionId(id)) continue;
        std::error_code error;
        const fs::path folder = fs::path(base) / id;
        if (!fs::is_directory(folder, error)) continue;
        const fs::path file = folder / "META-INF/NNE/extension.xml";
        if (!fs::exists(file, error) || fs::is_directory(file, error)) continue;
        if (auto descriptor = CTExtensionDescriptor::initWithContentsOfFile(file.string()))
            descriptors[id] = std::move(descriptor);
    }
    return descriptors;
}

std::vector<ExtensionInfo> selectExtensionPlatforms(const std::vector<std::string>& ids,
                                                    const std::string& resourceFolder) {
    std::vector<ExtensionInfo> infos;
    if (ids.empty()) return infos;
    const ExtensionDescriptors descriptors = readExtensionDescriptors(ids, resourceFolder);
    const std::string platform = currentPlatformName();
    for (const std::string& id : ids) {
        auto found = descriptors.find(id);
        if (found == descriptors.end()) continue;
        const CTExtensionPlatform* chosen = nullptr;
        for (const CTExtensionPlatform& entry : found->second->platformInfoArray) {
            if (entry.platformName == platform) {
                chosen = &entry;
                break;
            }
            if (entry.platformName == "default") chosen = &entry;
        }
        if (!chosen) continue;
        infos.emplace_back(id, chosen->nativeLibrary, chosen->initializerName, chosen->finalizerName,
                           chosen->platformName, chosen->extIsAppDeployed);
    }
    return infos;
}

} // namespace ctshell
