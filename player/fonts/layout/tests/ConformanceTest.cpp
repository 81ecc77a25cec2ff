// The Unicode test files of unicode-data through the analysis passes and
// the break functions: grapheme clusters, words, line breaks and bidi
// levels. The engine keeps the older rules on purpose (embeddings without
// isolates or bracket pairs, clusters without emoji and regional-indicator
// sequences, the pair-table line breaker), so the cases those rules do not
// cover are left out by conformance-filter.txt, a reviewed list of the
// kinds of case each file skips and why.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/fonts/layout/tests/LayoutTestSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

// Code points straight from a uint32_t array (the tests hold surrogates).
int32_t decodeCodePoints(const void* text, int32_t* position, int32_t end) {
    if (*position >= end) return -1;
    return static_cast<int32_t>(static_cast<const uint32_t*>(text)[(*position)++]);
}

GlyphBuffer* bufferOfCodes(FontAllocator* allocator, const std::vector<uint32_t>& codes, int32_t level) {
    int32_t err = 0;
    GlyphBuffer* b = GlyphBuffer::create(allocator, &err, level);
    b->appendText(codes.data(), 0, static_cast<int32_t>(codes.size()), decodeCodePoints, 0);
    return b;
}

// One rule of the filter: a case is skipped when it holds a character
// with the property value, or the two values side by side, or is the
// listed line.
struct FilterRule {
    std::string file;
    std::string kind;
    UProperty property = UCHAR_INVALID_CODE;
    int32_t value = 0;
    UProperty property2 = UCHAR_INVALID_CODE;
    int32_t value2 = 0;
    int32_t line = 0;
    std::string rule;
};

bool parsePropertyValue(const std::string& text, UProperty* property, int32_t* value) {
    size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    *property = u_getPropertyEnum(text.substr(0, eq).c_str());
    if (*property == UCHAR_INVALID_CODE) return false;
    *value = u_getPropertyValueEnum(*property, text.substr(eq + 1).c_str());
    return *value != UCHAR_INVALID_CODE;
}

std::vector<FilterRule> loadFilter() {
    std::ifstream in(CONFORMANCE_FILTER);
    EXPECT_TRUE(in.good()) << CONFORMANCE_FILTER;
    std::vector<FilterRule> rules;
    std::string raw;
    int32_t number = 0;
    while (std::getline(in, raw)) {
        ++number;
        std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        FilterRule rule;
        std::string a, b;
        if (!(words >> rule.file >> rule.kind)) continue;
        bool ok = false;
        if (rule.kind == "contains" && words >> a) {
            ok = parsePropertyValue(a, &rule.property, &rule.value);
        } else if ((rule.kind == "pair" || rule.kind == "pair-marks") && words >> a >> b) {
            ok = parsePropertyValue(a, &rule.property, &rule.value) &&
                 parsePropertyValue(b, &rule.property2, &rule.value2);
        } else if (rule.kind == "line" && words >> rule.line) {
            ok = true;
        } else if (rule.kind == "rule" && words >> rule.rule) {
            ok = true;
        }
        EXPECT_TRUE(ok) << "filter line " << number << ": " << raw;
        if (ok) rules.push_back(rule);
    }
    return rules;
}

bool filtered(const std::vector<FilterRule>& rules, const std::string& file, int32_t line,
              const std::vector<uint32_t>& codes) {
    for (const FilterRule& r : rules) {
        if (r.file != file) continue;
        if (r.kind == "line" && r.line == line) return true;
        if (r.kind == "contains") {
            for (uint32_t c : codes) {
                if (u_getIntPropertyValue(static_cast<UChar32>(c), r.property) == r.value) return true;
            }
        }
        if (r.kind == "pair" || r.kind == "pair-marks") {
            // A with B right after it; for pair-marks combining marks and
            // joiners between them count as part of A.
            for (size_t i = 0; i < codes.size(); ++i) {
                if (u_getIntPropertyValue(static_cast<UChar32>(codes[i]), r.property) != r.value) continue;
                size_t j = i + 1;
                while (r.kind == "pair-marks" && j < codes.size() &&
                       (codes[j] == 0x200D || u_getCombiningClass(static_cast<UChar32>(codes[j])) != 0 ||
                        u_charType(static_cast<UChar32>(codes[j])) == U_NON_SPACING_MARK)) {
                    ++j;
                }
                if (j < codes.size() &&
                    u_getIntPropertyValue(static_cast<UChar32>(codes[j]), r.property2) == r.value2) {
                    return true;
                }
            }
        }
    }
    return false;
}

