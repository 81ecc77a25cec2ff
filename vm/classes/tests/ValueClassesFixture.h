// The value-classes world for tests: a core made per test, its errors
// caught as ids and messages, and the compatibility bits of the running code
// chosen per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/tests/ClassesFixtureSupport.h"
#include "vm/classes/tests/ValueClassesWorld.h"
#include "vm/core/CompatibilityFlags.h"

namespace qvmplus::value_classes_test {

class ValueClassesTest : public classes_world_support::WorldTest<ValueClassesWorld> {
protected:
    // Runs the code that follows as content of the given version.
    void contentVersion(int32_t version) { core->defaultCompatibilityFlags()->initForVersion(version); }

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
