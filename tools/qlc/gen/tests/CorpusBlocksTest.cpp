// The corpus compiles into blocks that the checking reader accepts, that
// write back to the same bytes, whose bodies the stack-effect walker finds
// consistent with their headers, and that come out the same on every run.
#include <filesystem>
#include <set>

#include "tools/qasm/Assembler.h"
#include "tools/qbcdump/BlockPrinter.h"

#include "tools/qlc/gen/tests/GenSupport.h"

namespace qlc::test {
namespace {

const auto& kGroups = kCorpusGroups;

Compiled compileGroup(const std::vector<std::string>& names, bool withStubs) {
    if (withStubs) {
        EXPECT_TRUE(corpusStubs().errors.empty()) << corpusStubs().errors.front();
    }
    return compileCorpusGroup(names, withStubs);
}

TEST(CorpusBlocks, EveryGroupCompilesAndReadsBack) {
    for (const auto& [names, withStubs] : kGroups) {
        SCOPED_TRACE(names.front());
        Compiled c = compileGroup(names, withStubs);
        ASSERT_TRUE(c.errors.empty()) << c.errors.front();
        ASSERT_TRUE(c.block);
        EXPECT_EQ(qbc::BlockWriter::write(*c.block), c.bytes);
        EXPECT_EQ(checkBodies(*c.block), "");
        EXPECT_EQ(c.block->scripts.size(), names.size());
        EXPECT_EQ(c.block->version, qbc::kVersion46_16);
    }
}

TEST(CorpusBlocks, DisassemblyReadsBackEverything) {
    // The disassembler's listing of each block assembles into the same bytes,
    // so it shows every pool entry, record and instruction that was written.
    for (const auto& [names, withStubs] : kGroups) {
        Compiled c = compileGroup(names, withStubs);
        ASSERT_TRUE(c.block);
        std::string listing = qbcdump::BlockPrinter::print(*c.block);
        EXPECT_EQ(qasm::Assembler::assemble(listing, names.front()), c.bytes) << names.front();
    }
}

TEST(CorpusBlocks, LibrariesCompileAgainstEachOther) {
    // A core library, a player library that imports it, a game that imports both.
    Compiled core = compileSources(
        {{"core.ql", "package core { public class Event { public function Event(type: String) {} "
                     "public function get type(): String { return ''; } } }"}});
    ASSERT_TRUE(core.block);
    Compiled player = compileSources(
        {{"player.ql", "package player { import core.Event; public class Sprite { "
                       "public function dispatch(e: Event): Boolean { return e.type != null; } } }"}},
        {core.bytes});
    ASSERT_TRUE(player.errors.empty()) << player.errors.front();
    Compiled game = compileSources(
        {{"game.ql",
          "package game { import core.*; import player.Sprite; public class Main extends Sprite {\n"
          "  public function Main() { dispatch(new Event('start')); }\n"
          "  override public function dispatch(e: Event): Boolean { return super.dispatch(e); }\n} }"}},
        {core.bytes, player.bytes});
    ASSERT_TRUE(game.errors.empty()) << game.errors.front();
    EXPECT_EQ(checkBodies(*game.block), "");
    // The game's class extends the player's, whose base is Object: three
    // class objects and the global object around Main's methods.
    const qbc::MethodBody* ctor = bodyNamed(*game.block, "Main");
    ASSERT_TRUE(ctor);
    EXPECT_EQ(ctor->initScopeDepth, 4u);
    Compiled missing = compileSources(
        {{"game.ql", "package game { import player.Sprite; public class Main extends Sprite {} }"}},
        {core.bytes});
    ASSERT_EQ(missing.errors.size(), 2u);
    EXPECT_EQ(missing.errors[0], "1:16: definition 'player.Sprite' could not be found");
    EXPECT_EQ(missing.errors[1], "1:64: unknown type 'Sprite'");
}

TEST(CorpusBlocks, EveryValidFileIsInAGroup) {
    std::set<std::string> grouped;
    for (const auto& g : kGroups) grouped.insert(g.first.begin(), g.first.end());
    for (const auto& e : std::filesystem::directory_iterator(QLC_CORPUS_DIR "/valid"))
        EXPECT_TRUE(grouped.count(e.path().filename().string())) << e.path();
}

TEST(CorpusBlocks, OutputIsDeterministic) {
    for (const auto& [names, withStubs] : kGroups) {
        Compiled a = compileGroup(names, withStubs), b = compileGroup(names, withStubs);
        EXPECT_EQ(a.bytes, b.bytes) << names.front();
    }
}

TEST(CorpusBlocks, ImportedDefinitionsAreTyped) {
    // TweenCore and SimpleTimeline refer to each other and to the imported
    // Driftline; SimpleTimeline overrides a method that only TweenCore has.
    Compiled c = compileGroup({"TweenCore.ql", "SimpleTimeline.ql"}, true);
    ASSERT_TRUE(c.block);
    ASSERT_EQ(c.block->instances.size(), 2u);
    EXPECT_EQ(multinameText(*c.block, c.block->instances[0].name), "22:velmora.core::TweenCore");
    EXPECT_EQ(multinameText(*c.block, c.block->instances[1].superName), "22:velmora.core::TweenCore");
    // Without the stub block the import of velmora.Driftline names nothing.
    Compiled plain = compileGroup({"TweenCore.ql", "SimpleTimeline.ql"}, false);
    ASSERT_EQ(plain.errors.size(), 1u);
    EXPECT_EQ(plain.errors[0], "4:5: definition 'velmora.Driftline' could not be found");
}

} // namespace
} // namespace qlc::test
