// The text engine's context: one per platform globals. It supplies the
// engines' allocator (over the memory manager's fixed allocator) and option
// switches, owns the device font set, the font fallback registry and the
// built-in fallback font, serialises engine work behind the text engine
// lock, purges font table data when the heap asks for memory, and is the
// font engine of the display floor's engine fonts (tag 91), over faces and
// the font engine's glyph scaler.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/OOMCallback.h"
#include "player/display/CharacterRecord.h"
#include "player/fonts/engine/FontAllocator.h"
#include "player/fonts/engine/ScanConverter.h"

namespace fonts {
struct FallbackRegistry;
struct FontFace;
struct FontSource;
} // namespace fonts

namespace player {

class CTGlobals;
class ScriptPlayer;

// Where a text engine error is raised: the calling script's own domain
// (the display host of its player raises errors of its classes).
class TextEngineErrorTarget {
public:
    virtual ~TextEngineErrorTarget() = default;
    // Raises a script error of class Error with the id and no arguments.
    virtual void raiseScriptError(int32_t id) = 0;
};

// The target of a caller running script: throws the display floor's
// script error, which the player core turns into an Error of the calling
// script's own domain.
TextEngineErrorTarget* scriptCallerErrors();

// Script error ids of the text engine.
constexpr int32_t kTextEngineOutOfMemory = 1000;
constexpr int32_t kTextEngineFailure = 2161;

// Nothing for kind 0; error 1000 for kind 1 (out of memory), 2161 for any
// other kind, raised in the caller's target.
void raiseTextEngineError(int32_t code, TextEngineErrorTarget* caller);

// The device font set as the context reaches it: the system's fonts by the
// name and style of a font description, their table data, and the fallback
// chains they give the registry.
class TextEngineFontSet {
public:
    virtual ~TextEngineFontSet() = default;
    // The face of the device font of that name (UTF-16 units) and style,
    // which the set keeps; null when there is none (err may tell why).
    virtual ::fonts::FontFace* resolve(const char16_t* name, uint32_t length, bool bold, bool italic,
                                       int32_t* err) = 0;
    // Lets every cached face give back its table data.
    virtual void purgeTableData() = 0;
    // Files the per-locale fallback chains of the device fonts.
    virtual void buildFallbackChains(::fonts::FallbackRegistry* registry, int32_t* err) = 0;
    // The face of a value the set filed in the registry (null for none).
    virtual ::fonts::FontFace* faceForValue(void* value, int32_t* err) = 0;
    // True for the faces the set made (device faces).
    virtual bool isDeviceFace(const ::fonts::FontFace* face) const = 0;
};
// Makes the device font set with the context's allocator (null with an
// error code: the context then fails to be made).
using TextEngineFontSetFactory = TextEngineFontSet* (*)(::fonts::FontAllocator* allocator, int32_t* err);
// The factory of every later context; without one the context has an empty
// font set.
void setTextEngineFontSetFactory(TextEngineFontSetFactory factory);

// A holder of the text engine lock: held or not.
struct TextEngineLock {
    CTGlobals* globals = nullptr;
    bool held = false;
    // Takes the lock; with tryOnly, returns unheld when it is busy.
    bool acquire(bool tryOnly);
    void release();
};

// Holds the text engine lock for a scope.
class TextEngineLockScope {
public:
    explicit TextEngineLockScope(CTGlobals* globals) : lock_{globals, false} { lock_.acquire(false); }
    ~TextEngineLockScope() { lock_.release(); }
    TextEngineLockScope(const TextEngineLockScope&) = delete;
    TextEngineLockScope& operator=(const TextEngineLockScope&) = delete;

private:
    TextEngineLock lock_;
};

// The engine allocator of the context: blocks from the fixed allocator,
// and the four option switches.
struct TextEngineAllocator : ::fonts::FontAllocator {
    int32_t switches[4] = {1, 1, 1, 1};
    TextEngineAllocator();
};

class TextEngineContext : public FontEngine {
public:
    ~TextEngineContext() override;

    // The built-in fallback font's face, opened on first use (a failure is
    // raised in caller).
    ::fonts::FontFace* fallbackFace(TextEngineErrorTarget* caller);
    // Its font definition (an engine font of tag 91), made with the face.
    CharacterRecord* fallbackFont() const { return fallbackFont_; }

    ::fonts::FontAllocator* allocator() { return &allocator_; }
    TextEngineFontSet* fontSet() const { return fontSet_; }
    ::fonts::FallbackRegistry* fallbackRegistry() const { return registry_; }
    CTGlobals* globals() const { return globals_; }

    // Adds the content file that defined face's font to owners, unless the
    // face is a device face or the file is already there.
    void rememberFontOwner(std::vector<ScriptPlayer*>& owners, ::fonts::FontFace* face) const;

    // ---- the font engine of engine fonts
    void* openFontData(const uint8_t* data, size_t length) override;
    void* createFont(void* source) override;
    void* createScaler(void* font, uint16_t& glyphCount) override;
    void setScalerMode(void* scaler, int32_t mode) override;
    int32_t glyphForCode(void* font, uint32_t code, uint16_t& glyph) override;
    int32_t glyphOutline(void* scaler, uint16_t glyph, const int32_t matrix[6],
                         std::vector<int32_t>& out) override;
    void setScalerOptions(void* scaler, int32_t first, int32_t second) override;
    int32_t renderGlyph(void* scaler, uint16_t glyph, const int32_t matrix[6]) override;
    bool copyRenderedImage(void* scaler, EngineGlyphImage& out) override;
    bool syntheticItalic(void* font) override;
    void destroyScaler(void* scaler) override;
    void destroyFont(void* font) override;
    void releaseSource(void* source) override;
    void lockBusy() override;
    void unlockBusy() override;
    // The image the last renderGlyph of the scaler made (null before one).
    const ::fonts::GlyphBitmap* renderedBitmap(void* scaler) const;
    // An engine font over a face the caller keeps (for font definitions of
    // faces the context did not open).
    void* fontForFace(::fonts::FontFace* face);
    // The face behind an engine font of this context (null for null).
    static ::fonts::FontFace* faceOfFont(void* font);

private:
    friend TextEngineContext* getTextEngineContext(CTGlobals* globals, TextEngineErrorTarget* caller);
    TextEngineContext() = default;
    // Creation steps 2 to 5; an error code, 0 for none.
    int32_t init(CTGlobals* globals);

    class StatusHook : public HXgc::OOMCallback {
    public:
        TextEngineContext* context = nullptr;
        void memoryStatusChange(int32_t from, int32_t to) override;
    };

    TextEngineAllocator allocator_;
    CTGlobals* globals_ = nullptr;
    TextEngineFontSet* fontSet_ = nullptr;
    ::fonts::FallbackRegistry* registry_ = nullptr;
    ::fonts::FontSource* fallbackSource_ = nullptr;
    ::fonts::FontFace* fallbackFace_ = nullptr;
    void* fallbackEngineFont_ = nullptr;
    CharacterRecord* fallbackFont_ = nullptr;
    StatusHook statusHook_;
    bool hookRegistered_ = false;
};

// The context of the globals, made on first use on the main thread; null
// (with the error raised in caller) when it cannot be made, and the next
// call tries again.
TextEngineContext* getTextEngineContext(CTGlobals* globals, TextEngineErrorTarget* caller);

// Adds an offset (dx, dy) turned by quarter turns to (x, y).
void rotateOffset(int32_t x, int32_t y, int32_t turns, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY);

// Destroys and frees a font definition made for an engine face (null allowed).
void freeFontDefinition(CharacterRecord* definition);

} // namespace player
