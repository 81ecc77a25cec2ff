#include "api/services/globalization/LocaleMatching.h"

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "api/services/Deleteable.h"
#include "api/services/globalization/GlobalizationStatus.h"
#include "host/corefoundation/HostCFLocale.h"

namespace globalization {

namespace {

constexpr const char* kUserInterface = "userinterface";

struct Registry {
    std::mutex lock;
    LocaleRecord** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    bool tearDownRegistered = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool appendEntry(Registry& r, LocaleRecord* record) {
    if (r.count == r.capacity) {
        const int32_t capacity = r.capacity + AvailableLocaleRegistry::kGrowth;
        auto** grown = new (std::nothrow) LocaleRecord*[size_t(capacity)];
        if (!grown) return false;
        if (r.count) std::memcpy(grown, r.entries, sizeof(LocaleRecord*) * size_t(r.count));
        delete[] r.entries;
        r.entries = grown;
        r.capacity = capacity;
    }
    r.entries[r.count++] = record;
    return true;
}

// Frees the registry when the runtime's process-wide objects go.
class RegistryTeardown : public player::runtime::Deleteable {
public:
    ~RegistryTeardown() override { AvailableLocaleRegistry::tearDown(); }
};

// Fields of a record into small buffers, with a status of their own: the
// fallback warnings of scoring are no warnings of the service.
struct Fields {
    char language[LocaleRecord::kNameCapacity];
    char script[8];
    char region[8];
    char variant[LocaleRecord::kNameCapacity];
    bool regionExplicit;

    explicit Fields(const LocaleRecord* r) {
        int32_t scratch = 0;
        localeField(r, kFieldLanguage, language, sizeof language, &scratch);
        localeScriptWithFallback(r, script, sizeof script, &scratch);
        scratch = 0;
        localeRegionWithFallback(r, region, sizeof region, &scratch);
        regionExplicit = scratch == 0;
        localeField(r, kFieldVariant, variant, sizeof variant, &scratch);
    }
};

bool keywordValue(const LocaleRecord* r, const char* name, char* value, size_t capacity) {
    int32_t scratch = 0;
    value[0] = 0;
    const int32_t n = localeKeywordValue(r, name, value, int32_t(capacity), &scratch);
    return scratch == 0 && n > 0;
}

// +1 for each keyword of from whose value other holds too, -1 otherwise.
int32_t keywordAgreement(const LocaleRecord* from, const LocaleRecord* other) {
    int32_t total = 0;
    int32_t scratch = 0;
    const int32_t count = localeKeywordCount(from, &scratch);
    for (int32_t i = 0; i < count; ++i) {
        char name[LocaleRecord::kNameCapacity];
        scratch = 0;
        if (localeKeywordName(from, i, name, sizeof name, &scratch) <= 0) continue;
        char a[LocaleRecord::kNameCapacity], b[LocaleRecord::kNameCapacity];
        const bool hasA = keywordValue(from, name, a, sizeof a);
        const bool hasB = keywordValue(other, name, b, sizeof b);
        total += (hasA && hasB && std::strcmp(a, b) == 0) ? 1 : -1;
    }
    return total;
}

// The identifier with the calendar keyword's value rewritten to the
// platform's name, or cut out when the platform has no such calendar.
std::string rewriteCalendar(std::string id, const LocaleRecord* requested) {
    char value[LocaleRecord::kNameCapacity];
    if (!keywordValue(requested, "calendar", value, sizeof value)) return id;
    static const struct {
        const char* from;
        const char* to;
    } kRenamed[] = {{"arabic", "islamic"}, {"civil-arabic", "islamic-civil"}, {"thai-buddhist", "buddhist"}};
    const std::string key = std::string("calendar=") + value;
    const size_t at = id.find(key);
    if (at == std::string::npos) return id;
    for (const auto& r : kRenamed) {
        if (std::strcmp(value, r.from) == 0) {
            id.replace(at + 9, std::strlen(value), r.to);
            return id;
        }
    }
    if (hostcf::calendarIdentifierKnown(value)) return id;
    size_t from = at, to = at + key.size();
    if (to < id.size() && id[to] == ';')
        ++to; // the separator after it goes with it
    else if (from > 0 && id[from - 1] == ';')
        --from;
    id.erase(from, to - from);
    if (!id.empty() && id.back() == '@') id.pop_back();
    return id;
}

LocaleRecord* attachPlatformLocale(LocaleRecord* r, const char* identifier) {
    if (r) r->platformLocale = hostcf::PlatformLocale::create(identifier);
    return r;
}

} // namespace

bool AvailableLocaleRegistry::ensureBuilt(int32_t* status) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.count > 0) return true;
    for (const std::string& id : hostcf::availableLocaleIdentifiers()) {
        char ascii[1024];
        if (id.size() >= sizeof ascii) continue;
        std::memcpy(ascii, id.c_str(), id.size() + 1);
        int32_t parseStatus = 0;
        LocaleRecord* record = attachPlatformLocale(parseLocaleRecord(ascii, &parseStatus), ascii);
        if (!record) {
            *status = kMemoryAllocationError;
            return false;
        }
        if (!appendEntry(r, record)) {
            LocaleRecord::release(record);
            *status = kMemoryAllocationError;
            return false;
        }
    }
    if (!r.tearDownRegistered) {
        r.tearDownRegistered = true;
        new RegistryTeardown; // owned by the runtime's teardown list
    }
    return true;
}

