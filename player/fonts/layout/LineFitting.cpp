#include "player/fonts/layout/LineFitting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/layout/UnicodeData.h"

namespace fonts {

namespace {

// ---- the space policy

bool isLineEndCharacter(uint32_t c) {
    return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

void classifySpace(const JustificationPolicy* p, GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end;) {
        const int32_t next = b->nextClusterStart(i, end);
        int32_t klass = kJustifyNone;
        const uint32_t c = b->code(i);
        if (c > 0x20 && c < 0x7F && b->isText(i)) {
            // Printable ASCII other than the space: no class.
        } else if (!b->isText(i)) {
            klass = b->kind(i) == kGlyphGroup ? kJustifyGroup
                                              : (b->kind(i) == kGlyphGraphic ? kJustifyGraphic : 0);
        } else if (c == 0x09) {
            klass = kJustifyTab;
        } else if (isLineEndCharacter(c)) {
            klass = kJustifyLineEnd;
        } else if (next - i == 1 && c == 0x20) {
            klass = kJustifySpace;
            if (p->byte) {
                const uint32_t before = i > 0 && b->isText(i - 1) ? b->code(i - 1) : 0;
                const uint32_t after = next < b->length && b->isText(next) ? b->code(next) : 0;
                if (before == 0xAB || after == 0x3A || after == 0xBB)
                    klass = kJustifyTightSpace;
                else if (after == 0x21 || after == 0x3B || after == 0x3F)
                    klass = kJustifyBangSpace;
                if (klass != kJustifySpace && b->breakOpportunity(next) == 0) b->setBreakOpportunity(next, 1);
            }
        } else if (next - i == 1 && (c < 0x80 ? (c >= 0x09 && c <= 0x0D) : isWhiteSpace(c) != 0)) {
            klass = kJustifyTightSpace;
        }
        for (int32_t k = i; k < next; ++k) setJustificationClass(b, k, klass);
        i = next;
    }
}

bool spaceMayHang(const JustificationPolicy* p, int32_t klass) {
    if (klass == kJustifyLineEnd || klass == kJustifySpace) return true;
    return (klass == kJustifyTightSpace || klass == kJustifyBangSpace) && p->hangFlag;
}

const SpacingRule* spaceClassSpacing(const JustificationPolicy* p, int32_t klass) {
    switch (klass) {
    case kJustifySpace:
        return &p->space;
    case kJustifyTightSpace:
        return &p->tightSpace;
    case kJustifyBangSpace:
        return &p->bangSpace;
    default:
        return nullptr;
    }
}

const SpacingRule* spacePairSpacing(const JustificationPolicy* p, int32_t before, int32_t, int32_t side) {
    if (side == 1 || side == 2 || before == kJustifyTab || before == kJustifyTightSpace) return nullptr;
    return &p->letterSpace;
}

bool spaceNoLetterSpacing(const JustificationPolicy* p) {
    return p->letterSpace.maximum == 0;
}

bool lineAcceptable(const JustificationPolicy* p, const LineMeasure* m) {
    const int32_t level = LineMeasure::hangLevelOf(m);
    return level == kNoHangLevel || level >= p->minimumPriority;
}

bool spaceSpacingApplies(const JustificationPolicy*, int32_t klass, int32_t side) {
    return side != 1 && side != 2 && klass != kJustifyTab && klass != kJustifyTightSpace;
}

// Both candidates ranked at the width; the first wins a smaller cost, or an
// equal one when the other's tie value is not below its own.
int32_t rankedDecision(const JustificationPolicy*, const LineMeasure* a, int32_t, const LineMeasure* b,
                       int32_t, Fixed11 width, GlyphBuffer*, int32_t* choice, Fixed11* chosenWidth) {
    int32_t costA = 0, tieA = 0, costB = 0, tieB = 0;
    LineMeasure::rank(a, width, &costA, &tieA);
    LineMeasure::rank(b, width, &costB, &tieB);
    const bool first = costA < costB || (costA == costB && tieB >= tieA);
    if (choice) *choice = first ? 0 : 1;
    if (chosenWidth) *chosenWidth = LineMeasure::naturalWidth(first ? a : b);
    return first ? costA : costB;
}

// ---- the East Asian tables
//
// Justification classes of the East Asian policy: 10 opening brackets,
// 11 closing brackets, 12 middle dots, 17 dashes, 24 the ideographic space,
// 30 anything the table has no class for, 37 ideographs, kana and other
// full-width letters, 38 commas and full stops (which may hang at a line
// end). Each range word is {first, last, class << 23 | vertical << 22 |
// horizontal << 21}.
constexpr uint32_t kH = 1u << 21, kV = 1u << 22;
constexpr uint32_t eaClass(uint32_t c) {
    return (c << 23) | kH | kV;
}
struct EastAsianRange {
    uint32_t first, last, value;
};
constexpr EastAsianRange kEastAsianClasses[] = {
    {0x2014, 0x2015, eaClass(17)}, {0x2025, 0x2026, eaClass(17)}, {0x3000, 0x3000, eaClass(24)},
    {0x3001, 0x3002, eaClass(38)}, {0x3005, 0x3007, eaClass(37)}, {0x3008, 0x3008, eaClass(10)},
    {0x3009, 0x3009, eaClass(11)}, {0x300A, 0x300A, eaClass(10)}, {0x300B, 0x300B, eaClass(11)},
    {0x300C, 0x300C, eaClass(10)}, {0x300D, 0x300D, eaClass(11)}, {0x300E, 0x300E, eaClass(10)},
    {0x300F, 0x300F, eaClass(11)}, {0x3010, 0x3010, eaClass(10)}, {0x3011, 0x3011, eaClass(11)},
    {0x3041, 0x30FA, eaClass(37)}, {0x30FB, 0x30FB, eaClass(12)}, {0x30FC, 0x30FF, eaClass(37)},
    {0x3400, 0x4DBF, eaClass(37)}, {0x4E00, 0x9FFF, eaClass(37)}, {0xF900, 0xFAFF, eaClass(37)},
    {0xFF08, 0xFF08, eaClass(10)}, {0xFF09, 0xFF09, eaClass(11)}, {0xFF0C, 0xFF0C, eaClass(38)},
    {0xFF0E, 0xFF0E, eaClass(38)}, {0xFF10, 0xFF19, eaClass(37)}, {0xFF1A, 0xFF1B, eaClass(12)},
    {0xFF21, 0xFF3A, eaClass(37)}, {0xFF41, 0xFF5A, eaClass(37)},
};

// Trim classes (0 both halves may be trimmed, 1 the leading half, 2 the
// trailing half, 3 none): horizontal in bits 21-22, vertical in 25-26.
constexpr uint32_t trim(uint32_t h, uint32_t v) {
    return (h << 21) | (v << 25);
}
constexpr EastAsianRange kTrimClasses[] = {
    {0x3001, 0x3002, trim(2, 2)}, {0x3008, 0x3008, trim(1, 1)}, {0x3009, 0x3009, trim(2, 2)},
    {0x300A, 0x300A, trim(1, 1)}, {0x300B, 0x300B, trim(2, 2)}, {0x300C, 0x300C, trim(1, 1)},
    {0x300D, 0x300D, trim(2, 2)}, {0x300E, 0x300E, trim(1, 1)}, {0x300F, 0x300F, trim(2, 2)},
    {0x3010, 0x3010, trim(1, 1)}, {0x3011, 0x3011, trim(2, 2)}, {0x30FB, 0x30FB, trim(0, 0)},
    {0xFF08, 0xFF08, trim(1, 1)}, {0xFF09, 0xFF09, trim(2, 2)}, {0xFF0C, 0xFF0C, trim(2, 3)},
    {0xFF0E, 0xFF0E, trim(2, 3)}, {0xFF1A, 0xFF1B, trim(0, 3)},
};

const EastAsianRange* findRange(const EastAsianRange* table, size_t n, uint32_t c) {
    const EastAsianRange* end = table + n;
    const EastAsianRange* it =
        std::upper_bound(table, end, c, [](uint32_t v, const EastAsianRange& r) { return v < r.first; });
    if (it == table) return nullptr;
    --it;
    return c <= it->last ? it : nullptr;
}

// The pair table's rows: 0 letters (37), 1 opening, 2 closing, 3 middle
// dots, 4 the ideographic space, 5 commas and stops, 6 dashes, 7 the rest.
int32_t eastAsianRow(int32_t klass) {
    switch (klass) {
    case 37:
        return 0;
    case 10:
        return 1;
    case 11:
        return 2;
    case 12:
        return 3;
    case 24:
        return 4;
    case 38:
        return 5;
    case 17:
        return 6;
    default:
        return 7;
    }
}

// Record indices into eastAsianRules (0: no rule): 1 a gap that may open
// by half an em between letters; 2 a closing mark followed by an opening
// one, which may close by half an em; 3 after a comma or stop, which may
// open by a quarter em first.
constexpr uint8_t kEastAsianPairs[8][8] = {
    {1, 1, 0, 0, 0, 0, 1, 0}, // letters before
    {0, 0, 0, 0, 0, 0, 0, 0}, // opening: never spaced after
    {1, 2, 0, 0, 0, 0, 1, 0}, // closing
    {0, 0, 0, 0, 0, 0, 0, 0}, // middle dots
    {0, 0, 0, 0, 0, 0, 0, 0}, // ideographic space
    {3, 3, 0, 0, 0, 0, 3, 0}, // commas and stops
    {1, 1, 0, 0, 0, 0, 0, 0}, // dashes
    {0, 0, 0, 0, 0, 0, 0, 0}, // the rest
};

void classifyEastAsian(const JustificationPolicy* p, GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end;) {
        const int32_t next = b->nextClusterStart(i, end);
        int32_t klass = 0;
        if (!b->isText(i)) {
            klass = b->kind(i) == kGlyphGroup ? kJustifyGroup
                                              : (b->kind(i) == kGlyphGraphic ? kJustifyGraphic : 0);
        } else {
            const uint32_t c = b->code(i);
            const bool vertical = (b->rotation(i) & 1) != 0;
            if (c == 0x09) {
                klass = kJustifyTab;
            } else if (isLineEndCharacter(c)) {
                klass = kJustifyLineEnd;
            } else if (c == 0x2013) {
                klass = p->option ? (vertical ? 30 : 37) : 17;
            } else {
                klass = eastAsianJustificationClass(c, vertical);
                if (klass == 38 && next - i > 1) klass = 37;
            }
        }
        for (int32_t k = i; k < next; ++k) setJustificationClass(b, k, klass);
        i = next;
    }
}

bool eastAsianMayHang(const JustificationPolicy* p, int32_t klass) {
    return klass == kJustifyLineEnd || klass == 38 || (klass == 24 && p->hangIdeographicSpace);
}

const SpacingRule* eastAsianClassSpacing(const JustificationPolicy* p, int32_t klass) {
    return klass == 38 && !p->option ? &p->eastAsianRules[4] : nullptr;
}

const SpacingRule* eastAsianPairSpacing(const JustificationPolicy* p, int32_t before, int32_t after,
                                        int32_t side) {
    if (side == 1 || side == 2) return nullptr;
    const uint8_t index = kEastAsianPairs[eastAsianRow(before)][eastAsianRow(after)];
    return index ? &p->eastAsianRules[index] : nullptr;
}

bool eastAsianNoLetterSpacing(const JustificationPolicy*) {
    return false;
}

bool eastAsianSpacingApplies(const JustificationPolicy*, int32_t klass, int32_t side) {
    return side != 1 && side != 2 && klass != kJustifyTab;
}

int32_t eastAsianTrim(const JustificationPolicy*, uint32_t c, bool vertical) {
    return eastAsianTrimClass(c, vertical);
}

JustificationPolicy* newPolicy(FontAllocator* allocator, int32_t* err) {
    auto* p = static_cast<JustificationPolicy*>(
        allocator ? allocator->alloc(allocator, sizeof(JustificationPolicy)) : nullptr);
    if (!p) {
        setFontError(err, FontErrorCode::JustificationPolicyNoMemory);
        return nullptr;
    }
    std::memset(static_cast<void*>(p), 0, sizeof(JustificationPolicy));
    p->allocator = allocator;
    p->lineJustification = kJustifyAllButLast;
    p->option = 1;
    p->lineAcceptable = lineAcceptable;
    p->breakDecision = rankedDecision;
    p->minimumPriority = 2;
    return p;
}

} // namespace

