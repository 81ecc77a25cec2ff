// The classes world for tests: a core made per test, its errors caught as
// ids and messages, collections from the roots alone, printed text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/tests/ClassesFixtureSupport.h"
#include "vm/classes/tests/ClassesWorld.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/tests/RecordingStreams.h"

namespace qvmplus::classes_test {

class ClassesTest : public classes_world_support::WorldTest<ClassesWorld> {
protected:
    void configureCore() override { core->settings.keepMethodNames = 1; }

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
};

} // namespace qvmplus::classes_test
