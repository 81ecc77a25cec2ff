// This device's platform clipboard: plain text under "nimbra:text" on a
// pasteboard (the general one for the general clipboard, one of a unique
// name for every other, removed with the clipboard). Every other format
// reads as absent and ignores writes.
#pragma once

#include <memory>

#include "player/foundation/PlatformEClipboard.h"

namespace hostuikit {
class Pasteboard;
}

namespace ctshell {

class CTClipboard : public player::PlatformEClipboard {
public:
    CTClipboard(void* owner, uint8_t kind);
    ~CTClipboard() override;
    // The factory the platform globals make the general clipboard with.
    static player::PlatformEClipboard* create(void* owner, uint8_t kind);

    std::vector<std::string> formats() override;
    void clear() override;
    void clearData(const char* format) override;
    // Asks the deferred handler first; what it throws is dropped.
    std::optional<std::string> getString() override;
    void putString(const std::string& text) override;
    void setDataHandler(const char* format, std::unique_ptr<player::ClipboardDataHandler> handler) override;
    // Drops the deferred text handler, which calls into the owner.
    void detach() override;

    hostuikit::Pasteboard& pasteboard() const { return *pasteboard_; }
    bool hasTextHandler() const { return textHandler_ != nullptr; }

private:
    hostuikit::Pasteboard* pasteboard_;
    std::unique_ptr<player::ClipboardDataHandler> textHandler_;
};

} // namespace ctshell
