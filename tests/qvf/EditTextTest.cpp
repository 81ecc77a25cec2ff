// Text fields made over played content files: measuring fields use the
// movie's embedded fonts when it has theirs, and fields of nodes take their
// fonts from the font definitions their tags name.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/tests/TimelineWorld.h"
#include "tests/qvf/EditTextFields.h"
#include "tests/qvf/FieldWorldTest.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

using player::richtext::ECharFormat;
using player::richtext::RichEdit;

const char* const kFonts =
    R"({"type":"font","id":1,"form":3,"name":"Boxed","italic":true,"ascent":16000,"descent":4480,)"
    R"("glyphs":[{"code":65,"advance":16000,"path":[["M",0,-16000],["L",12000,0],["L",0,0]]}]},)"
    R"({"type":"font","id":3,"form":1,"glyphs":[{"code":67,"advance":800,)"
    R"("path":[["M",0,-800],["L",600,0],["L",0,0]]}]},{"type":"fontInfo","id":3,"name":"First","bold":true})";

class EditTexts : public qvfcases::FieldWorldTest<qvfcases::FieldHost> {
protected:
    void play(int version, const std::string& tags) {
        drop();
        const std::string manifest =
            R"({"version":)" + std::to_string(version) + R"(,"tags":[)" + tags + R"(,{"type":"showFrame"}]})";
        world = std::make_unique<timelinetest::TimelineWorld>(gc, qvfbuild::buildFromManifest(manifest, "."));
        host = std::make_unique<qvfcases::FieldHost>(*world);
        qvfcases::useRealFields(*world, *host);
        world->advance();
    }
    RichEdit* fieldAt(int32_t depth) {
        player::SObject* node = world->childAt(depth);
        return node ? dynamic_cast<RichEdit*>(node->richEdit()) : nullptr;
    }
};

TEST_F(EditTexts, MeasuringFieldsUseTheMoviesEmbeddedFont) {
    struct Case {
        int version;
        const char* name;
        uint32_t style;
        uint32_t flags;
    };
    for (const Case& c :
         {Case{10, "Boxed", ECharFormat::kItalic, RichEdit::kUseOutlines},
          Case{10, "Boxed", 0, RichEdit::kUseOutlines}, Case{10, "boxed", 0, 0}, Case{10, "Missing", 0, 0},
          Case{10, "First", ECharFormat::kBold, RichEdit::kUseOutlines},
          Case{5, "Boxed", ECharFormat::kItalic, RichEdit::kUseOutlines}}) {
        play(c.version, kFonts);
        ECharFormat format;
        format.setFontName(c.name, c.version);
        format.flags = c.style;
        RichEdit field(host.get(), &world->player, format);
        EXPECT_EQ(field.flags, c.flags) << c.name << " at version " << c.version;
        EXPECT_TRUE(field.defaultCharFormat.equals(format));
        EXPECT_TRUE(field.savedCharFormat.equals(format));
        EXPECT_EQ(field.lineCount(), 1);
    }
}

TEST_F(EditTexts, NodeFieldsTakeNameAndStyleFromTheFontTheyName) {
    play(10, std::string(kFonts) + R"(,{"type":"editText","id":5,"fontId":1,"fontHeight":300},)"
                                   R"({"type":"editText","id":6,"fontId":3,"fontHeight":200,"html":true},)"
                                   R"({"type":"editText","id":7,"fontId":3,"fontHeight":200},)"
                                   R"({"type":"place","depth":1,"id":5},{"type":"place","depth":2,"id":6},)"
                                   R"({"type":"place","depth":3,"id":7})");
    RichEdit* boxed = fieldAt(1);
    RichEdit* htmlFirst = fieldAt(2);
    RichEdit* first = fieldAt(3);
    ASSERT_TRUE(boxed && htmlFirst && first);
    EXPECT_EQ(boxed->defaultCharFormat.font().name(), "Boxed");
    EXPECT_EQ(boxed->defaultCharFormat.size, -300);
    EXPECT_EQ(boxed->defaultCharFormat.flags, ECharFormat::kItalic);
    EXPECT_EQ(htmlFirst->defaultCharFormat.font().name(), "First");
    EXPECT_EQ(htmlFirst->defaultCharFormat.flags, 0u);
    EXPECT_EQ(first->defaultCharFormat.flags, ECharFormat::kBold);
    EXPECT_EQ(boxed->contentVersion(), 10);
    EXPECT_FALSE(world->content.contentError());
    // The node's field goes with the node.
    world->list->removeAtDepth(world->rootNode(), 1, nullptr);
    EXPECT_EQ(world->childAt(1), nullptr);
}

} // namespace
