// The value-classes world for tests: a core made per test, its errors
// caught as ids and messages, and the compatibility bits of the running code
// chosen per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/tests/ValueClassesWorld.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus::value_classes_test {

class ValueClassesTest : public QvmCoreTest, public ValueClassesWorld {
protected:
    void SetUp() override {
        QvmCoreTest::SetUp();
        core->debuggerAttached = true; // error messages with their texts
        ASSERT_TRUE(build(core));
    }
    void TearDown() override {
        release();
        QvmCoreTest::TearDown();
    }

    // Runs the code that follows as content of the given version.
    void contentVersion(int32_t version) { core->defaultCompatibilityFlags()->initForVersion(version); }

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
    std::string textOf(String* s) { return s ? text(s) : "<null>"; }
};

// Sets TZ for one scope and puts the old zone back after it.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (hadOld_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::string saved_;
    bool hadOld_ = false;
};

} // namespace qvmplus::value_classes_test
