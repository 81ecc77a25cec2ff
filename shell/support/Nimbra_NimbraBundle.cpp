#include "shell/support/Nimbra_NimbraBundle.h"

#include "api/services/globalization/LanguageTag.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/FileManager.h"
#include "host/foundation/Locale.h"

namespace ctshell {

std::optional<std::string> Nimbra_NimbraBundle::defaultBundlePath() {
    hostfoundation::Bundle* bundle = hostfoundation::Bundle::withIdentifier(kRuntimeBundleIdentifier);
    if (!bundle) return std::nullopt;
    return bundle->bundlePath() + "/Versions/1.0";
}

std::unique_ptr<Nimbra_NimbraBundle> Nimbra_NimbraBundle::nimbrabundle() {
    std::optional<std::string> path = defaultBundlePath();
    if (path) *path += "/Resources";
    return std::make_unique<Nimbra_NimbraBundle>(std::move(path));
}

std::optional<std::string> Nimbra_NimbraBundle::pathForLocalizedResource(const std::string& name) const {
    if (!_resourcePath || name.empty() || hostfoundation::climbsOut(name)) return std::nullopt;
    std::string direct = *_resourcePath + "/" + name;
    if (hostfoundation::FileManager::fileExists(direct)) return direct;
    for (const std::string& language : hostfoundation::Locale::preferredLanguages()) {
        globalization::LanguageTagParts parts;
        if (!globalization::normalizeLanguageTag(&parts, language.c_str())) continue;
        std::string path =
            *_resourcePath + "/" + globalization::languageTagWithScript(parts, '_') + ".lproj/" + name;
        if (hostfoundation::FileManager::fileExists(path)) return path;
    }
    std::string english = *_resourcePath + "/en.lproj/" + name;
    if (hostfoundation::FileManager::fileExists(english)) return english;
    return std::nullopt;
}

std::optional<std::string> Nimbra_NimbraBundle::pathForResource(const std::string& name,
                                                                const std::string& type) const {
    return pathForLocalizedResource(type.empty() ? name : name + "." + type);
}

bool Nimbra_NimbraBundle::loadNibNamed(const std::string& name) const {
    (void)pathForResource(name, "nib");
    return false;
}

std::string Nimbra_NimbraBundle::localizedStringForKey(const std::optional<std::string>& key,
                                                       const std::string& value, const std::string& table) {
    std::string file = (table.empty() ? std::string("Localizable") : table) + ".strings";
    auto cached = _resourceDictionary.find(file);
    if (cached == _resourceDictionary.end()) {
        if (std::optional<std::string> path = pathForLocalizedResource(file)) {
            if (std::optional<hostfoundation::StringsFile::Table> strings =
                    hostfoundation::StringsFile::readFile(*path))
                cached = _resourceDictionary.emplace(file, std::move(*strings)).first;
        }
    }
    if (cached != _resourceDictionary.end() && key) {
        auto found = cached->second.find(*key);
        if (found != cached->second.end()) return found->second;
    }
    if (!value.empty()) return value;
    return key.value_or(std::string());
}

} // namespace ctshell
