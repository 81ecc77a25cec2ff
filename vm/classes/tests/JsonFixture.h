// The JSON world for tests: a core per test with its errors caught as ids.
#pragma once

#include <gtest/gtest.h>

#include "vm/classes/tests/ClassesFixtureSupport.h"
#include "vm/classes/tests/JsonWorld.h"

namespace qvmplus::json_test {

class JsonTest : public classes_world_support::WorldTest<JsonWorld> {
protected:
    void configureCore() override { core->settings.keepMethodNames = 1; }
    std::string str8(Atom a) {
        UTF8StringCopy copy(core->atomToString(a));
        return std::string(copy.c_str(), size_t(copy.length));
    }
};

} // namespace qvmplus::json_test
