// The TextRenderer settings of content files through the legacy handler of
// classes 2150 and 2151: the anti-alias type, the maximum level with the
// invalidation of the root node, the display mode, and the tables set from
// compiled script.
#include <string>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/TextRendererSettings.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/fonts/glyphs/CsmTableSet.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace player::testing {
namespace {

// Rows of the two legacy TextRenderer classes.
constexpr int32_t kTextRendererRow = 20, kTextRendererRow2 = 21;

class TextRendererSettingsTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        qvfbuild::QvfBuilder builder;
        builder.addTag(1, std::vector<uint8_t>{});
        const std::vector<uint8_t> file = builder.build();
        inCollector(gc, [&] {
            player()->rootPlayer()->setUrl("file:///content/movie.qvf");
            player()->rootPlayer()->pushData(file.data(), int32_t(file.size()), 0);
        });
        player()->setFramesEnabled(true);
        inCollector(gc, [&] { player()->frameTick().reportMovieStart(); });
    }
    // Method of the legacy handler with one argument (a text, or a number
    // when text is null); the result as text.
    std::string call(int32_t row, uintptr_t method, const char* text = nullptr, double number = 0) {
        std::string out;
        inCollector(gc, [&] {
            ScriptAtom argument = ScriptAtom::undefined();
            if (text)
                makeStringAtom(&argument, &player()->legacy(), text, 10);
            else
                argument = ScriptAtom::fromNumber(number, player()->legacyCollector());
            LegacyNativeCall c;
            c.player = &player()->legacy();
            c.argumentCount = method == 2 || method == 4 || method == 10 ? 0 : 1;
            c.arguments = &argument;
            c.nativeData = method;
            legacyNativeHandler(row)(player()->legacy(), c);
            out = c.result.isUndefined() ? "" : player()->legacy().atomToText(c.result);
        });
        return out;
    }
};

TEST_F(TextRendererSettingsTest, AntiAliasTypeAndDisplayMode) {
    EXPECT_EQ(call(kTextRendererRow, 2), "default");
    struct Case {
        const char* set;
        const char* reads;
    };
    for (Case c : {Case{"on", "on"}, Case{"bogus", "off"}, Case{"default", "default"}, Case{"ON", "off"},
                   Case{"", "off"}}) {
        call(kTextRendererRow2, 3, c.set);
        EXPECT_EQ(call(kTextRendererRow, 2), c.reads) << c.set;
    }
    EXPECT_EQ(player()->rootPlayer()->textAntiAliasType, 0);
    call(kTextRendererRow, 11, "lcd");
    EXPECT_EQ(call(kTextRendererRow, 10), "crt");
    EXPECT_EQ(TextRendererSettings::displayMode(), std::string("crt"));
}

TEST_F(TextRendererSettingsTest, MaxLevelTakesThreeFourOrSevenAndInvalidatesOnlyOnChange) {
    EXPECT_EQ(call(kTextRendererRow, 4), "4");
    call(kTextRendererRow, 5, nullptr, 5);
    EXPECT_EQ(call(kTextRendererRow, 4), "4");
    call(kTextRendererRow, 5, "7");
    EXPECT_EQ(call(kTextRendererRow, 4), "7") << "the argument converted to a number";
    // The same level again invalidates nothing.
    EXPECT_FALSE(TextRendererSettings::setMaxLevel(*player(), 7));
    EXPECT_TRUE(TextRendererSettings::setMaxLevel(*player(), 3));
    EXPECT_FALSE(TextRendererSettings::setMaxLevel(*player(), 3.5));
    EXPECT_EQ(call(kTextRendererRow, 4), "3");
}

TEST_F(TextRendererSettingsTest, TablesFromCompiledScript) {
    ScriptPlayer& file = *player()->rootPlayer();
    using Element = TextRendererSettings::Element;
    std::vector<Element> elements{{true, 12, 0.4, -0.6}, {true, 24, 0.5, -0.5}};
    EXPECT_EQ(TextRendererSettings::setAdvancedAntiAliasingTable(file, "Face", 3, 1, &elements), 0);
    CsmFontTable* table = file.csmTables().find("Face", 3);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->entries.size(), 2u);
    EXPECT_FLOAT_EQ(table->entries[1].fontSize, 24) << "sizes are pixels";
    EXPECT_EQ(table->entries[1].colorType, 1);
    EXPECT_FLOAT_EQ(table->entries[0].outsideCutoff, -0.6f);
    // An element that is no CSMSettings: 2005, and the table is unchanged.
    std::vector<Element> bad{{true, 9, 0.1, -0.1}, {false, 0, 0, 0}};
    EXPECT_EQ(TextRendererSettings::setAdvancedAntiAliasingTable(file, "Face", 1, 0, &bad),
              TextRendererSettings::kNotCsmSettingsError);
    EXPECT_EQ(table->entries.size(), 2u);
    // A bold table for a name with only a bold-italic one refills that one.
    EXPECT_EQ(TextRendererSettings::setAdvancedAntiAliasingTable(file, "Face", 1, 0, &bad), 2005);
    std::vector<Element> bold{{true, 9, 0.1, -0.1}};
    EXPECT_EQ(TextRendererSettings::setAdvancedAntiAliasingTable(file, "Face", 1, 0, &bold), 0);
    EXPECT_EQ(file.csmTables().size(), 1u);
    EXPECT_EQ(table->entries.size(), 1u);
    EXPECT_EQ(TextRendererSettings::styleOf("bolditalic"), 3);
    EXPECT_EQ(TextRendererSettings::styleOf("Bold"), 0);
}

