// The debug pass over compiled-in blocks: a core with a debugger gets one
// file record per block whose descriptor carries debug information, with a
// debugger record per method; without either nothing is made.
#include <gtest/gtest.h>

#include <vector>

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/core/Debugger.h"
#include "vm/core/DebuggerMethodInfo.h"
#include "vm/core/QbcFile.h"

namespace qvmplus {
namespace {

using testing::collectScrubbed;
using testing::LoadedLibrary;

class TestDebugger : public Debugger {
public:
    static TestDebugger* create(QvmCore* core) {
        return new (core->gc()->allocate(sizeof(TestDebugger), kAllocFlags)) TestDebugger(core);
    }
    bool filterException(ScriptException*, bool) override { return false; }
    void enterDebugger() override {}

private:
    explicit TestDebugger(QvmCore* core) : Debugger(core, 1) {}
};

// A compiled-in block of two methods and the 24-byte reference that names it.
struct CompiledBlock {
    std::vector<uint8_t> bytes = qasm::Assembler::assemble(R"(
.string "Main.ql" "count" "step"
.method @main
  .body
    returnvoid
.end
.method @f
  .body
    returnvoid
.end
.script
  init @main
.end
)");
    AotBlockInfo info;
    std::vector<uint8_t> reference;

    explicit CompiledBlock(uint8_t seed) {
        for (int i = 0; i < 20; i++) info.digest[size_t(i)] = uint8_t(seed + i);
        info.bytecode = bytes.data();
        info.bytecodeLength = bytes.size();
        reference = testing::referenceTo(info);
    }
    PoolObject* read(LoadedLibrary& lib) {
        lib.core.aotBlocks.push_back(&info);
        return QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(reference.data(), reference.size()),
                                    nullptr, Domain::create(&lib.core, lib.builtinDomain), nullptr, 10);
    }
};

uint32_t stringIndex(PoolObject* pool, const char* text) {
    for (uint32_t i = 1; i < pool->stringCount(); ++i)
        if (PoolObject::textOf(pool->stringAt(i)) == text) return i;
    ADD_FAILURE() << "no string " << text;
    return 0;
}

TEST(QbcReaderDebug, NothingWithoutADebuggerOrWithoutDebugInformation) {
    LoadedLibrary lib;
    CompiledBlock plain(1);
    AotMethodDebugInfo methods[2];
    plain.info.debugRecords = methods;
    PoolObject* unseen = plain.read(lib); // no debugger: the table is not looked at
    ASSERT_NE(unseen, nullptr);

    lib.core.setDebugger(TestDebugger::create(&lib.core));
    EXPECT_EQ(lib.core.debugger()->fileIndexOf(unseen), -1);
    CompiledBlock bare(40); // no table
    PoolObject* pool = bare.read(lib);
    EXPECT_EQ(lib.core.debugger()->fileIndexOf(pool), -1);
    EXPECT_EQ(lib.core.debugger()->fileCount(), 0);
}

TEST(QbcReaderDebug, ABlockWithDebugInformationIsDescribedToTheDebugger) {
    LoadedLibrary lib;
    lib.core.setDebugger(TestDebugger::create(&lib.core));
    CompiledBlock block(80);
    // The string indices are found after a first read, as the compiler
    // that wrote the descriptor would know them.
    CompiledBlock probe(120);
    PoolObject* strings = probe.read(lib);
    EXPECT_EQ(lib.core.debugger()->fileCount(), 0);
    const uint32_t file = stringIndex(strings, "Main.ql");
    const uint32_t names[3] = {stringIndex(strings, "count"), 0, 9999}; // unnamed, out of range
    const AotLineEntry lines[2] = {{3, 0}, {4, 2}};
    AotMethodDebugInfo methods[2];
    methods[0] = {3, 1, file, names, 2, lines};
    methods[1] = {1, 0, file, nullptr, 0, nullptr}; // the same file: a SourceFile of its own
    block.info.debugRecords = methods;

    PoolObject* pool = block.read(lib);
    Debugger* debugger = lib.core.debugger();
    ASSERT_EQ(debugger->fileCount(), 1);
    EXPECT_EQ(debugger->fileIndexOf(pool), 0);
    QbcFile* record = debugger->fileAt(0);
    EXPECT_EQ(record->tag(), 0);
    ASSERT_EQ(record->methodCount(), 2u);
    DebuggerMethodInfo* main = record->methodInfo(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->codeSize(), -1);
    EXPECT_EQ(main->registerCount(), 3);
    EXPECT_EQ(main->scopeDepth(), 1);
    EXPECT_EQ(main->registerName(0), lib.str("count"));
    EXPECT_EQ(main->registerName(1), lib.core.kstr_undefined);
    EXPECT_EQ(main->registerName(2), lib.core.kstr_undefined);
    // A register keeps the first name it is given.
    main->setRegisterName(0, lib.str("other"));
    EXPECT_EQ(main->registerName(0), lib.str("count"));
    ASSERT_NE(record->methodInfo(1), nullptr);
    EXPECT_EQ(record->methodInfo(1)->registerCount(), 1);
    // Sources are not indexed in this runtime.
    EXPECT_EQ(record->sources().length(), 0u);
    EXPECT_EQ(record->sourceCount(), 0);

    // The record lives as long as the debugger.
    collectScrubbed(lib.vm.gc());
    EXPECT_EQ(debugger->fileAt(0)->methodInfo(0)->registerName(0), lib.str("count"));
}

} // namespace
} // namespace qvmplus
