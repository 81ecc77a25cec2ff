#include "api/system/ClipboardObject.h"

#include <cstring>
#include <string>
#include <vector>

#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/BitmapArgument.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/LiveRegistry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformEClipboard.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::CorePlayer* playerOf(ScriptObject* object) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(object->core());
    return core ? core->player() : nullptr;
}

std::string utf8(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

String* textOf(QvmCore* core, const std::optional<std::string>& text) {
    return text ? core->stringFromUTF8(text->data(), int32_t(text->size())) : nullptr;
}

bool inApplicationSandbox(player::SecurityContext* context) {
    return context && context->domain() && context->domain()->isApplication();
}

ByteArrayObject* newByteArray(Toplevel* toplevel, const uint8_t* data, size_t length) {
    auto* bytes = static_cast<ByteArrayObject*>(
        toplevel->builtinClasses()->classAt(Toplevel::kClassByteArray)->constructNoArgs());
    bytes->byteArray().setLength(uint32_t(length), false);
    if (length) std::memcpy(bytes->byteArray().data(), data, length);
    return bytes;
}

std::vector<uint8_t> bytesOf(ByteArrayObject* bytes) {
    const uint8_t* data = bytes->byteArray().data();
    return std::vector<uint8_t>(data, data + bytes->byteArray().getLength());
}

// A new Array of the texts, in order.
ArrayObject* stringArray(Toplevel* toplevel, const std::vector<std::string>& texts) {
    ArrayObject* array = static_cast<ArrayClass*>(toplevel->arrayClass())->newArray();
    int32_t i = 0;
    for (const std::string& text : texts)
        ArrayObject::setIntProperty(
            array, i++, toplevel->core()->stringFromUTF8(text.data(), int32_t(text.size()))->atom());
    return array;
}

} // namespace

void ClipboardObject::PlatformDeleter::operator()(player::PlatformEClipboard* clipboard) const {
    player::PlatformEClipboard::destroy(clipboard);
}

ClipboardObject::ClipboardObject(VTable* ivtable, ScriptObject* delegate)
    : EventDispatcherObject(ivtable, delegate) {
    // The creating code's version; 0 when the player makes the clipboard
    // while no content runs.
    auto* creator = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
    if (creator && creator->securityContext) qvfVersion_ = creator->securityContext->version;
    platform_.reset(player::CTGlobals::newClipboard(this, player::PlatformEClipboard::kUnique));
    player_ = playerOf(this);
}

// The platform's deferred handler of one format: it asks the clipboard that
// owns the platform clipboard (and so outlives it) to run its function.
class ClipboardObject::DeferredData : public player::ClipboardDataHandler {
public:
    DeferredData(ClipboardObject* owner, std::string format) : owner_(owner), format_(std::move(format)) {}
    void render() override { owner_->renderDeferred(format_); }

private:
    ClipboardObject* owner_;
    std::string format_;
};

// The platform clipboard goes with the object (before the handlers it may
// still call); a private one takes its pasteboard with it, the general one
// leaves the system's in place.
ClipboardObject::~ClipboardObject() {
    releasePlatformClipboard();
    for (auto& h : handlers_) h->function = nullptr;
}

void ClipboardObject::releasePlatformClipboard() {
    if (!platform_) return;
    // The player kept at creation, not the script core: a finalizer may run
    // in the player's last collection, after its core was deleted.
    player::CorePlayer* player =
        player::LiveRegistry<player::CorePlayer>::contains(player_) ? player_ : nullptr;
    if (player && !player->closing() && !player->quitting().contentError()) platform_->detach();
    platform_.reset();
}

bool ClipboardObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0)
        for (auto& h : handlers_) h->function.trace(gc);
    return more;
}

void ClipboardObject::nativeSetHandler(String* format, ScriptObject* handler) {
    checkWrite();
    player::checkNullArgumentForObject(this, format, "format");
    player::checkNullArgumentForObject(this, handler, "handler");
    const std::string name = utf8(format);
    bool replaced = false;
    for (auto& h : handlers_)
        if (h->format == name) {
            h->function = handler;
            replaced = true;
        }
    if (!replaced) {
        handlers_.push_back(std::make_unique<Handler>());
        handlers_.back()->format = name;
        handlers_.back()->function = handler;
    }
    if (platform_) platform_->setDataHandler(name.c_str(), std::make_unique<DeferredData>(this, name));
}

