// The XML node tree: kinds, names, the children forms, insert, replace and
// remove, in-scope namespaces, deep copy and equality, disposal and memory
// accounting, the cycle check, and the states the XML objects above may
// leave the tree in (stale indexes, parentless attributes, no node at all).
#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "gc/GCRoot.h"
#include "gc/GCSampler.h"
#include "gc/GCWeakRef.h"
#include "vm/classes/E4XNode.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/errors/ErrorIds.h"

namespace qvmplus {
namespace {

class E4XNodeTest : public QvmCoreTest {
protected:
    ElementE4XNode* element(const char* name = nullptr, E4XNode* parent = nullptr) {
        ElementE4XNode* e = ElementE4XNode::create(gc, parent);
        if (name) e->assignName(core, core->internStringObject(str(name)), nullptr);
        return e;
    }
    TextE4XNode* textNode(const char* value, E4XNode* parent = nullptr) {
        return TextE4XNode::create(gc, parent, str(value));
    }
    AttributeE4XNode* attribute(ElementE4XNode* owner, const char* name, const char* value) {
        AttributeE4XNode* a = AttributeE4XNode::create(gc, owner, str(value));
        a->assignName(core, str(name), nullptr);
        if (owner) owner->addAttribute(a);
        return a;
    }
    Namespace* ns(const char* prefix, const char* uri) {
        Atom p = prefix ? core->internStringObject(str(prefix))->atom() : undefinedAtom;
        return core->namespaceFromPrefixAndUri(p, core->internStringObject(str(uri))->atom(),
                                               Namespace::kPublic);
    }
    Namespace* pub() { return core->publicNamespace(); }

    // The id of the VM error work raised; 0 when it raised none.
    template <class Work>
    int32_t raisedErrorId(Work&& work) {
        TryFrame frame(core);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            return core->currentException->errorId();
        }
        return 0;
    }

    // The children's values or local names, "-" for an empty slot.
    std::string children(const E4XNode* e) {
        std::string out;
        for (uint32_t i = 0; i < e->childCount(); ++i) {
            const E4XNode* c = e->childAt(i);
            if (!out.empty()) out += ",";
            Multiname m;
            if (!c) {
                out += "-";
            } else if (c->value()) {
                out += text(c->value());
            } else if (E4XNode::readName(c, m, pub())) {
                out += "<" + text(m.getName()) + ">";
            } else {
                out += "<>";
            }
        }
        return out;
    }

