// The JSON manifest of a content file: the header and the tags in order,
// each tag an object with a "type" (see docs/qvfbuild.md). Asset paths are
// relative to the manifest's folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tools/qvfbuild/QvfBuilder.h"

namespace qvfbuild {

// Fills the builder from a parsed manifest; throws BuildError naming the
// tag and field at fault.
void applyManifest(QvfBuilder& b, const nlohmann::json& manifest, const std::filesystem::path& baseDir);

// Parses text and builds the file (compressed as its signature says).
std::vector<uint8_t> buildFromManifest(const std::string& text, const std::filesystem::path& baseDir);

std::vector<uint8_t> readFileBytes(const std::filesystem::path& p);

} // namespace qvfbuild
