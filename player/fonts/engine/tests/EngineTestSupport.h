// What the font engine's tests share: an allocator that counts (and can
// refuse) blocks, the micro fonts, and the installed fonts found through
// fc-match.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/fonts/engine/FontAllocator.h"

namespace fonts::test {

// Counts live blocks; refuses every allocation from the `failAt`-th on (0 = never).
struct CountingAllocator : FontAllocator {
    long live = 0;
    long calls = 0;
    long failAt = 0;

    CountingAllocator() : FontAllocator{allocate, reallocate, release} {}

    static void* allocate(FontAllocator* self, size_t size) {
        auto* a = static_cast<CountingAllocator*>(self);
        if (a->failAt && ++a->calls >= a->failAt) return nullptr;
        ++a->live;
        return std::malloc(size);
    }
    static void* reallocate(FontAllocator* self, void* block, size_t size) {
        auto* a = static_cast<CountingAllocator*>(self);
        if (a->failAt && ++a->calls >= a->failAt) return nullptr;
        void* moved = std::realloc(block, size);
        if (moved && !block) ++a->live;
        return moved;
    }
    static void release(FontAllocator* self, void* block) {
        if (!block) return;
        --static_cast<CountingAllocator*>(self)->live;
        std::free(block);
    }
};

inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string microFontDir() {
    return MICRO_FONT_DIR;
}

// A micro font's bytes; fails the test when the file is missing.
inline std::vector<uint8_t> microFont(const std::string& name) {
    auto bytes = readFileBytes(microFontDir() + "/fonts/" + name);
    EXPECT_FALSE(bytes.empty()) << "missing micro font " << name;
    return bytes;
}

inline std::vector<uint8_t> microTable(const std::string& folder, const std::string& name) {
    auto bytes = readFileBytes(microFontDir() + "/" + folder + "/" + name);
    EXPECT_FALSE(bytes.empty()) << "missing " << folder << "/" << name;
    return bytes;
}

inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

struct InstalledFont {
    std::string path;
    uint32_t index = 0;
};

// The installed file of `family`, through fc-match; an empty path (and a
// failed test naming the font and its package) when fontconfig answers
// another family.
inline InstalledFont findInstalledFont(const std::string& family, const char* package) {
    std::string answer = commandOutput("fc-match -f '%{family}\\n%{file}\\n%{index}' '" + family + "'");
    InstalledFont font;
    size_t a = answer.find('\n'), b = answer.find('\n', a + 1);
    if (a == std::string::npos || b == std::string::npos) {
        ADD_FAILURE() << "fc-match gave no answer for " << family << " (is fontconfig installed?)";
        return font;
    }
    std::string families = answer.substr(0, a);
    bool match = false;
    for (size_t start = 0; start <= families.size();) {
        size_t end = families.find(',', start);
        if (end == std::string::npos) end = families.size();
        match |= families.substr(start, end - start) == family;
        start = end + 1;
    }
    if (!match) {
        ADD_FAILURE() << "the font " << family << " is not installed (Debian package " << package
                      << "; scripts/install-deps installs it); fontconfig offered " << families;
        return font;
    }
    font.path = answer.substr(a + 1, b - a - 1);
    font.index = static_cast<uint32_t>(std::stoul(answer.substr(b + 1)));
    return font;
}

// The glyphs a comparison with a reference found apart, by name, with how
// many of the compared sizes or placements each missed: the most-missed
// first, at most `limit` of them named.
struct GlyphMisses {
    std::map<std::string, long> byName;
    void add(const std::string& name) { ++byName[name]; }
    std::string list(size_t limit = 40) const {
        std::vector<std::pair<long, std::string>> order;
        for (const auto& [name, n] : byName) order.emplace_back(-n, name);
        std::sort(order.begin(), order.end());
        std::string out;
        for (size_t i = 0; i < order.size() && i < limit; ++i)
            out += (i ? ", " : "") + order[i].second + " (" + std::to_string(-order[i].first) + ")";
        if (order.size() > limit) out += ", and " + std::to_string(order.size() - limit) + " more";
        return out;
    }
};

} // namespace fonts::test
