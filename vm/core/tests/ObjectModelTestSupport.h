// A VM core with a collector for object-model tests, next to a small class
// library read by the block reader, whose types the tests build scope
// chains, tables and environments for. Console output is recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/core/tests/RecordingStreams.h"

namespace qvmplus {

// Clears stack words below the caller that might still hold test pointers.
__attribute__((noinline)) inline void scrubStack() {
    volatile char area[16384];
    std::memset(const_cast<char*>(area), 0, sizeof area);
}

// A block read in a child domain of the library, with its own compiled-block
// descriptor (so that it has global slots in each core).
struct TestBlock {
    std::vector<uint8_t> bytes;
    Domain domain;
    AotBlockInfo info;
    BlockNativeInfo binding{&info};
    std::shared_ptr<PoolObject> pool;

    TestBlock(testing::LoadedLibrary& lib, const std::string& text) : domain(&lib.builtinDomain) {
        bytes = qasm::Assembler::assemble(text);
        pool = QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr, &domain,
                                    &binding, 10);
    }
    // The instance type of the class of that name.
    Traits* instanceType(const std::string& name) const {
        for (Traits* c : pool->classes)
            if (c->itraits->name == name) return c->itraits;
        ADD_FAILURE() << "no class " << name;
        return nullptr;
    }
    Traits* classType(const std::string& name) const {
        for (Traits* c : pool->classes)
            if (c->itraits->name == name) return c;
        ADD_FAILURE() << "no class " << name;
        return nullptr;
    }
    MethodInfo* method(uint32_t i) const { return pool->methods[i]; }
};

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
    }

    // The id of the VM error work raised inside an exception frame; 0 when
    // it raised none.
    template <class Work>
    int32_t raisedErrorId(Work&& work) {
        TryFrame frame(core);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            return core->currentException->errorId();
        }
        return 0;
    }

    // The library type of that name (instance types by their name, class
    // types with "$").
    Traits* type(const std::string& name) {
        for (auto& pool : library.core.pools) {
            for (Traits* t : pool->classes) {
                if (t->name == name) return t;
                if (t->itraits && t->itraits->name == name) return t->itraits;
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

    testing::LoadedLibrary library;
    RecordingStream console;
};

} // namespace qvmplus
