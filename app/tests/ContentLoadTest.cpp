// The game's content file read by the player's own content code: loaded into
// a player and its root timeline run one frame on a display list, every named
// node stands where the design puts it with its timeline's frame count, the
// block reference is the application block's, and the symbol table binds the
// document class, the pattern bitmap and the five sounds to their characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/tests/TimelineWorld.h"

namespace {

std::vector<uint8_t> readBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> readLines(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string pixels(int32_t twips) {
    if (twips % 20 == 0) return std::to_string(twips / 20);
    std::ostringstream out;
    out.precision(2);
    out << std::fixed << twips / 20.0;
    return out.str();
}

class GameContentTest : public HXgc::CollectorTest {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void SetUp() override {
        CollectorTest::SetUp();
        std::vector<uint8_t> file = readBytes(NIMBRA_APP_CONTENT);
        ASSERT_FALSE(file.empty()) << NIMBRA_APP_CONTENT;
        world = std::make_unique<timelinetest::TimelineWorld>(gc, file);
        world->advance();
    }
    void TearDown() override {
        if (world) world->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        world.reset();
        CollectorTest::TearDown();
    }

    int32_t framesOf(const player::SObject* node) const {
        for (const auto& line : world->display.factory.timelines())
            if (line->node() == node) return line->frameCount;
        return 0;
    }
    // "path x=X y=Y frames=N" for every clip, depth first, as the design
    // lists them; the shapes inside are left out (the player names them
    // "instanceN").
    void listClips(const player::SObject* parent, const std::string& prefix, std::vector<std::string>& out) {
        for (const player::SObject* c = parent->firstChild; c; c = c->nextSibling) {
            if (!c->character || c->character->kind != player::kSpriteChar) continue;
            std::string path = prefix + world->display.nameOf(c->name);
            out.push_back(path + " x=" + pixels(c->matrix.tx) + " y=" + pixels(c->matrix.ty) +
                          " frames=" + std::to_string(framesOf(c)));
            listClips(c, path + ".", out);
        }
    }

    std::unique_ptr<timelinetest::TimelineWorld> world;
};

TEST_F(GameContentTest, PlacesEveryNamedChildAsDesigned) {
    ASSERT_NE(world->rootNode(), nullptr);
    EXPECT_EQ(world->content.contentErrors, 0);
    std::vector<std::string> clips;
    listClips(world->rootNode(), "", clips);
    EXPECT_EQ(clips, readLines(NIMBRA_APP_DESIGN));
}

TEST_F(GameContentTest, CarriesTheApplicationBlockAndBindsItsClasses) {
    ASSERT_EQ(world->content.blocks.size(), 1u);
    const std::vector<uint8_t>& block = world->content.blocks[0].bytes;
    std::vector<uint8_t> ref = readBytes(NIMBRA_APP_BLOCK_REF);
    ASSERT_EQ(ref.size(), 24u);
    ASSERT_GE(block.size(), ref.size());
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), block.end() - 24)) << "the tag ends in another reference";

    // The content player does not make sound characters yet: the sounds'
    // bindings reach the host without one, so only their names are checked.
    std::vector<std::string> names;
    std::vector<uint16_t> ids;
    for (const auto& [name, id] : world->content.bindings) {
        names.push_back(name);
        ids.push_back(id);
        if (name == "pattern") {
            const player::CharacterRecord* c = world->player.findCharacter(id);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->kind, player::kBitmapChar);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Main", "pattern", "muza", "pomocS", "sukcesS", "wyborS",
                                               "zamianaS"}));
    ASSERT_EQ(ids.size(), 7u);
    EXPECT_EQ(ids[0], 0) << "the document class is bound to the root timeline";
}

} // namespace
