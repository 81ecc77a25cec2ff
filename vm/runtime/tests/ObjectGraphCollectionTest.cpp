// The collection model check over live graphs of the object model: script
// objects (dynamic properties, fixed slots, delegates, their VTables), class
// objects with their prototypes, scope chains
// holding scope values, and method environments holding chains, linked at
// random and changed between collections. The test keeps its own model of
// the graph: after a full collection exactly the nodes reachable from the
// roots must survive; across incremental marking with stores in between,
// nothing reachable may be lost.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

constexpr int kProps = 6;
constexpr int kScopes = 3;
constexpr int kRoots = 24;
constexpr int kMaxNodes = 3000;

// Three dynamic classes with one method each.
const char* kTypes = R"(
.method @f0
  .body
    returnvoid
.end
.method @f1
  .body
    returnvoid
.end
.method @f2
  .body
    returnvoid
.end
.class @D0 "Dyn0"
  extends "Object"
  method "f" @f0
.end
.class @D1 "Dyn1"
  extends "Object"
  method "f" @f1
.end
.class @D2 "Dyn2"
  extends "Object"
  method "f" @f2
.end
.class @S "Slots"
  extends "Object"
  slot "a"
  slot "o" : "Object"
.end
.script
  class "Dyn0" id 1 @D0
  class "Dyn1" id 2 @D1
  class "Dyn2" id 3 @D2
  class "Slots" id 4 @S
.end
)";

class ObjectGraphTest : public ObjectModelTest {
protected:
    enum Kind { kObject, kChain, kEnv, kTable, kClass };
    struct Node {
        Kind kind;
        void* address;
        bool alive = true;
        // Edges by node id (-1: none).
        std::vector<int> edges;
    };

    void SetUp() override {
        ObjectModelTest::SetUp();
        toplevel = Toplevel::create(core);
        weakRefs.assign(kMaxNodes, nullptr);
        weakRoot.emplace(gc, weakRefs.data(), uint32_t(weakRefs.size() * sizeof(void*)));
        roots = static_cast<void**>(gc->allocRCRoot(kRoots * sizeof(void*)));
        tables.push_back(toplevel);
        for (int i = 0; i < 3; i++) {
            Traits* t = block.instanceType("Dyn" + std::to_string(i));
            t->resolveWithSupertypes(toplevel);
            methods.push_back(block.method(uint32_t(i)));
            traits.push_back(t);
            tableIds.push_back(add(kTable, VTable::create(core, t, nullptr, toplevel), {}));
            tables.push_back(nodes.back().address);
        }
        // Objects with fixed slots (an untyped one and an Object one), and
        // class objects of Dyn0 whose instances use Dyn0's table.
        Traits* slots = block.instanceType("Slots");
        slots->resolveWithSupertypes(toplevel);
        for (const char* n : {"a", "o"})
            slotIds.push_back(toplevel->lookupBinding(
                                  slots, Multiname(core->internStaticLatin1(n), core->publicNamespace())) >>
                              3);
        slotTableId = add(kTable, VTable::create(core, slots, nullptr, toplevel), {});
        tables.push_back(nodes.back().address);
        Traits* classTraits = nullptr;
        for (Traits* c : block.pool->classes)
            if (c->itraits == traits[0]) classTraits = c;
        classTraits->resolveWithSupertypes(toplevel);
        VTable* cvt = VTable::create(core, classTraits, nullptr, toplevel);
        cvt->setIvtable(at<VTable>(tableIds[0]));
        classTableId = add(kTable, cvt, {tableIds[0]});
        tables.push_back(cvt);
        tableIds.push_back(slotTableId);
        tableIds.push_back(classTableId);
        tableRoot.emplace(gc, tables.data(), uint32_t(tables.size() * sizeof(void*)));
        for (int i = 0; i < kProps; i++) names.push_back(core->internStaticLatin1(propNames[i])->atom());
    }
    void TearDown() override {
        for (int i = 0; i < kRoots; i++) roots[i] = nullptr;
        collect();
        gc->freeRCRoot(roots);
        tableRoot.reset();
        weakRoot.reset();
        ObjectModelTest::TearDown();
    }