int32_t eastAsianJustificationClass(uint32_t c, bool vertical) {
    const EastAsianRange* r = findRange(kEastAsianClasses, std::size(kEastAsianClasses), c);
    if (!r || !(r->value & (vertical ? kV : kH))) return 30;
    return static_cast<int32_t>((r->value >> 23) & 0x3F);
}

int32_t eastAsianTrimClass(uint32_t c, bool vertical) {
    const EastAsianRange* r = findRange(kTrimClasses, std::size(kTrimClasses), c);
    if (!r) return 3;
    return static_cast<int32_t>((r->value >> (vertical ? 25 : 21)) & 3);
}

JustificationPolicy* createSpacePolicy(FontAllocator* allocator, int32_t* err, const LocaleRecord* locale) {
    JustificationPolicy* p = newPolicy(allocator, err);
    if (!p) return nullptr;
    const char* language = locale ? locale->language : "";
    p->byte = std::strcmp(language, "fr") == 0 ? 1 : 0;
    const bool thaiOrLao = std::strcmp(language, "th") == 0 || std::strcmp(language, "lo") == 0;
    p->classify = classifySpace;
    p->mayHang = spaceMayHang;
    p->classSpacing = spaceClassSpacing;
    p->pairSpacing = spacePairSpacing;
    p->noLetterSpacing = spaceNoLetterSpacing;
    p->spacingApplies = spaceSpacingApplies;
    p->tightSpace = {1, 2048, 2048, 2048, 1, 1};
    p->space = {0, 1024, 2048, 3072, 0, 0};
    p->bangSpace = {1, 1024, 1024, 1024, 1, 1};
    p->letterSpace = {2, 0, 0, thaiOrLao ? 2048 : 0, 2, 2};
    p->hangFlag = 1;
    return p;
}

