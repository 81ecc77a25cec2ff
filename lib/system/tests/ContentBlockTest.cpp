// Content files whose block is compiled into the executable: the file's
// 24-byte reference names it by digest, the player's VM core reads it into
// the file's domain and runs its entry script once the frame's symbol
// classes are linked; a digest no block has runs nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/system/PlayerToplevelMaker.h"
#include "lib/PlayerLibrary.h"
#include "lib_system_content_block.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/SymbolClassMap.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/CharacterRecord.h"
#include "tests/support/ExpectedOutput.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "tools/qvfbuild/Manifest.h"
#include "vm/runtime/ClassClosure.h"

namespace player::testing {
namespace {

class ContentBlockTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        directory = nimbra::testing::scratchFolderPath("content-block");
        std::filesystem::create_directories(directory);
        traces = std::tmpfile();
        errors = std::tmpfile();
        player()->setTraceStream(traces);
        player()->setErrorStream(errors);
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            core = new PlayerQvmCore(player(), gc, false, &playerLibrary(), &maker);
            player()->adoptVmCore(core);
            core->aotBlocks.push_back(&qvmplus::aot::lib_system_content_block::blockInfo);
        }));
    }
    void TearDown() override {
        if (root) {
            EXPECT_TRUE(enterPlayer(*player(), [&] { root.reset(); }));
        }
        CorePlayerTest::TearDown();
        std::fclose(traces);
        std::fclose(errors);
        std::filesystem::remove_all(directory);
    }

    // A QL3 file of one frame: the block reference (tag 82 with its flags),
    // then the symbol classes (id, name).
    std::string writeFile(const std::string& name, const uint8_t* reference, uint32_t flags,
                          const std::vector<std::pair<uint16_t, std::string>>& symbols) {
        std::string hex;
        char byte[3];
        for (int i = 0; i < 24; ++i) {
            std::snprintf(byte, sizeof byte, "%02x", reference[i]);
            hex += byte;
        }
        std::string tags = R"({"type": "fileAttributes", "ql3": true},)";
        tags += R"({"type": "bytecode", "code": 82, "flags": )" + std::to_string(flags) +
                R"(, "name": "main", "hex": ")" + hex + "\"},";
        if (!symbols.empty()) {
            tags += R"({"type": "symbolClass", "symbols": [)";
            for (size_t i = 0; i < symbols.size(); ++i)
                tags += std::string(i ? "," : "") + R"({"id": )" + std::to_string(symbols[i].first) +
                        R"(, "name": ")" + symbols[i].second + "\"}";
            tags += "]},";
        }
        tags += R"({"type": "showFrame"})";
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(
            R"({"version": 13, "frameRate": 30, "tags": [)" + tags + "]}", directory);
        const std::filesystem::path path = directory / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "file://" + path.string();
    }
    // Loads the file as the root movie and plays its tags up to the end of
    // the first frame on a root timeline of its own (the frame loop of the
    // player does not advance timelines yet).
    // Answers what the last tag answered.
    int play(const std::string& url, int tags) {
        int last = 1;
        inCollector(gc, [&] { player()->loading().loadMovie(url); });
        EXPECT_TRUE(platform->timerFired(100000));
        ScriptPlayer* file = player()->rootPlayer();
        EXPECT_TRUE(file->isLoadComplete());
        EXPECT_TRUE(file->usesQL3());
        EXPECT_TRUE(enterPlayer(*player(), [&] {
            root = std::make_unique<ScriptThread>(&player()->contentHost());
            root->attachToPlayer(file, player()->stageDisplayList());
            for (int i = 0; i < tags; ++i) last = root->doTag();
        }));
        return last;
    }
    static std::string contentsOf(FILE* f) { return nimbra::expected::streamText(f); }
    const uint8_t* compiledReference() { return qvmplus::aot::lib_system_content_block::blockReference; }

    PlayerToplevelMaker maker;
    PlayerQvmCore* core = nullptr;
    std::filesystem::path directory;
    FILE* traces = nullptr;
    FILE* errors = nullptr;
    std::unique_ptr<ScriptThread> root;
};

