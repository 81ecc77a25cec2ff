// Any bytes as the bodies of font and static-text tags, played by a root
// timeline on a real display list: the font definitions of every form, font
// information, alignment zones, static texts of both tags and text
// settings, followed by a placement of character 2 and character 3. Then
// every placed text is walked, read as text with and without separators,
// hit tested, selected, asked for its run information, snapshotted through
// a clip and drawn in a small frame, and fonts are looked up by the names
// the tags gave. Input: a version byte, then records of a tag selector
// byte, a 16-bit length and that many body bytes. Checks: no crash, no
// hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/tests/GraphTestSupport.h"
#include "gc/tests/RunCollector.h"
#include "player/content/tests/TimelineWorld.h"
#include "player/display/TextSnapshotRecord.h"
#include "player/display/tests/FrameImage.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace {

constexpr uint16_t kTags[] = {10, 13, 48, 62, 73, 75, 91, 11, 33, 74};

HXgc::GC* collector() {
    return HXgc::testing::enteredRunCollector();
}

int keepGlyph(const player::TextGlyph&, void*) {
    return 1;
}

void exercise(player::SObject* node) {
    node->walkTextGlyphs(nullptr, keepGlyph, nullptr);
    std::u16string text;
    bool used = false;
    node->textOfRange(0, 1 << 20, u"\n", text, used);
    node->textOfRange(3, 1, nullptr, text, used);
    int32_t best = -1;
    int64_t distance = INT32_MAX;
    node->hitTestTextNearPos(100, 100, 0, &best, &distance);
    node->setTextSelectColor(8, 0xFF00FF00);
    node->setTextSelected(8, 0, 7, true);
    node->isTextSelected(2, 5);
    std::vector<player::TextRunInfo> runs;
    node->textRunInfo(0, 1 << 20, runs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    HXgc::GC* gc = collector();
    qvfbuild::QvfBuilder builder;
    builder.setVersion(uint8_t(6 + data[0] % 8));
    size_t at = 1;
    while (at + 3 <= size) {
        const uint16_t code = kTags[data[at] % (sizeof kTags / sizeof kTags[0])];
        const size_t length = std::min<size_t>(size_t(data[at + 1] | data[at + 2] << 8), size - at - 3);
        builder.addTag(code, std::vector<uint8_t>(data + at + 3, data + at + 3 + length));
        at += 3 + length;
    }
    // Characters 2 and 3 at depths 1 and 2 of a clip (sprite 4) at depth 1.
    builder.beginSprite(4);
    for (uint16_t id : {2, 3}) {
        qvfbuild::TagWriter place;
        place.u8(0x02);
        place.u16(id - 1u);
        place.u16(id);
        builder.addTag(26, place);
    }
    builder.addTag(1, std::vector<uint8_t>{});
    builder.endSprite();
    qvfbuild::TagWriter clip;
    clip.u8(0x02);
    clip.u16(1);
    clip.u16(4);
    builder.addTag(26, clip);
    builder.addTag(1, std::vector<uint8_t>{});

    static std::vector<std::unique_ptr<timelinetest::TimelineWorld>> played;
    static player::TestRenderHost renderHost;
    auto world = std::make_unique<timelinetest::TimelineWorld>(gc, builder.build());
    world->advance();
    world->advance();
    if (player::SObject* holder = world->childAt(1)) {
        for (player::SObject* n = holder->firstChild; n; n = n->nextSibling) exercise(n);
        for (bool byName : {false, true})
            if (auto* record = player::TextSnapshotRecord::create(holder, byName, world->rootNode())) {
                record->getText(0, 100, true);
                record->getSelectedText(true);
                record->findText(0, u"a", false);
                record->hitTestTextNearPos(5, 5, 50);
                std::vector<player::TextRunInfo> runs;
                record->getTextRunInfo(0, 100, runs);
                record->setSelected(0, 100, false);
                record->release();
            }
    }
    for (const auto& [key, font] : world->player.fontTable(false))
        if (!key.empty()) world->player.findFont(key.substr(1), 3, false, 1);
    for (const auto& [key, font] : world->player.fontTable(true))
        if (!key.empty()) world->player.findFont(key.substr(1), 1, true, 1);
    player::renderFrame(*world->list, renderHost, 64, 48, 4);
    played.push_back(std::move(world));
    if (played.size() >= 32) {
        for (auto& w : played) w->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        played.clear();
    }
    return 0;
}
