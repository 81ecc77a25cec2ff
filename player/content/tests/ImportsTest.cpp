// Exported and imported characters: the export table, import tags that
// wait for their source, the merge of exports into the importer's
// dictionary, held actions and the refusal of mixed imports.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TimelineWorldTest.h"
#include "player/security/SecurityContext.h"
#include "tools/qvfbuild/Manifest.h"

using namespace timelinetest;
using player::CharacterRecord;
using player::ScriptThread;

namespace {

using Entries = std::vector<std::pair<int, std::string>>;

std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof(b), "%02x", v);
        out += b;
    }
    return out;
}

void putString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void putEntries(std::vector<uint8_t>& out, const Entries& entries) {
    out.push_back(uint8_t(entries.size()));
    out.push_back(uint8_t(entries.size() >> 8));
    for (const auto& [id, name] : entries) {
        out.push_back(uint8_t(id));
        out.push_back(uint8_t(id >> 8));
        putString(out, name);
    }
}

std::string exportTag(const Entries& entries) {
    std::vector<uint8_t> body;
    putEntries(body, entries);
    return R"({"type": "raw", "code": 56, "hex": ")" + hexOf(body) + "\"},";
}

// Code 57, or 71 with its flags byte (and the second byte after a non-zero one).
std::string importTag(const std::string& url, const Entries& entries, int code = 57, int flags = 1) {
    std::vector<uint8_t> body;
    putString(body, url);
    if (code == 71) {
        body.push_back(uint8_t(flags));
        body.push_back(0);
    }
    putEntries(body, entries);
    return R"({"type": "raw", "code": )" + std::to_string(code) + R"(, "hex": ")" + hexOf(body) + "\"},";
}

std::string shape(int id) {
    return R"({"type": "shape", "id": )" + std::to_string(id) + R"(, "bounds": [0, 20, 0, 20]},)";
}

std::string place(int id, int depth) {
    return R"({"type": "place", "depth": )" + std::to_string(depth) + R"(, "id": )" + std::to_string(id) +
           "},";
}

const std::string kQl3 = R"({"type": "fileAttributes", "ql3": true},)";
const std::string kFrame = R"({"type": "showFrame"})";

std::vector<uint8_t> movie(const std::string& tags, int version) {
    return qvfbuild::buildFromManifest(
        "{\"version\": " + std::to_string(version) + ", \"tags\": [" + tags + "]}", ".");
}

class ImportsTest : public TimelineWorldTest {
protected:
    void TearDown() override {
        queues.reset();
        TimelineWorldTest::TearDown();
        contexts.clear();
    }
    TimelineWorld& load(const std::vector<uint8_t>& file, const std::string& url, int contextVersion) {
        TimelineWorld& w = TimelineWorldTest::load(file);
        w.player.setUrl(url);
        contexts.push_back(std::make_unique<player::SecurityContext>(nullptr, w.player.url()));
        contexts.back()->version = contextVersion;
        w.player.setSecurityContext(contexts.back().get());
        return w;
    }
    // A library at depth 3, loaded completely, known to the importer's host.
    TimelineWorld& library(const std::string& tags, int version, TimelineWorld& importer) {
        TimelineWorld& lib = load(movie(tags, version), "lib.qvf", version);
        EXPECT_EQ(lib.root->seekFrame(0, false), 0);
        lib.player.setDepth(3);
        lib.player.loadComplete(true, version);
        importer.content.loadedByUrl["lib.qvf"] = &lib.player;
        importer.content.byDepth[3] = &lib.player;
        return lib;
    }
    std::vector<std::unique_ptr<player::SecurityContext>> contexts;
    std::unique_ptr<player::ActionQueues> queues;
};

// Duplicate names map to the last id, whose record keeps the name; an
// entry for an undefined id is skipped.
TEST_F(ImportsTest, ExportsMapNamesToRecords) {
    TimelineWorld& w =
        load(movie(shape(3) + shape(4) + exportTag({{3, "piece"}, {4, "piece"}, {9, "ghost"}}) + kFrame, 8),
             "main.qvf", 8);
    EXPECT_EQ(w.root->seekFrame(0, false), 0);
    CharacterRecord* three = w.player.findCharacter(3);
    CharacterRecord* four = w.player.findCharacter(4);
    EXPECT_EQ(w.player.findExport("piece"), four);
    EXPECT_EQ(three->exportName, nullptr);
    ASSERT_NE(four->exportName, nullptr);
    EXPECT_STREQ(four->exportName, "piece");
    EXPECT_EQ(w.player.findExport("ghost"), nullptr);
    EXPECT_EQ(w.root->findExport("piece"), four);
    // A freed character leaves the table.
    w.player.freeCharacter(4, true);
    EXPECT_EQ(w.player.findExport("piece"), nullptr);
}

