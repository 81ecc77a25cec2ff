// The font tags: embedded fonts of four forms, their separate name and style
// information and their alignment zones, each indexed by name and style in
// the file's font tables; and the lookup that falls back over style
// variants, imported files and registered font classes.
#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/display/CharacterRecord.h"
#include "player/foundation/ContentVersions.h"

namespace player {

namespace {
constexpr uint16_t kFontForm1 = 10;
constexpr uint16_t kFontInfoTag = 13;
constexpr uint16_t kFontForm2 = 48;
constexpr uint16_t kFontInfo2Tag = 62;
constexpr uint16_t kFontForm3 = 75;
constexpr uint8_t kForm4HasData = 0x04;
constexpr uint8_t kInfoSmallText = 0x20;
constexpr uint8_t kInfoEncoding = 0x40;
constexpr uint8_t kStyleBase = 32;
constexpr uint8_t kStyleSmall = 0x40;
// Imports nest rarely; a cycle of damaged imports ends here.
constexpr int32_t kMaxFindDepth = 16;

bool isForm2Or3(const CharacterRecord* r) {
    return r->definitionCode == kFontForm2 || r->definitionCode == kFontForm3;
}

// The name with the terminating zeros some writers store.
std::string trimmedName(const uint8_t* p, size_t n) {
    std::string name(reinterpret_cast<const char*>(p), n);
    while (!name.empty() && name.back() == '\0') name.pop_back();
    return name;
}

} // namespace

void ScriptThread::defineFont1() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kFontChar;
    record->definitionCode = record->tagCode = kFontForm1;
    record->csmHint = 1;
    if (!reader_.checkOffsetTable(0, 0)) {
        contentError();
        return;
    }
    takeTagData(record);
    record->fontData = static_cast<const uint8_t*>(record->data);
    record->fontDataLength = record->dataLength > 0 ? size_t(record->dataLength) : 0;
}

void ScriptThread::defineFont(uint16_t code) {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kFontChar;
    record->definitionCode = record->tagCode = code;
    record->csmHint = 1;
    takeTagData(record);
    if (reader_.bytesLeftInTag() < 2) {
        contentError();
        return;
    }
    record->fontFlags = reader_.readU8();
    record->language = reader_.readU8();
    if (contentVersion() < contentversion::kFontLanguageField)
        record->language = (record->fontFlags & CharacterRecord::kFontEncoding) ? 2 : 1;
    else if (record->language == 0)
        record->language = 1;
    const int32_t nameAt = reader_.position();
    registerFontName(record, 0);
    if (host_->contentError()) return;
    const uint16_t count = tagU16();
    if (reader_.overflow()) return;
    record->glyphCount = count;
    record->nameOffset = reader_.position() - nameAt;
    if (!reader_.checkOffsetTable(count, record->fontFlags)) {
        contentError();
        return;
    }
    record->fontData = reader_.current();
    record->fontDataLength = size_t(reader_.bytesLeftInTag());
    record->glyphBounds.clear();
    record->kerning.clear();
    if (!(record->fontFlags & CharacterRecord::kFontLayout)) return;

    const int32_t m = record->codeTableOffset();
    if (m < 0 || uint32_t(m) > record->fontDataLength || record->fontDataLength > size_t(reader_.size())) {
        contentError();
        return;
    }
    const bool wideCodes = record->fontFlags & CharacterRecord::kWideCodes;
    const int32_t length = int32_t(record->fontDataLength);
    TagReader layout;
    layout.attach(record->fontData, 0, length, length);
    const int64_t skip = int64_t(m) + int64_t(count) * (wideCodes ? 2 : 1) + int64_t(count) * 2 + 6;
    if (skip > length) return;
    layout.setPosition(int32_t(skip));
    record->glyphBounds.reserve(count);
    for (uint32_t i = 0; i < count && layout.bytesLeftInTag() > 0; ++i) {
        SRECT box;
        layout.readRect(box);
        if (layout.overflow()) break;
        record->glyphBounds.push_back(box);
    }
    if (layout.overflow() || layout.bytesLeftInTag() < 2) return;
    const uint16_t pairs = layout.readU16();
    const int32_t entry = wideCodes ? 6 : 4;
    record->kerning.reserve(pairs);
    for (uint32_t i = 0; i < pairs; ++i) {
        if (layout.bytesLeftInTag() < entry) break;
        const uint32_t first = wideCodes ? layout.readU16() : layout.readU8();
        const uint32_t second = wideCodes ? layout.readU16() : layout.readU8();
        record->kerning[first << 16 | second] = layout.readS16();
    }
}

