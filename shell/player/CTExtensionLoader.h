// Loading the packaged native extensions during start-up, before the root
// content: each chosen platform entry's script library (a content file) is
// read from the extension's folder and run by a content-file player of its
// own, marked as an extension library, at "app:/" + id, on a private
// display list of the player, so that its script classes exist for the
// content that follows; then the extension is registered with the names of
// its entry points. Anything missing skips the extension silently; script
// errors the library raises reach the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/player/CTExtensionPlatforms.h"

namespace player {
class CorePlayer;
}

namespace ctshell {

class LoadedExtension;

// The content version of an extension library's security context.
constexpr int32_t kExtensionLibraryContentVersion = 11;

// The file URL text of a folder ("file://" + path + "/").
std::string folderUrlText(const std::string& folder);

// The library of one platform entry: "<base>/META-INF/NNE/<platform>/
// library.qvf", the base being the folder URL text for an
// application-deployed extension and the folder path otherwise. Empty
// (and *found false) when it cannot be read.
std::vector<uint8_t> readExtensionLibrary(bool appDeployed, const std::string& platformName,
                                          const std::string& folderPath, const std::string& folderUrl,
                                          bool* found);

// Runs the library and registers the extension; null when the library is
// missing or the id was registered already. Runs in the player (entered).
LoadedExtension* loadExtension(player::CorePlayer* player, const std::string& id,
                               const std::string& folderPath, const std::string& folderUrl,
                               const std::string& platformName, bool appDeployed,
                               const std::string& libraryName, const std::string& initializerName,
                               const char* finalizerName);

// Every info's extension from its folder below extensionsFolder; the stage
// recorded first while they loaded is forgotten, so that the root content's
// becomes the first.
void loadExtensionLibraries(player::CorePlayer* player, const std::string& extensionsFolder,
                            const std::vector<ExtensionInfo>& infos);

// The start-up's call: the extensions of the information list's ids from
// the bundle's resource folder, chosen for this platform and loaded.
// Answers how many of the ids are registered.
size_t loadPackagedExtensions(player::CorePlayer* player, const std::string& resourceFolder,
                              const std::vector<std::string>& ids);

} // namespace ctshell
