#include "api/system/PlayerToplevel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "api/system/PlayerObjectStreams.h"
#include "api/system/SymbolLookup.h"
#include "api/system/WorkerClasses.h"
#include "gc/SystemAlloc.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptQmf0Codec.h"
#include "player/display/CharacterRecord.h"
#include "player/foundation/CharacterSetHandler.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/TextEncodings.h"
#include "player/security/SecurityContext.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptEnv.h"

namespace player {

using qvmplus::Atom;
using qvmplus::String;

namespace {

ToplevelHost defaultToplevelHost;
ToplevelHost* defaultHostOfToplevels = &defaultToplevelHost;

constexpr int32_t kNoSecurityContextError = 2000;

// The code context the builtin start-up asks for: the player's kind, made
// for the content file, kept until the toplevel takes it over.
class BuiltinContextMaker : public qvmplus::CodeContextMaker {
public:
    explicit BuiltinContextMaker(ScriptPlayer* file) : file_(file) {}
    qvmplus::CodeContext* makeCodeContext(qvmplus::QvmCore*, qvmplus::DomainEnv* env,
                                          qvmplus::CompatibilityFlags* flags) override {
        made = std::make_unique<PlayerCodeContext>(file_, file_ ? file_->securityContext() : nullptr, flags);
        made->domainEnv = env;
        return made.get();
    }
    std::unique_ptr<PlayerCodeContext> made;

private:
    ScriptPlayer* file_;
};

// The player code context of the innermost running content frame, or null.
PlayerCodeContext* runningPlayerContext(qvmplus::QvmCore* core) {
    return dynamic_cast<PlayerCodeContext*>(core->currentCodeContext());
}

bool isUtf16CodePage(uint32_t codePage) {
    return codePage == uint32_t(kCodePageUtf16LittleEndian) || codePage == uint32_t(kCodePageUtf16BigEndian);
}

// The clock of the core's player (virtual in a headless player), or the
// process's player clock for a core without a player.
uint64_t toplevelClockMs(qvmplus::QvmCore* core) {
    auto* playerCore = dynamic_cast<PlayerQvmCore*>(core);
    CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return player ? player->clockMs() : timerMsUnwrapped();
}

} // namespace

// ---- Making

PlayerToplevel::PlayerToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env)
    : Toplevel(core, env), timerOriginMs_(toplevelClockMs(core)) {}

int32_t PlayerToplevel::timerMs() const {
    return int32_t((toplevelClockMs(core()) - timerOriginMs_) & 0x7fffffffu);
}

PlayerToplevel* PlayerToplevel::construct(PlayerQvmCore* core, qvmplus::QbcEnv* env) {
    return new (core->gc()->allocate(sizeof(PlayerToplevel), kAllocFlags)) PlayerToplevel(core, env);
}

PlayerToplevel* PlayerToplevel::create(PlayerQvmCore* core, qvmplus::PoolObject* pool, ScriptPlayer* file,
                                       ToplevelHost* host) {
    // The builtin part, with a code context of the player's kind.
    BuiltinContextMaker maker(file);
    auto* toplevel = dynamic_cast<PlayerToplevel*>(qvmplus::CoreStartup::initBuiltinToplevel(core, &maker));
    if (!toplevel) return nullptr;
    toplevel->builtinContext_ = std::move(maker.made);
    // The host and the pool.
    toplevel->host_ = host;
    toplevel->playerPool_ = pool;
    toplevel->setContentFile(file);
    // The library's code context is at the content file's compatibility
    // level; without a library it runs over the builtin environment.
    qvmplus::DomainEnv* base = toplevel->builtinBlockEnv()->domainEnv();
    qvmplus::CompatibilityFlags* flags =
        file ? file->compatibilityLevel() : core->defaultCompatibilityFlags();
    auto context = std::make_unique<PlayerCodeContext>(file, file ? file->securityContext() : nullptr, flags);
    if (!pool) {
        context->domainEnv = base;
        toplevel->codeContext_ = std::move(context);
        return toplevel;
    }
    // The library's domain environment over the builtin one.
    qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(core, pool->domain, base);
    env->setToplevel(toplevel);
    context->domainEnv = env;
    // The library's block environment with its scripts made ready (1047
    // for a pool without scripts), and its class manifest.
    qvmplus::QbcEnv* blockEnv = qvmplus::QbcEnv::create(core, pool, context.get());
    qvmplus::CoreStartup::keepForCoreLife(core, blockEnv);
    toplevel->codeContext_ = std::move(context);
    qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(core, toplevel, blockEnv);
    toplevel->playerClasses_ =
        qvmplus::ClassManifestBase::create(core->gc(), uint32_t(pool->classes.size()), entry);
    return toplevel;
}