// At version 5 an import of a file that is already loaded resolves at once:
// the id becomes a placeholder for the library's character, except where
// the importer defines the id itself.
TEST_F(ImportsTest, VersionFiveImportResolvesAtOnce) {
    const std::string tags =
        shape(2) + importTag("lib.qvf", {{2, "tile"}, {5, "tile"}, {6, "none"}}) + place(5, 1) + kFrame;
    TimelineWorld& importer = load(movie(tags, 5), "main.qvf", 5);
    TimelineWorld& lib = library(shape(7) + exportTag({{7, "tile"}}) + kFrame, 5, importer);
    EXPECT_EQ(importer.root->seekFrame(0, false), 0);
    EXPECT_EQ(importer.player.pendingImportId(), -1);
    EXPECT_EQ(importer.player.findCharacter(2)->owner, &importer.player);
    EXPECT_EQ(importer.player.findCharacter(5), lib.player.findCharacter(7));
    EXPECT_EQ(importer.player.findCharacter(6), nullptr);
    ASSERT_NE(importer.childAt(1), nullptr);
    EXPECT_EQ(importer.childAt(1)->character, lib.player.findCharacter(7));
    EXPECT_TRUE(importer.content.securityChecks.empty());
    EXPECT_EQ(importer.player.importedPlayers(), std::vector<player::ScriptPlayer*>{&lib.player});
}

// From version 6 the merge waits for the security check; meanwhile the
// timeline waits and its queued actions are held. The merge queues the
// library's init actions once and names the placeholders as exports.
TEST_F(ImportsTest, LaterVersionsWaitForTheCheckAndHoldActions) {
    TimelineWorld& importer =
        load(movie(importTag("lib.qvf", {{5, "tile"}, {6, "rock"}}, 71) + place(5, 1) + kFrame, 10),
             "main.qvf", 10);
    TimelineWorld& lib = library(shape(7) + shape(8) + R"({"type": "sprite", "id": 9, "tags": []},)" +
                                     R"({"type": "initAction", "id": 9, "bytes": [0]},)" +
                                     exportTag({{7, "tile"}, {8, "rock"}}) + kFrame,
                                 10, importer);
    queues = std::make_unique<player::ActionQueues>(gc);
    importer.content.queues = queues.get();
    importer.content.collector = gc;
    player::SecurityContext* context = importer.player.securityContext();
    ASSERT_NE(queues->actionList->queueAction(nullptr, nullptr, 0, importer.root.get(), -1, context),
              nullptr);

    EXPECT_EQ(importer.root->seekFrame(0, false), ScriptThread::kWait);
    ASSERT_EQ(importer.content.securityChecks.size(), 1u);
    EXPECT_TRUE(importer.player.importMergePending());
    EXPECT_TRUE(queues->actionList->empty());
    ASSERT_NE(importer.root->existingHeldActions(), nullptr);
    EXPECT_EQ(importer.root->existingHeldActions()->actionList->count(), 1);
    EXPECT_EQ(importer.root->seekFrame(0, false), ScriptThread::kWait);

    importer.player.onImportLoaded(&lib.player, true);
    EXPECT_EQ(importer.player.pendingImportId(), -1);
    EXPECT_EQ(queues->actionList->count(), 1);
    EXPECT_EQ(importer.player.findCharacter(5), lib.player.findCharacter(7));
    EXPECT_EQ(importer.player.findCharacter(6), lib.player.findCharacter(8));
    ASSERT_EQ(importer.content.importedInits.size(), 1u);
    EXPECT_EQ(importer.content.importedInits[0].definer, &lib.player);
    EXPECT_EQ(importer.content.importedInits[0].target, importer.root.get());
    uintptr_t named = 0;
    ASSERT_TRUE(importer.player.exports().lookup("tile", &named));
    auto* placeholder = reinterpret_cast<CharacterRecord*>(named);
    EXPECT_EQ(placeholder->kind, player::kPlaceholderChar);
    EXPECT_EQ(placeholder->id, 5);
    EXPECT_STREQ(placeholder->exportName, "tile");
    // The importer's export is its placeholder, which stands for the library's record.
    ASSERT_NE(importer.player.findExport("rock"), nullptr);
    EXPECT_EQ(importer.player.findExport("rock")->data, lib.player.findCharacter(8));
    EXPECT_EQ(importer.root->seekFrame(0, false), 0);
    EXPECT_NE(importer.childAt(1), nullptr);
}

