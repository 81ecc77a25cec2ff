// The five XML settings of one toplevel: whether the parser and the deep
// copy drop comments and processing instructions, whether the parser drops
// white-space text, and how the printer lays text out. The XML class object
// owns one record; the tree construction, the copy and the printer read it
// at each call.
#pragma once

#include <cstdint>

#include "vm/classes/E4XNode.h"

namespace qvmplus {

class XMLSettings {
public:
    static constexpr uint8_t kIgnoreComments = 1;
    static constexpr uint8_t kIgnoreProcessingInstructions = 2;
    static constexpr uint8_t kIgnoreWhitespace = 4;
    static constexpr uint8_t kPrettyPrinting = 8;
    static constexpr uint8_t kDefaultFlags = 15;
    static constexpr int32_t kDefaultIndent = 2;

    bool ignoreComments() const { return settingFlags & kIgnoreComments; }
    bool ignoreProcessingInstructions() const { return settingFlags & kIgnoreProcessingInstructions; }
    bool ignoreWhitespace() const { return settingFlags & kIgnoreWhitespace; }
    bool prettyPrinting() const { return settingFlags & kPrettyPrinting; }
    int32_t prettyIndent() const { return prettyIndentValue; }

    void setIgnoreComments(bool on) { setFlag(kIgnoreComments, on); }
    void setIgnoreProcessingInstructions(bool on) { setFlag(kIgnoreProcessingInstructions, on); }
    void setIgnoreWhitespace(bool on) { setFlag(kIgnoreWhitespace, on); }
    void setPrettyPrinting(bool on) { setFlag(kPrettyPrinting, on); }
    // Stored unchanged; a negative indent turns pretty layout off.
    void setPrettyIndent(int32_t indent) { prettyIndentValue = indent; }

    // Line breaks, indentation and trimmed text when printing.
    bool prettyLayout() const { return prettyPrinting() && prettyIndentValue >= 0; }
    E4XCopyOptions copyOptions() const {
        E4XCopyOptions o;
        o.ignoreComments = ignoreComments();
        o.ignoreProcessingInstructions = ignoreProcessingInstructions();
        return o;
    }
    void reset() {
        prettyIndentValue = kDefaultIndent;
        settingFlags = kDefaultFlags;
    }

    int32_t prettyIndentValue = kDefaultIndent;
    uint8_t settingFlags = kDefaultFlags;

private:
    void setFlag(uint8_t bit, bool on) {
        settingFlags = on ? uint8_t(settingFlags | bit) : uint8_t(settingFlags & ~bit);
    }
};

} // namespace qvmplus
