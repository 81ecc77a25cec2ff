// The runtime's own resource bundle: a resource folder with one folder per
// language ("fr.lproj", "zh_Hans.lproj"), searched in the user's preferred
// language order with English last, and a cache of loaded string tables.
// The shared one lies below the installed runtime bundle (found by the
// runtime's identifier) at "Versions/1.0/Resources"; without an installed
// bundle the folder is nil, every path lookup answers nil and every string
// its default value or key. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/StringsFile.h"

namespace ctshell {

class Nimbra_NimbraBundle {
public:
    static constexpr const char* kRuntimeBundleIdentifier = "dev.nimbra.runtime";

    // The installed runtime bundle's path with "Versions/1.0", or nil.
    static std::optional<std::string> defaultBundlePath();
    // A bundle over defaultBundlePath + "Resources" (nil without one).
    static std::unique_ptr<Nimbra_NimbraBundle> nimbrabundle();

    explicit Nimbra_NimbraBundle(std::optional<std::string> resourcePath = std::nullopt)
        : _resourcePath(std::move(resourcePath)) {}

    const std::optional<std::string>& resourcePath() const { return _resourcePath; }
    // Loaded tables by file name ("Localizable.strings").
    std::map<std::string, hostfoundation::StringsFile::Table>& resourceDictionary() {
        return _resourceDictionary;
    }

    // The file directly in the resource folder, else in the folder of the
    // first preferred language that has it, else in "en.lproj"; nil when
    // none has it, and for a name that climbs out of the folder.
    std::optional<std::string> pathForLocalizedResource(const std::string& name) const;
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;
    // Looks the nib up and answers false: no nib is loaded.
    bool loadNibNamed(const std::string& name) const;

    // The key's string in the table ("Localizable" when none or empty);
    // else value when not empty, else the key ("" for no key). A table
    // that cannot be found or parsed is not cached and is looked for again.
    std::string localizedStringForKey(const std::optional<std::string>& key, const std::string& value,
                                      const std::string& table = {});

private:
    std::optional<std::string> _resourcePath;
    std::map<std::string, hostfoundation::StringsFile::Table> _resourceDictionary;
};

} // namespace ctshell