    int add(Kind kind, void* address, std::vector<int> edges) {
        int id = int(nodes.size());
        nodes.push_back(Node{kind, address, true, std::move(edges)});
        weakRefs[size_t(id)] = HXgc::GC::weakRefFor(address);
        return id;
    }
    HXgc::GCWeakRef* weakRef(size_t id) { return static_cast<HXgc::GCWeakRef*>(weakRefs[id]); }
    int random(int n) { return int(rng() % uint32_t(n)); }
    // A node of the kind that the collector has not freed, or -1.
    int pick(Kind kind) {
        for (int tries = 0; tries < 20; tries++) {
            int id = random(int(nodes.size()));
            if (nodes[size_t(id)].alive && nodes[size_t(id)].kind == kind) return id;
        }
        return -1;
    }
    template <class T>
    T* at(int id) {
        return static_cast<T*>(nodes[size_t(id)].address);
    }
    // An object's atom, or an int or a string that no node stands for.
    Atom valueFor(int id) {
        if (id >= 0) return at<ScriptObject>(id)->atom();
        return random(2) ? core->intToAtom(random(1000)) : core->stringFromCString("leaf text")->atom();
    }

    // ---- Mutations, each mirrored in the model

    void newObject() {
        int table = tableIds[size_t(random(3))];
        int delegate = random(3) ? pick(kObject) : -1;
        auto* vt = at<VTable>(table);
        ScriptObject* o = ScriptObject::create(vt, delegate >= 0 ? at<ScriptObject>(delegate) : nullptr);
        std::vector<int> edges(kProps + 2, -1);
        edges[kProps] = delegate;
        edges[kProps + 1] = table;
        int id = add(kObject, o, edges);
        // Keep it until it is linked somewhere (a new object is unreferenced).
        roots[random(kRoots)] = o;
        (void)id;
    }
    void setProperty() {
        int from = pick(kObject);
        if (from < 0) return;
        int k = random(kProps);
        int to = random(4) ? pick(kObject) : -1;
        if (random(5) == 0) {
            at<ScriptObject>(from)->deletePropertyByName(names[size_t(k)]);
            to = -1;
        } else {
            at<ScriptObject>(from)->setPropertyByName(names[size_t(k)], valueFor(to));
        }
        nodes[size_t(from)].edges[size_t(k)] = to;
    }
    void newChain() {
        int table = tableIds[size_t(random(3))];
        auto* vt = at<VTable>(table);
        std::vector<Traits*> scopeTypes(kScopes, nullptr);
        ScopeTypeChain* stc = ScopeTypeChain::buildFromTypes(gc, vt->traits(), nullptr, scopeTypes.data(),
                                                             kScopes, 0, nullptr, nullptr);
        ScopeChain* chain = ScopeChain::make(gc, vt, nullptr, stc, nullptr, nullptr);
        std::vector<int> edges(kScopes + 1, -1);
        edges[kScopes] = table;
        for (int j = 0; j < kScopes; j++) {
            edges[size_t(j)] = pick(kObject);
            chain->storeScope(j, valueFor(edges[size_t(j)]));
        }
        int id = add(kChain, chain, edges);
        roots[random(kRoots)] = chain;
        (void)id;
    }
    void storeScope() {
        int c = pick(kChain);
        if (c < 0) return;
        int j = random(kScopes);
        int to = pick(kObject);
        at<ScopeChain>(c)->storeScope(j, valueFor(to));
        nodes[size_t(c)].edges[size_t(j)] = to;
    }
    void newEnv() {
        int c = pick(kChain);
        if (c < 0) return;
        auto* chain = at<ScopeChain>(c);
        MethodInfo* m = nullptr;
        for (size_t i = 0; i < traits.size(); i++)
            if (traits[i] == chain->vtable()->traits()) m = methods[i];
        MethodEnv* env = MethodEnv::create(gc, m, chain);
        add(kEnv, env, {c});
        roots[random(kRoots)] = env;
    }
    void newSlotted() {
        int delegate = random(2) ? pick(kObject) : -1;
        ScriptObject* o = ScriptObject::create(at<VTable>(slotTableId),
                                               delegate >= 0 ? at<ScriptObject>(delegate) : nullptr);
        std::vector<int> edges(kProps + 4, -1);
        edges[kProps] = delegate;
        edges[kProps + 1] = slotTableId;
        add(kObject, o, edges);
        roots[random(kRoots)] = o;
    }
    void storeSlot() {
        for (int tries = 0; tries < 20; tries++) {
            int from = pick(kObject);
            if (from < 0 || at<ScriptObject>(from)->vtable() != at<VTable>(slotTableId)) continue;
            int j = random(2);
            int to = random(4) ? pick(kObject) : -1;
            at<ScriptObject>(from)->storeSlotCoerced(slotIds[size_t(j)], valueFor(to));
            nodes[size_t(from)].edges[size_t(kProps + 2 + j)] = to;
            return;
        }
    }
    void setDelegate() {
        int from = pick(kObject);
        if (from < 0) return;
        int to = random(3) ? pick(kObject) : -1;
        at<ScriptObject>(from)->setDelegate(to >= 0 ? at<ScriptObject>(to) : nullptr);
        nodes[size_t(from)].edges[kProps] = to;
    }
    void newClass() {
        auto* c =
            ClassClosure::make<ClassClosure>(at<VTable>(classTableId), &ClassClosure::createPlainInstance);
        c->makePlainPrototype();
        std::vector<int> protoEdges(kProps + 2, -1);
        protoEdges[kProps + 1] = tableIds[0];
        int proto = add(kObject, c->prototype(), protoEdges);
        add(kClass, c, {proto, classTableId});
        roots[random(kRoots)] = c;
    }
    void setPrototype() {
        int c = pick(kClass);
        if (c < 0) return;
        int to = random(3) ? pick(kObject) : -1;
        at<ClassClosure>(c)->setPrototype(to >= 0 ? at<ScriptObject>(to) : nullptr);
        nodes[size_t(c)].edges[0] = to;
    }
    void changeRoot() {
        static const Kind kinds[] = {kObject, kChain, kEnv, kClass};
        int id = random(3) ? pick(kinds[random(4)]) : -1;
        roots[random(kRoots)] = id >= 0 ? nodes[size_t(id)].address : nullptr;
    }
    void mutate(int steps) {
        for (int s = 0; s < steps && nodes.size() + 4 < size_t(kMaxNodes); s++) {
            switch (random(15)) {
            case 10:
                newSlotted();
                break;
            case 11:
                storeSlot();
                break;
            case 12:
                setDelegate();
                break;
            case 13:
                random(3) ? setPrototype() : newClass();
                break;
            case 14:
                storeSlot();
                break;
            case 0:
            case 1:
                newObject();
                break;
            case 2:
            case 3:
            case 4:
                setProperty();
                break;
            case 5:
                newChain();
                break;
            case 6:
                storeScope();
                break;
            case 7:
                newEnv();
                break;
            default:
                changeRoot();
                break;
            }
        }
    }
    std::vector<bool> reachable() {
        std::vector<bool> seen(nodes.size(), false);
        std::deque<int> queue;
        for (int i = 0; i < kRoots; i++) {
            if (!roots[i]) continue;
            for (size_t id = 0; id < nodes.size(); id++)
                if (nodes[id].alive && nodes[id].address == roots[i] && !seen[id]) {
                    seen[id] = true;
                    queue.push_back(int(id));
                }
        }
        for (int id : tableIds) {
            seen[size_t(id)] = true;
            queue.push_back(id);
        }
        while (!queue.empty()) {
            int id = queue.front();
            queue.pop_front();
            for (int to : nodes[size_t(id)].edges)
                if (to >= 0 && !seen[size_t(to)]) {
                    seen[size_t(to)] = true;
                    queue.push_back(to);
                }
        }
        return seen;
    }
    void collect() {
        scrubStack();
        gc->collect(false, true);
    }
    // After a full collection: the survivors are exactly the reachable
    // nodes; the dead leave the model.
    void checkExactly(const char* when) {
        std::vector<bool> live = reachable();
        for (size_t id = 0; id < nodes.size(); id++) {
            if (!nodes[id].alive) continue;
            bool survived = weakRef(id)->referent() != nullptr;
            ASSERT_EQ(survived, bool(live[id])) << when << ": node " << id << " of kind " << nodes[id].kind;
            if (!survived) nodes[id].alive = false;
        }
    }
    void checkNothingReachableLost(const char* when) {
        std::vector<bool> live = reachable();
        for (size_t id = 0; id < nodes.size(); id++)
            if (nodes[id].alive && live[id]) {
                ASSERT_NE(weakRef(id)->referent(), nullptr) << when << ": node " << id;
            }
    }

