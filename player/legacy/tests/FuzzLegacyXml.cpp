// Hostile text for the legacy XML tree: the first byte picks the content
// version (5 to 10), ignoreWhite and the code-page rule; the rest is UTF-16
// (two bytes a unit, low byte first). The text is parsed into a document,
// printed, cloned deeply and printed again, and its entities decoded.
// Checks: no crash, no read past the text, no recursion (deep nesting is a
// few bytes a level), and linear work (the runner's time-out).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/XmlNodeRecord.h"
#include "player/legacy/tests/LegacyTestPlayer.h"
#include "tests/support/fuzz/GrowthCollection.h"

namespace {

player::LegacyTestPlayer* xmlPlayer() {
    static player::LegacyTestPlayer* player = [] {
        HXgc::GCHeapConfig config;
        config.initialPages = 1024;
        HXgc::GCHeap::init(config);
        static HXgc::HeapEnterFrame frame;
        HXgc::GCConfig settings;
        settings.lowerLimitPages = 100000;
        auto* gc = new HXgc::GC(HXgc::GCHeap::instance(), settings);
        static HXgc::GCAutoEnter scope(gc);
        return new player::LegacyTestPlayer(gc);
    }();
    return player;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    player::LegacyTestPlayer& p = *xmlPlayer();
    p.version = 5 + data[0] % 6;
    p.setCodePageFlag((data[0] & 0x40) != 0);
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2) units.push_back(char16_t(data[i] | (data[i + 1] << 8)));

    player::StringRep16* text =
        player::StringRep16::create(p.collector(), units.data(), int(units.size()), p.version < 6);
    auto* document = player::XmlDocumentRecord::create(p, nullptr, nullptr);
    if (!document) return 0;
    document->setIgnoreWhite((data[0] & 0x80) != 0);
    document->parse(p, text);
    std::u16string printed;
    document->printDocument(p, printed);
    if (player::XmlNodeRecord* copy = document->clone(p, true)) {
        std::u16string again;
        copy->print(p, again);
    }
    std::u16string decoded;
    player::unescapeXmlUnits(p, units.data(), int32_t(units.size()), decoded);
    // The printed text parses again.
    document->parse(p,
                    player::StringRep16::create(p.collector(), printed.data(), int(printed.size()), false));
    static nimbra::fuzzing::GrowthCollection collection;
    collection.step(p.collector());
    return 0;
}
