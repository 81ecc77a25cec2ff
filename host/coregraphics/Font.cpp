#include "host/coregraphics/Font.h"
#include "bytes/ByteOrder.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace hostcg {

struct Font::Mapping {
    const uint8_t* bytes = nullptr;
    size_t size = 0;

    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    Mapping() = default;
    ~Mapping() {
        if (bytes) munmap(const_cast<uint8_t*>(bytes), size);
    }
};

namespace {

std::shared_ptr<const Font::Mapping> mapFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    auto mapping = std::make_shared<Font::Mapping>();
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            mapping->bytes = static_cast<const uint8_t*>(p);
            mapping->size = static_cast<size_t>(st.st_size);
        }
    }
    close(fd);
    return mapping->bytes ? mapping : nullptr;
}

// The table records of font `index` of an sfnt file or collection; those
// that do not lie inside the file are left out. False for a file that is
// no sfnt font.
bool readTableDirectory(const Font::Mapping& m, uint32_t index, std::vector<Font::TableRecord>* out) {
    auto fits = [&](uint64_t offset, uint64_t length) {
        return offset <= m.size && length <= m.size - offset;
    };
    if (!fits(0, 12)) return false;
    uint64_t directory = 0;
    if (bytes::loadBe32(m.bytes) == 0x74746366) { // 'ttcf'
        uint32_t count = bytes::loadBe32(m.bytes + 8);
        if (index >= count || !fits(12 + 4 * uint64_t(index), 4)) return false;
        directory = bytes::loadBe32(m.bytes + 12 + 4 * index);
    } else if (index != 0) {
        return false;
    }
    if (!fits(directory, 12)) return false;
    uint32_t version = bytes::loadBe32(m.bytes + directory);
    if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565) return false;
    uint32_t tables = bytes::loadBe16(m.bytes + directory + 4);
    for (uint32_t i = 0; i < tables; ++i) {
        uint64_t record = directory + 12 + 16 * uint64_t(i);
        if (!fits(record, 16)) break;
        Font::TableRecord r{bytes::loadBe32(m.bytes + record), bytes::loadBe32(m.bytes + record + 8),
                            bytes::loadBe32(m.bytes + record + 12)};
        if (fits(r.offset, r.length)) out->push_back(r);
    }
    return true;
}

struct Located {
    std::string path;
    uint32_t index = 0;
    std::string postScriptName;
};

std::string patternString(FcPattern* p, const char* object, int n) {
    FcChar8* value = nullptr;
    return FcPatternGetString(p, object, n, &value) == FcResultMatch ? reinterpret_cast<char*>(value) : "";
}

// The project's own configuration (DeviceFonts.conf): the folders of the
// installed fonts and the device family and PostScript names mapped to
// them. It is the only one loaded, so a machine's own fonts and settings
// change nothing.
const char kDeviceFontsConf[] =
#include "DeviceFontsConf.inc"
    ;

bool fontconfigReady() {
    // fontconfig keeps its configuration and caches until FcFini; give them
    // back when the process ends.
    static const bool initialised = [] {
        if (!FcInit()) return false;
        std::atexit([] { FcFini(); });
        FcConfig* config = FcConfigCreate();
        if (!config) return false;
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kDeviceFontsConf),
                                            FcTrue) ||
            !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
            FcConfigDestroy(config);
            return false;
        }
        FcConfigDestroy(config); // the current configuration keeps its own reference
        return true;
    }();
    return initialised;
}

