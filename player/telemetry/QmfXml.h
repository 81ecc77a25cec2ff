// An XML value: its text and which of the two markers it came with (7, the
// legacy document, or 11).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "player/telemetry/QmfObject.h"

namespace player {

class QmfXml : public QmfCounted {
public:
    QmfXml(uint8_t marker, const char* text, size_t length) : marker_(marker), text_(text, length) {}
    uint8_t kind() const override { return marker_; }
    const std::string& text() const { return text_; }

private:
    uint8_t marker_;
    std::string text_;
};

} // namespace player
