// Any bytes as the bodies of edit-text definition tags, over a movie that
// holds a font of each classic form: every field is made from its tag when
// its node is placed, then driven through its index mapping, text setters,
// layout units and bounds, its tag format read again, and a measuring field
// made for its default format. Input: a version byte, then records of a
// 16-bit length and that many bytes (the tag body after the id). Checks: no
// crash, no hang, no read outside the tag.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/tests/GraphTestSupport.h"
#include "gc/tests/RunCollector.h"
#include "player/content/tests/TimelineWorld.h"
#include "tests/qvf/EditTextFields.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

HXgc::GC* collector() {
    return HXgc::testing::enteredRunCollector();
}

std::string hexOf(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(kDigits[p[i] >> 4]);
        s.push_back(kDigits[p[i] & 15]);
    }
    return s;
}

const char* const kFonts =
    R"({"type":"font","id":1,"form":3,"name":"Boxed","bold":true,"ascent":16000,"descent":4480,)"
    R"("glyphs":[{"code":65,"advance":16000,"path":[["M",0,-16000],["L",12000,0],["L",0,0]]}]},)"
    R"({"type":"font","id":2,"form":2,"name":"Second","italic":true,"ascent":800,"descent":224,)"
    R"("glyphs":[{"code":66,"advance":800,"path":[["M",0,-800],["L",600,0],["L",0,0]]}]},)"
    R"({"type":"font","id":3,"form":1,"glyphs":[{"code":67,"advance":800,)"
    R"("path":[["M",0,-800],["L",600,0],["L",0,0]]}]},{"type":"fontInfo","id":3,"name":"First","bold":true},)";

void drive(player::richtext::RichEdit& field, qvfcases::FieldHost& host, player::ScriptPlayer* movie) {
    field.setPlainText("ab\rcd\nef");
    for (int32_t i = -1; i <= field.textLength + 1; ++i) {
        const player::richtext::LineLocation at = field.locate(i);
        field.indexOf(at.line, at.offset + 3);
        player::richtext::EChar c;
        field.charAt(i, c);
    }
    field.deleteRange(1, 6);
    for (int32_t v : {0, 1, 40000, 65534, 70000, -5, INT32_MAX, INT32_MIN}) {
        field.toDeviceUnits(v, false);
        field.toDeviceUnits(v, true);
        field.deviceToPixels(v);
    }
    field.setBounds(player::SRECT{0, 4000, 0, 4000});
    field.invalidateAllMetrics();
    field.useAntiAliasedRenderer();
    player::richtext::ECharFormat format;
    player::richtext::EParaFormat para;
    field.loadTagFormat(format, &para);
    field.setTextColor(player::SRGB{0xFF00FF00});
    player::richtext::RichEdit measuring(&host, movie, field.defaultCharFormat);
    measuring.setPlainText(field.text());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    HXgc::GC* gc = collector();
    std::string tags = kFonts;
    std::string places;
    size_t at = 1;
    int count = 0;
    while (at + 2 <= size && count < 16) {
        const size_t length = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), size - at - 2);
        const int id = 10 + count;
        // The id, then the body as given.
        const uint8_t idBytes[2] = {uint8_t(id), 0};
        tags +=
            R"({"type":"raw","code":37,"hex":")" + hexOf(idBytes, 2) + hexOf(data + at + 2, length) + "\"},";
        places += R"({"type":"place","depth":)" + std::to_string(count + 1) + R"(,"id":)" +
                  std::to_string(id) + "},";
        at += 2 + length;
        ++count;
    }
    const std::string manifest = R"({"version":)" + std::to_string(5 + data[0] % 9) + R"(,"tags":[)" + tags +
                                 places + R"({"type":"showFrame"}]})";

    static std::vector<std::unique_ptr<timelinetest::TimelineWorld>> played;
    static std::vector<std::unique_ptr<qvfcases::FieldHost>> hosts;
    auto world =
        std::make_unique<timelinetest::TimelineWorld>(gc, qvfbuild::buildFromManifest(manifest, "."));
    auto host = std::make_unique<qvfcases::FieldHost>(*world);
    qvfcases::useRealFields(*world, *host);
    world->advance();
    for (player::SObject* n = world->rootNode()->firstChild; n; n = n->nextSibling)
        if (auto* field = dynamic_cast<player::richtext::RichEdit*>(n->richEdit()))
            drive(*field, *host, &world->player);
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