// A break test file: code points with ÷ (break) or × (none) between them.
struct BreakCase {
    int32_t line;
    std::vector<uint32_t> codes;
    std::vector<bool> breaks;       // before code i, i = 1 .. n - 1
    std::vector<std::string> rules; // the rule that decides each of them
    std::string text;
};

std::vector<BreakCase> loadBreakCases(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<BreakCase> cases;
    std::string raw;
    int32_t number = 0;
    while (std::getline(in, raw)) {
        ++number;
        std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        BreakCase c{number, {}, {}, {}, raw};
        std::string token;
        bool pendingBreak = false;
        while (words >> token) {
            if (token == "\xC3\xB7") {
                pendingBreak = true;
            } else if (token == "\xC3\x97") {
                pendingBreak = false;
            } else {
                if (!c.codes.empty()) c.breaks.push_back(pendingBreak);
                c.codes.push_back(static_cast<uint32_t>(std::stoul(token, nullptr, 16)));
            }
        }
        // The comment names the deciding rule of every position: "[9.0]".
        size_t hash = raw.find('#');
        std::string comment = hash == std::string::npos ? "" : raw.substr(hash);
        for (size_t at = comment.find('['); at != std::string::npos; at = comment.find('[', at + 1)) {
            size_t close = comment.find(']', at);
            if (close == std::string::npos) break;
            c.rules.push_back(comment.substr(at + 1, close - at - 1));
        }
        if (!c.codes.empty()) cases.push_back(c);
    }
    return cases;
}

class ConformanceTest : public ::testing::Test {
protected:
    void SetUp() override { rules_ = loadFilter(); }
    // Runs every case of a file; a case that fails and is not filtered
    // is reported.
    // Runs every case of a file. Positions decided by a rule the filter
    // names for the file are not compared; a case that fails elsewhere is
    // reported.
    template <typename Check>
    void runBreakFile(const std::string& name, const std::string& path, Check check) {
        std::set<std::string> newerRules;
        for (const FilterRule& r : rules_) {
            if (r.file == name && r.kind == "rule") newerRules.insert(r.rule);
        }
        int32_t run = 0, skipped = 0, failed = 0, masked = 0, compared = 0;
        for (const BreakCase& c : loadBreakCases(path)) {
            if (filtered(rules_, name, c.line, c.codes)) {
                ++skipped;
                continue;
            }
            ++run;
            std::vector<bool> got = check(c.codes);
            bool ok = got.size() == c.breaks.size();
            std::string where;
            for (size_t k = 0; ok && k < got.size(); ++k) {
                // rules[0] is the start of the text; rules[k + 1] decides the
                // position before code k + 1.
                bool skip = k + 1 < c.rules.size() && newerRules.count(c.rules[k + 1]);
                if (skip) {
                    ++masked;
                    continue;
                }
                ++compared;
                if (got[k] != c.breaks[k]) {
                    ok = false;
                    where = k + 1 < c.rules.size() ? c.rules[k + 1] : "?";
                }
            }
            if (!ok && ++failed <= 25) {
                ADD_FAILURE() << name << " line " << c.line << " (rule " << where << "): " << c.text;
            }
        }
        EXPECT_EQ(failed, 0) << name;
        EXPECT_GT(run, skipped / 4) << name << ": the filter leaves too little";
        EXPECT_GT(compared, masked) << name << ": the filter leaves too little";
        std::printf("%s: %d cases (%d positions) compared, %d cases and %d positions filtered\n",
                    name.c_str(), run, compared, skipped, masked);
    }
    CountingAllocator allocator_;
    std::vector<FilterRule> rules_;
};

