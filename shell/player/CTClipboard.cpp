#include "shell/player/CTClipboard.h"

#include "host/uikit/Pasteboard.h"
#include "vm/core/Atom.h"

namespace ctshell {

static_assert(player::PlatformEClipboard::kUndefinedValue == qvmplus::undefinedAtom,
              "an object reference reads as undefined");

CTClipboard::CTClipboard(void* owner, uint8_t kind)
    : PlatformEClipboard(owner, kind), pasteboard_(kind == kUnique ? &hostuikit::Pasteboard::withUniqueName()
                                                                   : &hostuikit::Pasteboard::general()) {}

CTClipboard::~CTClipboard() {
    // The general pasteboard is the system's and stays.
    if (kind() == kUnique) hostuikit::Pasteboard::remove(pasteboard_->name());
    pasteboard_ = nullptr;
}

player::PlatformEClipboard* CTClipboard::create(void* owner, uint8_t kind) {
    return new CTClipboard(owner, kind);
}

std::vector<std::string> CTClipboard::formats() {
    if (pasteboard_->string()) return {kTextFormat};
    return {};
}

void CTClipboard::clear() {
    pasteboard_->setString("");
}

void CTClipboard::clearData(const char* format) {
    if (isTextFormat(format)) pasteboard_->setString("");
}

std::optional<std::string> CTClipboard::getString() {
    if (textHandler_) {
        try {
            textHandler_->render();
        } catch (...) {
            // The handler stays registered; the pasteboard is read as it is.
        }
    }
    return pasteboard_->string();
}

void CTClipboard::putString(const std::string& text) {
    pasteboard_->setString(text);
}

void CTClipboard::setDataHandler(const char* format, std::unique_ptr<player::ClipboardDataHandler> handler) {
    if (isTextFormat(format)) textHandler_ = std::move(handler);
}

void CTClipboard::detach() {
    textHandler_.reset();
    PlatformEClipboard::detach();
}

} // namespace ctshell