PlayerToplevel::~PlayerToplevel() {
    host_ = nullptr;
    playerClasses_ = nullptr;
    playerClassTypes_.clear();
    playerPool_ = nullptr;
    imeObject_.clear();
    for (auto& registry : fontRegistries_) registry.clear();
    if (contentFile_) contentFile_->release();
    contentFile_ = nullptr;
    for (ScriptPlayerHandle* h : symbolOwners_) h->release();
    symbolOwners_.clear();
}

bool PlayerToplevel::gcTrace(HXgc::GC* gc, size_t cursor) {
    Toplevel::gcTrace(gc, cursor);
    playerClasses_.trace(gc);
    playerPool_.trace(gc);
    imeObject_.trace(gc);
    sandboxBridgeVTable_.trace(gc);
    securityDomainObject_.trace(gc);
    // The content file that made this toplevel may drop its flags (given
    // new content) while its library code runs on under them.
    for (const PlayerCodeContext* context : {builtinContext_.get(), codeContext_.get()})
        if (context) gc->traceConservativePointer(uintptr_t(context->compatibilityFlags));
    for (const auto& registry : fontRegistries_)
        for (const auto& [key, font] : registry) font.trace(gc);
    return false;
}

void PlayerToplevel::registerFont(bool compact, const std::string& key, qvmplus::ScriptObject* font) {
    fontRegistries_[compact ? 1 : 0][key] = font;
}

std::vector<qvmplus::ScriptObject*> PlayerToplevel::registeredFonts(bool compact) const {
    std::vector<qvmplus::ScriptObject*> fonts;
    for (const auto& [key, font] : fontRegistries_[compact ? 1 : 0])
        if (font) fonts.push_back(font.get());
    return fonts;
}

CharacterRecord* PlayerToplevel::registeredFontDefinition(const std::string& key, bool compact) {
    const auto& registry = fontRegistries_[compact ? 1 : 0];
    const auto it = registry.find(key);
    if (it == registry.end() || !it->second) return nullptr;
    CharacterRecord* font = findSymbolForClass(this, it->second->traits(), kAnySymbolKind);
    return font && font->kind == kFontChar ? font : nullptr;
}

PlayerQvmCore* PlayerToplevel::playerCore() const {
    return static_cast<PlayerQvmCore*>(core());
}

qvmplus::PoolObject* PlayerToplevel::playerPool() {
    if (!playerPool_) playerPool_ = playerCore()->playerPool();
    return playerPool_;
}

qvmplus::Traits* PlayerToplevel::playerClassTraits(int32_t classId) {
    if (classId < 0) return nullptr;
    const size_t id = size_t(classId);
    if (id < playerClassTypes_.size() && playerClassTypes_[id]) return playerClassTypes_[id];
    qvmplus::PoolObject* pool = playerPool();
    if (!pool || id >= pool->classes.size()) return nullptr;
    qvmplus::Traits* type =
        pool->classes[uint32_t(id)] ? pool->classes[uint32_t(id)]->itraits.get() : nullptr;
    if (id >= playerClassTypes_.size()) playerClassTypes_.resize(id + 1, nullptr);
    playerClassTypes_[id] = type;
    return type;
}

qvmplus::ClassClosure* PlayerToplevel::playerClassNamed(const char* qualifiedName) {
    const PlayerLibrary* library = playerCore()->library();
    const int32_t id = library ? library->classId(qualifiedName) : -1;
    if (id < 0 || !playerClasses_ || uint32_t(id) >= playerClasses_->classCount()) return nullptr;
    return playerClasses_->classAt(uint32_t(id));
}

ScriptPlayer* PlayerToplevel::contentFile() const {
    return contentFile_ ? contentFile_->player() : nullptr;
}

void PlayerToplevel::setContentFile(ScriptPlayer* file) {
    ScriptPlayerHandle* handle = file ? file->handle() : nullptr;
    if (handle) handle->retain();
    if (contentFile_) contentFile_->release();
    contentFile_ = handle;
}

ToplevelHost* PlayerToplevel::host() const {
    return host_ ? host_ : defaultHostOfToplevels;
}

