// The text engine context: its creation and teardown, the allocator over
// the fixed allocator, the lock, the heap's status hook, the fallback face
// and the script errors of engine failures.
#include "player/fonts/glyphs/TextEngineContext.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gc/FixedHeap.h"
#include "gc/GCHeap.h"
#include "player/display/DisplayHost.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/layout/FallbackRegistry.h"
#include "player/foundation/CTGlobals.h"

namespace player {
namespace {

using ::fonts::FontAllocator;

std::atomic<TextEngineFontSetFactory> gFontSetFactory{nullptr};

// An empty font set: no device fonts, no chains.
class EmptyFontSet : public TextEngineFontSet {
public:
    ::fonts::FontFace* resolve(const char16_t*, uint32_t, bool, bool, int32_t*) override { return nullptr; }
    void purgeTableData() override {}
    void buildFallbackChains(::fonts::FallbackRegistry*, int32_t*) override {}
    ::fonts::FontFace* faceForValue(void*, int32_t*) override { return nullptr; }
    bool isDeviceFace(const ::fonts::FontFace*) const override { return false; }
};

// Blocks up to 2,032 bytes from the fixed allocator's size classes, larger
// ones from its page path; exhaustion aborts as the memory manager does.
void* fixedAlloc(FontAllocator*, size_t size) {
    HXgc::FixedHeap* heap = HXgc::FixedHeap::instance();
    return heap ? heap->allocate(size ? size : 1) : nullptr;
}

void fixedFree(FontAllocator*, void* block) {
    HXgc::FixedHeap* heap = HXgc::FixedHeap::instance();
    if (heap && block) heap->release(block);
}

void* fixedRealloc(FontAllocator* self, void* block, size_t size) {
    void* fresh = fixedAlloc(self, size);
    if (!fresh || !block) return fresh;
    void* start = nullptr;
    size_t oldSize = 0;
    if (!HXgc::FixedHeap::instance()->findAllocation(block, &start, &oldSize) || start != block) oldSize = 0;
    std::memcpy(fresh, block, std::min(oldSize, size));
    fixedFree(self, block);
    return fresh;
}

int32_t optionSwitch(FontAllocator* self, int32_t which) {
    auto* a = static_cast<TextEngineAllocator*>(self);
    return which >= 0 && which < 4 ? a->switches[which] : 0;
}

::fonts::FontFace* registryFace(void* owner, FontAllocator*, int32_t* err, void* value, const void*) {
    TextEngineFontSet* set = static_cast<TextEngineContext*>(owner)->fontSet();
    return set ? set->faceForValue(value, err) : nullptr;
}

void releaseContext(void* context) {
    delete static_cast<TextEngineContext*>(context);
}

} // namespace

TextEngineAllocator::TextEngineAllocator()
    : FontAllocator{fixedAlloc, fixedRealloc, fixedFree, optionSwitch} {}

void setTextEngineFontSetFactory(TextEngineFontSetFactory factory) {
    gFontSetFactory.store(factory, std::memory_order_release);
}

TextEngineErrorTarget* scriptCallerErrors() {
    struct Thrower : TextEngineErrorTarget {
        void raiseScriptError(int32_t id) override { throw DisplayScriptError(id); }
    };
    static Thrower thrower;
    return &thrower;
}

void raiseTextEngineError(int32_t code, TextEngineErrorTarget* caller) {
    int32_t kind = ::fonts::fontErrorKind(code);
    if (kind == 0 || !caller) return;
    caller->raiseScriptError(kind == ::fonts::FontErrOutOfMemory ? kTextEngineOutOfMemory
                                                                 : kTextEngineFailure);
}

bool TextEngineLock::acquire(bool tryOnly) {
    if (!globals || held) return held;
    std::unique_lock<std::mutex> section(globals->textEngineMutex);
    if (globals->textEngineBusy) {
        if (tryOnly) return false;
        globals->textEngineIdle.wait(section, [this] { return !globals->textEngineBusy; });
    }
    globals->textEngineBusy = true;
    held = true;
    return true;
}

void TextEngineLock::release() {
    if (!globals || !held) return;
    {
        std::lock_guard<std::mutex> section(globals->textEngineMutex);
        globals->textEngineBusy = false;
        held = false;
    }
    globals->textEngineIdle.notify_one();
}

void TextEngineContext::StatusHook::memoryStatusChange(int32_t from, int32_t to) {
    (void)from;
    if (to != HXgc::kMemReleaseRequest || !context) return;
    // Never waits: a release request while the engine is busy leaves the
    // face data alone.
    TextEngineLock lock{context->globals_, false};
    if (!lock.acquire(true)) return;
    if (context->fontSet_) context->fontSet_->purgeTableData();
    lock.release();
}

int32_t TextEngineContext::init(CTGlobals* globals) {
    globals_ = globals;
    int32_t err = 0;
    TextEngineFontSetFactory factory = gFontSetFactory.load(std::memory_order_acquire);
    fontSet_ = factory ? factory(&allocator_, &err) : new (std::nothrow) EmptyFontSet();
    if (!fontSet_) return err ? err : static_cast<int32_t>(::fonts::FontErrOutOfMemory);
    if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) {
        statusHook_.context = this;
        heap->registerOOMCallback(&statusHook_);
        hookRegistered_ = true;
    }
    registry_ = ::fonts::FallbackRegistry::create(&allocator_, &err, this, registryFace);
    if (!registry_) return err;
    fontSet_->buildFallbackChains(registry_, &err);
    return err;
}

