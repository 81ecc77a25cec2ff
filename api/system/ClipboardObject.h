// The native half of vantel.desktop:Clipboard: typed data moved between
// script and a platform clipboard, and the rules for the general (system)
// clipboard. A private clipboard (new Clipboard(), a drag's payload) may
// always be read and written. The general one may be read only while a
// paste that a key command produced is dispatched or by application
// content (else SecurityError 2179), and written only in user interaction,
// by privileged content, by application content or while a deferred data
// handler stores its data (else SecurityError 2191). The access checks come
// before the null checks of the arguments, so nothing about the data leaks
// to content that may not touch the clipboard.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

#include "player/foundation/PlatformEClipboard.h"

namespace player {
class CorePlayer;
} // namespace player

namespace qvmplus {

class ArrayObject;
class ByteArrayObject;
class String;

class ClipboardObject : public EventDispatcherObject {
public:
    ClipboardObject(VTable* ivtable, ScriptObject* delegate);
    ~ClipboardObject() override;
    // A private clipboard: its platform clipboard of kind 1 from the
    // platform's factory (none without a platform).
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    ArrayObject* get_formats();
    void clear();
    void clearData(String* format);
    // The platform clipboard's flags (true without one).
    bool get_alive() const { return platform_ ? platform_->flags()->alive : true; }
    bool get_canReadContents() const { return platform_ ? platform_->flags()->canReadContents : true; }
    bool get_canWriteContents() const { return platform_ ? platform_->flags()->canWriteContents : true; }
    Atom getObjectReference(String* format);
    void putObjectReference(String* format, Atom object);
    ByteArrayObject* getByteArray(String* format);
    void putByteArray(String* format, ByteArrayObject* bytes);
    String* getString();
    void putString(String* string);
    String* getHTML();
    void putHTML(String* html);
    ByteArrayObject* getRTF();
    void putRTF(ByteArrayObject* rtf);
    String* getURL();
    void putURL(String* url);
    // The platform's bitmap is handed over as it is; null on this platform.
    Atom getBitmapData();
    // ArgumentError 2015 for a BitmapData without pixels.
    void putBitmapData(Atom bitmapData);
    // The paths of the platform's file list, or null.
    ArrayObject* getFileList();
    void nativePutFileList(ArrayObject* osPaths);
    // False for the general clipboard without asking the platform.
    bool get_supportsFilePromise();
    // Private clipboards only (null / nothing for the general one).
    Atom nativeGetFilePromiseList();
    void nativePutFilePromiseList(ArrayObject* filePromises);
    // The content version of the code that made the clipboard.
    int32_t get_qvfVersion() const { return qvfVersion_; }
    void setHandlerStoringData(bool storing) { handlerStoringData_ = storing; }
    // The function the platform calls, with no arguments, when it needs the
    // data of the format (deferred rendering); kept for the clipboard's life.
    // What it throws is dropped: the read goes on with what is there.
    void nativeSetHandler(String* format, ScriptObject* handler);

    // ---- For the player
    bool isGeneral() const { return general_; }
    player::PlatformEClipboard* platformClipboard() const { return platform_.get(); }
    // Makes this the general clipboard over a platform clipboard of kind 0
    // (null without a platform: the general clipboard's rules hold all the
    // same, over no data).
    void becomeGeneral(player::PlatformEClipboard* platform);
    // Lets the platform clipboard go, as the destructor does: at once while
    // the player closes (or without a player); otherwise detached first,
    // unless the player stopped on a content error.
    void releasePlatformClipboard();

    static constexpr int32_t kReadRefusedError = 2179;
    static constexpr int32_t kWriteRefusedError = 2191;
    static constexpr int32_t kInvalidBitmapError = 2015;

private:
    struct PlatformDeleter {
        void operator()(player::PlatformEClipboard* clipboard) const;
    };

    class DeferredData;

    void checkRead();
    void checkWrite();
    // A text format read or written through the platform clipboard, after
    // the access check (and, writing, the null check naming the argument).
    String* readText(std::optional<std::string> (player::PlatformEClipboard::*get)());
    void writeText(String* text, const char* name,
                   void (player::PlatformEClipboard::*put)(const std::string&));
    // Runs the handler of the format, if any, dropping what it throws.
    void renderDeferred(const std::string& format);

    std::unique_ptr<player::PlatformEClipboard, PlatformDeleter> platform_;
    // The player that made the clipboard, asked when the platform clipboard
    // goes only while it lives.
    player::CorePlayer* player_ = nullptr;
    struct Handler {
        std::string format;
        HXgc::GCRCMember<ScriptObject> function;
    };
    std::vector<std::unique_ptr<Handler>> handlers_;
    bool general_ = false;
    bool handlerStoringData_ = false;
    int32_t qvfVersion_ = 0;
};

class ClipboardClass : public ClassClosure {
public:
    explicit ClipboardClass(VTable* cvtable);
    ~ClipboardClass() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Made on first use through the class's own constructor, then given a
    // platform clipboard of kind 0 in place of its private one; the same
    // object afterwards.
    ClipboardObject* get_generalClipboard();

private:
    HXgc::GCRCMember<ClipboardObject> general_;
};

} // namespace qvmplus