    static constexpr const char* propNames[kProps] = {"p0", "p1", "p2", "p3", "p4", "p5"};
    std::mt19937 rng{12345};
    TestBlock block{library, kTypes};
    Toplevel* toplevel = nullptr;
    std::vector<Traits*> traits;
    std::vector<MethodInfo*> methods;
    std::vector<int> tableIds;
    std::vector<uint32_t> slotIds;
    int slotTableId = -1;
    int classTableId = -1;
    std::vector<Atom> names;
    std::vector<Node> nodes;
    std::vector<void*> weakRefs;
    std::optional<HXgc::GCRoot> weakRoot;
    void** roots = nullptr;
    // The toplevel and the tables stay alive through the test's own root.
    std::vector<void*> tables;
    std::optional<HXgc::GCRoot> tableRoot;
};

TEST_F(ObjectGraphTest, FullCollectionsFreeExactlyTheUnreachable) {
    size_t survivorsSeen = 0;
    for (int round = 0; round < 12; round++) {
        mutate(150);
        collect();
        checkExactly("full collection");
        if (HasFatalFailure()) return;
        for (const Node& n : nodes) survivorsSeen += n.alive && n.kind != kTable;
    }
    // The graph is no trivial one: some of every kind were freed, and many
    // nodes lived through collections.
    for (Kind k : {kObject, kChain, kEnv, kClass}) {
        size_t freed = 0;
        for (const Node& n : nodes) freed += !n.alive && n.kind == k;
        EXPECT_GT(freed, 5u) << "kind " << k;
    }
    EXPECT_GT(survivorsSeen, 100u);
    // Every root dropped: only the tables, held by the test, survive.
    for (int i = 0; i < kRoots; i++) roots[i] = nullptr;
    collect();
    checkExactly("after dropping the roots");
    for (size_t id = 0; id < nodes.size(); id++)
        EXPECT_FALSE(nodes[id].alive && nodes[id].kind != kTable) << id;
}

TEST_F(ObjectGraphTest, IncrementalMarkingWithStoresInBetweenLosesNothingReachable) {
    for (int round = 0; round < 8; round++) {
        mutate(100);
        gc->startIncrementalMark();
        for (int step = 0; step < 4; step++) {
            mutate(25);
            gc->incrementalMark();
        }
        mutate(25);
        scrubStack();
        gc->finishIncrementalMark(false, true);
        gc->finishLazySweep();
        checkNothingReachableLost("incremental collection");
        if (HasFatalFailure()) return;
        // What floated through the incremental cycle goes with a full one.
        collect();
        checkExactly("full collection after an incremental one");
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace qvmplus