void ClipboardObject::renderDeferred(const std::string& format) {
    for (auto& h : handlers_) {
        if (h->format != format || !h->function.get()) continue;
        ScriptObject* function = h->function.get();
        TryFrame frame(core());
        try {
            Atom argv[1] = {nullObjectAtom};
            function->call(0, argv);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
        }
        return;
    }
}

ScriptObject* ClipboardObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ClipboardObject)))
        ClipboardObject(cls->ivtable(), cls->prototype());
}

void ClipboardObject::becomeGeneral(player::PlatformEClipboard* platform) {
    general_ = true;
    releasePlatformClipboard();
    platform_.reset(platform);
}

void ClipboardObject::checkRead() {
    if (!isGeneral()) return;
    player::CorePlayer* player = playerOf(this);
    if (player && player->stageInterface().pasteEventInProgress()) return;
    if (inApplicationSandbox(player::currentSecurityContext(toplevel()))) return;
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kReadRefusedError);
}

void ClipboardObject::checkWrite() {
    if (!isGeneral() || handlerStoringData_) return;
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::CorePlayer* player = playerOf(this);
    if (player && player->legacy().isPrivilegedContext(caller)) return;
    if (inApplicationSandbox(caller)) return;
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kWriteRefusedError);
}

String* ClipboardObject::readText(std::optional<std::string> (player::PlatformEClipboard::*get)()) {
    checkRead();
    return platform_ ? textOf(core(), (platform_.get()->*get)()) : nullptr;
}

void ClipboardObject::writeText(String* text, const char* name,
                                void (player::PlatformEClipboard::*put)(const std::string&)) {
    checkWrite();
    player::checkNullArgumentForObject(this, text, name);
    if (platform_) (platform_.get()->*put)(utf8(text));
}

ArrayObject* ClipboardObject::get_formats() {
    return stringArray(toplevel(), platform_ ? platform_->formats() : std::vector<std::string>());
}

void ClipboardObject::clear() {
    checkWrite();
    if (platform_) platform_->clear();
}

void ClipboardObject::clearData(String* format) {
    checkWrite();
    player::checkNullArgumentForObject(this, format, "format");
    if (platform_) platform_->clearData(utf8(format).c_str());
}

Atom ClipboardObject::getObjectReference(String* format) {
    checkRead();
    player::checkNullArgumentForObject(this, format, "format");
    return platform_ ? Atom(platform_->getObjectReference()) : undefinedAtom;
}

void ClipboardObject::putObjectReference(String* format, Atom object) {
    checkWrite();
    player::checkNullArgumentForObject(this, format, "format");
    if (platform_) platform_->putObjectReference(uintptr_t(object));
}

ByteArrayObject* ClipboardObject::getByteArray(String* format) {
    checkRead();
    player::checkNullArgumentForObject(this, format, "format");
    if (!platform_) return nullptr;
    std::optional<std::vector<uint8_t>> bytes = platform_->getByteArray(utf8(format).c_str());
    return bytes ? newByteArray(toplevel(), bytes->data(), bytes->size()) : nullptr;
}

void ClipboardObject::putByteArray(String* format, ByteArrayObject* bytes) {
    checkWrite();
    player::checkNullArgumentForObject(this, format, "format");
    player::checkNullArgumentForObject(this, bytes, "bytes");
    if (platform_) platform_->putByteArray(utf8(format).c_str(), bytesOf(bytes));
}

String* ClipboardObject::getString() {
    return readText(&player::PlatformEClipboard::getString);
}

void ClipboardObject::putString(String* string) {
    writeText(string, "string", &player::PlatformEClipboard::putString);
}

String* ClipboardObject::getHTML() {
    return readText(&player::PlatformEClipboard::getHTML);
}

