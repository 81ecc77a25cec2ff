// A collector per test for the legacy values, collecting only where a test
// asks (and then without the stack, so that only roots keep things alive),
// and the same with a legacy test player.
#pragma once

#include <optional>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/legacy/tests/LegacyTestPlayer.h"

namespace player {

class LegacyTest : public HXgc::CollectorTest {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void collect() {
        HXgc::graph::wipeStack();
        gc->collect(false, true);
    }
};

class LegacyPlayerTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        player.emplace(gc);
    }
    void TearDown() override {
        player.reset();
        LegacyTest::TearDown();
    }
    // A new object held by one counted reference (released by the test's
    // collector teardown).
    ScriptObject* held(uint32_t capacity = 4) {
        ScriptObject* object = player->createScriptObject(capacity);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        return object;
    }
    ScriptAtom name(const char* text) { return player->nameToAtom(text); }

    std::optional<LegacyTestPlayer> player;
};

} // namespace player
