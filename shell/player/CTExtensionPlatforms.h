// The packaged native extensions of the bundle: their descriptors, read
// from "META-INF/NIMBRA/extensions/<id>/META-INF/NNE/extension.xml" below
// the resource folder, and the platform entry chosen for this device (the
// entry named as this platform, else the last "default" one). An id from
// the information list must be one path component (not empty, no "/",
// not "." or ".."), else it is skipped; so is anything missing, silently.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/player/CTExtensionDescriptor.h"

namespace ctshell {

// The folder of the packaged extensions below the resource folder.
extern const char* const kExtensionsFolder;

class ExtensionInfo {
public:
    ExtensionInfo(std::string extId, std::string libName, std::string initializer, std::string finalizer,
                  std::string platform, bool appDeployed)
        : extensionId(std::move(extId)), nativeLibName(std::move(libName)),
          initializerName(std::move(initializer)), finalizerName(std::move(finalizer)),
          platformName(std::move(platform)), isAppDeployed(appDeployed) {}

    const std::string extensionId;
    const std::string nativeLibName;
    const std::string initializerName;
    const std::string finalizerName;
    const std::string platformName;
    const bool isAppDeployed;
};

using ExtensionDescriptors = std::map<std::string, std::unique_ptr<CTExtensionDescriptor>>;

// "iPhone-ARM".
const char* currentPlatformName();
// One path component usable as a folder name.
bool isSafeExtensionId(const std::string& id);
// Each readable descriptor by its id from the list; empty for no ids.
ExtensionDescriptors readExtensionDescriptors(const std::vector<std::string>& ids,
                                              const std::string& resourceFolder);
// The chosen entry of each extension that has one, in the list's order,
// under the list's id (not the descriptor's).
std::vector<ExtensionInfo> selectExtensionPlatforms(const std::vector<std::string>& ids,
                                                    const std::string& resourceFolder);

} // namespace ctshell