TextEngineContext::~TextEngineContext() {
    delete fontSet_;
    if (registry_) registry_->destroy(nullptr);
    if (hookRegistered_) {
        if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) heap->unregisterOOMCallback(&statusHook_);
    }
    freeFontDefinition(fallbackFont_);
    if (fallbackEngineFont_) destroyFont(fallbackEngineFont_);
    if (fallbackFace_) ::fonts::destroyFontFace(fallbackFace_);
    if (fallbackSource_) ::fonts::destroyFontSource(fallbackSource_);
}

TextEngineContext* getTextEngineContext(CTGlobals* globals, TextEngineErrorTarget* caller) {
    if (!globals) return nullptr;
    if (void* made = globals->textEngineContext.load(std::memory_order_acquire)) {
        return static_cast<TextEngineContext*>(made);
    }
    // Made on the main thread only; published once.
    TextEngineContext* context = new (std::nothrow) TextEngineContext();
    if (!context) {
        raiseTextEngineError(::fonts::FontErrOutOfMemory, caller);
        return nullptr;
    }
    int32_t err = context->init(globals);
    if (err != 0) {
        delete context;
        raiseTextEngineError(err, caller);
        return nullptr;
    }
    globals->textEngineContextRelease = releaseContext;
    globals->textEngineContext.store(context, std::memory_order_release);
    return context;
}

::fonts::FontFace* TextEngineContext::fallbackFace(TextEngineErrorTarget* caller) {
    if (fallbackFace_) return fallbackFace_;
    int32_t err = 0;
    ::fonts::FontSource* source = ::fonts::openFallbackFont(&allocator_, &err);
    ::fonts::FontFace* face = source ? ::fonts::openFontFace(&allocator_, &err, source, 0) : nullptr;
    void* engineFont = face ? fontForFace(face) : nullptr;
    CharacterRecord* definition = engineFont ? new (std::nothrow) CharacterRecord() : nullptr;
    if (!definition) {
        if (engineFont) destroyFont(engineFont);
        if (face) ::fonts::destroyFontFace(face);
        if (source) ::fonts::destroyFontSource(source);
        raiseTextEngineError(err ? err : static_cast<int32_t>(::fonts::FontErrOutOfMemory), caller);
        return nullptr;
    }
    definition->initEngineFont(this, engineFont);
    ::fonts::setFaceClientData(face, definition, nullptr);
    fallbackSource_ = source;
    fallbackFace_ = face;
    fallbackEngineFont_ = engineFont;
    fallbackFont_ = definition;
    return face;
}

void TextEngineContext::rememberFontOwner(std::vector<ScriptPlayer*>& owners, ::fonts::FontFace* face) const {
    if (!face || (fontSet_ && fontSet_->isDeviceFace(face))) return;
    auto* definition = static_cast<CharacterRecord*>(::fonts::faceClientData(face));
    if (!definition || !definition->owner) return;
    if (std::find(owners.begin(), owners.end(), definition->owner) == owners.end())
        owners.push_back(definition->owner);
}

// The engine fonts' busy lock is the text engine lock, held by the caller
// between the two calls.
void TextEngineContext::lockBusy() {
    if (!globals_) return;
    std::unique_lock<std::mutex> section(globals_->textEngineMutex);
    globals_->textEngineIdle.wait(section, [this] { return !globals_->textEngineBusy; });
    globals_->textEngineBusy = true;
}

void TextEngineContext::unlockBusy() {
    if (!globals_) return;
    {
        std::lock_guard<std::mutex> section(globals_->textEngineMutex);
        globals_->textEngineBusy = false;
    }
    globals_->textEngineIdle.notify_one();
}

void rotateOffset(int32_t x, int32_t y, int32_t turns, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY) {
    switch (turns) {
    case 1:
        *outX = x - dy;
        *outY = y + dx;
        break;
    case 2:
        *outX = x - dx;
        *outY = y - dy;
        break;
    case 3:
        *outX = x + dy;
        *outY = y - dx;
        break;
    default:
        *outX = x + dx;
        *outY = y + dy;
        break;
    }
}

void freeFontDefinition(CharacterRecord* definition) {
    if (!definition) return;
    definition->releaseContent();
    delete definition;
}

} // namespace player
