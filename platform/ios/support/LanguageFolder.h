// The folder name of a language's resources: the language code, followed
// by "_" and the script for the languages written in several scripts
// ("zh_Hans", "sr_Cyrl"), from a language tag ("fr-FR", "zh-TW",
// "zh-Hant-HK"). The script of such a language defaults by region.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ctshell {

// nullopt for a tag that is not a valid language tag.
std::optional<std::string> languageFolderName(std::string_view tag, char separator = '_');

} // namespace ctshell
