// The platform clipboard behind the script clipboard class: the general
// clipboard (kept by the platform globals) or one of its own. The base
// answers every format as absent and ignores every write; a platform
// derives its kind from it. Values cross in plain C++ forms; the script
// API's natives convert them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace player {

// A deferred-rendering handler: asked to put its data just before it is
// read. A script handler enters its player and drops what its call throws
// itself; the clipboard drops any other exception.
class ClipboardDataHandler {
public:
    virtual ~ClipboardDataHandler() = default;
    virtual void render() = 0;
};

class PlatformEClipboard {
public:
    enum Kind : uint8_t { kGeneral = 0, kUnique = 1 };
    // The one format of this platform.
    static constexpr const char* kTextFormat = "nimbra:text";
    // What an object reference reads as: the script's undefined value.
    static constexpr uintptr_t kUndefinedValue = 4;

    // Whether a format names the text format: it begins with the whole of
    // "nimbra:text" (further characters allowed).
    static bool isTextFormat(const char* format);

    PlatformEClipboard(void* owner, uint8_t kind) : owner_(owner), kind_(kind) {}
    virtual ~PlatformEClipboard() = default;
    PlatformEClipboard(const PlatformEClipboard&) = delete;
    PlatformEClipboard& operator=(const PlatformEClipboard&) = delete;
    // Deletes the clipboard (nothing for null).
    static void destroy(PlatformEClipboard* clipboard) { delete clipboard; }

    void* owner() const { return owner_; }
    uint8_t kind() const { return kind_; }

    // Whether the clipboard still holds a live transfer's data, and whether
    // it may be read and written. The record is shared so that a drag that
    // carried the clipboard can mark it dead when it ends without keeping
    // the clipboard itself.
    struct Flags {
        bool alive = true;
        bool canReadContents = true;
        bool canWriteContents = true;
    };
    const std::shared_ptr<Flags>& flags() const { return flags_; }

    // Cuts the clipboard off from its owner before it is released while
    // the player runs on: nothing it holds may call back into the owner
    // afterwards (a platform drops its deferred handlers here).
    virtual void detach() { owner_ = nullptr; }

    virtual bool supportsFilePromise() { return false; }
    virtual void* filePromiseList() { return nullptr; }
    virtual void putFilePromiseList(void* list) { (void)list; }
    virtual std::vector<std::string> formats() = 0;
    virtual void clear() {}
    virtual void clearData(const char* format) { (void)format; }
    virtual uintptr_t getObjectReference() { return kUndefinedValue; }
    virtual void putObjectReference(uintptr_t value) { (void)value; }
    virtual std::optional<std::vector<uint8_t>> getByteArray(const char* format) {
        (void)format;
        return std::nullopt;
    }
    virtual void putByteArray(const char* format, const std::vector<uint8_t>& bytes) {
        (void)format;
        (void)bytes;
    }
    virtual std::optional<std::string> getString() = 0;
    virtual void putString(const std::string& text) { (void)text; }
    virtual std::optional<std::string> getHTML() { return std::nullopt; }
    virtual void putHTML(const std::string& html) { (void)html; }
    virtual std::optional<std::string> getRTF() { return std::nullopt; }
    virtual void putRTF(const std::string& rtf) { (void)rtf; }
    // Takes the handler (null: none) for a format the platform supports.
    virtual void setDataHandler(const char* format, std::unique_ptr<ClipboardDataHandler> handler) {
        (void)format;
        (void)handler;
    }
    virtual std::optional<std::string> getURL() { return std::nullopt; }
    virtual void putURL(const std::string& url) { (void)url; }
    virtual void* getBitmapData() { return nullptr; }
    virtual void putBitmapData(void* bitmap) { (void)bitmap; }
    virtual std::optional<std::vector<std::string>> getFileList() { return std::nullopt; }
    virtual void putFileList(const std::vector<std::string>& paths) { (void)paths; }

private:
    void* owner_;
    uint8_t kind_;
    std::shared_ptr<Flags> flags_ = std::make_shared<Flags>();
};

// The platform's maker of its kind of clipboard.
using ClipboardFactory = PlatformEClipboard* (*)(void* owner, uint8_t kind);

} // namespace player