// A name the configuration maps to an installed font: the font fontconfig
// matches for it (as fc-match does). Nullopt for a name no rule names.
std::optional<Located> locateConfigured(std::string_view name) {
    std::string text(name);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    std::optional<Located> found;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(text.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    // A rule replaces the family list; an unknown name keeps its own.
    if (patternString(pattern, FC_FAMILY, 0) != text) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            std::string file = patternString(match, FC_FILE, 0);
            if (!file.empty())
                found = Located{file, static_cast<uint32_t>(index & 0xFFFF),
                                patternString(match, FC_POSTSCRIPT_NAME, 0)};
            FcPatternDestroy(match);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

// The best installed match of a name: its PostScript name, then its full
// name, then family and style, then a family's regular upright face.
std::optional<Located> locate(std::string_view name) {
    if (!fontconfigReady()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY,
                                            FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FONTFORMAT, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    std::optional<Located> best;
    int bestRank = 4;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        std::string format = patternString(font, FC_FONTFORMAT, 0);
        if (format != "TrueType" && format != "CFF") continue;
        int rank = 4;
        if (patternString(font, FC_POSTSCRIPT_NAME, 0) == name) rank = 0;
        for (int n = 0; rank > 1; ++n) {
            std::string full = patternString(font, FC_FULLNAME, n);
            if (full.empty()) break;
            if (full == name) rank = 1;
        }
        std::string family = patternString(font, FC_FAMILY, 0);
        for (int n = 0; rank > 2; ++n) {
            std::string style = patternString(font, FC_STYLE, n);
            if (style.empty()) break;
            if (family + " " + style == name) rank = 2;
        }
        int weight = 0, slant = 0, width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        if (rank > 3 && family == name && weight >= FC_WEIGHT_BOOK && weight <= FC_WEIGHT_MEDIUM &&
            slant == FC_SLANT_ROMAN && width == FC_WIDTH_NORMAL)
            rank = 3;
        if (rank >= 4) continue;
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        Located here{patternString(font, FC_FILE, 0), static_cast<uint32_t>(index & 0xFFFF),
                     patternString(font, FC_POSTSCRIPT_NAME, 0)};
        // Ties go to the first path, so that the answer does not depend on fontconfig's order.
        if (rank < bestRank ||
            (rank == bestRank && std::tie(here.path, here.index) < std::tie(best->path, best->index))) {
            best = here;
            bestRank = rank;
        }
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return best ? best : locateConfigured(name);
}

// Names already looked up (fontconfig lists every installed font for each)
// and the files mapped, shared by the fonts open on them.
struct FontCache {
    std::mutex lock;
    std::map<std::string, std::optional<Located>, std::less<>> names;
    std::map<std::string, std::weak_ptr<const Font::Mapping>> files;
};

FontCache& cache() {
    static FontCache instance;
    return instance;
}

} // namespace

Font::Font(std::shared_ptr<const Mapping> mapping, std::vector<TableRecord> tables,
           std::string postScriptName, std::string path, uint32_t faceIndex)
    : mapping_(std::move(mapping)), tables_(std::move(tables)), postScriptName_(std::move(postScriptName)),
      path_(std::move(path)), faceIndex_(faceIndex) {}

namespace {

// The distinct values of one object of the installed faces that match a
// pattern (which this takes), sorted.
std::vector<std::string> listedValues(FcPattern* pattern, const char* object) {
    std::vector<std::string> values;
    FcObjectSet* objects = FcObjectSetBuild(object, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        std::string value = patternString(set->fonts[i], object, 0);
        if (!value.empty()) values.push_back(std::move(value));
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

std::vector<std::string> Font::familyNames() {
    if (!fontconfigReady()) return {};
    return listedValues(FcPatternCreate(), FC_FAMILY);
}

std::vector<std::string> Font::fontNamesForFamily(std::string_view family) {
    if (family.empty() || !fontconfigReady()) return {};
    std::string text(family);
    FcPattern* asked = FcPatternCreate();
    if (!asked) return {};
    FcPatternAddString(asked, FC_FAMILY, reinterpret_cast<const FcChar8*>(text.c_str()));
    // A device family the configuration maps lists the faces of the
    // installed family it stands for.
    FcConfigSubstitute(nullptr, asked, FcMatchPattern);
    const std::string installed = patternString(asked, FC_FAMILY, 0);
    FcPatternDestroy(asked);
    FcPattern* pattern = FcPatternCreate();
    if (pattern) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(installed.c_str()));
    return listedValues(pattern, FC_POSTSCRIPT_NAME);
}

std::optional<std::string> Font::fontNameForStyle(std::string_view family, bool bold, bool italic) {
    if (family.empty() || !fontconfigReady()) return std::nullopt;
    std::string text(family);
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT,
                                            FC_WIDTH, FC_FONTFORMAT, nullptr);
    if (pattern) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(text.c_str()));
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    std::optional<std::string> best;
    std::string bestPath;
    int bestIndex = 0, bestWidthRank = 0, bestWeightRank = 0;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        const std::string format = patternString(font, FC_FONTFORMAT, 0);
        if (format != "TrueType" && format != "CFF") continue;
        int weight = 0, slant = 0, width = FC_WIDTH_NORMAL, index = 0;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const bool weightFits =
            bold ? weight >= FC_WEIGHT_BOLD : weight >= FC_WEIGHT_BOOK && weight <= FC_WEIGHT_MEDIUM;
        const bool slantFits = italic ? slant != FC_SLANT_ROMAN : slant == FC_SLANT_ROMAN;
        const std::string name = patternString(font, FC_POSTSCRIPT_NAME, 0);
        if (!weightFits || !slantFits || name.empty()) continue;
        // The normal width first, then the weight nearest bold (or
        // regular); ties go to the first path, so that the answer does not
        // depend on fontconfig's order.
        const int widthRank = width == FC_WIDTH_NORMAL ? 0 : 1;
        const int weightRank = std::abs(weight - (bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR));
        const std::string path = patternString(font, FC_FILE, 0);
        if (!best || std::tie(widthRank, weightRank, path, index) <
                         std::tie(bestWidthRank, bestWeightRank, bestPath, bestIndex)) {
            best = name;
            bestPath = path;
            bestIndex = index;
            bestWidthRank = widthRank;
            bestWeightRank = weightRank;
        }
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return best;
}

std::atomic<uint64_t> Font::lookups_{0};

std::shared_ptr<Font> Font::createWithFontName(std::string_view name) {
    lookups_.fetch_add(1, std::memory_order_relaxed);
    if (name.empty()) return nullptr;
    FontCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto known = c.names.find(name);
    if (known == c.names.end()) known = c.names.emplace(std::string(name), locate(name)).first;
    if (!known->second) return nullptr;
    const Located& where = *known->second;
    std::shared_ptr<const Mapping> mapping = c.files[where.path].lock();
    if (!mapping) {
        mapping = mapFile(where.path);
        if (!mapping) return nullptr;
        c.files[where.path] = mapping;
    }
    std::vector<TableRecord> tables;
    if (!readTableDirectory(*mapping, where.index, &tables)) return nullptr;
    return std::shared_ptr<Font>(
        new Font(mapping, std::move(tables), where.postScriptName, where.path, where.index));
}

std::vector<uint32_t> Font::copyTableTags() const {
    std::vector<uint32_t> tags;
    tags.reserve(tables_.size());
    for (const TableRecord& r : tables_) tags.push_back(r.tag);
    return tags;
}

std::optional<std::vector<uint8_t>> Font::copyTableForTag(uint32_t tag) const {
    for (const TableRecord& r : tables_)
        if (r.tag == tag)
            return std::vector<uint8_t>(mapping_->bytes + r.offset, mapping_->bytes + r.offset + r.length);
    return std::nullopt;
}

} // namespace hostcg