int32_t AvailableLocaleRegistry::count() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.count;
}

const LocaleRecord* AvailableLocaleRegistry::entry(int32_t index) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return index >= 0 && index < r.count ? r.entries[index] : nullptr;
}

void AvailableLocaleRegistry::tearDown() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (int32_t i = 0; i < r.count; ++i) LocaleRecord::release(r.entries[i]);
    delete[] r.entries;
    r.entries = nullptr;
    r.count = r.capacity = 0;
    r.tearDownRegistered = false;
}

LocaleRecord* currentPlatformLocale(const char* keyword, int32_t* status) {
    hostcf::PlatformLocale* current = hostcf::PlatformLocale::copyCurrent();
    char ascii[LocaleRecord::kNameCapacity] = {};
    if (current) std::strncpy(ascii, current->identifier().c_str(), sizeof ascii - 1);
    LocaleRecord* r = parseLocaleRecord(ascii, status);
    if (!r || (keyword && std::strcmp(keyword, "collation") == 0)) {
        // Collation and case mapping for the current locale use no
        // platform locale.
        hostcf::PlatformLocale::release(current);
        return r;
    }
    r->platformLocale = current;
    return r;
}

uint32_t matchScore(const LocaleRecord* a, const LocaleRecord* b, const char* keyword, int32_t* status) {
    if (!a || !b) {
        *status = kIllegalArgumentError;
        return 0;
    }
    if (a->language.length != b->language.length || a->language.start < 0 || b->language.start < 0 ||
        std::memcmp(a->name + a->language.start, b->name + b->language.start, size_t(a->language.length)) !=
            0)
        return 0;
    const Fields fa(a), fb(b);
    const bool ui = keyword && std::strcmp(keyword, kUserInterface) == 0;
    int64_t score = 0x8100;
    if (std::strcmp(fa.script, fb.script) == 0) score = 0xC100;
    if (std::strcmp(fa.region, fb.region) == 0) score += 0x2000;
    if (!ui && fb.regionExplicit) score += 0x1000;
    if (std::strcmp(fa.variant, fb.variant) == 0) score += 0x400;
    if (ui) {
        if (fa.regionExplicit == fb.regionExplicit) score += 0x800;
    } else {
        if (std::strcmp(b->likelyRegion, fb.region) == 0) score += 0x800;
        if (keyword && *keyword) {
            char va[LocaleRecord::kNameCapacity], vb[LocaleRecord::kNameCapacity];
            const bool hasA = keywordValue(a, keyword, va, sizeof va);
            const bool hasB = keywordValue(b, keyword, vb, sizeof vb);
            if (hasB && hasA && std::strcmp(va, vb) == 0) score += 0x200;
        }
    }
    score += keywordAgreement(a, b);
    score += keywordAgreement(b, a);
    return score < 0 ? 0 : uint32_t(score);
}

uint32_t scoreLocaleNames(const char* a, const char* b, const char* keyword, int32_t* status) {
    if (!a && !b) return 0xFE00;
    LocaleRecord* ra = parseLocaleRecord(a, status);
    LocaleRecord* rb = parseLocaleRecord(b, status);
    const uint32_t score = (ra && rb) ? matchScore(ra, rb, keyword, status) : 0;
    LocaleRecord::release(ra);
    LocaleRecord::release(rb);
    return score;
}

LocaleRecord* bestAvailableLocale(const LocaleRecord* requested, const char* keyword, int32_t* status) {
    if (!AvailableLocaleRegistry::ensureBuilt(status)) return nullptr;
    if (!requested || !requested->name[0]) return currentPlatformLocale(keyword, status);
    Registry& reg = registry();
    const LocaleRecord* best = nullptr;
    uint32_t bestScore = 0;
    {
        std::lock_guard<std::mutex> guard(reg.lock);
        for (int32_t i = 0; i < reg.count; ++i) {
            // A platform locale of exactly the name asked for is the one:
            // the score would give "fr" to "fr-FR", whose region is explicit,
            // and the listing of available names would never hold "fr".
            if (std::strcmp(reg.entries[i]->name, requested->name) == 0) {
                best = reg.entries[i];
                bestScore = 0xFFFF;
                break;
            }
            int32_t scratch = 0;
            const uint32_t score = matchScore(requested, reg.entries[i], keyword, &scratch);
            if (score > bestScore) {
                bestScore = score;
                best = reg.entries[i];
            }
        }
    }
    if (!best || bestScore <= 0xBFFF) {
        LocaleRecord* current = currentPlatformLocale(keyword, status);
        if (*status <= 0) *status = kUsingDefaultWarning;
        return current;
    }
    if (requested->keywords.start < 0) {
        LocaleRecord* copy = LocaleRecord::copy(best, status);
        if (copy && bestScore < 0xE400) mergeStatus(status, kUsingFallbackWarning);
        return copy;
    }
    // The entry's name with the requested keyword list.
    std::string id = best->name;
    const char* at = std::strchr(requested->name, '@');
    if (at) id += at;
    id = rewriteCalendar(std::move(id), requested);
    LocaleRecord* r = parseLocaleRecord(id.c_str(), status);
    return attachPlatformLocale(r, id.c_str());
}