// The reference finds the compiled block; linking Main to the root runs the
// script that defines it, and the entry script runs after the symbol
// classes, once.
TEST_F(ContentBlockTest, TheCompiledBlockRunsAndItsDocumentClassIsLinkedToTheRoot) {
    EXPECT_EQ(play(writeFile("main.qvf", compiledReference(), 0, {{0, "Main"}}), 4), 0);
    EXPECT_EQ(contentsOf(traces), "Main script ran\nentry script ran\n");
    EXPECT_EQ(contentsOf(errors), "");
    auto* linked = static_cast<qvmplus::ClassClosure*>(player()->rootPlayer()->rootClass());
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->itraits()->qualifiedClassName(), "Main");
    EXPECT_FALSE(player()->quitting().contentError());
    EXPECT_EQ(core->pendingEntryCount(), 0u);
}

// A lazy block is read, its entry script never queued.
TEST_F(ContentBlockTest, ALazyBlockIsReadButItsEntryDoesNotRun) {
    EXPECT_EQ(play(writeFile("lazy.qvf", compiledReference(), 1, {}), 3), 0);
    EXPECT_EQ(contentsOf(traces), "");
    EXPECT_EQ(contentsOf(errors), "");
    EXPECT_EQ(core->pendingEntryCount(), 0u);
    EXPECT_NE(player()->rootPlayer()->contentDomainEnv(), nullptr);
}

// A digest that names no compiled-in block is refused with a VerifyError
// report that stops the content; nothing of the file's script runs and
// its classes stay unlinked.
TEST_F(ContentBlockTest, AnUnknownDigestIsRefusedAndNothingRuns) {
    uint8_t reference[24] = {};
    for (int i = 4; i < 24; ++i) reference[i] = uint8_t(compiledReference()[i] ^ 0x5A);
    EXPECT_EQ(play(writeFile("unknown.qvf", reference, 0, {{0, "Main"}}), 4), ScriptThread::kContentError);
    EXPECT_TRUE(player()->quitting().contentError());
    EXPECT_EQ(contentsOf(traces), "");
    const std::string reported = contentsOf(errors);
    EXPECT_NE(reported.find("VerifyError"), std::string::npos) << reported;
    EXPECT_EQ(player()->rootPlayer()->rootClass(), nullptr);
    EXPECT_EQ(core->pendingEntryCount(), 0u);
}

// The root's class must be a Sprite (2023) and a class may only be linked
// to a character of a linkable kind (2136); both mark the content failed
// and keep the frame's entry scripts pending.
TEST_F(ContentBlockTest, BindingErrorsMarkTheContentAndKeepEntriesPending) {
    EXPECT_EQ(play(writeFile("plain.qvf", compiledReference(), 0, {{0, "BlockPlain"}}), 4),
              ScriptThread::kContentError);
    EXPECT_EQ(contentsOf(traces), "");
    std::string reported = contentsOf(errors);
    EXPECT_NE(reported.find("Error #2023"), std::string::npos) << reported;
    EXPECT_TRUE(player()->quitting().contentError());
    EXPECT_EQ(core->pendingEntryCount(), 1u);

    ScriptPlayer* file = player()->rootPlayer();
    struct Case {
        int32_t kind;
        bool linked;
    };
    auto reports2136 = [&] {
        const std::string text = contentsOf(errors);
        size_t n = 0;
        for (size_t at = text.find("Error #2136"); at != std::string::npos;
             at = text.find("Error #2136", at + 1))
            n++;
        return n;
    };
    for (const Case& c : {Case{8, false}, Case{11, false}, Case{14, false}, Case{kSpriteChar, true}}) {
        const size_t before = reports2136();
        CharacterRecord record;
        record.kind = c.kind;
        bool bound = false;
        ASSERT_TRUE(
            enterPlayer(*player(), [&] { bound = core->bindSymbolClass(file, &record, "BlockPlain"); }));
        EXPECT_EQ(bound, c.linked) << c.kind;
        if (c.linked)
            EXPECT_NE(file->symbolClassMap()->classForCharacter(&record), nullptr);
        else
            EXPECT_EQ(reports2136(), before + 1) << c.kind;
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            if (file->symbolClassMap()) file->symbolClassMap()->unlinkSymbol(&record);
        }));
    }
    // The pending entry runs with the next successful frame's call.
    ASSERT_TRUE(enterPlayer(*player(), [&] { core->runPendingEntryScripts(); }));
    EXPECT_EQ(contentsOf(traces), "entry script ran\n");
}

} // namespace
} // namespace player::testing
