// The legacy objects registered with a load: the object table keeps them
// alive and counted, and a reset that frees the file's buffer empties them.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ContentTestSupport.h"
#include "gc/GCWeakRef.h"
#include "player/content/ObjectTable.h"
#include "player/legacy/VariableTable.h"
#include "player/legacy/tests/LegacyTestSupport.h"

using namespace contenttest;
using player::ObjectTable;
using player::ScriptAtom;
using player::ScriptObject;
using player::ScriptPlayer;

namespace {

class ContentObjectTable : public player::LegacyPlayerTest {
protected:
    void SetUp() override {
        LegacyPlayerTest::SetUp();
        player->version = 10;
    }
    // Zero-count objects go at the reap, unreachable ones at the collection.
    void sweep() {
        HXgc::graph::wipeStack();
        gc->reapZeroCountTable(false);
        collect();
    }
};

struct LegacyHost : FakeHost {
    HXgc::GC* gc = nullptr;
    bool isClosing = false;
    HXgc::GC* legacyCollector() override { return gc; }
    bool closing() const override { return isClosing; }
};

// New objects known to the table only, and weak references to watch them.
[[gnu::noinline]] std::vector<HXgc::GCWeakRef*> registerNew(ObjectTable& table, player::LegacyPlayer& legacy,
                                                            int n) {
    std::vector<HXgc::GCWeakRef*> refs;
    for (int i = 0; i < n; ++i) {
        ScriptObject* object = legacy.createScriptObject(4);
        EXPECT_TRUE(table.add(object));
        EXPECT_FALSE(table.add(object)); // once only
        refs.push_back(HXgc::GC::weakRefFor(object));
    }
    return refs;
}

std::set<ScriptObject*> walk(const ObjectTable& table) {
    std::set<ScriptObject*> seen;
    int32_t cursor = 0;
    while (ScriptObject* object = table.next(&cursor)) EXPECT_TRUE(seen.insert(object).second);
    return seen;
}

} // namespace

TEST_F(ContentObjectTable, KeepsItsObjectsUntilRemovedOrCleared) {
    ObjectTable table(gc, 2); // grows well past its first capacity
    std::vector<HXgc::GCWeakRef*> refs = registerNew(table, *player, 40);
    HXgc::GCRoot keepRefs(gc, refs.data(), uint32_t(refs.size() * sizeof(void*)));
    EXPECT_EQ(table.count(), 40);
    sweep();
    std::set<ScriptObject*> kept;
    for (size_t i = 0; i < refs.size(); ++i) {
        auto* object = refs[i]->get<ScriptObject>();
        ASSERT_NE(object, nullptr) << i;
        if (i % 2) {
            EXPECT_TRUE(table.remove(object));
            EXPECT_FALSE(table.remove(object));
        } else {
            kept.insert(object);
        }
    }
    EXPECT_EQ(table.count(), 20);
    // The walk skips the removed entries.
    EXPECT_EQ(walk(table), kept);
    sweep();
    for (size_t i = 0; i < refs.size(); ++i)
        EXPECT_EQ(refs[i]->get<ScriptObject>() == nullptr, i % 2 == 1) << i;
    table.clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_TRUE(walk(table).empty());
    kept.clear();
    sweep();
    for (HXgc::GCWeakRef* ref : refs) EXPECT_EQ(ref->get<ScriptObject>(), nullptr);
}

// Freeing the buffer empties the values of the load's objects (their
// strings may point into it) and then the table; a closing player, or a
// buffer someone else still holds, leaves them as they are.
TEST_F(ContentObjectTable, ResetEmptiesTheObjectsOfTheLoad) {
    std::vector<uint8_t> file = readFixture("movie.uqv");
    struct Case {
        const char* what;
        bool closing, sharedBuffer, cleared;
    };
    for (Case c : {Case{"reset", false, false, true}, Case{"closing", true, false, false},
                   Case{"buffer still shared", false, true, false}}) {
        SCOPED_TRACE(c.what);
        LegacyHost host;
        host.gc = gc;
        ScriptPlayer p(&host);
        p.pushData(file.data(), int32_t(file.size()), 0);
        ScriptObject* object = held();
        object->setVariable(name("a"), ScriptAtom::fromInt(5, gc));
        ASSERT_NE(p.objectTable(), nullptr);
        ASSERT_TRUE(p.objectTable()->add(object));
        player::TagBuffer* shared = p.reader().buffer();
        if (c.sharedBuffer) shared->retain();
        host.isClosing = c.closing;
        p.reset();
        ASSERT_EQ(object->slotCount(), 1u);
        ScriptAtom value = object->findVariable(name("a"))->value;
        EXPECT_EQ(value.isUndefined(), c.cleared);
        // The table empties unless the player is closing.
        EXPECT_EQ(p.objectTable()->count(), c.closing ? 1 : 0);
        if (c.sharedBuffer) shared->release();
    }
}

namespace {

[[gnu::noinline]] HXgc::GCWeakRef* targetNew(ScriptPlayer& p, player::LegacyPlayer& legacy) {
    ScriptObject* object = legacy.createScriptObject(4);
    p.setLoadTarget(ScriptAtom::fromObjectPointer(object));
    return HXgc::GC::weakRefFor(object);
}

} // namespace

// The object a data load fills lives while the load does, even when the
// script that started the load has let go of it.
TEST_F(ContentObjectTable, LoadTargetLivesWithTheLoad) {
    LegacyHost host;
    host.gc = gc;
    HXgc::GCWeakRef* refs[2] = {};
    HXgc::GCRoot keepRefs(gc, refs, sizeof refs);
    {
        ScriptPlayer p(&host);
        refs[0] = targetNew(p, *player);
        sweep();
        ASSERT_NE(refs[0]->get<ScriptObject>(), nullptr);
        // A new target releases the old one.
        refs[1] = targetNew(p, *player);
        sweep();
        EXPECT_EQ(refs[0]->get<ScriptObject>(), nullptr);
        ASSERT_NE(refs[1]->get<ScriptObject>(), nullptr);
        EXPECT_EQ(p.loadTarget().asObject(), refs[1]->get<ScriptObject>());
    }
    sweep();
    EXPECT_EQ(refs[1]->get<ScriptObject>(), nullptr);
}