void ScriptThread::defineFont4() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kFontChar;
    record->definitionCode = record->tagCode = CharacterRecord::kCompactFontTag;
    record->form4 = 1;
    record->csmHint = 1;
    takeTagData(record);
    record->fontFlags = tagU8();
    // The name ends with a zero inside the tag; one without its terminator
    // there is damaged content.
    const uint8_t* name = reader_.current();
    const int32_t left = reader_.bytesLeftInTag();
    const void* end = name && left > 0 ? std::memchr(name, 0, size_t(left)) : nullptr;
    if (reader_.overflow() || !end) {
        contentError();
        return;
    }
    const size_t nameLength = size_t(static_cast<const uint8_t*>(end) - name);
    record->form4Name.assign(reinterpret_cast<const char*>(name), nameLength);
    reader_.setPosition(reader_.position() + int32_t(nameLength) + 1);
    std::string key(1, char((record->fontFlags & 3) | 0x20));
    key += record->form4Name;
    owner_->fontTable(true).emplace(std::move(key), record);
    if (record->fontFlags & kForm4HasData) {
        record->fontData = reader_.current();
        record->fontDataLength = record->fontData ? size_t(reader_.bytesLeftInTag()) : 0;
    }
    record->engine = host_->fontEngine();
}

void ScriptThread::defineFontInfo(uint16_t code) {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->findCharacter(id);
    if (!record || record->kind != kFontChar) return;
    // The first information stays the font's: a later tag only adds its
    // name, and the code that says how to read the body stays the body's.
    if (!record->fontInfo) {
        if (reader_.pastTagEnd()) {
            reader_.setOverflow();
            return;
        }
        record->fontInfo = reader_.current();
        record->fontInfoLength = record->fontInfo ? reader_.bytesLeftInTag() : 0;
        record->infoCode = code;
    }
    registerFontName(record, code);
}

void ScriptThread::registerFontName(CharacterRecord* font, uint16_t infoCode) {
    if (reader_.bytesLeftInTag() < 1) {
        contentError();
        return;
    }
    const uint8_t n = reader_.readU8();
    const uint8_t* name = reader_.current();
    if (reader_.bytesLeftInTag() < n || (n && !name)) {
        contentError();
        return;
    }
    reader_.setPosition(reader_.position() + n);
    uint8_t bits;
    if (isForm2Or3(font)) {
        bits = font->fontFlags & 0x43;
    } else {
        const uint8_t info = tagU8();
        if (infoCode == kFontInfo2Tag)
            font->language = tagU8();
        else if (infoCode == kFontInfoTag)
            font->language = (info & kInfoEncoding) ? 2 : 1;
        bits = uint8_t(((info & kInfoSmallText) ? kStyleSmall : 0) | ((info >> 1) & 3));
        if (reader_.overflow()) return;
    }
    std::string key(1, char(kStyleBase + bits));
    key += trimmedName(name, n);
    owner_->fontTable(false).emplace(std::move(key), font);
}

