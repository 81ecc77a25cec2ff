// A font of the device, by name: the installed sfnt files found through
// fontconfig. A name is the file's PostScript name (name id 6), its full
// name (family and style), a family name for that family's regular
// upright face, or a device family or PostScript name that the project's
// configuration (DeviceFonts.conf) maps to an installed font. The file is mapped read-only; its table tags
// and copies of its tables are served from the mapping.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostcg {

class Font {
public:
    // Null when no installed sfnt font has that name or its file cannot be read.
    static std::shared_ptr<Font> createWithFontName(std::string_view name);
    // The family names of the installed fonts (each font's first family
    // name), sorted, each once.
    static std::vector<std::string> familyNames();
    // The PostScript names of the installed faces of a family (a device
    // family the configuration maps counts as its installed one), sorted.
    static std::vector<std::string> fontNamesForFamily(std::string_view family);
    // The PostScript name of an installed family's face of a style (bold: a
    // weight of bold or more; italic: italic or oblique), of normal width
    // where the family has one; nullopt when the family has no such face.
    static std::optional<std::string> fontNameForStyle(std::string_view family, bool bold, bool italic);
    // How many fonts have been asked for by name so far (every call of
    // createWithFontName, found or not).
    static uint64_t lookupCount() { return lookups_.load(std::memory_order_relaxed); }

    const std::string& postScriptName() const { return postScriptName_; }
    const std::string& path() const { return path_; }
    // The index of the font inside a collection file (0 for a single font).
    uint32_t faceIndex() const { return faceIndex_; }

    // The tags of the font's tables, in directory order.
    std::vector<uint32_t> copyTableTags() const;
    // A copy of one table's bytes; nullopt when the font has no such table.
    std::optional<std::vector<uint8_t>> copyTableForTag(uint32_t tag) const;

    struct Mapping;
    struct TableRecord {
        uint32_t tag;
        uint32_t offset;
        uint32_t length;
    };

private:
    Font(std::shared_ptr<const Mapping> mapping, std::vector<TableRecord> tables, std::string postScriptName,
         std::string path, uint32_t faceIndex);

    static std::atomic<uint64_t> lookups_;

    std::shared_ptr<const Mapping> mapping_;
    std::vector<TableRecord> tables_;
    std::string postScriptName_;
    std::string path_;
    uint32_t faceIndex_;
};

} // namespace hostcg
