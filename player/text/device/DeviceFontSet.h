// The device font set: the bridge through which the font engine reads the
// device's installed fonts. It opens a device font by name through the
// graphics framework, serves its sfnt tables to the engine as a font
// source, keeps the faces it has opened, maps family names to PostScript
// names, and files the fallback families of each script and character
// group in the engine's fallback registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "player/fonts/glyphs/TextEngineContext.h"

namespace fonts {
struct FallbackRegistry;
struct FontFace;
struct FontSource;
} // namespace fonts

namespace hostcg {
class Font;
}

namespace player::richtext {

// Engine error codes of the device font set.
enum DeviceFontError : int32_t {
    kDeviceFontBadName = 0xE93C10,
    kDeviceFontNotFound = 0xEF3C10,
    kDeviceFontNoOutlines = 0x1083C07,
    kDeviceFontLost = 0x303C10,
    kDeviceFontStreamNoMemory = 0x10F3C01,
    kDeviceFontTableNoMemory = 0x563C01,
    kDeviceFontNameMapNoMemory = 0x243D01,
    kDeviceFontSetNoMemory = 0x251C01,
    kDeviceFontEntryNoMemory = 0x651C01,
    kDeviceFontEntryNameNoMemory = 0x701C01,
};

// The PostScript name of a family's style among the device's known
// families (a case-sensitive match of the whole name); null when the
// family is not known or has no font of that style.
const char* mapFamilyToPostScriptName(std::string_view family, bool bold, bool italic);
// The PostScript name, or the family itself when there is none.
std::string_view mapFamilyOrKeep(std::string_view family, bool bold, bool italic);

// A device font asked for by UTF-16 name and style.
struct DeviceFontQuery {
    const char16_t* name = nullptr;
    uint32_t length = 0;
    bool bold = false;
    bool italic = false;
};

// A font source (source id 1) over the device font of that name, or null
// with an error code: kDeviceFontBadName for a name that is not valid
// UTF-16, kDeviceFontNotFound when the device has no such font,
// kDeviceFontNoOutlines for a font without CFF or TrueType outlines.
// Nothing happens when err already holds an error.
::fonts::FontSource* openDeviceFont(::fonts::FontAllocator* allocator, int32_t* err,
                                    const DeviceFontQuery& query);
// The graphics font of a device source's name (false, out untouched, for
// another source or when the font is gone).
bool deviceCGFont(::fonts::FontSource* source, std::shared_ptr<hostcg::Font>* out);
// The graphics font behind a platform font object handed out by a device
// source's createPlatformFont, and its release.
const std::shared_ptr<hostcg::Font>* platformFontOf(void* platformFont);
void releasePlatformFont(void* platformFont);

// A family name as the fallback registry keeps it.
struct DeviceFamilyRecord {
    const char16_t* characters;
    uint32_t length;
};

class DeviceFontSet : public TextEngineFontSet {
public:
    DeviceFontSet(::fonts::FontAllocator* allocator, int32_t* err, void* user);
    ~DeviceFontSet() override;
    DeviceFontSet(const DeviceFontSet&) = delete;
    DeviceFontSet& operator=(const DeviceFontSet&) = delete;

    // The face of the query: a known family's style opens under its
    // PostScript name (names of at most 31 ASCII units); a face opened
    // before for the same name and style is handed back. Null with the
    // error in err; a failed open leaves nothing behind.
    ::fonts::FontFace* openDeviceFace(int32_t* err, const DeviceFontQuery& query);
    // Every face gives back its cached table data; the faces stay open.
    void purgeFaceCaches();
    // The fallback families of every script and character group, by locale.
    static void fileFallbackChains(::fonts::FallbackRegistry* registry, int32_t* err);

    void* user() const { return user_; }
    // The faces opened so far (for the tests of the cache).
    int32_t openFaceCount() const;

    // TextEngineFontSet
    ::fonts::FontFace* resolve(const char16_t* name, uint32_t length, bool bold, bool italic,
                               int32_t* err) override;
    void purgeTableData() override { purgeFaceCaches(); }
    void buildFallbackChains(::fonts::FallbackRegistry* registry, int32_t* err) override {
        fileFallbackChains(registry, err);
    }
    ::fonts::FontFace* faceForValue(void* value, int32_t* err) override;
    bool isDeviceFace(const ::fonts::FontFace* face) const override;

private:
    struct Entry;
    ::fonts::FontAllocator* allocator_;
    void* user_;
    Entry* faces_ = nullptr;
};

// The text engine context's factory of the device font set.
TextEngineFontSet* makeDeviceFontSet(::fonts::FontAllocator* allocator, int32_t* err);

} // namespace player::richtext
