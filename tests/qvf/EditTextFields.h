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

// The text with line ends, tabs, quotation marks and characters outside
// printable ASCII written as escapes.
inline std::string escapedText(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c == u'\r')
            out += "\\r";
        else if (c == u'\n')
            out += "\\n";
        else if (c == u'\t')
            out += "\\t";
        else if (c == u'"' || c == u'\\')
            out += std::string("\\") + char(c);
        else if (c >= 0x20 && c < 0x7F)
            out.push_back(char(c));
        else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            out += hex;
        }
    }
    return out;
}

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
                  c.flags & ~player::richtext::ECharFormat::kMetricsCached, c.color.argb);
    out += line;
    std::snprintf(line, sizeof line, "%*spara align %d left %d right %d indent %d leading %d\n", indent, "",
                  p.align, p.leftMargin, p.rightMargin, p.indent, p.leading);
    out += line;
    out +=
        std::string(size_t(indent), ' ') + "variable \"" + field->variableSpec + "\" initial " +
        (field->hasInitialText
             ? "\"" + escapedText(std::u16string(field->initialText.begin(), field->initialText.end())) + "\""
             : std::string("none")) +
        " text \"" + escapedText(field->wideText()) + "\"\n";
    // The lines of a field of several, as laid out.
    if (field->lineCount() > 1)
        for (int32_t i = 0; i < field->lineCount(); ++i) {
            std::u16string text;
            for (int32_t k = 0; k < field->line(i)->charCount(); ++k)
                text.push_back(char16_t(field->line(i)->chars()[k].code));
            out += std::string(size_t(indent), ' ') + "line " + std::to_string(i) + " \"" +
                   escapedText(text) + "\"\n";
        }
    // Each run of one character and paragraph format.
    auto* editable = const_cast<player::richtext::RichEdit*>(field);
    for (const player::richtext::FormatRun& run : editable->formatRuns(0, field->textLength)) {
        player::richtext::EChar first;
        if (!field->charAt(run.begin, first)) continue;
        const player::richtext::ECharFormat& f = field->charFormat(first.charFormat);
        const player::richtext::EParaFormat& q = field->paraFormat(first.paraFormat);
        std::string stops;
        q.formatTabStops(stops);
        std::snprintf(line, sizeof line,
                      "%*srun %d %d font \"%s\" size %d flags 0x%x color 0x%08x spacing %d url \"%s\" target "
                      "\"%s\"%s%s\n",
                      indent, "", run.begin, run.end, f.font().nameFor(editable->contentVersion()).c_str(),
                      f.size, f.flags & ~player::richtext::ECharFormat::kMetricsCached, f.color.argb,
                      f.letterSpacing, f.url.c_str(), f.target(), f.imageMarkup.empty() ? "" : " image ",
                      f.imageMarkup.c_str());
        out += line;
        std::snprintf(
            line, sizeof line,
            "%*s  para align %d bullet %d left %d right %d indent %d block %d leading %d tabs \"%s\"\n",
            indent, "", q.align, q.bullet ? 1 : 0, q.leftMargin, q.rightMargin, q.indent, q.blockIndent,
            q.leading, stops.c_str());
        out += line;
    }
    for (const player::richtext::ImageTag& tag : field->imageTags()) {
        std::snprintf(
            line, sizeof line,
            "%*simage at %d src \"%s\" file %d width %d height %d hspace %d vspace %d right %d start %d\n",
            indent, "", tag.position, tag.source.c_str(), tag.isFile ? 1 : 0, tag.width, tag.height,
            tag.hspace, tag.vspace, tag.alignRight ? 1 : 0, tag.atTextStart ? 1 : 0);
        out += line;
    }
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