void PlayerToplevel::setDefaultHost(ToplevelHost* host) {
    defaultHostOfToplevels = host ? host : &defaultToplevelHost;
}

// ---- Symbol owners

void PlayerToplevel::dropDeadSymbolOwners() {
    auto dead = [](ScriptPlayerHandle* h) {
        if (h->player()) return false;
        h->release();
        return true;
    };
    symbolOwners_.erase(std::remove_if(symbolOwners_.begin(), symbolOwners_.end(), dead),
                        symbolOwners_.end());
}

bool PlayerToplevel::addSymbolOwner(ScriptPlayer* file) {
    dropDeadSymbolOwners();
    if (!file) return false;
    ScriptPlayerHandle* handle = file->handle();
    if (std::find(symbolOwners_.begin(), symbolOwners_.end(), handle) != symbolOwners_.end()) return false;
    handle->retain();
    symbolOwners_.push_back(handle);
    return true;
}

bool PlayerToplevel::hasSymbolOwners() {
    dropDeadSymbolOwners();
    return !symbolOwners_.empty();
}

std::vector<ScriptPlayer*> PlayerToplevel::symbolOwners() {
    dropDeadSymbolOwners();
    std::vector<ScriptPlayer*> live;
    live.reserve(symbolOwners_.size());
    for (ScriptPlayerHandle* h : symbolOwners_) live.push_back(h->player());
    return live;
}

// ---- The VM's questions

qvmplus::ClassClosure* PlayerToplevel::workerClass() {
    return playerClassNamed("vantel.system:Worker");
}

qvmplus::ClassClosure* PlayerToplevel::workerDomainClass() {
    return playerClassNamed("vantel.system:WorkerDomain");
}

bool PlayerToplevel::concurrencySupported() {
    return qvmplus::playerConcurrencySupported(this);
}

bool PlayerToplevel::mayUseSampler(qvmplus::ScriptObject* caller) {
    (void)caller;
    PlayerCodeContext* context = runningPlayerContext(core());
    if (!context || !context->securityContext)
        raiseOfClassIndex(kClassSecurityError, kNoSecurityContextError);
    const uint32_t type = context->securityContext->sandboxType();
    return type == kSandboxLocalTrusted || type == kSandboxApplication || type == kSandboxRuntime;
}

uint32_t PlayerToplevel::codePageFor(String* charsetName) {
    if (!charsetName) return 0;
    qvmplus::UTF8StringCopy name(charsetName);
    const int codePage = CharacterSetHandler::shared().codePageForName(name.c_str());
    return codePage > 0 ? uint32_t(codePage) : 0;
}

String* PlayerToplevel::readCodePage(qvmplus::DataInput& input, uint32_t n, uint32_t codePage) {
    // UTF-16 reads whole units only and ends in a zero unit; other code
    // pages end in one zero byte.
    const bool utf16 = isUtf16CodePage(codePage);
    const uint32_t count = utf16 ? n & ~1u : n;
    std::string bytes(size_t(count) + (utf16 ? 2 : 1), '\0');
    if (count) input.read(bytes.data(), count);
    char16_t* units = windowsCodePageToUtf16(bytes.data(), int(codePage));
    int32_t length = 0;
    while (units[length]) length++;
    String* text = core()->stringFromUTF16(units, length);
    HXgc::systemFree(units);
    return text;
}

void PlayerToplevel::writeCodePage(qvmplus::DataOutput& output, String* text, uint32_t codePage) {
    if (!text) return;
    qvmplus::UTF16StringCopy units(text);
    const size_t count = size_t(units.length);
    if (isUtf16CodePage(codePage)) {
        std::string bytes(count * 2, '\0');
        for (size_t i = 0; i < count; i++) {
            const char16_t u = units.units[i];
            const bool big = codePage == uint32_t(kCodePageUtf16BigEndian);
            bytes[2 * i] = char(big ? u >> 8 : u & 0xFF);
            bytes[2 * i + 1] = char(big ? u & 0xFF : u >> 8);
        }
        output.write(bytes.data(), uint32_t(bytes.size()));
        return;
    }
    std::string bytes;
    if (utf16ToWindowsCodePageExact(units.units, count, int(codePage), &bytes)) {
        // Up to the first zero byte.
        output.write(bytes.data(), uint32_t(std::strlen(bytes.c_str())));
        return;
    }
    // The code page cannot hold the text: its UTF-16 units as they are.
    std::string raw(count * 2, '\0');
    for (size_t i = 0; i < count; i++) {
        raw[2 * i] = char(units.units[i] & 0xFF);
        raw[2 * i + 1] = char(units.units[i] >> 8);
    }
    output.write(raw.data(), uint32_t(raw.size()));
}