JustificationPolicy* createEastAsianPolicy(FontAllocator* allocator, int32_t* err) {
    JustificationPolicy* p = newPolicy(allocator, err);
    if (!p) return nullptr;
    p->eastAsian = true;
    p->trimClassOf = eastAsianTrim;
    p->classify = classifyEastAsian;
    p->mayHang = eastAsianMayHang;
    p->classSpacing = eastAsianClassSpacing;
    p->pairSpacing = eastAsianPairSpacing;
    p->noLetterSpacing = eastAsianNoLetterSpacing;
    p->spacingApplies = eastAsianSpacingApplies;
    p->eastAsianRules[1] = {1, 0, 0, 1024, 1, 3};
    p->eastAsianRules[2] = {0, -1024, 0, 0, 0, -1};
    p->eastAsianRules[3] = {0, 0, 0, 512, 0, 3};
    p->eastAsianRules[4] = {0, 1024, 2048, 2048, 0, 2};
    p->hangIdeographicSpace = 0;
    return p;
}

void setSpaceSpacing(JustificationPolicy* p, int32_t slot, Fixed11 minimum, Fixed11 optimum,
                     Fixed11 maximum) {
    if (!p || slot < 0 || slot > 2) return;
    const int32_t bound = slot != 1 ? 1 : 0;
    const SpacingRule rule{bound, minimum, optimum, maximum, bound, bound};
    (slot == 0 ? p->tightSpace : slot == 1 ? p->space : p->bangSpace) = rule;
}

void setLetterSpacing(JustificationPolicy* p, Fixed11 minimum, Fixed11 optimum, Fixed11 maximum) {
    if (p) p->letterSpace = {2, minimum, optimum, maximum, 2, 2};
}

void setJustificationStyle(JustificationPolicy* p, uint8_t style) {
    if (p && p->eastAsian) {
        p->byte = style;
        p->breakDecision = rankedDecision;
    }
}

void setIdeographicSpaceHang(JustificationPolicy* p, int32_t hang) {
    if (p && p->eastAsian) p->hangIdeographicSpace = hang;
}

void setLineJustification(JustificationPolicy* p, int32_t mode) {
    if (p) p->lineJustification = mode;
}

