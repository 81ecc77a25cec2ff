#include "player/text/device/DeviceFontSet.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/coregraphics/Font.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/layout/FallbackRegistry.h"
#include "player/fonts/layout/UnicodeData.h"

namespace player::richtext {

namespace {

struct PostScriptRow {
    const char* family;
    const char* styles[4]; // regular, bold, italic, bold italic
};

// Sorted by the byte order of the family names.
constexpr PostScriptRow kPostScriptNames[] = {
    {"American Typewriter", {"AmericanTypewriter", "AmericanTypewriter-Bold", nullptr, nullptr}},
    {"Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
    {"Arial Hebrew", {"ArialHebrew", "ArialHebrew-Bold", nullptr, nullptr}},
    {"Arial Rounded MT Bold", {"ArialRoundedMTBold", nullptr, nullptr, nullptr}},
    {"Arial Unicode MS", {"ArialUnicodeMS", nullptr, nullptr, nullptr}},
    {"Courier", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
    {"Courier New",
     {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    {"DB LCD Temp", {"DBLCDTempBlack", nullptr, nullptr, nullptr}},
    {"Geeza Pro", {"GeezaPro", "GeezaPro-Bold", nullptr, nullptr}},
    {"Georgia", {"Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic"}},
    {"Heiti J", {"STHeitiJ-Light", "STHeitiJ-Medium", nullptr, nullptr}},
    {"Heiti K", {"STHeitiK-Light", "STHeitiK-Medium", nullptr, nullptr}},
    {"Heiti SC", {"STHeitiSC-Light", "STHeitiSC-Medium", nullptr, nullptr}},
    {"Heiti TC", {"STHeitiTC-Light", "STHeitiTC-Medium", nullptr, nullptr}},
    {"Helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
    {"Helvetica Neue", {"HelveticaNeue", "HelveticaNeue-Bold", nullptr, nullptr}},
    {"Hiragino Kaku Gothic ProN", {"HiraKakuProN-W3", "HiraKakuProN-W6", nullptr, nullptr}},
    {"Marker Felt", {"MarkerFelt-Thin", "MarkerFelt-Wide", nullptr, nullptr}},
    {"Thonburi", {"Thonburi", "Thonburi-Bold", nullptr, nullptr}},
    {"Times New Roman",
     {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT",
      "TimesNewRomanPS-BoldItalicMT"}},
    {"Trebuchet MS", {"TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic"}},
    {"Verdana", {"Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic"}},
};

constexpr uint32_t kCffTag = 0x43464620;
constexpr uint32_t kGlyfTag = 0x676C7966;

// UTF-8 of UTF-16 units; false for an unpaired surrogate.
bool toUtf8(const char16_t* units, uint32_t length, std::string* out) {
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 >= length || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        if (c < 0x80) {
            out->push_back(char(c));
        } else if (c < 0x800) {
            out->push_back(char(0xC0 | c >> 6));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(char(0xE0 | c >> 12));
            out->push_back(char(0x80 | (c >> 6 & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else {
            out->push_back(char(0xF0 | c >> 18));
            out->push_back(char(0x80 | (c >> 12 & 0x3F)));
            out->push_back(char(0x80 | (c >> 6 & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

bool failed(const int32_t* err) {
    return err && *err != 0;
}

// The state of a device source: the font's name and the tables copied
// for the engine so far, newest first. The bytes stay put until the
// tables are released.
struct DeviceStream {
    struct Table {
        uint32_t tag;
        std::vector<uint8_t> bytes;
        Table* next;
    };
    std::string name;
    Table* tables = nullptr;

    void releaseTables() {
        while (Table* t = tables) {
            tables = t->next;
            delete t;
        }
    }
};

DeviceStream* streamOf(::fonts::FontSource* source) {
    return source && source->sourceId == 1 ? static_cast<DeviceStream*>(source->platformData) : nullptr;
}

const uint8_t* copyDeviceFontTable(int32_t* err, ::fonts::FontSource* source, uint32_t, uint32_t tag,
                                   int64_t* length) {
    if (length) *length = 0;
    DeviceStream* stream = streamOf(source);
    if (failed(err) || !stream) return nullptr;
    DeviceStream::Table* table = stream->tables;
    while (table && table->tag != tag) table = table->next;
    if (!table) {
        std::shared_ptr<hostcg::Font> font = hostcg::Font::createWithFontName(stream->name);
        if (!font) {
            ::fonts::setFontError(err, kDeviceFontLost);
            return nullptr;
        }
        std::optional<std::vector<uint8_t>> bytes = font->copyTableForTag(tag);
        if (!bytes) return nullptr;
        table = new (std::nothrow) DeviceStream::Table{tag, std::move(*bytes), stream->tables};
        if (!table) {
            ::fonts::setFontError(err, kDeviceFontTableNoMemory);
            return nullptr;
        }
        stream->tables = table;
    }
    if (length) *length = int64_t(table->bytes.size());
    return table->bytes.data();
}

int32_t hasDeviceFontTable(int32_t* err, ::fonts::FontSource* source, uint32_t, uint32_t tag) {
    DeviceStream* stream = streamOf(source);
    if (failed(err) || !stream) return 0;
    for (DeviceStream::Table* t = stream->tables; t; t = t->next)
        if (t->tag == tag) return 1;
    std::shared_ptr<hostcg::Font> font = hostcg::Font::createWithFontName(stream->name);
    if (!font) return 0;
    std::vector<uint32_t> tags = font->copyTableTags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end() ? 1 : 0;
}

int64_t deviceFontTableLength(int32_t* err, ::fonts::FontSource* source, uint32_t index, uint32_t tag) {
    int64_t length = 0;
    copyDeviceFontTable(err, source, index, tag, &length);
    return length;
}

void releaseDeviceFontTables(::fonts::FontSource* source) {
    if (DeviceStream* stream = streamOf(source)) stream->releaseTables();
}

void destroyDeviceFontStream(::fonts::FontSource* source) {
    if (!source) return;
    if (DeviceStream* stream = streamOf(source)) {
        stream->releaseTables();
        delete stream;
    }
    ::fonts::fontFree(source->allocator, source);
}

int32_t createDevicePlatformFont(::fonts::FontSource* source, uint32_t, void** platformFont) {
    std::shared_ptr<hostcg::Font> font;
    if (!platformFont || !deviceCGFont(source, &font)) return 0;
    auto* held = new (std::nothrow) std::shared_ptr<hostcg::Font>(std::move(font));
    *platformFont = held;
    return held ? 1 : 0;
}

// The family names of the fallback chains.
constexpr DeviceFamilyRecord family(std::u16string_view name) {
    return {name.data(), uint32_t(name.size())};
}
constexpr DeviceFamilyRecord kTimes = family(u"Times New Roman");
constexpr DeviceFamilyRecord kAppleGothic = family(u"AppleGothic");
constexpr DeviceFamilyRecord kArialUnicode = family(u"Arial Unicode MS");
constexpr DeviceFamilyRecord kThonburi = family(u"Thonburi");
constexpr DeviceFamilyRecord kHeitiTC = family(u"Heiti TC");
constexpr DeviceFamilyRecord kHeitiSC = family(u"Heiti SC");
constexpr DeviceFamilyRecord kHeitiJ = family(u"Heiti J");
constexpr DeviceFamilyRecord kHeitiK = family(u"Heiti K");
constexpr DeviceFamilyRecord kHiragino = family(u"Hiragino Kaku Gothic ProN");

void* value(const DeviceFamilyRecord& record) {
    return const_cast<DeviceFamilyRecord*>(&record);
}

} // namespace

const char* mapFamilyToPostScriptName(std::string_view family, bool bold, bool italic) {
    int lo = 0, hi = int(std::size(kPostScriptNames));
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int order = family.compare(kPostScriptNames[mid].family);
        if (order == 0) return kPostScriptNames[mid].styles[(bold ? 1 : 0) + (italic ? 2 : 0)];
        if (order < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

std::string_view mapFamilyOrKeep(std::string_view family, bool bold, bool italic) {
    const char* name = mapFamilyToPostScriptName(family, bold, italic);
    return name ? std::string_view(name) : family;
}

::fonts::FontSource* openDeviceFont(::fonts::FontAllocator* allocator, int32_t* err,
                                    const DeviceFontQuery& query) {
    if (failed(err)) return nullptr;
    std::string name;
    if (!query.name || !toUtf8(query.name, query.length, &name)) {
        ::fonts::setFontError(err, kDeviceFontBadName);
        return nullptr;
    }
    std::shared_ptr<hostcg::Font> font = hostcg::Font::createWithFontName(name);
    if (!font) {
        ::fonts::setFontError(err, kDeviceFontNotFound);
        return nullptr;
    }
    std::vector<uint32_t> tags = font->copyTableTags();
    if (std::find(tags.begin(), tags.end(), kCffTag) == tags.end() &&
        std::find(tags.begin(), tags.end(), kGlyfTag) == tags.end()) {
        ::fonts::setFontError(err, kDeviceFontNoOutlines);
        return nullptr;
    }
    auto* source = ::fonts::fontAllocZeroed<::fonts::FontSource>(
        allocator, err, ::fonts::FontErrorCode(kDeviceFontStreamNoMemory));
    if (!source) return nullptr;
    auto* stream = new (std::nothrow) DeviceStream{std::move(name), nullptr};
    if (!stream) {
        ::fonts::fontFree(allocator, source);
        ::fonts::setFontError(err, kDeviceFontStreamNoMemory);
        return nullptr;
    }
    source->sourceId = 1;
    source->tableData = copyDeviceFontTable;
    source->hasTable = hasDeviceFontTable;
    source->tableLength = deviceFontTableLength;
    source->openTable = ::fonts::openSourceTable;
    source->releaseData = releaseDeviceFontTables;
    source->destroy = destroyDeviceFontStream;
    source->allocator = allocator;
    source->platformData = stream;
    source->createPlatformFont = createDevicePlatformFont;
    return source;
}

bool deviceCGFont(::fonts::FontSource* source, std::shared_ptr<hostcg::Font>* out) {
    DeviceStream* stream = streamOf(source);
    if (!stream || !out) return false;
    std::shared_ptr<hostcg::Font> font = hostcg::Font::createWithFontName(stream->name);
    if (!font) return false;
    *out = std::move(font);
    return true;
}

const std::shared_ptr<hostcg::Font>* platformFontOf(void* platformFont) {
    return static_cast<const std::shared_ptr<hostcg::Font>*>(platformFont);
}

void releasePlatformFont(void* platformFont) {
    delete static_cast<std::shared_ptr<hostcg::Font>*>(platformFont);
}

struct DeviceFontSet::Entry {
    std::u16string asked; // the name asked for
    std::u16string name;  // the name opened
    bool bold;
    bool italic;
    ::fonts::FontSource* stream;
    ::fonts::FontFace* face;
    Entry* next;
};

DeviceFontSet::DeviceFontSet(::fonts::FontAllocator* allocator, int32_t* err, void* user)
    : allocator_(allocator), user_(user) {
    (void)err;
}

DeviceFontSet::~DeviceFontSet() {
    while (Entry* e = faces_) {
        faces_ = e->next;
        ::fonts::destroyFontFace(e->face);
        ::fonts::destroyFontSource(e->stream);
        delete e;
    }
}

::fonts::FontFace* DeviceFontSet::openDeviceFace(int32_t* err, const DeviceFontQuery& asked) {
    if (failed(err) || !asked.name) return nullptr;
    std::u16string askedName(asked.name, asked.length);
    for (Entry* e = faces_; e; e = e->next)
        if (e->asked == askedName && e->bold == asked.bold && e->italic == asked.italic) return e->face;
    std::u16string name = askedName;
    bool mapped = false;
    if (name.size() <= 31 && std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 128; })) {
        std::string ascii(name.begin(), name.end());
        if (const char* postScript = mapFamilyToPostScriptName(ascii, asked.bold, asked.italic)) {
            name.assign(postScript, postScript + std::strlen(postScript));
            mapped = true;
        }
    }
    // Another installed family's style opens its own face where it has one
    // (DejaVu Sans bold is DejaVuSans-Bold), not the regular face drawn in
    // synthetic bold.
    std::string family;
    if (!mapped && (asked.bold || asked.italic) && toUtf8(name.data(), uint32_t(name.size()), &family))
        if (std::optional<std::string> styled =
                hostcg::Font::fontNameForStyle(family, asked.bold, asked.italic))
            name.assign(styled->begin(), styled->end());
    for (Entry* e = faces_; e; e = e->next)
        if (e->name == name && e->bold == asked.bold && e->italic == asked.italic) return e->face;
    DeviceFontQuery query{name.data(), uint32_t(name.size()), asked.bold, asked.italic};
    ::fonts::FontSource* stream = openDeviceFont(allocator_, err, query);
    if (!stream) return nullptr;
    // The face learns the style asked for, so a family without that style
    // is marked for synthetic bold or italic.
    const ::fonts::FaceOptions options{reinterpret_cast<const uint16_t*>(name.data()), uint32_t(name.size()),
                                       asked.bold ? 1 : 0, asked.italic ? 1 : 0};
    ::fonts::FontFace* face = ::fonts::createFontFace(allocator_, err, stream, 0, &options);
    if (!face || failed(err)) {
        ::fonts::destroyFontFace(face);
        ::fonts::destroyFontSource(stream);
        return nullptr;
    }
    auto* entry = new (std::nothrow)
        Entry{std::move(askedName), std::move(name), asked.bold, asked.italic, stream, face, faces_};
    if (!entry) {
        ::fonts::destroyFontFace(face);
        ::fonts::destroyFontSource(stream);
        ::fonts::setFontError(err, kDeviceFontEntryNoMemory);
        return nullptr;
    }
    faces_ = entry;
    return face;
}

void DeviceFontSet::purgeFaceCaches() {
    for (Entry* e = faces_; e; e = e->next) ::fonts::purgeFaceTableData(e->face);
}

int32_t DeviceFontSet::openFaceCount() const {
    int32_t n = 0;
    for (Entry* e = faces_; e; e = e->next) ++n;
    return n;
}

::fonts::FontFace* DeviceFontSet::resolve(const char16_t* name, uint32_t length, bool bold, bool italic,
                                          int32_t* err) {
    if (!name || length == 0 || !err) return nullptr;
    return openDeviceFace(err, DeviceFontQuery{name, length, bold, italic});
}

::fonts::FontFace* DeviceFontSet::faceForValue(void* value, int32_t* err) {
    const auto* record = static_cast<const DeviceFamilyRecord*>(value);
    if (!record) return nullptr;
    return openDeviceFace(err, DeviceFontQuery{record->characters, record->length, false, false});
}

bool DeviceFontSet::isDeviceFace(const ::fonts::FontFace* face) const {
    for (Entry* e = faces_; e; e = e->next)
        if (e->face == face) return true;
    return false;
}

namespace {

// The character groups of the fallback chains, each named by code points
// of its blocks: the registry's classification of code points decides
// which of its groups they fall in (a chain's group may span several).
struct ChainGroup {
    std::initializer_list<uint32_t> blocks;
};
const ChainGroup kLatin{{0x41}};
const ChainGroup kGreek{{0x391}};
const ChainGroup kCyrillic{{0x410}};
const ChainGroup kHebrew{{0x5D0}};
const ChainGroup kArabic{{0x627}};
const ChainGroup kThai{{0xE01}};
const ChainGroup kLao{{0xE81}};
const ChainGroup kPunctuation{{0x2010, 0x2E00}};
const ChainGroup kLetterlike{{0x2070, 0x2100, 0x2150}};
// Arrows, technical symbols, box drawing, shapes, dingbats, other symbols.
const ChainGroup kSymbols{{0x2190, 0x2300, 0x2500, 0x25A0, 0x2600, 0x2700}};
const ChainGroup kMathematics{{0x2200, 0x27C0, 0x2980}};
const ChainGroup kOcr{{0x2440}};
const ChainGroup kEnclosed{{0x2460, 0x3200, 0x3300}};
const ChainGroup kCjkRadicals{{0x2E80}};
const ChainGroup kKangxi{{0x2F00}};
const ChainGroup kCjkPunctuation{{0x3000, 0xFE30, 0xFE50, 0xFF01}};
const ChainGroup kKana{{0x3041, 0x30A1}};
const ChainGroup kBopomofo{{0x3105}};
const ChainGroup kKanbun{{0x3190}};
const ChainGroup kIdeographs{{0x4E00, 0x3400, 0xF900}};
const ChainGroup kAstralIdeographs{{0x20000}};

} // namespace

void DeviceFontSet::fileFallbackChains(::fonts::FallbackRegistry* registry, int32_t* err) {
    if (!registry || failed(err)) return;
    using ::fonts::parseLocale;
    const ::fonts::LocaleRecord* root = parseLocale("", 0);
    const ::fonts::LocaleRecord* hongKong = parseLocale("zh_HK", 5);
    const ::fonts::LocaleRecord* taiwan = parseLocale("zh_TW", 5);
    const ::fonts::LocaleRecord* macao = parseLocale("zh_MO", 5);
    const ::fonts::LocaleRecord* china = parseLocale("zh_CN", 5);
    const ::fonts::LocaleRecord* japan = parseLocale("ja", 2);
    const ::fonts::LocaleRecord* korea = parseLocale("ko", 2);
    auto script = [&](int32_t code, std::initializer_list<const DeviceFamilyRecord*> families) {
        for (const DeviceFamilyRecord* f : families) registry->addForScript(code, root, value(*f), err);
    };
    auto group = [&](const ChainGroup& chain, const ::fonts::LocaleRecord* locale,
                     std::initializer_list<const DeviceFamilyRecord*> families) {
        std::vector<int32_t> codes;
        for (uint32_t c : chain.blocks) {
            int32_t code = ::fonts::characterGroup(c);
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
        }
        for (int32_t code : codes)
            for (const DeviceFamilyRecord* f : families) registry->addForGroup(code, locale, value(*f), err);
    };
    for (int32_t code : {int32_t(::fonts::kScriptArabic), 13, 20, int32_t(::fonts::kScriptHebrew),
                         int32_t(::fonts::kScriptLatin)})
        script(code, {&kTimes});
    script(::fonts::kScriptHangul, {&kAppleGothic, &kTimes});
    for (int32_t code : {2, 17}) script(code, {&kArialUnicode}); // Armenian, Georgian
    script(60, {&kThonburi, &kArialUnicode});                    // Thai
    script(34, {&kArialUnicode});                                // Lao

    for (const ChainGroup* chain : {&kLatin, &kGreek, &kCyrillic, &kHebrew, &kArabic})
        group(*chain, root, {&kTimes});
    group(kThai, root, {&kThonburi, &kArialUnicode});
    group(kLao, root, {&kArialUnicode});
    for (const ChainGroup* chain : {&kMathematics, &kSymbols}) group(*chain, root, {&kTimes});

    for (const ChainGroup* chain : {&kPunctuation, &kLetterlike, &kSymbols, &kMathematics, &kEnclosed, &kKana,
                                    &kCjkPunctuation, &kIdeographs, &kAstralIdeographs, &kCjkRadicals}) {
        for (const ::fonts::LocaleRecord* chinese : {hongKong, taiwan, macao})
            group(*chain, chinese, {&kHeitiTC});
        group(*chain, china, {&kHeitiSC});
        group(*chain, japan, {&kHiragino, &kHeitiJ});
        group(*chain, korea, {&kAppleGothic, &kHeitiK});
        group(*chain, root, {&kTimes, &kHeitiTC, &kHeitiSC, &kHiragino});
    }
    group(kBopomofo, china, {&kHeitiSC});
    group(kBopomofo, root, {&kHeitiTC});
    for (const ChainGroup* chain : {&kKanbun, &kKangxi}) group(*chain, root, {&kHiragino});
    for (const ChainGroup* chain :
         {&kArabic, &kOcr, &kLetterlike, &kPunctuation, &kMathematics, &kSymbols, &kEnclosed})
        group(*chain, root, {&kArialUnicode});
}

TextEngineFontSet* makeDeviceFontSet(::fonts::FontAllocator* allocator, int32_t* err) {
    auto* set = new (std::nothrow) DeviceFontSet(allocator, err, nullptr);
    if (!set) ::fonts::setFontError(err, kDeviceFontSetNoMemory);
    return set;
}

} // namespace player::richtext
