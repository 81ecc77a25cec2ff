// Any bytes as the body of a font definition (second or third form) that an
// embedded-font text field uses: the field's device measures runs of every
// narrow code and of wide codes, with and without kerning and letter
// spacing, reads the font's metrics and maps glyphs. Input: a version byte,
// a form byte (even: the second form, odd: the third), then the body after
// the id. The field then lays text out in the font and answers its
// queries, and draws: runs of every code into its node's edges (glyph
// shapes at the font's offsets, snapped and not), then the whole field.
// Checks: no crash, no hang, no read outside the font data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/tests/GraphTestSupport.h"
#include "gc/tests/RunCollector.h"
#include "player/content/tests/TimelineWorld.h"
#include "player/display/RenderSupport.h"
#include "tests/qvf/EditTextFields.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

std::string hexOf(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(kDigits[p[i] >> 4]);
        s.push_back(kDigits[p[i] & 15]);
    }
    return s;
}

void measureEverything(player::richtext::RichEdit& field) {
    using player::richtext::EChar;
    using player::richtext::ECharFormat;
    using player::richtext::RichEdit;
    player::richtext::EDevice& d = field.device();
    d.beginDraw(nullptr);
    std::vector<EChar> run;
    for (uint32_t c = 0; c < 256; ++c) run.push_back(EChar{uint16_t(c), 0, 0});
    for (uint32_t c : {0x3000u, 0x8140u, 0xFFFFu, 0xFEFFu}) run.push_back(EChar{uint16_t(c), 0, 0});
    for (uint32_t variant = 0; variant < 4; ++variant) {
        ECharFormat format(field.defaultCharFormat);
        if (variant & 1) format.flags |= ECharFormat::kKerning;
        if (variant & 2) format.letterSpacing = -7;
        d.selectFormat(format, field.contentVersion());
        int32_t a = 0, ds = 0, m = 0;
        d.fontMetrics(a, ds, m);
        const uint16_t next = 'B';
        int32_t kerning = 0;
        for (size_t at = 0; at < run.size(); at += 13) {
            const int32_t n = int32_t(std::min<size_t>(13, run.size() - at));
            d.measureRun(&run[at], &next, n, &kerning, nullptr, 0);
        }
        d.mapGlyphs(format, run.data(), int32_t(run.size()));
    }
    d.endDraw();
    // The field lays text out in the font, wrapped and not, and answers
    // its queries and auto size.
    field.flags |= RichEdit::kWordWrap | RichEdit::kMultiline;
    field.setBounds(player::SRECT{0, 3000, 0, 3000});
    field.selectionBegin = field.selectionEnd = 0;
    field.insertText(u"AB CD\tE\u3000F\rGH IJ KLMNOPQRSTUV WXYZ ab cd\n\r");
    field.relayout(0, 0);
    field.relayoutParagraphOf(3);
    field.maxScrollV();
    field.maxScrollH();
    field.textWidth();
    field.textHeight();
    field.visibleLineCount();
    field.getCharIndexAtPoint(10, 5);
    field.getCharIndexNearestPoint(300, 300);
    player::SRECT r;
    field.getCharBoundaries(2, false, r);
    for (int32_t i = 0; i < field.lineCount(); ++i) field.refitLine(i);
    field.setAutoSize(2);
    field.applyAutoSize();
    field.flags &= ~RichEdit::kWordWrap;
    field.invalidateAllMetrics();
    field.relayout(0, 0);
    field.scrollToCaret();
}

// The glyph runs drawn as outlines into the node's edges, and the field's
// own drawing pass over its laid-out text.
void drawEverything(player::richtext::RichEdit& field) {
    using player::richtext::EChar;
    using player::richtext::ECharFormat;
    player::SObject* node = field.owner();
    if (!node) return;
    player::richtext::EDevice& d = field.device();
    std::vector<EChar> run;
    for (uint32_t c = 0; c < 256; ++c) run.push_back(EChar{uint16_t(c), 0, 0});
    run.push_back(EChar{0xFFFF, 0, 0});
    d.beginDraw(nullptr);
    for (uint32_t variant = 0; variant < 2; ++variant) {
        ECharFormat format(field.defaultCharFormat);
        if (variant) format.flags |= ECharFormat::kKerning, format.letterSpacing = 13;
        d.selectFormat(format, field.contentVersion());
        const uint16_t next = 'A';
        for (size_t at = 0; at < run.size(); at += 17) {
            const int32_t n = int32_t(std::min<size_t>(17, run.size() - at));
            d.drawRun(float(at) * 31.0f - 40.5f, 49.0f, &run[at], &next, n, 0xFF102030, nullptr, nullptr);
        }
    }
    d.endDraw();
    node->freeContent();
    player::DrawState state;
    field.drawEdges(state);
    node->freeContent();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 16)) return 0;
    HXgc::GC* gc = HXgc::testing::enteredRunCollector();
    const int code = (data[1] & 1) ? 75 : 48;
    const uint8_t id[2] = {1, 0};
    const std::string manifest =
        R"({"version":)" + std::to_string(5 + data[0] % 9) + R"(,"tags":[{"type":"raw","code":)" +
        std::to_string(code) + R"(,"hex":")" + hexOf(id, 2) + hexOf(data + 2, size - 2) +
        R"("},{"type":"editText","id":2,"useOutlines":true,"fontId":1,"fontHeight":240},)"
        R"({"type":"place","depth":1,"id":2},{"type":"showFrame"}]})";
    static std::vector<std::unique_ptr<timelinetest::TimelineWorld>> played;
    static std::vector<std::unique_ptr<qvfcases::FieldHost>> hosts;
    auto world =
        std::make_unique<timelinetest::TimelineWorld>(gc, qvfbuild::buildFromManifest(manifest, "."));
    auto host = std::make_unique<qvfcases::FieldHost>(*world);
    qvfcases::useRealFields(*world, *host);
    world->advance();
    if (player::SObject* node = world->childAt(1))
        if (auto* field = dynamic_cast<player::richtext::RichEdit*>(node->richEdit())) {
            measureEverything(*field);
            drawEverything(*field);
        }
    played.push_back(std::move(world));
    hosts.push_back(std::move(host));
    if (played.size() >= 32) {
        for (auto& w : played) w->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        played.clear();
        hosts.clear();
    }
    return 0;
}