TEST_F(ConformanceTest, GraphemeBreaks) {
    runBreakFile("grapheme", UNICODE_DATA_DIR "/auxiliary/GraphemeBreakTest.txt",
                 [&](const std::vector<uint32_t>& codes) {
                     GlyphBuffer* b = bufferOfCodes(&allocator_, codes, 0);
                     markClusters(b, 0, b->length);
                     std::vector<bool> got;
                     for (int32_t i = 1; i < b->length; ++i) got.push_back(b->clusterStart(i));
                     b->destroy();
                     return got;
                 });
}

TEST_F(ConformanceTest, WordBreaks) {
    runBreakFile("word", UNICODE_DATA_DIR "/auxiliary/WordBreakTest.txt",
                 [&](const std::vector<uint32_t>& codes) {
                     GlyphBuffer* b = bufferOfCodes(&allocator_, codes, 0);
                     markClusters(b, 0, b->length);
                     markWords(b, 0, b->length);
                     std::vector<bool> got;
                     for (int32_t i = 1; i < b->length; ++i) got.push_back(b->wordStart(i));
                     b->destroy();
                     return got;
                 });
}

TEST_F(ConformanceTest, LineBreaks) {
    runBreakFile(
        "line", UNICODE_DATA_DIR "/auxiliary/LineBreakTest.txt", [&](const std::vector<uint32_t>& codes) {
            struct Source {
                const std::vector<uint32_t>* codes;
                static int32_t classAt(const void* data, int32_t i) {
                    return lineBreakClass((*static_cast<const Source*>(data)->codes)[static_cast<size_t>(i)]);
                }
            } data{&codes};
            BreakClassSource source{Source::classAt, &data};
            int32_t n = static_cast<int32_t>(codes.size());
            std::vector<bool> got(static_cast<size_t>(n > 0 ? n - 1 : 0), false);
            for (int32_t at = 0; at < n;) {
                int32_t result = 0;
                int32_t next = nextLineBreak(at, n, source, &result);
                if (next <= at) break;
                if (next < n) got[static_cast<size_t>(next - 1)] = true;
                at = next;
            }
            return got;
        });
}

// The line-level rule the line builder applies (trailing white space and
// the space before a separator back at the paragraph level), so that the
// levels compare with the files', which include it.
void applyLineRule(const std::vector<uint32_t>& codes, std::vector<int32_t>& levels, int32_t paragraph) {
    auto resets = [](uint32_t c) {
        int32_t cls = bidiClass(c);
        return cls == kBidiWS || cls == kBidiBN || cls == kBidiLRE || cls == kBidiLRO || cls == kBidiRLE ||
               cls == kBidiRLO || cls == kBidiPDF;
    };
    bool trailing = true;
    for (size_t k = codes.size(); k-- > 0;) {
        int32_t cls = bidiClass(codes[k]);
        if (cls == kBidiS || cls == kBidiB) {
            levels[k] = paragraph;
            trailing = true;
        } else if (trailing && resets(codes[k])) {
            levels[k] = paragraph;
        } else {
            trailing = false;
        }
    }
}

// The levels of one paragraph (-1: from the text) after the line rule;
// -1 for the characters the algorithm removes.
std::vector<int32_t> bidiLevels(FontAllocator* allocator, const std::vector<uint32_t>& codes, int32_t level,
                                int32_t* paragraph) {
    GlyphBuffer* b = bufferOfCodes(allocator, codes, level);
    resolveBidi(b, 0, b->length, level);
    std::vector<int32_t> levels;
    for (int32_t i = 0; i < b->length; ++i) levels.push_back(b->resolvedLevel(i));
    *paragraph = b->length > 0 ? b->baseLevelOf(0) : 0;
    b->destroy();
    applyLineRule(codes, levels, *paragraph);
    for (size_t k = 0; k < codes.size(); ++k) {
        int32_t cls = bidiClass(codes[k]);
        if (cls == kBidiBN || cls == kBidiLRE || cls == kBidiLRO || cls == kBidiRLE || cls == kBidiRLO ||
            cls == kBidiPDF) {
            levels[k] = -1;
        }
    }
    return levels;
}

std::vector<int32_t> parseLevels(const std::string& text) {
    std::istringstream words(text);
    std::vector<int32_t> levels;
    std::string token;
    while (words >> token) levels.push_back(token == "x" ? -1 : std::stoi(token));
    return levels;
}