    // A tree of the given depth with every leaf kind, random names,
    // attributes and namespace declarations.
    ElementE4XNode* generate(std::mt19937& rng, int depth) {
        static const char* const names[] = {"a", "b", "item", "x"};
        ElementE4XNode* e = element(names[rng() % 4]);
        if (rng() % 3 == 0) e->assignName(core, str(names[rng() % 4]), ns("p", "urn:p"));
        if (rng() % 4 == 0) e->addInScopeNamespace(core, ns("q", "urn:q"), pub());
        for (uint32_t i = 0, n = rng() % 3; i < n; ++i)
            attribute(e, (std::string("k") + char('0' + i)).c_str(), std::to_string(rng() % 5).c_str());
        for (uint32_t i = 0, n = depth > 0 ? rng() % 4 : 0; i < n; ++i) {
            E4XNode* child = nullptr;
            switch (rng() % 5) {
            case 0:
                child = TextE4XNode::create(gc, nullptr, str(std::to_string(rng() % 7).c_str()));
                break;
            case 1:
                child = CDATAE4XNode::create(gc, nullptr, str("c"));
                break;
            case 2:
                child = CommentE4XNode::create(gc, nullptr, str("note"));
                break;
            case 3: {
                PIE4XNode* pi = PIE4XNode::create(gc, nullptr, str("data"));
                pi->assignName(core, str("target"), nullptr);
                child = pi;
                break;
            }
            default:
                child = generate(rng, depth - 1);
                break;
            }
            e->appendChild(child);
        }
        return e;
    }
    // Some node of the tree (preorder position k, wrapping).
    E4XNode* nthNode(E4XNode* root, uint32_t k) {
        std::vector<E4XNode*> all{root};
        for (size_t i = 0; i < all.size(); ++i)
            for (uint32_t j = 0; j < all[i]->childCount(); ++j) all.push_back(all[i]->childAt(j));
        return all[k % all.size()];
    }
};

// A notifier that records its calls and may run a change of the tree.
struct RecordingNotifier : E4XNotifier {
    void textSet(E4XNode* text, String* value, Atom detail) override {
        calls += 1;
        lastText = text;
        lastValue = value;
        lastDetail = detail;
        if (during) during();
    }
    int calls = 0;
    E4XNode* lastText = nullptr;
    String* lastValue = nullptr;
    Atom lastDetail = 0;
    std::function<void()> during;
};

TEST_F(E4XNodeTest, KindsAndKindNames) {
    ElementE4XNode* e = element("e");
    struct Case {
        E4XNode* node;
        int32_t kind;
        const char* name;
    } cases[] = {
        {AttributeE4XNode::create(gc, e, str("v")), 2, "attribute"},
        {TextE4XNode::create(gc, e, str("v")), 4, "text"},
        {CDATAE4XNode::create(gc, e, str("v")), 8, "text"},
        {CommentE4XNode::create(gc, e, str("v")), 16, "comment"},
        {PIE4XNode::create(gc, e, str("v")), 32, "processing-instruction"},
        {e, 64, "element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->kind(), c.kind);
        EXPECT_EQ(text(E4XNode::kindName(c.node, core)), c.name);
        // The kind names are the core's interned constants.
        EXPECT_TRUE(E4XNode::kindName(c.node, core)->isInterned());
        EXPECT_EQ(c.node->value() == nullptr, c.kind == E4XNode::kElement);
    }
    // An element ignores values; a leaf ignores children.
    e->setValue(str("x"));
    EXPECT_EQ(e->value(), nullptr);
    E4XNode* leaf = cases[1].node;
    leaf->appendChild(textNode("c"));
    leaf->setChildAt(0, textNode("c"));
    EXPECT_EQ(leaf->childCount(), 0u);
    EXPECT_EQ(leaf->childAt(0), nullptr);
}

TEST_F(E4XNodeTest, ChildrenFormsAndIndexes) {
    ElementE4XNode* e = element("e");
    EXPECT_EQ(e->childAt(0), nullptr);
    E4XNode* only = textNode("1");
    e->appendChild(only);
    EXPECT_EQ(only->parent(), e);
    EXPECT_EQ(e->childCount(), 1u);
    EXPECT_EQ(e->childAt(0), only);
    EXPECT_EQ(e->childAt(1), nullptr);

    // Past the end: the list grows with empty slots in between.
    E4XNode* far = textNode("4");
    e->setChildAt(3, far);
    EXPECT_EQ(children(e), "1,-,-,4");
    // Removing a slot and growing again never brings back a removed child.
    e->removeChildAt(3);
    e->setChildAt(4, textNode("5"));
    EXPECT_EQ(children(e), "1,-,-,-,5");

    e->clearChildren();
    EXPECT_EQ(e->childCount(), 0u);
    e->appendChild(textNode("a"));
    e->appendChild(textNode("c"));
    e->insertChildAt(1, textNode("b"));
    e->insertChildAt(99, textNode("d")); // beyond the end appends
    EXPECT_EQ(children(e), "a,b,c,d");
    e->removeChildAt(99); // beyond the end: nothing
    EXPECT_EQ(children(e), "a,b,c,d");

    E4XNode* c = e->childAt(2);
    EXPECT_EQ(c->childIndex(), 2);
    e->detachChildAt(2);
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_EQ(c->childIndex(), -1);
    EXPECT_EQ(children(e), "a,b,d");
    e->detachChildAt(3); // beyond the end: nothing
    EXPECT_EQ(children(e), "a,b,d");

    // An attribute has a parent but no child index.
    AttributeE4XNode* a = attribute(e, "id", "1");
    EXPECT_EQ(a->parent(), e);
    EXPECT_EQ(a->childIndex(), -1);
    EXPECT_EQ(e->attributeCount(), 1u);
    EXPECT_EQ(e->attributeAt(0), a);
    EXPECT_EQ(e->attributeAt(1), nullptr);
    // A node that claims a parent which does not hold it.
    E4XNode* stray = textNode("s", e);
    EXPECT_EQ(stray->childIndex(), -1);
}

TEST_F(E4XNodeTest, NamesTakeThePlainFormOnlyWithoutANamespace) {
    struct Case {
        const char* label;
        Namespace* ns;
        bool plain;
    } cases[] = {
        {"no namespace", nullptr, true},
        {"the public namespace", core->publicNamespace(), true},
        {"empty prefix and URI", ns("", ""), true},
        {"a URI", ns("", "urn:a"), false},
        {"a prefix and a URI", ns("p", "urn:a"), false},
        {"no prefix and a URI", ns(nullptr, "urn:a"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ElementE4XNode* e = element();
        String* fresh = core->stringFromLatin1("local", -1);
        ASSERT_FALSE(fresh->isInterned());
        e->assignName(core, fresh, c.ns);
        EXPECT_EQ(e->aux() == nullptr, c.plain);
        Multiname m;
        Namespace* reader = ns("r", "urn:reader");
        ASSERT_TRUE(E4XNode::readName(e, m, reader));
        EXPECT_TRUE(m.getName()->isInterned());
        EXPECT_EQ(text(m.getName()), "local");
        // A plain name is in the reader's namespace, unqualified.
        EXPECT_EQ(m.singleNamespace(), c.plain ? reader : c.ns);
        EXPECT_EQ(m.isQualified(), !c.plain);
        EXPECT_FALSE(m.isAttribute());
    }

    AttributeE4XNode* a = AttributeE4XNode::create(gc, nullptr, str("v"));
    Multiname m;
    EXPECT_FALSE(E4XNode::readName(a, m, pub()));
    a->assignName(core, str("id"), nullptr);
    ASSERT_TRUE(E4XNode::readName(a, m, pub()));
    EXPECT_TRUE(m.isAttribute());

    // Clearing; a record, once made, stays and keeps its function.
    ElementE4XNode* e = element("e");
    FakeObject* f = fake(undefinedAtom, nullptr);
    e->setNotification(core, f, pub());
    ASSERT_NE(e->aux(), nullptr);
    EXPECT_EQ(e->plainName(), nullptr);
    ASSERT_TRUE(E4XNode::readName(e, m, nullptr));
    EXPECT_EQ(text(m.getName()), "e");
    EXPECT_EQ(m.singleNamespace(), pub());
    e->assignName(core, str("g"), nullptr);
    EXPECT_EQ(e->notification(), f);
    e->assignNameFromMultiname(core, nullptr);
    EXPECT_FALSE(E4XNode::readName(e, m, pub()));
    EXPECT_EQ(e->notification(), f);
    Multiname q(core->internStringObject(str("q")), ns("p", "urn:p"), true);
    e->assignNameFromMultiname(core, &q);
    ASSERT_TRUE(E4XNode::readName(e, m, pub()));
    EXPECT_EQ(text(m.getName()), "q");
    EXPECT_EQ(text(m.singleNamespace()->uri()), "urn:p");
    // The notification of a leaf is always none.
    EXPECT_EQ(a->notification(), nullptr);
}

TEST_F(E4XNodeTest, ReplaceAndInsert) {
    ElementE4XNode* e = element("e");
    e->appendChild(textNode("a"));
    e->appendChild(textNode("b"));

    // Beyond the end appends at the end; a value becomes a text node.
    EXPECT_EQ(e->replaceChildAt(core, nullptr, 7, E4XValue::ofAtom(strAtom("c")), 0), nullptr);
    EXPECT_EQ(children(e), "a,b,c");
    EXPECT_EQ(e->childAt(2)->kind(), E4XNode::kText);
    EXPECT_EQ(e->childAt(2)->parent(), e);

    // An attribute gives its value as text.
    AttributeE4XNode* a = attribute(element("other"), "id", "v");
    E4XNode* before = e->childAt(0);
    EXPECT_EQ(e->replaceChildAt(core, nullptr, 0, E4XValue::ofNode(a), 0), before);
    EXPECT_EQ(before->parent(), nullptr);
    EXPECT_EQ(children(e), "v,b,c");
    EXPECT_EQ(a->parent()->kind(), E4XNode::kElement); // the attribute is not moved

    // A node is attached itself; the replaced one loses its parent.
    ElementE4XNode* child = element("k");
    E4XNode* b = e->childAt(1);
    EXPECT_EQ(e->replaceChildAt(core, nullptr, 1, E4XValue::ofNode(child), 0), b);
    EXPECT_EQ(child->parent(), e);
    EXPECT_EQ(b->parent(), nullptr);
    // Replacing a child by itself keeps it attached.
    EXPECT_EQ(e->replaceChildAt(core, nullptr, 1, E4XValue::ofNode(child), 0), child);
    EXPECT_EQ(child->parent(), e);
    EXPECT_EQ(child->childIndex(), 1);

    // A list replaces the child by its nodes.
    E4XNode* items[] = {textNode("x"), textNode("y")};
    E4XNode* c = e->childAt(2);
    EXPECT_EQ(e->replaceChildAt(core, nullptr, 2, E4XValue::ofList(items, 2), 0), c);
    EXPECT_EQ(children(e), "v,<k>,x,y");
    EXPECT_EQ(items[1]->parent(), e);

    // Inserting: a value goes in at the index, a list's nodes in order, an
    // empty list changes nothing at all.
    ElementE4XNode* f = element("f");
    f->insertChildren(core, nullptr, 0, E4XValue::ofList(nullptr, 0));
    EXPECT_EQ(f->childCount(), 0u);
    EXPECT_EQ(f->childList(), nullptr);
    f->insertChildren(core, nullptr, 0, E4XValue::ofAtom(strAtom("2")));
    f->insertChildren(core, nullptr, 0, E4XValue::ofAtom(strAtom("1")));
    E4XNode* more[] = {textNode("3"), textNode("4")};
    f->insertChildren(core, nullptr, 2, E4XValue::ofList(more, 2));
    EXPECT_EQ(children(f), "1,2,3,4");
    // Beyond the end: at the end, with no empty slot before it.
    f->insertChildren(core, nullptr, 9, E4XValue::ofAtom(strAtom("5")));
    f->insertChildren(core, nullptr, 9, E4XValue::ofNode(element("k")));
    EXPECT_EQ(children(f), "1,2,3,4,5,<k>");
    // A leaf takes nothing.
    E4XNode* leaf = textNode("t");
    leaf->insertChildren(core, nullptr, 0, E4XValue::ofAtom(strAtom("z")));
    EXPECT_EQ(leaf->replaceChildAt(core, nullptr, 0, E4XValue::ofAtom(strAtom("z")), 0), nullptr);
    EXPECT_EQ(leaf->childCount(), 0u);
}

TEST_F(E4XNodeTest, ACycleIsRefusedBeforeAnythingChanges) {
    ElementE4XNode* root = element("root");
    ElementE4XNode* mid = element("mid");
    ElementE4XNode* leaf = element("leaf");
    root->appendChild(mid);
    mid->appendChild(leaf);
    mid->appendChild(textNode("t"));

    struct Case {
        const char* label;
        E4XNode* into;
        E4XNode* node;
        bool replace;
        uint32_t index;
    } cases[] = {
        {"replace by the element itself", mid, mid, true, 0},
        {"replace by a parent", leaf, mid, true, 0},
        {"replace by the root beyond the end", leaf, root, true, 5},
        {"insert the element itself", mid, mid, false, 1},
        {"insert an ancestor", leaf, root, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string was = children(c.into);
        const uint32_t count = c.into->childCount();
        EXPECT_EQ(raisedErrorId([&] {
                      if (c.replace)
                          c.into->replaceChildAt(core, nullptr, c.index, E4XValue::ofNode(c.node), 0);
                      else
                          c.into->insertChildren(core, nullptr, c.index, E4XValue::ofNode(c.node));
                  }),
                  kXmlCyclicalLoopError);
        // No empty slot is left behind.
        EXPECT_EQ(c.into->childCount(), count);
        EXPECT_EQ(children(c.into), was);
    }
    EXPECT_EQ(mid->parent(), root);
    EXPECT_EQ(leaf->parent(), mid);

    // A list with an ancestor among its nodes: replace refuses it whole;
    // insert keeps the nodes before it, without empty slots.
    E4XNode* items[] = {textNode("x"), root, textNode("y")};
    EXPECT_EQ(raisedErrorId([&] { leaf->replaceChildAt(core, nullptr, 0, E4XValue::ofList(items, 3), 0); }),
              kXmlCyclicalLoopError);
    EXPECT_EQ(leaf->childCount(), 0u);
    EXPECT_EQ(raisedErrorId([&] { leaf->insertChildren(core, nullptr, 0, E4XValue::ofList(items, 3)); }),
              kXmlCyclicalLoopError);
    EXPECT_EQ(children(leaf), "x");

    // Inserting a sibling or a leaf of the tree is no cycle.
    EXPECT_EQ(raisedErrorId([&] { leaf->insertChildren(core, nullptr, 0, E4XValue::ofNode(element("z"))); }),
              0);
    EXPECT_EQ(children(leaf), "<z>,x");
}

TEST_F(E4XNodeTest, InScopeNamespaces) {
    // An undefined prefix adds nothing; the empty prefix adds nothing to an
    // element in no namespace.
    ElementE4XNode* e = element("e");
    e->addInScopeNamespace(core, ns(nullptr, "urn:a"), pub());
    e->addInScopeNamespace(core, ns("", "urn:d"), pub());
    e->addInScopeNamespace(core, nullptr, pub());
    EXPECT_EQ(e->namespaceCount(), 0u);

    Namespace* p1 = ns("p", "urn:1");
    e->addInScopeNamespace(core, p1, pub());
    e->addInScopeNamespace(core, ns("p", "urn:1"), pub()); // the same declaration once
    EXPECT_EQ(e->namespaceCount(), 1u);
    Namespace* p2 = ns("p", "urn:2");
    e->addInScopeNamespace(core, ns("q", "urn:q"), pub());
    e->addInScopeNamespace(core, p2, pub()); // another URI for p replaces it
    ASSERT_EQ(e->namespaceCount(), 2u);
    EXPECT_EQ(text(e->namespaceAt(0)->uri()), "urn:q");
    EXPECT_EQ(e->namespaceAt(1), p2);

    // A name and an attribute written with the prefix lose it.
    ElementE4XNode* g = element();
    g->assignName(core, str("g"), ns("r", "urn:r"));
    AttributeE4XNode* at = attribute(g, "id", "1");
    at->assignName(core, str("id"), ns("r", "urn:r"));
    g->addInScopeNamespace(core, ns("r", "urn:other"), pub());
    Multiname m;
    ASSERT_TRUE(E4XNode::readName(g, m, pub()));
    EXPECT_EQ(m.singleNamespace()->prefix(), undefinedAtom);
    EXPECT_EQ(text(m.singleNamespace()->uri()), "urn:r");
    ASSERT_TRUE(E4XNode::readName(at, m, pub()));
    EXPECT_EQ(m.singleNamespace()->prefix(), undefinedAtom);
    EXPECT_EQ(text(m.singleNamespace()->uri()), "urn:r");

    // indexOfNamespace: by URI, the prefix deciding when it is given.
    ElementE4XNode* h = element();
    h->assignName(core, str("h"), ns("", "urn:h"));
    h->addInScopeNamespace(core, ns("", "urn:h"), pub());
    h->addInScopeNamespace(core, ns("s", "urn:s"), pub());
    EXPECT_EQ(h->indexOfNamespace(ns(nullptr, "urn:s")), 1);
    EXPECT_EQ(h->indexOfNamespace(ns("s", "urn:s")), 1);
    EXPECT_EQ(h->indexOfNamespace(ns("t", "urn:s")), -1);
    EXPECT_EQ(h->indexOfNamespace(ns("x", "urn:h")), -1); // stops at the default declaration
    EXPECT_EQ(h->indexOfNamespace(ns(nullptr, "urn:none")), -1);
    h->removeNamespaceAt(0);
    h->removeNamespaceAt(5);
    EXPECT_EQ(h->namespaceCount(), 1u);

    // The nearest declaration of a prefix wins; entries held stay.
    ElementE4XNode* outer = element("outer");
    outer->addInScopeNamespace(core, ns("p", "urn:outer"), pub());
    outer->addInScopeNamespace(core, ns("o", "urn:o"), pub());
    ElementE4XNode* inner = element("inner", nullptr);
    outer->appendChild(inner);
    inner->addInScopeNamespace(core, ns("p", "urn:inner"), pub());
    RCList<Namespace> list(gc, 0);
    list.add(ns("o", "urn:held"));
    textNode("t", inner)->collectInScopeNamespaces(core, list);
    ASSERT_EQ(list.length(), 2u);
    EXPECT_EQ(text(list.get(0)->uri()), "urn:held");
    EXPECT_EQ(text(list.get(1)->uri()), "urn:inner");
    list.destroy();
}

TEST_F(E4XNodeTest, SimpleAndComplexContent) {
    ElementE4XNode* e = element("e");
    EXPECT_TRUE(e->hasSimpleContent());
    EXPECT_FALSE(e->hasComplexContent());
    e->appendChild(textNode("t"));
    e->appendChild(CommentE4XNode::create(gc, nullptr, str("c")));
    e->appendChild(PIE4XNode::create(gc, nullptr, str("p")));
    e->setChildAt(5, CDATAE4XNode::create(gc, nullptr, str("d"))); // empty slots in between
    EXPECT_TRUE(e->hasSimpleContent());
    EXPECT_FALSE(e->hasComplexContent());
    e->appendChild(element("k"));
    EXPECT_FALSE(e->hasSimpleContent());
    EXPECT_TRUE(e->hasComplexContent());
    EXPECT_FALSE(CommentE4XNode::create(gc, nullptr, str("c"))->hasSimpleContent());
    EXPECT_FALSE(PIE4XNode::create(gc, nullptr, str("c"))->hasSimpleContent());
    EXPECT_TRUE(textNode("t")->hasSimpleContent());
    EXPECT_FALSE(textNode("t")->hasComplexContent());
    EXPECT_TRUE(AttributeE4XNode::create(gc, nullptr, str("a"))->hasSimpleContent());
}

TEST_F(E4XNodeTest, DeepCopyEqualsItsSourceOnGeneratedTrees) {
    std::mt19937 rng(44);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ElementE4XNode* tree = generate(rng, 4);
        ElementE4XNode* parent = element("holder");
        parent->appendChild(tree);
        tree->setNotification(core, fake(undefinedAtom, nullptr), pub());
        E4XCopyOptions keep{false, false};
        E4XNode* copy = tree->deepCopy(core, nullptr, pub(), keep);
        EXPECT_EQ(copy->parent(), nullptr);
        EXPECT_EQ(copy->notification(), nullptr);
        EXPECT_TRUE(copy->deepEquals(nullptr, core, tree));
        EXPECT_TRUE(tree->deepEquals(nullptr, core, copy));
        EXPECT_EQ(copy->memorySize() > 0, true);

        // Every node of the copy is new and sits under its new parent.
        for (uint32_t k = 0; k < 20; ++k) {
            E4XNode* n = nthNode(copy, k);
            EXPECT_NE(n, nthNode(tree, k));
            if (n != copy) {
                EXPECT_EQ(n->parent()->childAt(uint32_t(n->childIndex())), n);
            }
            for (uint32_t i = 0; i < n->attributeCount(); ++i) EXPECT_EQ(n->attributeAt(i)->parent(), n);
        }

        // A change anywhere makes the trees differ.
        E4XNode* target = nthNode(copy, rng());
        if (target->kind() == E4XNode::kElement) {
            target->appendChild(textNode("extra"));
        } else {
            target->setValue(str("changed"));
        }
        EXPECT_FALSE(copy->deepEquals(nullptr, core, tree));
    }
}

TEST_F(E4XNodeTest, DeepEqualityRules) {
    auto make = [&](bool swapAttributes, bool swapChildren) {
        ElementE4XNode* e = element("e");
        attribute(e, swapAttributes ? "b" : "a", "1");
        attribute(e, swapAttributes ? "a" : "b", "1");
        e->appendChild(textNode(swapChildren ? "y" : "x"));
        e->appendChild(textNode(swapChildren ? "x" : "y"));
        return e;
    };
    EXPECT_TRUE(make(false, false)->deepEquals(nullptr, core, make(true, false)));
    EXPECT_FALSE(make(false, false)->deepEquals(nullptr, core, make(false, true)));

    EXPECT_FALSE(textNode("v")->deepEquals(nullptr, core, CDATAE4XNode::create(gc, nullptr, str("v"))));
    EXPECT_TRUE(textNode("v")->deepEquals(nullptr, core, textNode("v")));
    EXPECT_FALSE(textNode("v")->deepEquals(nullptr, core, nullptr));

    // Names: one unnamed, different names, different namespaces.
    ElementE4XNode* a = element("a");
    EXPECT_FALSE(a->deepEquals(nullptr, core, element()));
    EXPECT_TRUE(element()->deepEquals(nullptr, core, element()));
    EXPECT_FALSE(a->deepEquals(nullptr, core, element("b")));
    ElementE4XNode* a1 = element();
    a1->assignName(core, str("a"), ns("", "urn:1"));
    ElementE4XNode* a2 = element();
    a2->assignName(core, str("a"), ns("p", "urn:1"));
    ElementE4XNode* a3 = element();
    a3->assignName(core, str("a"), ns("", "urn:3"));
    EXPECT_TRUE(a1->deepEquals(nullptr, core, a2)); // prefixes do not matter
    EXPECT_FALSE(a1->deepEquals(nullptr, core, a3));
    // In-scope declarations are not compared.
    a2->addInScopeNamespace(core, ns("z", "urn:z"), pub());
    EXPECT_TRUE(a1->deepEquals(nullptr, core, a2));

    // Every level of a copy and of a comparison passes the core's stack
    // check (here always past the limit; the test core only counts).
    ElementE4XNode* tree = make(false, false);
    const uintptr_t limit = core->codeStackLimit;
    core->codeStackLimit = ~uintptr_t(0);
    E4XNode* copy = tree->deepCopy(core, nullptr, pub());
    const int32_t copied = core->overflows;
    copy->deepEquals(nullptr, core, tree);
    core->codeStackLimit = limit;
    EXPECT_EQ(copied, 5); // the element, two attributes, two texts
    EXPECT_GE(core->overflows - copied, 5);
}

TEST_F(E4XNodeTest, DeepCopyLeavesOutWhatTheSettingsIgnore) {
    ElementE4XNode* e = element("e");
    e->appendChild(CommentE4XNode::create(gc, nullptr, str("c")));
    e->appendChild(textNode("t"));
    PIE4XNode* pi = PIE4XNode::create(gc, nullptr, str("d"));
    pi->assignName(core, str("p"), nullptr);
    e->appendChild(pi);
    struct Case {
        E4XCopyOptions options;
        const char* kept;
    } cases[] = {
        {{true, true}, "t"},
        {{false, true}, "c,t"},
        {{true, false}, "t,d"},
        {{false, false}, "c,t,d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(children(e->deepCopy(core, nullptr, pub(), c.options)), c.kept);
    }
    // A copy keeps empty slots as slots.
    e->setChildAt(4, textNode("z"));
    EXPECT_EQ(children(e->deepCopy(core, nullptr, pub(), {false, false})), "c,t,d,-,z");
    EXPECT_TRUE(e->deepCopy(core, nullptr, pub(), {false, false})->deepEquals(nullptr, core, e));
}

struct CountingSampler : HXgc::GCSampler {
    void takeDueSamples() override {}
    void recordDeallocation(const void* item, size_t size) override {
        freed.push_back(item);
        bytes += size;
    }
    std::vector<const void*> freed;
    size_t bytes = 0;
};

TEST_F(E4XNodeTest, DisposeDetachesEveryDescendant) {
    ElementE4XNode* root = element("root");
    ElementE4XNode* a = element("a");
    ElementE4XNode* b = element("b");
    E4XNode* t = textNode("t");
    AttributeE4XNode* id = attribute(a, "id", "1");
    root->appendChild(a);
    a->appendChild(b);
    b->appendChild(t);
    root->appendChild(textNode("u"));
    root->setChildAt(3, textNode("w")); // with an empty slot

    CountingSampler sampler;
    gc->sampler = &sampler;
    root->dispose();
    gc->sampler = nullptr;

    EXPECT_EQ(children(root), "<a>,u,-,w");
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(a->childCount(), 0u);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->childCount(), 0u);
    EXPECT_EQ(t->parent(), nullptr);
    EXPECT_EQ(id->parent(), a); // attributes stay on their element
    // Each node of the tree is reported freed once.
    std::vector<const void*> expected{root, a, b, t, id, root->childAt(1), root->childAt(3)};
    std::sort(expected.begin(), expected.end());
    std::sort(sampler.freed.begin(), sampler.freed.end());
    EXPECT_EQ(sampler.freed, expected);
    EXPECT_GT(sampler.bytes, 0u);
}

TEST_F(E4XNodeTest, MemoryAccounting) {
    ElementE4XNode* root = element("root");
    const uint64_t alone = root->memorySize();
    EXPECT_GE(alone, sizeof(ElementE4XNode));
    TextE4XNode* t = textNode("some text of a certain length");
    const uint64_t text = t->memorySize();
    EXPECT_GE(text, sizeof(TextE4XNode) + t->value()->memorySize());
    root->appendChild(t);
    EXPECT_EQ(root->memorySize(), alone + text);
    AttributeE4XNode* a = attribute(root, "id", "1");
    EXPECT_EQ(root->memorySize(), alone + text + a->memorySize());
    const uint64_t before = root->memorySize();
    root->addInScopeNamespace(core, ns("p", "urn:p"), pub());
    EXPECT_GT(root->memorySize(), before);
    // A name record counts its own allocation too.
    ElementE4XNode* named = element();
    named->assignName(core, str("n"), ns("p", "urn:p"));
    EXPECT_GT(named->memorySize(), element("n")->memorySize());
    // From any node, the whole tree.
    EXPECT_EQ(t->treeMemorySize(), root->memorySize());
    EXPECT_EQ(a->treeMemorySize(), root->memorySize());
}

TEST_F(E4XNodeTest, TheTreeKeepsItsPartsAliveThroughCollections) {
    void* slots[8] = {};
    HXgc::GCRoot root(gc, slots, sizeof slots);
    auto** refs = reinterpret_cast<HXgc::GCWeakRef**>(slots + 1);
    [&] {
        ElementE4XNode* e = element("e");
        e->assignName(core, str("e"), ns("p", "urn:kept"));
        e->addInScopeNamespace(core, ns("p", "urn:kept"), pub());
        E4XNode* t1 = textNode("one");
        E4XNode* t2 = textNode("two");
        e->appendChild(t1);
        e->appendChild(t2);
        AttributeE4XNode* a = attribute(e, "id", "7");
        E4XNode* gone = textNode("gone");
        slots[0] = e;
        refs[0] = HXgc::GC::weakRefFor(t1);
        refs[1] = HXgc::GC::weakRefFor(t2);
        refs[2] = HXgc::GC::weakRefFor(a);
        refs[3] = HXgc::GC::weakRefFor(gone);
        refs[4] = HXgc::GC::weakRefFor(e->aux());
    }();
    collectWithoutStack();
    collectWithoutStack();
    auto* e = static_cast<ElementE4XNode*>(slots[0]);
    EXPECT_EQ(refs[0]->referent(), e->childAt(0));
    EXPECT_EQ(refs[1]->referent(), e->childAt(1));
    EXPECT_EQ(refs[2]->referent(), e->attributeAt(0));
    EXPECT_EQ(refs[3]->referent(), nullptr);
    EXPECT_EQ(refs[4]->referent(), e->aux());
    EXPECT_EQ(children(e), "one,two");
    EXPECT_EQ(text(e->attributeAt(0)->value()), "7");
    EXPECT_EQ(text(e->namespaceAt(0)->uri()), "urn:kept");
    Multiname m;
    ASSERT_TRUE(E4XNode::readName(e, m, pub()));
    EXPECT_EQ(text(m.getName()), "e");
    EXPECT_EQ(text(m.singleNamespace()->uri()), "urn:kept");
}

// Changes made after the marker has scanned the tree: every new part must
// survive (the stores go through the barriers).
TEST_F(E4XNodeTest, ChangesUnderIncrementalMarkingKeepTheirParts) {
    void* slots[10] = {};
    HXgc::GCRoot root(gc, slots, sizeof slots);
    auto** refs = reinterpret_cast<HXgc::GCWeakRef**>(slots + 1);
    ElementE4XNode* e = element("e");
    e->appendChild(textNode("first"));
    slots[0] = e;
    gc->startIncrementalMark();
    gc->drainMarkStack();
    ASSERT_TRUE(HXgc::GC::isMarked(e));
    [&] {
        E4XNode* second = textNode("second");
        e->appendChild(second); // the single child moves into a new list
        ElementE4XNode* inner = element("inner");
        e->insertChildren(core, nullptr, 0, E4XValue::ofNode(inner));
        E4XNode* third = textNode("third");
        inner->appendChild(third);
        e->replaceChildAt(core, nullptr, 9, E4XValue::ofAtom(strAtom("fourth")), 0);
        AttributeE4XNode* a = attribute(e, "id", "v");
        e->assignName(core, str("renamed"), ns("p", "urn:during"));
        e->addInScopeNamespace(core, ns("p", "urn:during"), pub());
        refs[0] = HXgc::GC::weakRefFor(second);
        refs[1] = HXgc::GC::weakRefFor(inner);
        refs[2] = HXgc::GC::weakRefFor(third);
        refs[3] = HXgc::GC::weakRefFor(a);
        refs[4] = HXgc::GC::weakRefFor(e->aux());
        refs[5] = HXgc::GC::weakRefFor(e->childList());
    }();
    gc->finishIncrementalMark(false, true);
    gc->finishLazySweep();
    collectWithoutStack();
    for (int i = 0; i < 6; ++i) EXPECT_NE(refs[i]->referent(), nullptr) << i;
    EXPECT_EQ(children(e), "<inner>,first,second,fourth");
    EXPECT_EQ(children(e->childAt(0)), "third");
    Multiname m;
    ASSERT_TRUE(E4XNode::readName(e, m, pub()));
    EXPECT_EQ(text(m.getName()), "renamed");
    EXPECT_EQ(text(m.singleNamespace()->uri()), "urn:during");
    EXPECT_EQ(text(e->attributeAt(0)->value()), "v");
}

// What the XML objects above may meet: a notification function that
// changes the children while a replace is under way, a scan that then
// holds indexes past the end, an attribute whose element let it go, a new
// attribute without any target, and no current element at all.
TEST_F(E4XNodeTest, StatesTheObjectsAboveMayLeave) {
    ElementE4XNode* e = element("e");
    e->setNotification(core, fake(undefinedAtom, nullptr), pub());
    e->appendChild(element("old"));
    e->appendChild(textNode("b"));
    e->appendChild(textNode("c"));

    RecordingNotifier notifier;
    notifier.during = [&] { e->clearChildren(); };
    E4XNode* old = e->childAt(0);
    EXPECT_EQ(e->replaceChildAt(core, nullptr, 0, E4XValue::ofAtom(strAtom("new")), strAtom("d"), &notifier),
              old);
    EXPECT_EQ(notifier.calls, 1);
    EXPECT_EQ(text(notifier.lastValue), "new");
    EXPECT_EQ(notifier.lastDetail, nullStringAtom); // an element had no value
    EXPECT_EQ(e->childCount(), 0u);
    // The scan's indexes are now past the end.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e->childAt(i), nullptr);
        e->detachChildAt(i);
        e->removeChildAt(i);
    }
    EXPECT_EQ(e->childCount(), 0u);
    EXPECT_TRUE(e->hasSimpleContent());
    EXPECT_TRUE(e->deepEquals(nullptr, core, e->deepCopy(core, nullptr, pub())));

    // Without a previous child the caller's detail is passed on; without a
    // function in the chain nothing is announced.
    notifier.during = nullptr;
    e->replaceChildAt(core, nullptr, 0, E4XValue::ofAtom(strAtom("x")), strAtom("d"), &notifier);
    EXPECT_EQ(notifier.calls, 2);
    EXPECT_EQ(text(static_cast<String*>(atomPtr(notifier.lastDetail))), "d");
    ElementE4XNode* quiet = element("q");
    quiet->replaceChildAt(core, nullptr, 0, E4XValue::ofAtom(strAtom("x")), 0, &notifier);
    EXPECT_EQ(notifier.calls, 2);

    // An attribute its element let go of.
    ElementE4XNode* owner = element("owner");
    AttributeE4XNode* id = attribute(owner, "id", "1");
    owner->clearAttributesAndNamespaces();
    id->setParent(nullptr);
    EXPECT_EQ(id->parent(), nullptr);
    EXPECT_EQ(id->childIndex(), -1);
    EXPECT_FALSE(id->hasNotificationInChain());
    EXPECT_EQ(id->treeMemorySize(), id->memorySize());
    Multiname m;
    ASSERT_TRUE(E4XNode::readName(id, m, pub()));
    EXPECT_TRUE(m.isAttribute());

    // A new attribute named from a target property, with no target.
    AttributeE4XNode* loose = AttributeE4XNode::create(gc, nullptr, nullptr);
    Multiname property(core->internStringObject(str("id")), pub());
    property.setFlags(property.flags() | Multiname::kAttribute);
    loose->assignNameFromMultiname(core, &property);
    EXPECT_TRUE(E4XNode::readName(loose, m, pub()));
    EXPECT_EQ(loose->memorySize(), loose->treeMemorySize());
    loose->addAttribute(textNode("ignored"));
    EXPECT_EQ(loose->attributeCount(), 0u);
    // An attribute without a value becomes empty text.
    quiet->replaceChildAt(core, nullptr, 0, E4XValue::ofNode(loose), 0);
    EXPECT_EQ(children(quiet), "");
    EXPECT_EQ(quiet->childAt(0)->value(), core->kstr_empty);

    // No node at all (an end tag with no open element to compare with).
    EXPECT_FALSE(E4XNode::readName(nullptr, m, pub()));
    EXPECT_EQ(E4XNode::kindName(nullptr, core), nullptr);
}

} // namespace
} // namespace qvmplus
