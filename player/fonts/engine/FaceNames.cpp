// The face's queries of its name table: the family names and the
// font-compiler quirk test.
#include <cstring>
#include <string_view>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/NameTable.h"

namespace fonts {
namespace {

constexpr uint32_t kFamilyNameId = 1;
constexpr uint32_t kVersionNameId = 5;
constexpr uint32_t kFamilyNameCapacity = 512;

struct FamilyWalk {
    int32_t* err;
    FontFace* face;
    FamilyNameSink* sink;
    // The record delivered first: the first of the walk with its ids.
    int32_t rememberedEncoding;
    bool rememberedSeen;
    bool delivered;
};

int32_t deliverFamilyName(FamilyWalk* w, const uint8_t* string, uint32_t length, bool macRoman) {
    uint16_t name[kFamilyNameCapacity];
    uint32_t units = decodeNameString(string, length, macRoman, name, kFamilyNameCapacity);
    if (units > kFamilyNameCapacity) return 1;
    w->delivered = true;
    int32_t answer =
        w->sink->deliver(w->sink, name, units, w->face->macStyle & 1, (w->face->macStyle >> 1) & 1);
    if (answer != 0 && answer != 1) {
        setFontError(w->err, FontErrorCode::FaceFamilySinkAnswer);
        return 1;
    }
    return answer;
}

int32_t visitFamilyRecord(uint32_t platformId, uint32_t encodingId, uint32_t languageId, uint32_t,
                          const uint8_t* string, uint32_t length, void* context) {
    auto* w = static_cast<FamilyWalk*>(context);
    if (platformId != 3 || encodingId > 1) return 1;
    if (!w->rememberedSeen && int32_t(encodingId) == w->rememberedEncoding && languageId == 0x409) {
        w->rememberedSeen = true;
        return 1;
    }
    return deliverFamilyName(w, string, length, false);
}

// Form A: "OTF…;PS…;Core 1.0.2x" or "…1.0.3x".
bool quirkFormA(std::string_view text) {
    if (text.size() <= 3 || text.substr(0, 3) != "OTF" || text[3] == ';') return false;
    size_t semi = text.find(';', 4);
    if (semi == std::string_view::npos || text.substr(semi + 1, 2) != "PS") return false;
    size_t after = semi + 3;
    if (after >= text.size() || text[after] == ';') return false;
    size_t next = text.find(';', after);
    if (next == std::string_view::npos) return false;
    std::string_view core = "Core 1.0.";
    if (text.substr(next + 1, core.size()) != core) return false;
    size_t digits = next + 1 + core.size();
    if (digits + 2 > text.size()) return false;
    char first = text[digits], second = text[digits + 1];
    return (first == '2' || first == '3') && second >= '0' && second <= '9';
}

// Form B: "…Core…;typlex.lib…".
bool quirkFormB(std::string_view text) {
    size_t core = text.find("Core");
    if (core == std::string_view::npos || core + 4 >= text.size()) return false;
    size_t semi = text.find(';', core + 4);
    if (semi == std::string_view::npos) return false;
    std::string_view library = "typlex.lib";
    return text.substr(semi + 1, library.size()) == library && semi + 1 + library.size() < text.size();
}

} // namespace

int32_t faceEnumerateFamilyNames(int32_t* err, FontFace* face, FamilyNameSink* sink) {
    TableStream* name = face->tables[FaceTableName];
    if (!name) return 1;
    NameTableLock lock;
    if (!lockNameTable(name, err, &lock)) return 1;
    FamilyWalk walk{err, face, sink, -1, false, false};
    uint32_t length = 0;
    const uint8_t* first = findNameRecord(&lock, err, 3, 1, 0x409, kFamilyNameId, &length);
    walk.rememberedEncoding = 1;
    if (!first) {
        first = findNameRecord(&lock, err, 3, 0, 0x409, kFamilyNameId, &length);
        walk.rememberedEncoding = 0;
    }
    if (!first) walk.rememberedEncoding = -1;
    if (first) {
        if (deliverFamilyName(&walk, first, length, false) == 0) {
            unlockNameTable(&lock);
            return 0;
        }
    }
    int32_t result = forEachNameRecord(err, &lock, kFamilyNameId, visitFamilyRecord, &walk);
    if (result == 1 && !walk.delivered) {
        const uint8_t* mac = findNameRecord(&lock, err, 1, 0, 0, kFamilyNameId, &length);
        if (mac) result = deliverFamilyName(&walk, mac, length, true);
    }
    unlockNameTable(&lock);
    return result;
}

int32_t isFontCompilerQuirkFont(FontFace* face) {
    if (face->quirkState != -1) return face->quirkState;
    int32_t answer = 0;
    TableStream* name = face->tables[FaceTableName];
    int32_t local = 0;
    NameTableLock lock;
    if (name && lockNameTable(name, &local, &lock)) {
        uint32_t length = 0;
        const uint8_t* version = findNameRecord(&lock, &local, 1, 0, 0, kVersionNameId, &length);
        if (version && length >= 16) {
            auto* copy = static_cast<char*>(face->allocator->alloc(face->allocator, length + 1));
            if (copy) {
                std::memcpy(copy, version, length);
                copy[length] = 0;
                // The text ends at its first zero byte, as a C string does.
                std::string_view text(copy);
                answer = quirkFormA(text) || quirkFormB(text);
                fontFree(face->allocator, copy);
            }
        }
        unlockNameTable(&lock);
    }
    face->quirkState = answer;
    return answer;
}

} // namespace fonts