int32_t lineJustification(const JustificationPolicy* p) {
    return p ? p->lineJustification : 0;
}

void releasePolicy(JustificationPolicy* p) {
    if (p) fontFree(p->allocator, p);
}

// ---- breaking

namespace {

struct BreakSource {
    const GlyphBuffer* buffer;
    const JustificationPolicy* policy;
    int32_t first;
};

int32_t breakClassAt(const void* data, int32_t position) {
    const auto* s = static_cast<const BreakSource*>(data);
    const GlyphBuffer* b = s->buffer;
    if (b->kind(position) == kGlyphGroup) return 12; // ID
    if (!b->isText(position)) return 26;             // CB
    const uint32_t c = b->code(position);
    if (s->policy && s->policy->lineBreakClass) return s->policy->lineBreakClass(s->policy, c);
    // ASCII from a table made once from the character data.
    static const auto kAscii = [] {
        std::array<int8_t, 128> table{};
        for (uint32_t k = 0; k < 128; ++k) table[k] = static_cast<int8_t>(lineBreakClass(k));
        return table;
    }();
    return c < 128 ? kAscii[c] : lineBreakClass(c);
}

} // namespace

void prepareLineBreaking(GlyphBuffer* b, int32_t first, int32_t end, const JustificationPolicy* policy) {
    if (!b || first < 0 || end > b->length || first >= end) return;
    // One pass over the entries: a group is prepared on its own, other
    // entries that are not text take their class, and each run of text
    // takes its trim classes and then the policy's classes.
    for (int32_t i = first; i < end;) {
        if (!b->isText(i)) {
            if (GlyphBuffer* g = b->group(i)) prepareLineBreaking(g, 0, g->length, policy);
            setJustificationClass(b, i,
                                  b->kind(i) == kGlyphGroup
                                      ? kJustifyGroup
                                      : (b->kind(i) == kGlyphGraphic ? kJustifyGraphic : 0));
            ++i;
            continue;
        }
        const bool trims = policy && policy->trimClassOf;
        int32_t runEnd = i;
        for (; runEnd < end && b->isText(runEnd); ++runEnd) {
            const bool vertical = (b->rotation(runEnd) & 1) != 0;
            setTrimClass(b, runEnd, trims ? policy->trimClassOf(policy, b->code(runEnd), vertical) : 3);
        }
        if (policy && policy->classify) policy->classify(policy, b, i, runEnd);
        i = runEnd;
    }
    // The paragraph's break classes, read once a position.
    BreakSource source{b, policy, first};
    std::vector<int8_t> classes(static_cast<size_t>(end - first));
    for (int32_t i = first; i < end; ++i) {
        const int32_t cls = breakClassAt(&source, i);
        classes[static_cast<size_t>(i - first)] = static_cast<int8_t>(cls >= 0 && cls < 128 ? cls : -1);
    }
    // Boundaries between two breaks that have no setting yet take 1 (no
    // break) as the breaks are found.
    int32_t at = first;
    while (at < end) {
        int32_t kind = 0;
        const int32_t next = nextLineBreak(at, end, classes.data(), first, &kind);
        if (next <= at) break;
        for (int32_t i = at + 1; i < next; ++i)
            if (b->breakOpportunity(i) == 0) b->setBreakOpportunity(i, 1);
        if (next < end && b->breakOpportunity(next) == 0)
            b->setBreakOpportunity(next, kind == kBreakMandatory ? 3 : 2);
        at = next;
    }
    for (int32_t i = at + 1; i < end; ++i)
        if (b->breakOpportunity(i) == 0) b->setBreakOpportunity(i, 1);
    b->setBreakOpportunity(end, 3);
}

// ---- fitting