TEST_F(TextRendererSettingsTest, ATableSetByNameClearsAnEngineFontsCachedTable) {
    ScriptPlayer& file = *player()->rootPlayer();
    // An engine font (tag 91) and a shape font, each with a table cached,
    // both bold in the form-4 table (a key is 32 + style, then the name).
    CharacterRecord engine, shape;
    engine.tagCode = CharacterRecord::kCompactFontTag;
    shape.tagCode = 48;
    int marker = 0;
    engine.csmTable = shape.csmTable = &marker;
    file.fontTable(true)[std::string(1, char(32 + 1)) + "Engine"] = &engine;
    file.fontTable(true)[std::string(1, char(32 + 1)) + "Shape"] = &shape;
    EXPECT_EQ(TextRendererSettings::setAdvancedAntiAliasingTable(file, "Engine", 1, 0, nullptr), 0);
    EXPECT_EQ(engine.csmTable, nullptr) << "found in its style, without a table given";
    EXPECT_EQ(TextRendererSettings::setAdvancedAntiAliasingTable(file, "Shape", 1, 0, nullptr), 0);
    EXPECT_EQ(shape.csmTable, &marker) << "a font the engine does not serve keeps its table";
    engine.csmTable = &marker;
    std::vector<TextRendererSettings::Element> bad{{false, 0, 0, 0}};
    EXPECT_EQ(TextRendererSettings::setAdvancedAntiAliasingTable(file, "Engine", 1, 0, &bad), 2005);
    EXPECT_EQ(engine.csmTable, nullptr) << "cleared before the elements are checked";
    file.fontTable(true).clear();
}

TEST_F(TextRendererSettingsTest, TablesFromLegacyScript) {
    auto setTable = [&](const char* style, const char* colour, bool withTable) {
        inCollector(gc, [&] {
            ScriptAtom args[4];
            makeStringAtom(&args[0], &player()->legacy(), "Face", 10);
            makeStringAtom(&args[1], &player()->legacy(), style, 10);
            makeStringAtom(&args[2], &player()->legacy(), colour, 10);
            args[3] = ScriptAtom::fromNumber(5, player()->legacyCollector());
            if (withTable) {
                ScriptObject* list = player()->legacy().createArrayObject(3);
                ScriptObject* tuned = player()->legacy().createArrayObject(0);
                tuned->setNumberVariable("fontSize", 12);
                tuned->setNumberVariable("insideCutoff", 0.4);
                tuned->setNumberVariable("outsideCutoff", -0.6);
                list->setElement(0, ScriptAtom::fromObjectPointer(tuned));
                list->setElement(1, ScriptAtom::fromNumber(7, player()->legacyCollector()));
                list->setElement(2, ScriptAtom::fromObjectPointer(player()->legacy().createArrayObject(0)));
                args[3] = ScriptAtom::fromObjectPointer(list);
            }
            LegacyNativeCall c;
            c.player = &player()->legacy();
            c.argumentCount = 4;
            c.arguments = args;
            c.nativeData = 1;
            legacyNativeHandler(kTextRendererRow)(player()->legacy(), c);
        });
    };
    setTable("bold", "light", true);
    CsmFontTable* table = player()->rootPlayer()->csmTables().find("Face", 1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->entries.size(), 2u) << "the element that is no object is skipped";
    EXPECT_FLOAT_EQ(table->entries[0].fontSize, 12);
    EXPECT_FLOAT_EQ(table->entries[0].insideCutoff, 0.4f);
    EXPECT_FLOAT_EQ(table->entries[0].outsideCutoff, -0.6f);
    EXPECT_EQ(table->entries[0].colorType, 1);
    // Missing variables keep the default entry's values.
    EXPECT_FLOAT_EQ(table->entries[1].fontSize, 16);
    EXPECT_FLOAT_EQ(table->entries[1].outsideCutoff, -0.56f);
    EXPECT_EQ(table->entries[1].colorType, 1);
    // No table object: the table is emptied all the same.
    setTable("bold", "dark", false);
    EXPECT_TRUE(table->entries.empty());
    EXPECT_EQ(player()->rootPlayer()->csmTables().size(), 1u);
}

} // namespace
} // namespace player::testing
