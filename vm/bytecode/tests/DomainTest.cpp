// Domains and their environments: levels, definition lookup through a chain
// (nearest root wins, caches, ambiguity), script environments and domain
// memory.
#include <gtest/gtest.h>

#include <memory>

#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/LoaderCore.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"

namespace qvmplus {
namespace {

using R = DomainRegistry;

// Three domains A ← B ← C, one pool in each.
struct Chain {
    LoaderCore core;
    Domain a, b{&a}, c{&b};
    std::unique_ptr<PoolObject> pa = pool(&a), pb = pool(&b), pc = pool(&c);
    const QbcNamespace* pub = core.publicNamespace(0);
    const QbcNamespace* ns1 = core.canonicalNamespace("one", QbcNamespace::kPublic, 0);
    const QbcNamespace* ns2 = core.canonicalNamespace("two", QbcNamespace::kPublic, 0);

    std::unique_ptr<PoolObject> pool(Domain* d) {
        auto p = std::make_unique<PoolObject>(&core, ScriptBuffer{}, 0);
        p->domain = d;
        return p;
    }
    Traits* type(PoolObject* p) { return Traits::make(p, nullptr, 16, 0, 0, Traits::kInstance); }
    MethodInfo* method(PoolObject* p) { return p->adopt(std::make_unique<MethodInfo>(0, p, 0, 0, nullptr)); }
    static QbcMultiname inSet(const QbcNamespaceSet* set, std::string_view name) {
        QbcMultiname m;
        m.name = name;
        m.hasName = true;
        m.nsset = set;
        m.flags = QbcMultiname::kNamespaceSet;
        return m;
    }
};

TEST(Domain, LevelsListTheChainNearestFirst) {
    Chain ch;
    EXPECT_EQ(ch.a.levels(), (std::vector<Domain*>{&ch.a}));
    EXPECT_EQ(ch.c.levels(), (std::vector<Domain*>{&ch.c, &ch.b, &ch.a}));
    DomainEnv ea(&ch.a, nullptr), eb(&ch.b, &ea), ec(&ch.c, &eb);
    EXPECT_EQ(ec.levels(), (std::vector<DomainEnv*>{&ec, &eb, &ea}));
    EXPECT_EQ(ec.base(), &eb);
    EXPECT_EQ(ea.base(), nullptr);
}

TEST(DomainRegistry, NearestRootWinsAndCaches) {
    Chain ch;
    Traits *inB = ch.type(ch.pb.get()), *inC = ch.type(ch.pc.get()), *onlyC = ch.type(ch.pc.get());
    R::addNamedType(ch.pb.get(), "X", ch.pub, inB);
    R::addNamedType(ch.pc.get(), "X", ch.pub, inC); // refused: the base defines it
    R::addNamedType(ch.pc.get(), "OnlyC", ch.pub, onlyC);
    EXPECT_EQ(ch.c.table().findType("X", ch.pub), nullptr);

    EXPECT_EQ(R::findTypeInDomain(&ch.c, "X", ch.pub, true), inB);
    EXPECT_EQ(ch.c.lookups().findType("X", ch.pub), inB);
    EXPECT_EQ(ch.b.lookups().findType("X", ch.pub), inB) << "the defining base caches too";
    EXPECT_EQ(R::findTypeInDomain(&ch.a, "X", ch.pub, true), nullptr);

    EXPECT_EQ(R::findTypeInDomain(&ch.c, "OnlyC", ch.pub, true), onlyC);
    EXPECT_EQ(ch.c.lookups().findType("OnlyC", ch.pub), onlyC);
    EXPECT_EQ(ch.b.lookups().findType("OnlyC", ch.pub), nullptr);

    // Without caching nothing is entered.
    R::addNamedType(ch.pa.get(), "Z", ch.pub, ch.type(ch.pa.get()));
    EXPECT_NE(R::findTypeInDomain(&ch.c, "Z", ch.pub, false), nullptr);
    EXPECT_EQ(ch.c.lookups().findType("Z", ch.pub), nullptr);

    // Through a pool: found in the chain and cached in the pool.
    EXPECT_EQ(R::findTypeInPool(ch.pc.get(), "X", ch.pub, true), inB);
    EXPECT_EQ(ch.pc->lookups.findType("X", ch.pub), inB);
}

// A cached answer is kept when a base domain gains the same name later:
// the lookup is not repeated, so the domain that answered first goes on
// answering, although a fresh search would now find the root's definition.
TEST(DomainRegistry, CachedAnswerSurvivesANewBaseDefinition) {
    Chain ch;
    Traits *inB = ch.type(ch.pb.get()), *inA = ch.type(ch.pa.get());
    R::addNamedType(ch.pb.get(), "Y", ch.pub, inB);
    ASSERT_EQ(R::findTypeInDomain(&ch.c, "Y", ch.pub, true), inB);

    R::addNamedType(ch.pa.get(), "Y", ch.pub, inA); // the root did not define it yet
    EXPECT_EQ(ch.a.table().findType("Y", ch.pub), inA);
    EXPECT_EQ(R::findTypeInDomain(&ch.c, "Y", ch.pub, true), inB);
    EXPECT_EQ(R::findTypeInDomain(&ch.b, "Y", ch.pub, true), inB);
    // A child of A made now, with no cached answer, finds the root's.
    Domain other(&ch.a);
    EXPECT_EQ(R::findTypeInDomain(&other, "Y", ch.pub, true), inA);
    // Neither is B's registration undone: B still defines Y itself.
    EXPECT_EQ(ch.b.table().findType("Y", ch.pub), inB);
}

TEST(DomainRegistry, AmbiguousNamespaceSets) {
    Chain ch;
    QbcNamespaceSet both{{ch.ns1, ch.ns2}, false};
    Traits *t1 = ch.type(ch.pb.get()), *t2 = ch.type(ch.pb.get());
    R::addNamedType(ch.pb.get(), "T", ch.ns1, t1);
    R::addNamedType(ch.pb.get(), "T", ch.ns2, t2);
    R::addNamedType(ch.pb.get(), "S", ch.ns1, t1);
    R::addNamedType(ch.pb.get(), "S", ch.ns2, t1);
    EXPECT_EQ(R::findTypeByMultiname(ch.pc.get(), Chain::inSet(&both, "T")), R::kAmbiguousType);
    EXPECT_EQ(R::findTypeByMultiname(ch.pc.get(), Chain::inSet(&both, "S")), t1);
    EXPECT_EQ(R::findTypeByMultiname(ch.pc.get(), Chain::inSet(&both, "None")), nullptr);

    // A defining script whose name is ambiguous among the block's own
    // scripts: the marker, also in an environment with bases.
    const QbcNamespace* p1 = ch.core.canonicalNamespace("p1", QbcNamespace::kPrivate, 0);
    const QbcNamespace* p2 = ch.core.canonicalNamespace("p2", QbcNamespace::kPrivate, 0);
    QbcNamespaceSet privates{{p1, p2}, false};
    R::addNamedScript(ch.pc.get(), "f", p1, ch.method(ch.pc.get()));
    R::addNamedScript(ch.pc.get(), "f", p2, ch.method(ch.pc.get()));
    EXPECT_EQ(R::findScriptInPoolByMultiname(ch.pc.get(), Chain::inSet(&privates, "f")), R::kAmbiguousScript);
    DomainEnv ea(&ch.a, nullptr), eb(&ch.b, &ea), ec(&ch.c, &eb);
    EXPECT_EQ(R::scriptEnvByMultiname(ch.pc.get(), &ec, Chain::inSet(&privates, "f")),
              R::kAmbiguousScriptEnv);
    // The domain chain treats an ambiguous table answer as a miss.
    R::addNamedScript(ch.pa.get(), "g", ch.ns1, ch.method(ch.pa.get()));
    R::addNamedScript(ch.pa.get(), "g", ch.ns2, ch.method(ch.pa.get()));
    EXPECT_EQ(R::findScriptInDomainByMultiname(&ch.c, Chain::inSet(&both, "g")), nullptr);
}

TEST(DomainRegistry, ScriptsAndTheirEnvironments) {
    Chain ch;
    QbcNamespaceSet justPublic{{ch.pub}, true};
    const QbcNamespace* priv = ch.core.canonicalNamespace("p", QbcNamespace::kPrivate, 0);
    MethodInfo *init = ch.method(ch.pa.get()), *later = ch.method(ch.pb.get()),
               *hidden = ch.method(ch.pb.get());
    R::addNamedScript(ch.pa.get(), "g", ch.pub, init);
    R::addNamedScript(ch.pb.get(), "g", ch.pub, later); // the first definition wins
    R::addNamedScript(ch.pb.get(), "h", priv, hidden);
    EXPECT_EQ(R::findScriptInPool(ch.pc.get(), "g", ch.pub, true), init);
    EXPECT_EQ(R::findScriptInPool(ch.pb.get(), "h", priv, true), hidden);
    // A private script of one block is not seen from another of the same domain.
    auto sibling = ch.pool(&ch.b);
    EXPECT_EQ(R::findScriptInPool(sibling.get(), "h", priv, true), nullptr);

    DomainEnv ea(&ch.a, nullptr), eb(&ch.b, &ea), ec(&ch.c, &eb);
    int envA, envOther;
    auto* scriptA = reinterpret_cast<ScriptEnv*>(&envA);
    R::addNamedScriptEnvs(ch.pa.get(), &ea,
                          {{init, scriptA}, {later, reinterpret_cast<ScriptEnv*>(&envOther)}});
    EXPECT_EQ(ea.scriptEnvs().size(), 1u) << "only scripts that define names are entered";
    EXPECT_EQ(R::scriptEnvByMultinameInDomainEnv(&ec, Chain::inSet(&justPublic, "g")), scriptA);
    EXPECT_EQ(ec.scriptEnvs().at(init), scriptA) << "the answer is entered in the asking environment";
    EXPECT_EQ(R::scriptEnvForMethod(&ec, nullptr), nullptr);
    EXPECT_EQ(R::scriptEnvForMethod(&eb, ch.method(ch.pc.get())), nullptr);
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
    DomainEnv base(&ch.a, nullptr), env(&ch.b, &base);
    uint8_t* scratch = env.domainMemoryBase();
    EXPECT_EQ(env.domainMemorySize(), 1024u);
    EXPECT_EQ(std::count(scratch, scratch + 1024, 0), 1024);

    TestBuffer short1023(1023), ok(1024), bigger(4096);
    EXPECT_FALSE(env.setDomainMemoryObject(&short1023));
    EXPECT_EQ(env.domainMemoryBase(), scratch);
    EXPECT_EQ(short1023.subscriberCount(), 0u);

    EXPECT_TRUE(env.setDomainMemoryObject(&ok));
    EXPECT_EQ(env.domainMemoryBase(), ok.data());
    EXPECT_TRUE(env.setDomainMemoryObject(&ok));
    EXPECT_EQ(ok.subscriberCount(), 1u);
    EXPECT_FALSE(env.setDomainMemoryObject(&short1023));
    EXPECT_EQ(env.domainMemoryObject(), &ok) << "a refused buffer leaves the previous one in place";

    // The owner moves the buffer: subscribers follow.
    ok.bytes.resize(2048);
    ok.notifySubscribers();
    EXPECT_EQ(env.domainMemoryBase(), ok.data());
    EXPECT_EQ(env.domainMemorySize(), 2048u);

    EXPECT_TRUE(env.setDomainMemoryObject(&bigger));
    EXPECT_EQ(ok.subscriberCount(), 0u);
    EXPECT_EQ(env.domainMemorySize(), 4096u);

    EXPECT_TRUE(env.setDomainMemoryObject(nullptr));
    EXPECT_EQ(env.domainMemoryBase(), scratch);
    EXPECT_EQ(env.domainMemorySize(), 1024u);
    EXPECT_EQ(bigger.subscriberCount(), 0u);

    env.setDomainMemoryRange(scratch, 0x80000000u);
    EXPECT_EQ(env.domainMemorySize(), 0x7FFFFFFFu);

    {
        // An environment that goes away leaves the buffer's subscribers.
        DomainEnv transient(&ch.a, nullptr);
        EXPECT_TRUE(transient.setDomainMemoryObject(&bigger));
        EXPECT_EQ(bigger.subscriberCount(), 1u);
    }
    EXPECT_EQ(bigger.subscriberCount(), 0u);
}

TEST(DomainEnv, ToplevelFromTheNearestBase) {
    Chain ch;
    DomainEnv ea(&ch.a, nullptr), eb(&ch.b, &ea), ec(&ch.c, &eb);
    EXPECT_EQ(ec.findToplevel(), nullptr);
    int t;
    auto* top = reinterpret_cast<Toplevel*>(&t);
    ea.setToplevel(top);
    EXPECT_EQ(ec.findToplevel(), top);
}

TEST(Domain, ParameterizedClassCache) {
    Chain ch;
    int arg, cls;
    EXPECT_FALSE(ch.b.hasParameterizedClassFor(&arg));
    ch.b.cacheParameterizedClass(&arg, &cls);
    ch.b.cacheParameterizedClass(nullptr, &cls);
    EXPECT_EQ(ch.b.parameterizedClassFor(&arg), &cls);
    EXPECT_EQ(ch.b.parameterizedClassFor(nullptr), nullptr);
    EXPECT_FALSE(ch.c.hasParameterizedClassFor(&arg)) << "one specialization per domain";
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(DomainRegistry, ABlockCannotReplaceItsBaseDomainsDefinition) {
    testing::LoadedLibrary lib;
    const std::string text = R"(
.class @k "K"
  extends "Object"
.end
.method @main
  .body
    getlocal0
    pushscope
    returnvoid
.end
.script
  init @main
  class "K" id 1 @k
.end
)";
    Domain b(&lib.builtinDomain), c(&b);
    AotBlockInfo info;
    BlockNativeInfo binding{&info};
    auto bytes = qasm::Assembler::assemble(text);
    auto first = QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr,
                                      &b, &binding, 10);
    auto second = QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr,
                                       &c, &binding, 10);
    const QbcNamespace* pub = lib.core.publicNamespace(10);
    Traits* k = b.table().findType("K", pub);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->pool(), first.get());
    EXPECT_EQ(c.table().findType("K", pub), nullptr) << "the child's registration is refused";
    EXPECT_EQ(DomainRegistry::findTypeInDomain(&c, "K", pub, true), k);
    EXPECT_EQ(DomainRegistry::findTypeInPool(second.get(), "K", pub, true), k);
}

} // namespace
} // namespace qvmplus