bool openServiceLocales(ServiceLocales* pair, const LocaleRecord* requested, const char* keyword,
                        int32_t* status) {
    if (!pair) {
        *status = kIllegalArgumentError;
        return false;
    }
    pair->actual = pair->requested = nullptr;
    LocaleRecord* asked = LocaleRecord::copy(requested, status);
    if (!asked) return false;
    LocaleRecord* actual = std::strcmp(asked->name, kDefaultLocaleName) == 0
                               ? currentPlatformLocale(keyword, status)
                               : bestAvailableLocale(asked, keyword, status);
    if (!actual) {
        LocaleRecord::release(asked);
        return false;
    }
    pair->actual = actual;
    pair->requested = asked;
    return true;
}

void closeServiceLocales(ServiceLocales* pair) {
    if (!pair) return;
    LocaleRecord::release(pair->actual);
    LocaleRecord::release(pair->requested);
    pair->actual = pair->requested = nullptr;
}

LocaleRecord* serviceLocale(const ServiceLocales* pair, int32_t which, int32_t* status) {
    if (!pair || which < 0 || which > 2) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    const LocaleRecord* r = which == 2 ? pair->requested : pair->actual;
    if (!r) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    return LocaleRecord::copy(r, status);
}

LocaleEnumeration* LocaleEnumeration::open(const char* keyword, int32_t* status) {
    if (!AvailableLocaleRegistry::ensureBuilt(status)) return nullptr;
    auto* e = new (std::nothrow) LocaleEnumeration(keyword ? keyword : "");
    if (!e) *status = kMemoryAllocationError;
    return e;
}

void LocaleEnumeration::close(LocaleEnumeration* e) {
    delete e;
}

bool LocaleEnumeration::next(int32_t* status) {
    for (;;) {
        ++index_;
        const LocaleRecord* entry = AvailableLocaleRegistry::entry(index_);
        if (!entry) {
            current_ = nullptr;
            index_ = AvailableLocaleRegistry::count();
            *status = kIndexOutOfBoundsError;
            return false;
        }
        ServiceLocales pair;
        int32_t scratch = 0;
        if (!openServiceLocales(&pair, entry, keyword_.c_str(), &scratch)) continue;
        const bool itself = std::strcmp(pair.actual->name, pair.requested->name) == 0;
        closeServiceLocales(&pair);
        if (itself) {
            current_ = entry;
            return true;
        }
    }
}

LocaleRecord* LocaleEnumeration::current(int32_t* status) const {
    if (!current_) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    return LocaleRecord::copy(current_, status);
}

int32_t orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                              const char* keyword, int32_t* status) {
    if (want.empty() || have.empty()) return 0;
    // Each text parsed once; the scores are those of scoreLocaleNames.
    struct Parsed {
        LocaleRecord* record;
        explicit Parsed(const std::string& text, int32_t* status)
            : record(parseLocaleRecord(text.c_str(), status)) {}
        Parsed(Parsed&& o) noexcept : record(o.record) { o.record = nullptr; }
        Parsed& operator=(Parsed&& o) noexcept {
            std::swap(record, o.record);
            return *this;
        }
        ~Parsed() { LocaleRecord::release(record); }
    };
    auto score = [&](const Parsed& a, const Parsed& b) {
        return a.record && b.record ? matchScore(a.record, b.record, keyword, status) : 0u;
    };
    std::vector<Parsed> wants, haves;
    wants.reserve(want.size());
    haves.reserve(have.size());
    for (const std::string& w : want) wants.emplace_back(w, status);
    for (const std::string& h : have) haves.emplace_back(h, status);

    static constexpr uint32_t kThresholds[] = {0xFE00, 0xE400, 0xC000};
    size_t placed = 0;
    size_t runStart = 0;
    while (runStart < want.size()) {
        size_t runEnd = runStart + 1;
        while (runEnd < want.size() && score(wants[runEnd], wants[runStart]) > 0xBFFF) ++runEnd;
        for (uint32_t threshold : kThresholds) {
            for (size_t w = runStart; w < runEnd; ++w) {
                for (;;) {
                    size_t chosen = have.size();
                    uint32_t best = 0;
                    for (size_t h = placed; h < have.size(); ++h) {
                        const uint32_t s = score(wants[w], haves[h]);
                        if (s >= threshold && (chosen == have.size() || s > best)) {
                            best = s;
                            chosen = h;
                        }
                    }
                    if (chosen == have.size()) break;
                    // Into the next place; the ones between move back, in order.
                    for (size_t k = chosen; k > placed; --k) {
                        std::swap(have[k], have[k - 1]);
                        std::swap(haves[k], haves[k - 1]);
                    }
                    ++placed;
                }
            }
        }
        runStart = runEnd;
    }
    return int32_t(placed);
}

} // namespace globalization
