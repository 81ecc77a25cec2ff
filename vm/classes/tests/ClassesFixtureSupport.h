// What the fixtures over the classes worlds share: a core made per test with
// the world built in it, and its errors caught as ids and messages.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus::classes_world_support {

template <class World>
class WorldTest : public QvmCoreTest, public World {
protected:
    void SetUp() override {
        QvmCoreTest::SetUp();
        core->debuggerAttached = true; // error messages with their texts
        configureCore();
        ASSERT_TRUE(this->build(core));
    }
    void TearDown() override {
        this->release();
        QvmCoreTest::TearDown();
    }
    // Settings of the core a fixture wants before the world is built.
    virtual void configureCore() {}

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
    // The message of the error work raised; empty for none.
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

} // namespace qvmplus::classes_world_support