String* PlayerToplevel::decodeSystemCodePage(const char* bytes) {
    CorePlayer* player = playerCore()->player();
    if (!bytes || !player || !player->legacy().codePageFlag()) return nullptr;
    char* utf8 = codePageToUtf8(bytes, kEncodingNativeCodePage, 0);
    String* text = core()->stringFromUTF8(utf8, -1);
    HXgc::systemFree(utf8);
    return text;
}

namespace {

// A byte sink that keeps what is written.
class ByteCollector : public qvmplus::DataOutput {
public:
    explicit ByteCollector(qvmplus::Toplevel* toplevel) : toplevel_(toplevel) {}
    void write(const void* src, uint32_t n) override {
        const auto* p = static_cast<const uint8_t*>(src);
        bytes.insert(bytes.end(), p, p + n);
    }
    qvmplus::Toplevel* toplevel() const override { return toplevel_; }
    std::vector<uint8_t> bytes;

private:
    qvmplus::Toplevel* toplevel_;
};

} // namespace

Atom PlayerToplevel::readObject(uint32_t objectEncoding, qvmplus::DataInput* input) {
    if (objectEncoding == 0) {
        ScriptQmf0Input reader(this, input);
        return reader.readQmf0();
    }
    if (objectEncoding < 3) return Toplevel::readObject(objectEncoding, input);
    PlayerObjectReader reader(this, input);
    return reader.read();
}

void PlayerToplevel::writeObject(uint32_t objectEncoding, qvmplus::DataOutput* output, Atom value) {
    if (objectEncoding == 0) {
        // Collected first: a value that fails part way leaves the stream
        // as it was.
        ByteCollector bytes(this);
        {
            ScriptQmf0Output writer(this, &bytes, true);
            writer.writeQmf0(value);
        }
        if (!bytes.bytes.empty()) output->write(bytes.bytes.data(), uint32_t(bytes.bytes.size()));
        return;
    }
    if (objectEncoding < 3) return Toplevel::writeObject(objectEncoding, output, value);
    PlayerObjectWriter writer(this, output);
    writer.write(value);
}

void PlayerToplevel::byteArrayCreated(qvmplus::ScriptObject* byteArray) {
    auto* object = dynamic_cast<qvmplus::ByteArrayObject*>(byteArray);
    if (!object) return;
    CharacterRecord* symbol = findSymbolForClass(this, object->traits(), kBinaryDataChar);
    if (!symbol || !symbol->binaryData) return;
    if (!symbol->binaryOwner) {
        // Bytes of a content file, which may go before the array: a copy.
        qvmplus::ByteArray& array = object->byteArray();
        array.write(symbol->binaryData, symbol->binaryLength);
        array.setPosition(0);
        return;
    }
    object->byteArray().setBorrowedData(symbol->binaryOwner, const_cast<uint8_t*>(symbol->binaryData),
                                        symbol->binaryLength);
}

qvmplus::DomainEnv* PlayerToplevel::domainEnv() {
    PlayerCodeContext* context = runningPlayerContext(core());
    if (context && context->domainEnv) return context->domainEnv;
    return Toplevel::domainEnv();
}

qvmplus::DomainEnv* PlayerToplevel::currentDomainEnv() {
    PlayerCodeContext* context = runningPlayerContext(core());
    if (!context) raiseOfClassIndex(kClassSecurityError, kNoSecurityContextError);
    return context->domainEnv;
}

// ---- Errors of the player's own classes

void PlayerToplevel::raisePlayerError(const char* qualifiedClassName, int32_t id, String* a1) {
    qvmplus::ClassClosure* cls = playerClassNamed(qualifiedClassName);
    if (!cls) raiseError1(id, a1);
    qvmplus::QvmCore* c = core();
    String* message = c->composeErrorMessage(id, a1);
    Atom argv[3] = {cls->atom(), message ? message->atom() : qvmplus::nullStringAtom, c->intToAtom(id)};
    const Atom thrown = cls->construct(2, argv);
    qvmplus::ScriptException* e = qvmplus::ScriptException::create(c->gc(), thrown, c->captureStackTrace());
    e->setError(int32_t(qvmplus::ErrorClass::kError), id, message);
    c->throwException(e);
}

} // namespace player
