// A VM core with a collector for object-model tests, next to a small class
// library read by the block reader, whose types the tests build scope
// chains, tables and environments for. Console output is recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"

#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/core/tests/RecordingStreams.h"

namespace qvmplus {

// Clears stack words below the caller that might still hold test pointers.
__attribute__((noinline)) inline void scrubStack() {
    volatile char area[16384];
    std::memset(const_cast<char*>(area), 0, sizeof area);
}

class ObjectModelTest : public QvmCoreTest {
protected:
    // A full collection that does not scan the stack.
    void collectAll() {
        scrubStack();
        gc->collect(false, true);
    }

    void SetUp() override {
        QvmCoreTest::SetUp();
        core->setConsoleStream(&console);
        // The library is read into this test's own core.
        QbcReader::readBlock(core, ScriptBuffer::inPlace(libraryBytes.data(), libraryBytes.size()), nullptr,
                             Domain::create(core), &libraryBinding, 34);
    }

    // The library type of that name (instance types by their name, class
    // types with "$").
    Traits* type(const std::string& name) {
        for (uint32_t i = 0; i < core->poolCount(); ++i) {
            for (Traits* t : core->poolAt(i)->classes) {
                if (PoolObject::textOf(t->name) == name) return t;
                if (t->itraits && PoolObject::textOf(t->itraits->name) == name) return t->itraits;
            }
        }
        ADD_FAILURE() << "no library type " << name;
        return nullptr;
    }
    // What a PrintWriter over a recording stream received from print.
    template <class Print>
    std::string printed(Print&& print) {
        RecordingStream stream;
        PrintWriter writer;
        writer.stream = &stream;
        writer.core = core;
        print(writer);
        return stream.output();
    }

    std::vector<uint8_t> libraryBytes = qasm::Assembler::assemble(testing::kLibrarySource, "library");
    AotBlockInfo libraryInfo;
    BlockNativeInfo libraryBinding{&libraryInfo};
    RecordingStream console;
};

} // namespace qvmplus