namespace {

struct TabState {
    bool active = false;
    int32_t alignment = 0;
    int32_t entry = -1;
    Fixed11 remaining = 0;
    uint32_t decimalCharacter = 0;
    bool decimalSeen = false;
};

// The policy's answers for each justification class, asked once a class
// within a line rather than once a cluster: they depend on the class and
// the policy's settings alone, which do not change while a line is fitted.
class ClassAnswers {
public:
    explicit ClassAnswers(const JustificationPolicy* policy) : policy_(policy) {}
    bool mayHang(int32_t klass) {
        const int32_t k = klass & 0x7F;
        if (!(known_[k] & kHang)) {
            known_[k] |= kHang;
            hang_[k] = policy_->mayHang(policy_, klass);
        }
        return hang_[k];
    }
    const SpacingRule* spacing(int32_t klass) {
        const int32_t k = klass & 0x7F;
        if (!(known_[k] & kSpacing)) {
            known_[k] |= kSpacing;
            spacing_[k] = policy_->classSpacing(policy_, klass);
        }
        return spacing_[k];
    }
    bool spacingApplies(int32_t klass) {
        const int32_t k = klass & 0x7F;
        if (!(known_[k] & kApplies)) {
            known_[k] |= kApplies;
            applies_[k] = policy_->spacingApplies(policy_, klass, 0);
        }
        return applies_[k];
    }

private:
    enum : uint8_t { kHang = 1, kSpacing = 2, kApplies = 4 };
    const JustificationPolicy* policy_;
    // Only the known bits start cleared: an answer is read once it is set.
    uint8_t known_[128] = {};
    bool hang_[128];
    bool applies_[128];
    const SpacingRule* spacing_[128];
};

struct FitState {
    explicit FitState(JustificationPolicy* p) : policy(p), classes(p) {}
    GlyphBuffer* b = nullptr;
    JustificationPolicy* policy = nullptr;
    LineMeasure* measure = nullptr;
    int32_t lineStart = 0;
    int32_t pendingFirst = -1, pendingEnd = -1;
    bool spacingMeasured = false;
    Fixed11 width = 0;
    const TabProvider* tabs = nullptr;
    const DecimalProvider* decimal = nullptr;
    TabState tab;
    mutable ClassAnswers classes;
};

inline Fixed11 clusterAdvance(const GlyphBuffer* b, int32_t first, int32_t end) {
    if (end == first + 1) return b->entries[first].xAdvance;
    int64_t sum = 0;
    for (int32_t k = first; k < end; ++k) sum += b->entries[k].xAdvance;
    return Fixed11(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

int32_t clusterEnd(const GlyphBuffer* b, int32_t i, int32_t end) {
    return b->nextClusterStart(i, end);
}

// The spacing added to the right of the cluster [first, end) for its
// visual right neighbour (the pair rule and the tracking on that side).
const SpacingRule* measuredPairRule(const FitState& s, int32_t first, int32_t end, int32_t lineEnd,
                                    int32_t* neighbour) {
    const int32_t klass = justificationClass(s.b, first);
    if (!s.classes.spacingApplies(klass)) return nullptr;
    int32_t left = -1, right = -1;
    visualNeighbours(s.b, s.lineStart, lineEnd, first, end, &left, &right);
    *neighbour = right;
    if (right < 0) return nullptr;
    return s.policy->pairSpacing(s.policy, klass, justificationClass(s.b, right), 0);
}

inline const SpacingRule* rightPairRule(const FitState& s, int32_t first, int32_t end, int32_t lineEnd,
                                        int32_t* neighbour) {
    *neighbour = -1;
    return s.spacingMeasured ? measuredPairRule(s, first, end, lineEnd, neighbour) : nullptr;
}

// A measure the fitter holds itself for the length of a line: its record
// is on the stack, its segments come from the allocator and go back with it.
struct LocalMeasure {
    LineMeasure m{};
    explicit LocalMeasure(FontAllocator* allocator) {
        m.allocator = allocator;
        m.hangLevel = kNoHangLevel;
    }
    LocalMeasure(const LocalMeasure&) = delete;
    LocalMeasure& operator=(const LocalMeasure&) = delete;
    ~LocalMeasure() { LineMeasure::reset(&m); }
};

Fixed11 trackingOf(const GlyphBuffer* b, int32_t i) {
    const GlyphAttributes& a = b->attributes(i);
    return fixed11Mul(a.trackingRight, b->entries[i].fontSize) +
           fixed11Mul(a.trackingLeft, b->entries[i].fontSize);
}

void addClusterToMeasure(FitState& s, int32_t first, int32_t end, int32_t lineEnd) {
    GlyphBuffer* b = s.b;
    if (!s.spacingMeasured && !s.tab.active) {
        // No pair rule, no tracking and no tab to absorb the width: the
        // cluster's advance under its class rule alone.
        const Fixed11 sum = clusterAdvance(b, first, end);
        if (const SpacingRule* rule = s.classes.spacing(justificationClass(b, first)))
            LineMeasure::addAdvance(s.measure, rule, sum);
        else
            LineMeasure::addWidth(s.measure, sum);
        return;
    }
    const Fixed11 before = LineMeasure::naturalWidth(s.measure);
    int32_t neighbour = -1;
    if (const SpacingRule* pair = rightPairRule(s, first, end, lineEnd, &neighbour))
        LineMeasure::addAdvance(s.measure, pair, b->entries[end - 1].fontSize);
    if (s.spacingMeasured) LineMeasure::addWidth(s.measure, trackingOf(b, end - 1));
    const Fixed11 sum = clusterAdvance(b, first, end);
    if (const SpacingRule* rule = s.classes.spacing(justificationClass(b, first)))
        LineMeasure::addAdvance(s.measure, rule, sum);
    else
        LineMeasure::addWidth(s.measure, sum);
    if (!s.tab.active || s.tab.remaining <= 0) return;
    const Fixed11 added = LineMeasure::naturalWidth(s.measure) - before;
    Fixed11 absorb = 0;
    if (s.tab.alignment == 2) {
        absorb = added / 2;
    } else if (s.tab.alignment == 4) {
        absorb = added;
    } else if (s.tab.alignment == 3 && !s.tab.decimalSeen) {
        if (s.decimal && s.decimal->isDecimal && b->isText(first) &&
            s.decimal->isDecimal(s.decimal->self, b->offset(first), s.tab.decimalCharacter))
            s.tab.decimalSeen = true;
        else
            absorb = added;
    }
    absorb = std::clamp(absorb, Fixed11(0), s.tab.remaining);
    if (absorb == 0) return;
    s.tab.remaining -= absorb;
    b->entries[s.tab.entry].xAdvance -= absorb;
    LineMeasure::addWidth(s.measure, -absorb);
}

void settleHanging(FitState& s, int32_t lineEnd) {
    for (int32_t i = s.pendingFirst; i < s.pendingEnd;) {
        const int32_t next = clusterEnd(s.b, i, s.pendingEnd);
        addClusterToMeasure(s, i, next, lineEnd);
        i = next;
    }
    s.pendingFirst = s.pendingEnd = -1;
}

inline void settlePending(FitState& s, int32_t lineEnd) {
    if (s.pendingFirst >= 0) settleHanging(s, lineEnd);
}

void measureTab(FitState& s, int32_t i, int32_t end) {
    GlyphBuffer* b = s.b;
    const Fixed11 natural = LineMeasure::naturalWidth(s.measure);
    TabStop stop{};
    int32_t alignment = 1;
    int64_t room;
    const int64_t width = s.width == kUnlimitedWidth ? natural : s.width;
    if (s.tabs && s.tabs->nextStop && s.tabs->nextStop(s.tabs->self, natural, &stop) &&
        stop.position <= s.width) {
        alignment = std::clamp(stop.alignment, 1, 4);
        room = int64_t(stop.position) - natural;
    } else {
        room = width - natural;
    }
    if (room <= 0) room = s.tabs && s.tabs->onePixelWithoutStop ? 2048 : 0;
    const Fixed11 tabWidth = Fixed11(std::min<int64_t>(room, INT32_MAX / 2));
    if (b->breakOpportunity(end) == 1) b->setBreakOpportunity(end, 2);
    LineMeasure::addWidth(s.measure, tabWidth);
    // Spacing before the tab no longer moves what follows it.
    MeasureSegment* hang = s.measure->hang;
    const int32_t level = s.measure->hangLevel;
    const Fixed11 weight = s.measure->hangWeight;
    s.measure->hang = nullptr;
    LineMeasure::reset(s.measure);
    s.measure->hang = hang;
    s.measure->hangLevel = level;
    s.measure->hangWeight = weight;
    for (int32_t k = i; k < end; ++k) b->entries[k].xAdvance = k == i ? tabWidth : 0;
    s.tab = TabState{};
    s.tab.active = alignment != 1;
    s.tab.alignment = alignment;
    s.tab.entry = i;
    s.tab.remaining = tabWidth;
    s.tab.decimalCharacter = stop.decimalCharacter;
    if (alignment == 3 && !(s.decimal && s.decimal->isDecimal)) s.tab.alignment = 4;
}

[[gnu::always_inline]] inline void measureSegment(FitState& s, int32_t i, int32_t next, int32_t lineEnd) {
    const int32_t klass = justificationClass(s.b, i);
    if (klass == kJustifyTab) {
        settlePending(s, lineEnd);
        measureTab(s, i, next);
    } else if (s.classes.mayHang(klass)) {
        if (s.pendingFirst < 0) s.pendingFirst = i;
        s.pendingEnd = next;
    } else {
        settlePending(s, lineEnd);
        if (!s.spacingMeasured && !s.tab.active && !s.classes.spacing(klass))
            LineMeasure::addWidth(s.measure, clusterAdvance(s.b, i, next)); // its advance alone
        else
            addClusterToMeasure(s, i, next, lineEnd);
    }
}

// Spreads the line's fit over its spacing: every cluster's space after
// gets the amount of its class rule and of the pair rule to its right.
void applySpacing(FitState& s, int32_t start, int32_t measuredEnd, int32_t lineEnd,
                  const LineFitResult& fit) {
    GlyphBuffer* b = s.b;
    for (int32_t i = start; i < measuredEnd;) {
        const int32_t next = clusterEnd(b, i, measuredEnd);
        const int32_t klass = justificationClass(b, i);
        if (klass == kJustifyTab) {
            i = next;
            continue;
        }
        Fixed11 after = 0;
        int32_t neighbour = -1;
        if (const SpacingRule* pair = rightPairRule(s, i, next, lineEnd, &neighbour))
            after += LineMeasure::ruleAmount(&fit, pair, b->entries[next - 1].fontSize, false);
        if (s.spacingMeasured) after += trackingOf(b, next - 1);
        if (const SpacingRule* rule = s.classes.spacing(klass)) {
            const Fixed11 sum = clusterAdvance(b, i, next);
            after += LineMeasure::ruleAmount(&fit, rule, sum, false) - sum;
        }
        b->entries[next - 1].spaceAfter = after;
        i = next;
    }
}

bool classHasRoom(const GlyphBuffer* b, const FitState& s, int32_t i) {
    const SpacingRule* rule = s.classes.spacing(justificationClass(b, i));
    return rule && rule->maximum != rule->natural;
}

} // namespace

Fixed11 lineWidth(const GlyphBuffer* b, int32_t first, int32_t end) {
    int64_t sum = 0;
    for (int32_t i = first; i < end; ++i)
        sum += int64_t(b->attributes(i).spaceBefore) + b->entries[i].xAdvance + b->entries[i].spaceAfter;
    return Fixed11(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void visualNeighbours(const GlyphBuffer* b, int32_t lineStart, int32_t lineEnd, int32_t first, int32_t end,
                      int32_t* left, int32_t* right) {
    *left = *right = -1;
    if (first <= lineStart && end >= lineEnd) return;
    const int32_t level = b->effectiveLevel(first);
    const bool rtl = (level & 1) != 0;
    // Within one level run the logical neighbour is the visual one; at a
    // run edge the neighbour is whatever is drawn next, found outward.
    const int32_t before = first > lineStart ? first - 1 : -1;
    const int32_t after = end < lineEnd ? end : -1;
    if (rtl) {
        *left = after;
        *right = before;
    } else {
        *left = before;
        *right = after;
    }
    if (*left >= 0 && b->effectiveLevel(*left) < level && ((b->effectiveLevel(*left) & 1) != rtl)) *left = -1;
    if (*right >= 0 && b->effectiveLevel(*right) < level && ((b->effectiveLevel(*right) & 1) != rtl))
        *right = -1;
}

int32_t fitLine(GlyphBuffer* b, int32_t start, int32_t end, Fixed11 width, bool fitSomething, bool,
                JustificationPolicy* policy, const TabProvider* tabs, const DecimalProvider* decimal,
                ReplacementProvider* replacements, LineResult* result) {
    if (result) *result = LineResult{start, end, 0, 0, 0, 0};
    if (!b || !policy || start < 0 || end > b->length || start >= end) return start;
    end += b->undoReplacementsFrom(start);
    if (end > b->length) end = b->length;
    if (start >= end) return start;
    int32_t err = 0;
    LocalMeasure measureStore(b->allocator), fittingStore(b->allocator), overflowStore(b->allocator);
    LineMeasure* measure = &measureStore.m;
    FitState s(policy);
    s.b = b;
    s.measure = measure;
    s.lineStart = start;
    s.width = width;
    s.tabs = tabs;
    s.decimal = decimal;
    s.spacingMeasured = !policy->noLetterSpacing(policy) || b->tracking != 0;

    LineMeasure* fitting = &fittingStore.m;   // the last break that fits (once fitEnd is set)
    LineMeasure* overflow = &overflowStore.m; // the first break that does not (once overflowEnd is)
    int32_t fitEnd = -1, overflowEnd = -1, fitMeasured = -1, overflowMeasured = -1;
    int32_t fitPendingFirst = -1, fitPendingEnd = -1; // hanging clusters before the fitting break
    bool mandatory = false;
    for (int32_t i = start; i < end;) {
        const int32_t next = clusterEnd(b, i, end);
        measureSegment(s, i, next, end);
        const int32_t setting = b->breakOpportunity(next);
        if (next == end || setting >= 2) {
            const int32_t measured = s.pendingFirst >= 0 ? s.pendingFirst : next;
            if (LineMeasure::fits(measure, width)) {
                LineMeasure::assign(fitting, measure);
                fitEnd = next;
                fitMeasured = measured;
                fitPendingFirst = s.pendingFirst;
                fitPendingEnd = s.pendingEnd;
            } else {
                LineMeasure::assign(overflow, measure);
                overflowEnd = next;
                overflowMeasured = measured;
                break;
            }
            if (setting == 3 || next == end) {
                mandatory = setting == 3 && next < b->length;
                break;
            }
        }
        i = next;
    }
    if (measure->error) b->setError(measure->error);

    // A word that overflows may have shorter forms; the line's start is the
    // break before a first word.
    const int32_t wordStart = fitEnd >= 0 ? fitEnd : start;
    if (overflowEnd > wordStart && replacements && replacements->begin &&
        replacements->begin(replacements->self, b->offset(wordStart), b->offset(overflowEnd))) {
        while (replacements->next && replacements->next(replacements->self)) {
            int32_t sf = 0, se = 0;
            GlyphBuffer* form =
                replacements->current ? replacements->current(replacements->self, &sf, &se) : nullptr;
            if (!form) break;
            // The break after the word stays what it was: the form's own
            // breaks are set, and its end is no end of the text.
            const int32_t after = b->breakOpportunity(overflowEnd);
            const int32_t delta = b->replaceRange(wordStart, overflowEnd, form, sf, se);
            if (b->error) break;
            const int32_t formEnd = overflowEnd + delta;
            if (!replacements->formsPrepared) prepareLineBreaking(b, wordStart, formEnd, policy);
            b->setBreakOpportunity(formEnd, after);
            LineMeasure* trial =
                fitEnd >= 0 ? LineMeasure::clone(fitting) : LineMeasure::create(b->allocator, &err);
            if (!trial) {
                b->undoReplacement(wordStart, false);
                break;
            }
            s.measure = trial;
            s.pendingFirst = fitEnd >= 0 ? fitPendingFirst : -1;
            s.pendingEnd = fitEnd >= 0 ? fitPendingEnd : -1;
            int32_t accepted = -1, acceptedMeasured = -1;
            for (int32_t i = wordStart; i < formEnd;) {
                const int32_t next = clusterEnd(b, i, formEnd);
                measureSegment(s, i, next, formEnd);
                if (next < formEnd && b->breakOpportunity(next) >= 2) {
                    if (!LineMeasure::fits(trial, width)) break;
                    accepted = next;
                    acceptedMeasured = s.pendingFirst >= 0 ? s.pendingFirst : next;
                    LineMeasure::assign(fitting, trial);
                }
                i = next;
            }
            s.measure = measure;
            LineMeasure::destroy(trial);
            if (accepted >= 0) {
                if (replacements->produce) replacements->produce(replacements->self);
                end += delta;
                fitEnd = accepted;
                fitMeasured = acceptedMeasured;
                overflowEnd = -1;
                break;
            }
            b->undoReplacement(wordStart, false);
        }
        if (replacements->error) b->setError(replacements->error);
        if (replacements->release) replacements->release(replacements->self);
    }

    int32_t lineEnd, measuredEnd;
    const LineMeasure* chosen;
    if (fitEnd >= 0 && overflowEnd >= 0 && policy->lineAcceptable(policy, fitting) && policy->breakDecision &&
        width != kUnlimitedWidth) {
        int32_t choice = 0;
        policy->breakDecision(policy, fitting, fitEnd, overflow, overflowEnd, width, b, &choice, nullptr);
        const bool first = choice == 0;
        lineEnd = first ? fitEnd : overflowEnd;
        measuredEnd = first ? fitMeasured : overflowMeasured;
        chosen = first ? fitting : overflow;
    } else if (fitEnd >= 0) {
        lineEnd = fitEnd;
        measuredEnd = fitMeasured;
        chosen = fitting;
    } else if (overflowEnd >= 0 && fitSomething) {
        lineEnd = overflowEnd;
        measuredEnd = overflowMeasured;
        chosen = overflow;
    } else {
        if (result) result->bufferEnd = end;
        return start;
    }
    if (lineEnd != overflowEnd) mandatory = b->breakOpportunity(lineEnd) == 3 && lineEnd < b->length;

    bool groups = b->kind(start) == kGlyphGroup;
    for (int32_t i = start + 1; i < lineEnd; ++i) {
        b->boundary(i).word2 &= ~kBoundaryLineEnd;
        groups |= b->kind(i) == kGlyphGroup;
    }
    b->boundary(lineEnd).word2 |= kBoundaryLineEnd;

    const Fixed11 natural = LineMeasure::naturalWidth(chosen);
    const int32_t mode = policy->lineJustification;
    const bool lastLine = lineEnd >= end;
    const bool justify =
        width != kUnlimitedWidth && (mode == kJustifyAllLines || (mode == kJustifyAllButLast && !lastLine) ||
                                     (mode == kJustifyAllButMandatory && !mandatory && !lastLine));
    const Fixed11 target = justify ? width : std::min(natural, width);
    LineFitResult fit;
    const Fixed11 reached = LineMeasure::fit(chosen, target, &fit);
    applySpacing(s, start, measuredEnd, lineEnd, fit);
    // What the rules' rounding leaves goes to the last cluster that can move.
    if (reached == target && fit.bandPosition != 0) {
        Fixed11 drawn = lineWidth(b, start, measuredEnd);
        for (int32_t i = measuredEnd - 1; i >= start && drawn != target; --i) {
            if (!classHasRoom(b, s, i) && !(s.spacingMeasured && i + 1 < measuredEnd)) continue;
            b->entries[i].spaceAfter += target - drawn;
            drawn = target;
        }
    }

    // Groups are fitted on their own, unjustified and unlimited.
    policy->lineJustification = 0;
    for (int32_t i = start; groups && i < lineEnd; ++i)
        if (GlyphBuffer* g = b->group(i))
            if (g->length > 0)
                fitLine(g, 0, g->length, kUnlimitedWidth, true, false, policy, tabs, decimal, nullptr,
                        nullptr);
    policy->lineJustification = mode;

    if (result) *result = LineResult{lineEnd, end, natural, reached, fit.hangFactor, fit.hangAmount};
    return lineEnd;
}

void computeLineBaselines(FontFace* face, Fixed11 size, int32_t dominant, bool vertical, int32_t values[6]) {
    int32_t err = 0;
    const int32_t em = face ? faceUnitsPerEm(nullptr, face) : 0;
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t v = face ? faceBaseline(&err, face, static_cast<uint32_t>(i), vertical) : 0;
        values[i] = em > 0 ? longMulDiv(v, size, em) : 0;
    }
    const int32_t base = dominant >= 0 && dominant < 6 ? values[dominant] : 0;
    for (int32_t i = 0; i < 6; ++i) values[i] -= base;
}

void placeOnBaselines(GlyphBuffer* b, int32_t first, int32_t end, const int32_t lineBaselines[6]) {
    if (!b || !lineBaselines) return;
    end = std::min(end, b->length);
    for (int32_t i = std::max(first, 0); i < end; ++i) {
        const GlyphAttributes& a = b->attributes(i);
        const int32_t alignment = static_cast<int32_t>(a.baselines & 0xFF) % 6;
        const int32_t dominant = static_cast<int32_t>((a.baselines >> 8) & 0xFF) % 6;
        const int32_t rotation = b->rotation(i);
        int32_t d = 0;
        if (b->isText(i)) {
            if (rotation & 1) {
                const int32_t advance = b->entries[i].xAdvance;
                d = dominant == 1 ? -advance / 2 : (dominant == 0 ? -advance : 0);
            } else if (auto* face = static_cast<FontFace*>(b->entries[i].font)) {
                int32_t own[6];
                computeLineBaselines(face, b->entries[i].fontSize, 3, false, own);
                d = -own[dominant];
            }
            b->setVerticalBaselineOffset(i, d + lineBaselines[alignment] + a.baselineShift);
        } else if (b->kind(i) == kGlyphGraphic && b->entries[i].payload) {
            const int32_t* box =
                static_cast<const int32_t*>(b->entries[i].payload); // left, right, top, bottom
            if (dominant == 2 || dominant == 3 || dominant == 5)
                d = -box[3];
            else if (dominant == 0 || dominant == 4)
                d = -box[2];
            else
                d = -(box[2] + box[3]) / 2;
            b->setVerticalBaselineOffset(i, d + lineBaselines[alignment]);
        } else if (GlyphBuffer* g = b->group(i)) {
            const int32_t* block = reinterpret_cast<const int32_t*>(b->entries[i].format);
            int32_t offset;
            if (rotation == 1 || rotation == 3)
                offset = (rotation == 1 ? 1 : -1) * (b->entries[i].xAdvance / 2) + lineBaselines[1];
            else
                offset = (rotation == 0 ? block[2] : -block[2]);
            b->setVerticalBaselineOffset(i, offset);
            int32_t inner[6];
            for (int32_t k = 0; k < 6; ++k) inner[k] = k < 4 ? block[k] : 0;
            placeOnBaselines(g, 0, g->length, inner);
        }
    }
}

} // namespace fonts