TEST_F(ConformanceTest, BidiClassSequences) {
    const std::map<std::string, uint32_t> representative = {
        {"L", 0x61},     {"R", 0x5D0},    {"AL", 0x627},   {"EN", 0x30},    {"ES", 0x2B},    {"ET", 0x24},
        {"AN", 0x660},   {"CS", 0x2C},    {"NSM", 0x300},  {"BN", 0xAD},    {"B", 0x2029},   {"S", 0x09},
        {"WS", 0x20},    {"ON", 0x21},    {"LRE", 0x202A}, {"LRO", 0x202D}, {"RLE", 0x202B}, {"RLO", 0x202E},
        {"PDF", 0x202C}, {"LRI", 0x2066}, {"RLI", 0x2067}, {"FSI", 0x2068}, {"PDI", 0x2069}};
    std::ifstream in(UNICODE_DATA_DIR "/BidiTest.txt");
    ASSERT_TRUE(in.good());
    std::string raw;
    std::vector<int32_t> expected;
    int32_t number = 0, run = 0, skipped = 0, failed = 0;
    while (std::getline(in, raw)) {
        ++number;
        std::string line = raw.substr(0, raw.find('#'));
        if (line.rfind("@Levels:", 0) == 0) {
            expected = parseLevels(line.substr(8));
            continue;
        }
        size_t semi = line.find(';');
        if (line.empty() || line[0] == '@' || semi == std::string::npos) continue;
        std::istringstream words(line.substr(0, semi));
        std::vector<uint32_t> codes;
        std::string cls;
        while (words >> cls) codes.push_back(representative.at(cls));
        int32_t bits = std::stoi(line.substr(semi + 1));
        if (filtered(rules_, "bidi", number, codes)) {
            ++skipped;
            continue;
        }
        for (int32_t bit = 0; bit < 3; ++bit) {
            if (!(bits & (1 << bit))) continue;
            ++run;
            int32_t paragraph = 0;
            std::vector<int32_t> got = bidiLevels(&allocator_, codes, bit == 0 ? -1 : bit - 1, &paragraph);
            if (got != expected && ++failed <= 25) {
                ADD_FAILURE() << "BidiTest line " << number << " paragraph "
                              << (bit == 0   ? "auto"
                                  : bit == 1 ? "LTR"
                                             : "RTL")
                              << ": " << raw;
            }
        }
    }
    EXPECT_EQ(failed, 0);
    EXPECT_GT(run, 100000);
    std::printf("bidi: %d cases compared, %d lines filtered\n", run, skipped);
}

TEST_F(ConformanceTest, BidiCharacters) {
    std::ifstream in(UNICODE_DATA_DIR "/BidiCharacterTest.txt");
    ASSERT_TRUE(in.good());
    std::string raw;
    int32_t number = 0, run = 0, skipped = 0, failed = 0;
    while (std::getline(in, raw)) {
        ++number;
        std::string line = raw.substr(0, raw.find('#'));
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ';')) fields.push_back(field);
        if (fields.size() < 4) continue;
        std::vector<uint32_t> codes;
        std::istringstream hex(fields[0]);
        std::string token;
        while (hex >> token) codes.push_back(static_cast<uint32_t>(std::stoul(token, nullptr, 16)));
        if (filtered(rules_, "bidi-character", number, codes)) {
            ++skipped;
            continue;
        }
        ++run;
        int32_t direction = std::stoi(fields[1]);
        int32_t paragraph = 0;
        std::vector<int32_t> got =
            bidiLevels(&allocator_, codes, direction == 2 ? -1 : direction, &paragraph);
        if ((got != parseLevels(fields[3]) || paragraph != std::stoi(fields[2])) && ++failed <= 25) {
            ADD_FAILURE() << "BidiCharacterTest line " << number << ": " << raw;
        }
    }
    EXPECT_EQ(failed, 0);
    // The file is mostly about bracket pairs and isolates; what is left
    // are its cases of numbers, marks and embeddings.
    EXPECT_GE(run, 30);
    std::printf("bidi-character: %d cases compared, %d filtered\n", run, skipped);
}

} // namespace
} // namespace fonts
