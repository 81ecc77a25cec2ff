// Real text field engines for the edit-text nodes of a played content
// file, and the lines the dumps print for them: flags, bounds, auto size,
// the default formats, the length limit, the lines and the text.
#pragma once

#include <cstdio>
#include <string>

#include "player/content/tests/TimelineWorld.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace qvfcases {

// The player side of the fields: the world's root version and its
// content-error flag.
struct FieldHost : player::richtext::RichEditHost {
    explicit FieldHost(timelinetest::TimelineWorld& w) : world(w) {}
    bool fieldsUseFloatMatrices() const override { return false; }
    int32_t fieldsRootContentVersion() const override { return world.display.rootVersion; }
    void markContentDamaged() override { world.content.flagContentError(); }
    bool isFieldLeadByte(uint8_t) override { return false; }
    timelinetest::TimelineWorld& world;
};

inline std::string describeField(const player::SObject* node, int indent) {
    if (!node->character || node->character->kind != player::kEditTextChar) return {};
    const auto* field = dynamic_cast<const player::richtext::RichEdit*>(node->richEdit());
    if (!field) return std::string(size_t(indent), ' ') + "field none\n";
    const player::richtext::ECharFormat& c = field->defaultCharFormat;
    const player::richtext::EParaFormat& p = field->defaultParaFormat;
    const player::SRECT& b = field->bounds;
    char line[512];
    std::string out;
    std::snprintf(line, sizeof line,
                  "%*sfield flags 0x%x bounds %d %d %d %d autoSize %d maxChars %d lines %d\n", indent, "",
                  field->flags, b.xmin, b.xmax, b.ymin, b.ymax, field->autoSize, field->maxChars,
                  field->lineCount());
    out += line;
    std::snprintf(line, sizeof line, "%*schar font \"%s\" size %d flags 0x%x color 0x%08x\n", indent, "",
                  c.font().name().empty() ? c.font().legacyName().c_str() : c.font().name().c_str(), c.size,
                  c.flags, c.color.argb);
    out += line;
    std::snprintf(line, sizeof line, "%*spara align %d left %d right %d indent %d leading %d\n", indent, "",
                  p.align, p.leftMargin, p.rightMargin, p.indent, p.leading);
    out += line;
    out += std::string(size_t(indent), ' ') + "variable \"" + field->variableSpec + "\" initial " +
           (field->hasInitialText ? "\"" + field->initialText + "\"" : std::string("none")) + " text \"" +
           field->text() + "\"\n";
    return out;
}

// Makes the world's edit-text nodes real fields over host and dumps them.
inline void useRealFields(timelinetest::TimelineWorld& world, FieldHost& host) {
    world.display.engineFactory = [&host](player::SObject* node) -> player::RichEdit* {
        return new player::richtext::RichEdit(&host, node);
    };
    world.describeNode = describeField;
}

} // namespace qvfcases
