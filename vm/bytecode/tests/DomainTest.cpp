// Domains and their environments: levels, definition lookup through a chain
// (nearest root wins, caches, ambiguity), script environments and domain
// memory.
#include <gtest/gtest.h>

#include <memory>

#include "gc/GCRoot.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/core/NamespaceSet.h"

namespace qvmplus {
namespace {

using R = DomainRegistry;

// Three domains A ← B ← C, one pool in each.
struct Chain {
    testing::TestVm vm;
    testing::ReaderCore& core = vm.core();
    Domain* a = Domain::create(&core);
    Domain* b = Domain::create(&core, a);
    Domain* c = Domain::create(&core, b);
    PoolObject *pa = pool(a), *pb = pool(b), *pc = pool(c);
    Namespace* pub = core.publicNs(0);
    Namespace* ns1 = core.ns("one", Namespace::kPublic, 0);
    Namespace* ns2 = core.ns("two", Namespace::kPublic, 0);

    PoolObject* pool(Domain* d) {
        PoolObject* p = PoolObject::create(&core, ScriptBuffer{}, 0);
        p->domain = d;
        return p;
    }
    Traits* type(PoolObject* p) { return Traits::make(p, nullptr, 16, 0, 0, Traits::kInstance); }
    MethodInfo* method(PoolObject* p) { return MethodInfo::create(0, p, 0, 0, nullptr); }
    DomainEnv* env(Domain* d, DomainEnv* base) { return DomainEnv::create(&core, d, base); }
    // A managed stand-in for an object held weakly (toplevels, script
    // environments, class objects): only its identity is used.
    template <class T>
    T* standIn() {
        return static_cast<T*>(core.gc()->allocate(16, HXgc::GC::kZero));
    }
    NamespaceSet* set(std::vector<Namespace*> members) {
        NamespaceSet* s = NamespaceSet::create(core.gc(), int32_t(members.size()));
        for (size_t i = 0; i < members.size(); i++) s->setNs(int32_t(i), members[i]);
        return s;
    }
    static Multiname inSet(NamespaceSet* set, const char* name) {
        return Multiname(testing::nameOf(name), set);
    }
};

template <class T>
std::vector<T*> listed(const MemberList<T>& list) {
    return std::vector<T*>(list.begin(), list.end());
}

String* N(const char* text) {
    return testing::nameOf(text);
}

TEST(Domain, LevelsListTheChainNearestFirst) {
    Chain ch;
    EXPECT_EQ(listed(ch.a->levels()), (std::vector<Domain*>{ch.a}));
    EXPECT_EQ(listed(ch.c->levels()), (std::vector<Domain*>{ch.c, ch.b, ch.a}));
    DomainEnv *ea = ch.env(ch.a, nullptr), *eb = ch.env(ch.b, ea), *ec = ch.env(ch.c, eb);
    EXPECT_EQ(listed(ec->levels()), (std::vector<DomainEnv*>{ec, eb, ea}));
    EXPECT_EQ(ec->base(), eb);
    EXPECT_EQ(ea->base(), nullptr);
}

TEST(DomainRegistry, NearestRootWinsAndCaches) {
    Chain ch;
    Traits *inB = ch.type(ch.pb), *inC = ch.type(ch.pc), *onlyC = ch.type(ch.pc);
    R::addNamedType(ch.pb, N("X"), ch.pub, inB);
    R::addNamedType(ch.pc, N("X"), ch.pub, inC); // refused: the base defines it
    R::addNamedType(ch.pc, N("OnlyC"), ch.pub, onlyC);
    EXPECT_EQ(ch.c->table().findType(testing::nameOf("X"), ch.pub), nullptr);

    EXPECT_EQ(R::findTypeInDomain(ch.c, N("X"), ch.pub, true), inB);
    EXPECT_EQ(ch.c->lookups().findType(testing::nameOf("X"), ch.pub), inB);
    EXPECT_EQ(ch.b->lookups().findType(testing::nameOf("X"), ch.pub), inB) << "the defining base caches too";
    EXPECT_EQ(R::findTypeInDomain(ch.a, N("X"), ch.pub, true), nullptr);

    EXPECT_EQ(R::findTypeInDomain(ch.c, N("OnlyC"), ch.pub, true), onlyC);
    EXPECT_EQ(ch.c->lookups().findType(testing::nameOf("OnlyC"), ch.pub), onlyC);
    EXPECT_EQ(ch.b->lookups().findType(testing::nameOf("OnlyC"), ch.pub), nullptr);

    // Without caching nothing is entered.
    R::addNamedType(ch.pa, N("Z"), ch.pub, ch.type(ch.pa));
    EXPECT_NE(R::findTypeInDomain(ch.c, N("Z"), ch.pub, false), nullptr);
    EXPECT_EQ(ch.c->lookups().findType(testing::nameOf("Z"), ch.pub), nullptr);

    // Through a pool: found in the chain and cached in the pool.
    EXPECT_EQ(R::findTypeInPool(ch.pc, N("X"), ch.pub, true), inB);
    EXPECT_EQ(ch.pc->lookups.findType(testing::nameOf("X"), ch.pub), inB);
}

// A cached answer is kept when a base domain gains the same name later:
// the lookup is not repeated, so the domain that answered first goes on
// answering, although a fresh search would now find the root's definition.
TEST(DomainRegistry, CachedAnswerSurvivesANewBaseDefinition) {
    Chain ch;
    Traits *inB = ch.type(ch.pb), *inA = ch.type(ch.pa);
    R::addNamedType(ch.pb, N("Y"), ch.pub, inB);
    ASSERT_EQ(R::findTypeInDomain(ch.c, N("Y"), ch.pub, true), inB);

    R::addNamedType(ch.pa, N("Y"), ch.pub, inA); // the root did not define it yet
    EXPECT_EQ(ch.a->table().findType(testing::nameOf("Y"), ch.pub), inA);
    EXPECT_EQ(R::findTypeInDomain(ch.c, N("Y"), ch.pub, true), inB);
    EXPECT_EQ(R::findTypeInDomain(ch.b, N("Y"), ch.pub, true), inB);
    // A child of A made now, with no cached answer, finds the root's.
    Domain* other = Domain::create(&ch.core, ch.a);
    EXPECT_EQ(R::findTypeInDomain(other, N("Y"), ch.pub, true), inA);
    // Neither is B's registration undone: B still defines Y itself.
    EXPECT_EQ(ch.b->table().findType(testing::nameOf("Y"), ch.pub), inB);
}

TEST(DomainRegistry, AmbiguousNamespaceSets) {
    Chain ch;
    NamespaceSet* both = ch.set({ch.ns1, ch.ns2});
    Traits *t1 = ch.type(ch.pb), *t2 = ch.type(ch.pb);
    R::addNamedType(ch.pb, N("T"), ch.ns1, t1);
    R::addNamedType(ch.pb, N("T"), ch.ns2, t2);
    R::addNamedType(ch.pb, N("S"), ch.ns1, t1);
    R::addNamedType(ch.pb, N("S"), ch.ns2, t1);
    EXPECT_EQ(R::findTypeByMultiname(ch.pc, Chain::inSet(both, "T")), R::kAmbiguousType);
    EXPECT_EQ(R::findTypeByMultiname(ch.pc, Chain::inSet(both, "S")), t1);
    EXPECT_EQ(R::findTypeByMultiname(ch.pc, Chain::inSet(both, "None")), nullptr);

    // A defining script whose name is ambiguous among the block's own
    // scripts: the marker, also in an environment with bases.
    Namespace* p1 = ch.core.ns("p1", Namespace::kPrivate, 0);
    Namespace* p2 = ch.core.ns("p2", Namespace::kPrivate, 0);
    NamespaceSet* privates = ch.set({p1, p2});
    R::addNamedScript(ch.pc, N("f"), p1, ch.method(ch.pc));
    R::addNamedScript(ch.pc, N("f"), p2, ch.method(ch.pc));
    EXPECT_EQ(R::findScriptInPoolByMultiname(ch.pc, Chain::inSet(privates, "f")), R::kAmbiguousScript);
    DomainEnv *ea = ch.env(ch.a, nullptr), *eb = ch.env(ch.b, ea), *ec = ch.env(ch.c, eb);
    EXPECT_EQ(R::scriptEnvByMultiname(ch.pc, ec, Chain::inSet(privates, "f")), R::kAmbiguousScriptEnv);
    // The domain chain treats an ambiguous table answer as a miss.
    R::addNamedScript(ch.pa, N("g"), ch.ns1, ch.method(ch.pa));
    R::addNamedScript(ch.pa, N("g"), ch.ns2, ch.method(ch.pa));
    EXPECT_EQ(R::findScriptInDomainByMultiname(ch.c, Chain::inSet(both, "g")), nullptr);
}

TEST(DomainRegistry, ScriptsAndTheirEnvironments) {
    Chain ch;
    NamespaceSet* justPublic = ch.set({ch.pub});
    justPublic->setContainsAnyPublicNamespace();
    Namespace* priv = ch.core.ns("p", Namespace::kPrivate, 0);
    MethodInfo *init = ch.method(ch.pa), *later = ch.method(ch.pb), *hidden = ch.method(ch.pb);
    R::addNamedScript(ch.pa, N("g"), ch.pub, init);
    R::addNamedScript(ch.pb, N("g"), ch.pub, later); // the first definition wins
    R::addNamedScript(ch.pb, N("h"), priv, hidden);
    EXPECT_EQ(R::findScriptInPool(ch.pc, N("g"), ch.pub, true), init);
    EXPECT_EQ(R::findScriptInPool(ch.pb, N("h"), priv, true), hidden);
    // A private script of one block is not seen from another of the same domain.
    PoolObject* sibling = ch.pool(ch.b);
    EXPECT_EQ(R::findScriptInPool(sibling, N("h"), priv, true), nullptr);

    DomainEnv *ea = ch.env(ch.a, nullptr), *eb = ch.env(ch.b, ea), *ec = ch.env(ch.c, eb);
    auto* scriptA = ch.standIn<ScriptEnv>();
    R::addNamedScriptEnvs(ch.pa, ea, {{init, scriptA}, {later, ch.standIn<ScriptEnv>()}});
    EXPECT_EQ(ea->scriptEnvs().size(), 1u) << "only scripts that define names are entered";
    EXPECT_EQ(R::scriptEnvByMultinameInDomainEnv(ec, Chain::inSet(justPublic, "g")), scriptA);
    EXPECT_EQ(ec->scriptEnvs().at(init), scriptA) << "the answer is entered in the asking environment";
    EXPECT_EQ(R::scriptEnvForMethod(ec, nullptr), nullptr);
    EXPECT_EQ(R::scriptEnvForMethod(eb, ch.method(ch.pc)), nullptr);
}

class TestBuffer : public DomainMemoryBuffer {
public:
    explicit TestBuffer(size_t n) : bytes(n) {}
    uint8_t* data() override { return bytes.data(); }
    uint32_t length() const override { return uint32_t(bytes.size()); }
    std::vector<uint8_t> bytes;
};

TEST(DomainEnv, DomainMemory) {
    Chain ch;
    DomainEnv *base = ch.env(ch.a, nullptr), *env = ch.env(ch.b, base);
    uint8_t* scratch = env->domainMemoryBase();
    EXPECT_EQ(env->domainMemorySize(), 1024u);
    EXPECT_EQ(std::count(scratch, scratch + 1024, 0), 1024);

    TestBuffer short1023(1023), ok(1024), bigger(4096);
    EXPECT_FALSE(env->setDomainMemoryObject(&short1023));
    EXPECT_EQ(env->domainMemoryBase(), scratch);
    EXPECT_EQ(short1023.subscriberCount(), 0u);

    EXPECT_TRUE(env->setDomainMemoryObject(&ok));
    EXPECT_EQ(env->domainMemoryBase(), ok.data());
    EXPECT_TRUE(env->setDomainMemoryObject(&ok));
    EXPECT_EQ(ok.subscriberCount(), 1u);
    EXPECT_FALSE(env->setDomainMemoryObject(&short1023));
    EXPECT_EQ(env->domainMemoryObject(), &ok) << "a refused buffer leaves the previous one in place";

    // The owner moves the buffer: subscribers follow.
    ok.bytes.resize(2048);
    ok.notifySubscribers();
    EXPECT_EQ(env->domainMemoryBase(), ok.data());
    EXPECT_EQ(env->domainMemorySize(), 2048u);

    EXPECT_TRUE(env->setDomainMemoryObject(&bigger));
    EXPECT_EQ(ok.subscriberCount(), 0u);
    EXPECT_EQ(env->domainMemorySize(), 4096u);

    EXPECT_TRUE(env->setDomainMemoryObject(nullptr));
    EXPECT_EQ(env->domainMemoryBase(), scratch);
    EXPECT_EQ(env->domainMemorySize(), 1024u);
    EXPECT_EQ(bigger.subscriberCount(), 0u);

    env->setDomainMemoryRange(scratch, 0x80000000u);
    EXPECT_EQ(env->domainMemorySize(), 0x7FFFFFFFu);

    // An environment that the collector frees leaves the buffer's subscribers,
    // and the core's list of live environments. The collection reads no
    // stack, where a copy of the transient environment's address may be
    // left: what the rest of the test uses is held by a root.
    void* kept[] = {ch.a, ch.b, ch.c, ch.pa, ch.pb, ch.pc, base, env};
    HXgc::GCRoot root(ch.vm.gc(), kept, sizeof kept);
    const size_t liveBefore = ch.core.liveDomainEnvs().size();
    [&] {
        DomainEnv* transient = ch.env(ch.a, nullptr);
        EXPECT_TRUE(transient->setDomainMemoryObject(&bigger));
    }();
    EXPECT_EQ(bigger.subscriberCount(), 1u);
    EXPECT_EQ(ch.core.liveDomainEnvs().size(), liveBefore + 1);
    testing::collectFromRoots(ch.vm.gc());
    EXPECT_EQ(bigger.subscriberCount(), 0u);
    EXPECT_EQ(ch.core.liveDomainEnvs().size(), liveBefore);
    // The environments still in use are kept.
    EXPECT_EQ(env->base(), base);
    EXPECT_EQ(env->domainMemorySize(), 0x7FFFFFFFu);
}

TEST(DomainEnv, ToplevelFromTheNearestBase) {
    Chain ch;
    DomainEnv *ea = ch.env(ch.a, nullptr), *eb = ch.env(ch.b, ea), *ec = ch.env(ch.c, eb);
    EXPECT_EQ(ec->findToplevel(), nullptr);
    auto* top = ch.standIn<Toplevel>();
    ea->setToplevel(top);
    EXPECT_EQ(ec->findToplevel(), top);
}

TEST(Domain, ParameterizedClassCache) {
    Chain ch;
    int arg;
    void* cls = ch.standIn<void>();
    EXPECT_FALSE(ch.b->hasParameterizedClassFor(&arg));
    ch.b->cacheParameterizedClass(&arg, cls);
    ch.b->cacheParameterizedClass(nullptr, cls);
    EXPECT_EQ(ch.b->parameterizedClassFor(&arg), cls);
    EXPECT_EQ(ch.b->parameterizedClassFor(nullptr), nullptr);
    EXPECT_FALSE(ch.c->hasParameterizedClassFor(&arg)) << "one specialization per domain";
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(DomainRegistry, ABlockCannotReplaceItsBaseDomainsDefinition) {
    testing::LoadedLibrary lib;
    const std::string text = ".class @K \"K\"\n  extends \"Object\"\n.end\n" + testing::scriptDefining({"K"});
    // The same block in B, a child of the library's domain, and in B's child C.
    testing::TestBlock inB(lib, text);
    testing::TestBlock inC(lib, text, inB.domain);
    Domain *b = inB.domain, *c = inC.domain;
    PoolObject *first = inB.pool, *second = inC.pool;
    Namespace* pub = lib.core.publicNs(10);
    Traits* k = b->table().findType(testing::nameOf("K"), pub);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->pool(), first);
    EXPECT_EQ(c->table().findType(testing::nameOf("K"), pub), nullptr)
        << "the child's registration is refused";
    // The blocks' own lists of instance types: only the first, as the chain
    // already answers for the second.
    EXPECT_EQ(first->named.findType(testing::nameOf("K"), pub), k);
    EXPECT_EQ(second->named.findType(testing::nameOf("K"), pub), nullptr);
    EXPECT_EQ(DomainRegistry::findTypeInDomain(c, N("K"), pub, true), k);
    EXPECT_EQ(DomainRegistry::findTypeInPool(second, N("K"), pub, true), k);
}

} // namespace
} // namespace qvmplus