void ClipboardObject::putHTML(String* html) {
    writeText(html, "html", &player::PlatformEClipboard::putHTML);
}

ByteArrayObject* ClipboardObject::getRTF() {
    checkRead();
    if (!platform_) return nullptr;
    std::optional<std::string> rtf = platform_->getRTF();
    return rtf ? newByteArray(toplevel(), reinterpret_cast<const uint8_t*>(rtf->data()), rtf->size())
               : nullptr;
}

void ClipboardObject::putRTF(ByteArrayObject* rtf) {
    checkWrite();
    player::checkNullArgumentForObject(this, rtf, "rtf");
    if (!platform_) return;
    const std::vector<uint8_t> bytes = bytesOf(rtf);
    platform_->putRTF(std::string(bytes.begin(), bytes.end()));
}

String* ClipboardObject::getURL() {
    return readText(&player::PlatformEClipboard::getURL);
}

void ClipboardObject::putURL(String* url) {
    writeText(url, "url", &player::PlatformEClipboard::putURL);
}

Atom ClipboardObject::getBitmapData() {
    checkRead();
    if (!platform_) return nullObjectAtom;
    auto* bitmap = static_cast<ScriptObject*>(platform_->getBitmapData());
    return bitmap ? bitmap->atom() : nullObjectAtom;
}

void ClipboardObject::putBitmapData(Atom value) {
    checkWrite();
    ScriptObject* bitmapData = QvmCore::atomToScriptObject(value);
    player::checkNullArgumentForObject(this, bitmapData, "bitmapData");
    auto* argument = dynamic_cast<player::BitmapArgument*>(bitmapData);
    player::BitmapDataCore* store = argument ? argument->bitmapDataStore() : nullptr;
    if (!store || !store->hasPixels()) toplevel()->raiseArgumentError(kInvalidBitmapError);
    if (platform_) platform_->putBitmapData(bitmapData);
}

ArrayObject* ClipboardObject::getFileList() {
    checkRead();
    if (!platform_) return nullptr;
    std::optional<std::vector<std::string>> paths = platform_->getFileList();
    return paths ? stringArray(toplevel(), *paths) : nullptr;
}

void ClipboardObject::nativePutFileList(ArrayObject* osPaths) {
    checkWrite();
    player::checkNullArgumentForObject(this, osPaths, "osPaths");
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < osPaths->getArrayLength(); i++)
        paths.push_back(utf8(core()->atomToString(ArrayObject::getIntProperty(osPaths, int32_t(i)))));
    if (platform_) platform_->putFileList(paths);
}

bool ClipboardObject::get_supportsFilePromise() {
    if (isGeneral() || !platform_) return false;
    return platform_->supportsFilePromise();
}

Atom ClipboardObject::nativeGetFilePromiseList() {
    if (isGeneral()) return nullObjectAtom;
    checkRead();
    auto* list = platform_ ? static_cast<ScriptObject*>(platform_->filePromiseList()) : nullptr;
    return list ? list->atom() : nullObjectAtom;
}

void ClipboardObject::nativePutFilePromiseList(ArrayObject* filePromises) {
    if (isGeneral()) return;
    checkWrite();
    player::checkNullArgumentForObject(this, filePromises, "filePromises");
    if (platform_) platform_->putFilePromiseList(filePromises);
}

ClipboardClass::ClipboardClass(VTable* cvtable) : ClassClosure(cvtable, ClipboardObject::createFor) {
    makePlainPrototype();
}

ClipboardClass::~ClipboardClass() {
    general_ = nullptr;
}

bool ClipboardClass::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) general_.trace(gc);
    return more;
}

ClipboardObject* ClipboardClass::get_generalClipboard() {
    if (ClipboardObject* general = general_.get()) return general;
    Atom argv[1] = {atom()};
    auto* general = dynamic_cast<ClipboardObject*>(QvmCore::atomToScriptObject(construct(0, argv)));
    if (!general) return nullptr;
    general->becomeGeneral(player::CTGlobals::newClipboard(general, player::PlatformEClipboard::kGeneral));
    general_ = general;
    return general;
}

} // namespace qvmplus
