// The classes world for tests: a core made per test, its errors caught as
// ids and messages, collections from the roots alone, printed text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/tests/ClassesWorld.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/core/tests/RecordingStreams.h"

namespace qvmplus::classes_test {

class ClassesTest : public QvmCoreTest, public ClassesWorld {
protected:
    void SetUp() override {
        QvmCoreTest::SetUp();
        core->debuggerAttached = true; // error messages with their texts
        core->settings.keepMethodNames = 1;
        ASSERT_TRUE(build(core));
    }
    void TearDown() override {
        release();
        QvmCoreTest::TearDown();
    }

    // A full collection from the roots alone: nothing on the stack pins an
    // object.
    void collectFromRoots() {
        testing::scrubStack();
        gc->collect(false, true);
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

    // The id of the error work raised inside an exception frame; 0 for none.
    template <class Work>
    int32_t raisedId(Work&& work) {
        TryFrame frame(core);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            return core->currentException->errorId();
        }
        return 0;
    }
    template <class Work>
    std::string raisedMessage(Work&& work) {
        TryFrame frame(core);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            ScriptException* e = core->currentException;
            return e->message() ? text(e->message()) : "";
        }
        return "";
    }
};

} // namespace qvmplus::classes_test
