// A VM core with a small class library read by the block reader, for the
// object-model tests: scope chains, tables and environments are built for
// the library's types and for blocks read on top of it. Console output is
// collected as text.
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
#include "vm/core/tests/RecordingStreams.h"
#include "vm/runtime/tests/ClassObjectSupport.h"

namespace qvmplus {

using testing::scrubStack;

// A block read in a child domain of the library (see testing::TestBlock).
struct TestBlock : testing::TestBlock {
    using testing::TestBlock::TestBlock;
    // The instance type of the class of that name (a failure when none).
    Traits* instanceType(const std::string& name) const {
        Traits* t = type(name);
        if (!t) ADD_FAILURE() << "no class " << name;
        return t;
    }
};

class ObjectModelTest : public ::testing::Test {
protected:
    ObjectModelTest() : core(&library.core), gc(library.vm.gc()) {}

    // A full collection that does not scan the stack.
    void collectAll() {
        scrubStack();
        gc->collect(false, true);
    }
    // The console output since the last call.
    std::string takeConsole() {
        std::string out = library.console();
        library.console().clear();
        return out;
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
        for (PoolObject* pool : core->livePools()) {
            for (Traits* t : pool->classes) {
                if (testing::text(t->name) == name) return t;
                if (t->itraits && testing::text(t->itraits->name) == name) return t->itraits;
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
    testing::ReaderCore* core;
    HXgc::GC* gc;
};

} // namespace qvmplus