void ScriptThread::defineFontAlignZones() {
    const uint16_t id = tagU16();
    CharacterRecord* font = reader_.overflow() ? nullptr : owner_->findCharacter(id);
    if (!font || font->kind != kFontChar) return;
    const uint8_t flags = tagU8();
    if (reader_.overflow()) return;
    font->csmHint = flags >> 6;
    if (font->hasZones || font->glyphCount == 0) return;
    const int32_t m = font->codeTableOffset();
    if (m < 0 || uint32_t(m) > font->fontDataLength) {
        contentError();
        return;
    }
    const bool wideCodes = font->fontFlags & CharacterRecord::kWideCodes;
    auto withdraw = [&] {
        font->zones.clear();
        font->hasZones = 0;
        font->fontData = nullptr;
        font->fontDataLength = 0;
        font->glyphCount = 0;
        contentError();
    };
    font->zones.reserve(font->glyphCount);
    for (uint32_t i = 0; i < font->glyphCount; ++i) {
        const size_t at = size_t(m) + (wideCodes ? 2 * i : i);
        if (at + (wideCodes ? 2 : 1) > font->fontDataLength) return withdraw();
        const uint8_t* c = font->fontData + at;
        const uint16_t code = wideCodes ? bytes::loadLe16(c) : c[0];
        CharacterRecord::FontZone zone;
        if (reader_.bytesLeftInTag() < 1) return withdraw();
        const uint8_t zoneCount = reader_.readU8();
        // Each zone is two 16-bit values; the first two zones are kept.
        const int32_t bytes = 4 * zoneCount;
        if (reader_.bytesLeftInTag() < bytes + 1) return withdraw();
        const uint8_t* p = reader_.current();
        for (int32_t z = 0; z < 2 && z < zoneCount; ++z) {
            const uint32_t pair = bytes::loadLe32(p + 4 * z);
            zone.values[2 * z] = uint16_t(pair);
            zone.values[2 * z + 1] = uint16_t(pair >> 16);
        }
        reader_.setPosition(reader_.position() + bytes);
        zone.mask = reader_.readU8();
        font->zones[code] = zone;
    }
    font->hasZones = 1;
}

CharacterRecord* ScriptThread::findFont(const std::string& name, int32_t style, bool form4) {
    CharacterRecord* found = owner_ ? owner_->findFont(name, style, form4, 1) : nullptr;
    if (!found && enclosingPlayer && enclosingPlayer != owner_)
        found = enclosingPlayer->findFont(name, style, form4, 1);
    return found;
}

CharacterRecord* ScriptPlayer::findFont(const std::string& name, int32_t style, bool form4,
                                        int32_t fallback) {
    static const uint8_t kVariants[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 0, 1, 2}};
    static const char* const kStyleNames[4] = {"regular", "bold", "italic", "boldItalic"};
    const uint8_t* order = kVariants[style & 3];
    const int32_t small = style & kStyleSmall;
    const int32_t version = contentVersion();
    const int32_t tried = fallback == 1 && version >= contentversion::kFallbackFontStyles ? 4 : 1;
    auto& table = fontTable(form4);
    for (int32_t i = 0; i < tried; ++i) {
        std::string key(1, char(kStyleBase + (order[i] | small)));
        key += name;
        auto it = table.find(key);
        if (it != table.end()) return it->second;
    }
    if (findFontDepth_ >= kMaxFindDepth) return nullptr;
    struct Depth {
        int32_t& d;
        explicit Depth(int32_t& v) : d(++v) {}
        ~Depth() { --d; }
    } depth(findFontDepth_);
    if (version >= contentversion::kFontsOfImports)
        for (ScriptPlayer* imported : importedPlayers())
            if (imported && imported != this)
                if (CharacterRecord* r = imported->findFont(name, style & 0x43, form4, fallback)) return r;
    if (!usesQL3() || !host() || !host()->vmCore()) return nullptr;
    for (int32_t i = 0; i < 4; ++i) {
        const std::string className = name + " " + kStyleNames[order[i]];
        if (CharacterRecord* r = host()->registeredFont(this, className, form4)) return r;
        if (fallback != 1) break;
    }
    return nullptr;
}

CharacterRecord* ScriptPlayer::findFontByName(const std::string& name) {
    // Plain, bold, italic and both, each also as small text.
    static const uint8_t kStyles[8] = {0, 1, 2, 3, 0x40, 0x41, 0x42, 0x43};
    auto& table = fontTable(false);
    std::string& key = fontKey_;
    for (uint8_t style : kStyles) {
        key.assign(1, char(kStyleBase + style));
        key += name;
        auto it = table.find(key);
        if (it != table.end()) return it->second;
    }
    if (findFontDepth_ >= kMaxFindDepth) return nullptr;
    struct Depth {
        int32_t& d;
        explicit Depth(int32_t& v) : d(++v) {}
        ~Depth() { --d; }
    } depth(findFontDepth_);
    for (ScriptPlayer* imported : importedPlayers())
        if (imported && imported != this)
            if (CharacterRecord* r = imported->findFontByName(name)) return r;
    return nullptr;
}

void ScriptPlayer::forgetFont(const CharacterRecord* record) {
    for (auto* table : {&fonts_, &form4Fonts_})
        for (auto it = table->begin(); it != table->end();)
            it = it->second == record ? table->erase(it) : std::next(it);
}

} // namespace player