// A QL3 file importing from a legacy one: error 2125, nothing imported, and
// the timeline goes on without the import.
TEST_F(ImportsTest, MixedImportIsRefusedAndTheTimelineGoesOn) {
    TimelineWorld& importer = load(
        movie(kQl3 + importTag("lib.qvf", {{5, "tile"}}, 71) + kFrame + "," + kFrame, 13), "main.qvf", 13);
    ASSERT_TRUE(importer.player.usesQL3());
    TimelineWorld& lib = library(shape(7) + exportTag({{7, "tile"}}) + kFrame, 13, importer);
    EXPECT_EQ(importer.root->seekFrame(0, false), ScriptThread::kWait);
    importer.player.onImportLoaded(&lib.player, true);
    ASSERT_EQ(importer.content.securityErrors.size(), 1u);
    EXPECT_EQ(importer.content.securityErrors[0], "2125 main.qvf lib.qvf");
    EXPECT_EQ(importer.player.findCharacter(5), nullptr);
    EXPECT_EQ(importer.player.pendingImportId(), -1);
    EXPECT_EQ(importer.root->seekFrame(1, false), 0);
    EXPECT_EQ(importer.root->currentFrame, 1);
}

// Code 71 starts a load only when its flags byte is set (with the file's
// URL as base, and the file as parent when it uses QL3); a zero byte
// starts nothing and nothing waits.
TEST_F(ImportsTest, FormTwoStartsALoadOnlyWithItsFlag) {
    TimelineWorld& idle = load(movie(importTag("far.qvf", {{5, "x"}}, 71, 0) + kFrame, 10), "main.qvf", 10);
    EXPECT_EQ(idle.root->seekFrame(0, false), 0);
    EXPECT_TRUE(idle.content.importLoads.empty());
    EXPECT_EQ(idle.player.pendingImportId(), -1);

    TimelineWorld& loading =
        load(movie(kQl3 + importTag("far.qvf", {{5, "x"}}, 71, 1) + kFrame, 13), "main.qvf", 13);
    loading.content.importLoadDepth = 6;
    EXPECT_EQ(loading.root->seekFrame(0, false), ScriptThread::kWait);
    ASSERT_EQ(loading.content.importLoads.size(), 1u);
    EXPECT_EQ(loading.content.importLoads[0].url, "far.qvf");
    EXPECT_EQ(loading.content.importLoads[0].base, "main.qvf");
    EXPECT_EQ(loading.content.importLoads[0].parent, &loading.player);
    EXPECT_EQ(loading.player.pendingImportId(), 6);

    // Form 1 names no base.
    TimelineWorld& form1 = load(movie(importTag("far.qvf", {{5, "x"}}) + kFrame, 7), "main.qvf", 7);
    form1.root->seekFrame(0, false);
    ASSERT_EQ(form1.content.importLoads.size(), 1u);
    EXPECT_EQ(form1.content.importLoads[0].base, "-");
    EXPECT_EQ(form1.content.importLoads[0].parent, nullptr);
}

// Beyond 32 nested imports the tag is skipped and nothing waits.
TEST_F(ImportsTest, NestingLimit) {
    TimelineWorld& w = load(movie(importTag("far.qvf", {{5, "x"}}) + kFrame, 7), "main.qvf", 7);
    w.content.importLoadDepth = 6;
    w.content.adjustImportNesting(32);
    EXPECT_EQ(w.root->seekFrame(0, false), 0);
    EXPECT_TRUE(w.content.importLoads.empty());
    EXPECT_EQ(w.content.adjustImportNesting(0), 32);
}

// Two files importing from each other resolve neither, and the export
// search through imported files ends.
TEST_F(ImportsTest, FilesWaitingOnEachOtherDoNotRecurse) {
    TimelineWorld& a = load(movie(importTag("b.qvf", {{5, "x"}}) + kFrame, 7), "a.qvf", 7);
    TimelineWorld& b = load(movie(importTag("a.qvf", {{5, "x"}}) + kFrame, 7), "b.qvf", 7);
    a.player.setDepth(1);
    b.player.setDepth(2);
    a.content.importLoadDepth = 2;
    b.content.importLoadDepth = 1;
    for (TimelineWorld* w : {&a, &b}) {
        w->content.byDepth[1] = &a.player;
        w->content.byDepth[2] = &b.player;
    }
    EXPECT_EQ(a.root->seekFrame(0, false), ScriptThread::kWait);
    EXPECT_EQ(b.root->seekFrame(0, false), ScriptThread::kWait);
    a.player.loadComplete(true, 7);
    b.player.loadComplete(true, 7);
    EXPECT_FALSE(a.player.importsResolved());
    EXPECT_EQ(a.player.findExport("x"), nullptr);
}

} // namespace
