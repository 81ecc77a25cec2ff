// XML objects: property access by name, attribute, wildcard and index; the
// String value and enumeration; the methods that query and change the tree
// with the reports they send; QName objects.
#include <map>
#include <string>
#include <vector>

#include "vm/classes/E4XBuilder.h"
#include "vm/classes/QNameClass.h"
#include "vm/classes/QNameObject.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Namespace.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

// Lists as plain objects with the nodes kept beside them (the tests run no
// collection while a list is alive).
class RecordingLists : public XMLListMaker {
public:
    XMLClass* xml = nullptr;
    std::map<Atom, std::vector<E4XNode*>> nodesOf;
    std::map<Atom, XMLObject*> targetOf;

    Atom makeList(XMLObject* target, const Multiname*, E4XNode* const* nodes, uint32_t count) override {
        ScriptObject* list = ScriptObject::create(xml->toplevel()->objectClass()->ivtable(), nullptr);
        nodesOf[list->atom()] = std::vector<E4XNode*>(nodes, nodes + count);
        targetOf[list->atom()] = target;
        return list->atom();
    }
    bool listNodes(Atom value, std::vector<E4XNode*>* nodes) override {
        auto it = nodesOf.find(value);
        if (it == nodesOf.end()) return false;
        if (nodes) *nodes = it->second;
        return true;
    }
    Atom listItem(Atom list, uint32_t index) override {
        return XMLObject::create(xml, nodesOf.at(list).at(index))->atom();
    }
    Atom copyList(Atom list) override {
        std::vector<E4XNode*> copies;
        for (E4XNode* n : nodesOf.at(list)) copies.push_back(XMLObject::create(xml, n)->copyNode()->node());
        return makeList(targetOf.at(list), nullptr, copies.data(), uint32_t(copies.size()));
    }
    Atom listOf(std::vector<E4XNode*> nodes) {
        return makeList(nullptr, nullptr, nodes.data(), uint32_t(nodes.size()));
    }
};

// A notification function: records "currentTarget event target value detail"
// as printed text.
class Recorder : public ScriptObject {
public:
    Recorder(VTable* vt, std::vector<std::string>* log, bool throws)
        : ScriptObject(vt, nullptr), log_(log), throws_(throws) {}
    Atom call(int32_t argc, Atom* argv) override;
    // A node whose children every call removes.
    E4XNode* clears = nullptr;

private:
    std::vector<std::string>* log_;
    bool throws_;
};

std::string utf8(const String* s) {
    std::string out;
    if (s)
        for (int32_t i = 0; i < s->length(); i++) out += char(s->codeUnitAt(i));
    return out;
}

std::string show(QvmCore* core, Atom a) {
    if (a == undefinedAtom) return "undefined";
    if (a <= undefinedAtom) return "null";
    ScriptObject* o = atomIsObject(a) ? QvmCore::atomToScriptObject(a) : nullptr;
    if (auto* x = dynamic_cast<XMLObject*>(o)) {
        Multiname m;
        if (x->readName(m)) return std::string("<") + utf8(m.getName()) + ">";
        return utf8(x->toPrimitiveStringHint());
    }
    if (atomIsNamespace(a)) return utf8(static_cast<Namespace*>(atomPtr(a))->uri());
    return utf8(core->atomToString(a));
}

Atom Recorder::call(int32_t argc, Atom* argv) {
    EXPECT_EQ(argc, 5);
    QvmCore* c = core();
    log_->push_back(show(c, argv[1]) + " " + show(c, argv[2]) + " " + show(c, argv[3]) + " " +
                    show(c, argv[4]) + " " + show(c, argv[5]));
    if (clears) clears->clearChildren();
    if (throws_) toplevel()->raiseTypeError(kConvertUndefinedToObjectError);
    return undefinedAtom;
}

class XMLObjectTest : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        xmlClass = ClassClosure::make<XMLClass>(cls("Object")->vtable());
        qnameClass = ClassClosure::make<QNameClass>(cls("Object")->vtable());
        lists.xml = xmlClass;
        xmlClass->setCompanions(qnameClass, &lists);
    }

    XMLObject* xml(const char* source) {
        return static_cast<XMLObject*>(QvmCore::atomToScriptObject(xmlClass->toXML(name(source))));
    }
    std::string show(Atom a) { return qvmplus::show(core, a); }
    // The printed items of a list.
    std::string items(Atom list) {
        std::string out;
        for (E4XNode* n : lists.nodesOf.at(list)) {
            if (!out.empty()) out += "|";
            out += text(XMLObject::create(xmlClass, n)->toXMLString());
        }
        return out;
    }
    std::string printed(XMLObject* x) { return text(x->toXMLString()); }
    Recorder* recorder(bool throws = false) {
        VTable* vt = cls("Object")->ivtable();
        return new (ScriptObject::allocate(vt, sizeof(Recorder))) Recorder(vt, &log, throws);
    }

    XMLClass* xmlClass = nullptr;
    QNameClass* qnameClass = nullptr;
    RecordingLists lists;
    std::vector<std::string> log;
};

TEST_F(XMLObjectTest, ReadsChildrenAttributesWildcardsAndIndexNames) {
    XMLObject* x = xml("<r a=\"1\" b=\"2\"><c>one</c><!--n--><d/><c>two</c>t</r>");
    xmlClass->set_ignoreComments(false);
    x = xml("<r a=\"1\" b=\"2\"><c>one</c><!--n--><d/><c>two</c>t</r>");
    struct Row {
        const char* name;
        const char* expected;
    } rows[] = {
        {"c", "<c>one</c>|<c>two</c>"},
        {"*", "<c>one</c>|<!--n-->|<d/>|<c>two</c>|t"},
        {"@a", "1"},
        {"@*", "1|2"},
        {"e", ""},
        {"@z", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(items(x->getPropertyByName(name(row.name))), row.expected) << row.name;
    // An index name is the value itself at 0 and nothing beyond.
    EXPECT_EQ(x->getPropertyByName(name("0")), x->atom());
    EXPECT_EQ(x->getPropertyByName(name("1")), undefinedAtom);
    EXPECT_EQ(x->getPropertyByIndex(0), x->atom());
    EXPECT_EQ(x->getPropertyByIndex(1), undefinedAtom);
    EXPECT_TRUE(x->hasPropertyByIndex(0));
    EXPECT_FALSE(x->hasPropertyByIndex(1));
    EXPECT_TRUE(x->hasPropertyByName(name("0")));
    EXPECT_TRUE(x->hasPropertyByName(name("c")));
    EXPECT_TRUE(x->hasPropertyByName(name("@b")));
    EXPECT_FALSE(x->hasPropertyByName(name("@q")));
    EXPECT_TRUE(x->deletePropertyByIndex(0));
    EXPECT_TRUE(x->deletePropertyByName(name("0")));
    EXPECT_EQ(x->node()->childCount(), 5u);
    // The list's target object is the value read.
    EXPECT_EQ(lists.targetOf.at(x->getPropertyByName(name("c"))), x);
    // Null and undefined names raise 1010.
    EXPECT_EQ(raised([&] { x->getPropertyByName(undefinedAtom); }).id, kConvertUndefinedToObjectError);
    EXPECT_EQ(raised([&] { x->hasPropertyByName(nullObjectAtom); }).id, kConvertUndefinedToObjectError);
}

TEST_F(XMLObjectTest, IndexedAssignmentRaises1087AlsoOnText) {
    for (const char* source : {"<r><c/></r>", "plain text"}) {
        XMLObject* x = xml(source);
        EXPECT_EQ(raised([&] { x->setPropertyByIndex(0, name("v")); }).id, kXmlIndexedAssignmentError);
        EXPECT_EQ(raised([&] { x->setPropertyByName(name("0"), name("v")); }).id, kXmlIndexedAssignmentError);
    }
}

TEST_F(XMLObjectTest, AssignmentsFollowThePutRules) {
    xmlClass->set_prettyPrinting(false);
    struct Row {
        const char* source;
        const char* property;
        const char* value; // a String, or XML text when it starts with "<"
        const char* expected;
    } rows[] = {
        {"<r><c>1</c><d/><c>2</c><c>3</c></r>", "c", "v", "<r><c>v</c><d/></r>"},
        {"<r><c>1</c></r>", "c", "", "<r><c/></r>"},
        {"<r><d/></r>", "c", "new", "<r><d/><c>new</c></r>"},
        {"<r><d/></r>", "c", "<e>x</e>", "<r><d/><e>x</e></r>"},
        {"<r><a/><b/></r>", "*", "s", "<r>s</r>"},
        {"<r/>", "*", "s", "<r>s</r>"},
        {"<r a=\"1\" b=\"2\"/>", "@*", "z", "<r a=\"z\"/>"},
        {"<r/>", "@n", "v", "<r n=\"v\"/>"},
        {"<r><c/></r>", "1bad", "v", "<r><c/></r>"},
    };
    for (const Row& row : rows) {
        XMLObject* x = xml(row.source);
        Atom v = row.value[0] == '<' ? xmlClass->toXML(name(row.value)) : name(row.value);
        x->setPropertyByName(name(row.property), v);
        EXPECT_EQ(printed(x), row.expected) << row.source << " " << row.property;
    }
    // A two-item list on an attribute stores the Strings joined by a space.
    XMLObject* x = xml("<r/>");
    XMLObject* y = xml("<s><p>a</p><p>b</p></s>");
    x->setPropertyByName(name("@n"), y->getPropertyByName(name("p")));
    EXPECT_EQ(printed(x), "<r n=\"a b\"/>");
    // Nothing happens on text, comment or attribute values.
    XMLObject* t = xml("just text");
    t->setPropertyByName(name("c"), name("v"));
    EXPECT_EQ(printed(t), "just text");
    // The assigned element is a copy: changing it later leaves the tree alone.
    XMLObject* r = xml("<r/>");
    XMLObject* e = xml("<e/>");
    r->setPropertyByName(name("c"), e->atom());
    e->setPropertyByName(name("@k"), name("1"));
    EXPECT_EQ(printed(r), "<r><e/></r>");
}

TEST_F(XMLObjectTest, DeleteRemovesEveryMatch) {
    xmlClass->set_prettyPrinting(false);
    XMLObject* x = xml("<r a=\"1\" b=\"2\"><c/><d/><c/></r>");
    EXPECT_TRUE(x->deletePropertyByName(name("c")));
    EXPECT_TRUE(x->deletePropertyByName(name("@*")));
    EXPECT_EQ(printed(x), "<r><d/></r>");
}

TEST_F(XMLObjectTest, StringValueEnumerationAndMethodCalls) {
    XMLObject* simple = xml("<r>a<!--c-->b</r>");
    EXPECT_EQ(text(simple->toPrimitiveStringHint()), "ab");
    XMLObject* complex = xml("<r><c>1</c></r>");
    xmlClass->set_prettyPrinting(false);
    EXPECT_EQ(text(complex->toPrimitiveStringHint()), "<r><c>1</c></r>");
    EXPECT_EQ(complex->enumNextIndex(0), 1);
    EXPECT_EQ(complex->enumNextIndex(1), 0);
    EXPECT_EQ(text(core->atomToString(complex->enumName(1))), "0");
    EXPECT_EQ(complex->enumValue(1), complex->atom());
    // A name that is neither a prototype function nor callable raises 1006.
    Atom argv[1] = {undefinedAtom};
    EXPECT_EQ(raised([&] { complex->callPropertyByMultiname(publicName("nothing"), 0, argv); }).id,
              kNotAFunctionError);
}

TEST_F(XMLObjectTest, DescendantsInDocumentOrder) {
    XMLObject* x = xml("<r><a i=\"1\"><b i=\"2\"><a i=\"3\"/></b></a><a i=\"4\"/></r>");
    EXPECT_EQ(items(x->descendants(name("a"))),
              "<a i=\"1\">\n  <b i=\"2\">\n    <a i=\"3\"/>\n  </b>\n</a>|<a i=\"3\"/>|<a i=\"4\"/>");
    EXPECT_EQ(items(x->descendants(name("@i"))), "1|2|3|4");
    EXPECT_EQ(raised([&] { x->descendants(undefinedAtom); }).id, kConvertUndefinedToObjectError);
}

TEST_F(XMLObjectTest, QueryMethods) {
    xmlClass->set_ignoreComments(false);
    xmlClass->set_ignoreProcessingInstructions(false);
    XMLObject* x = xml("<r a=\"1\"><c>t</c><?p d?><![CDATA[x]]><!--m-->y<e/></r>");
    EXPECT_EQ(items(x->child(name("0"))), "<c>t</c>");
    EXPECT_EQ(items(x->child(name("9"))), "");
    EXPECT_EQ(items(x->child(name("c"))), "<c>t</c>");
    EXPECT_EQ(items(x->elements(name("*"))), "<c>t</c>|<e/>");
    EXPECT_EQ(items(x->processingInstructions(name("*"))), "<?p d?>");
    EXPECT_EQ(items(x->processingInstructions(name("@p"))), "");
    EXPECT_EQ(items(x->text()), "<![CDATA[x]]>|y");
    EXPECT_EQ(items(x->comments()), "<!--m-->");
    EXPECT_EQ(items(x->attribute(name("a"))), "1");
    EXPECT_EQ(items(x->attributes()), "1");
    for (Atom bad : {undefinedAtom, nullObjectAtom, trueAtom, core->intToAtom(1)})
        EXPECT_EQ(raised([&] { x->attribute(bad); }).id, kConvertUndefinedToObjectError);
    XMLObject* cdata = XMLObject::create(xmlClass, x->node()->childAt(2));
    EXPECT_EQ(text(cdata->nodeKind()), "text");
    EXPECT_EQ(cdata->localName(), nullObjectAtom);
    EXPECT_EQ(cdata->name(), nullObjectAtom);
    EXPECT_EQ(cdata->childIndex(), 2);
    EXPECT_EQ(x->childIndex(), -1);
    EXPECT_EQ(show(x->localName()), "r");
    // The name of an attribute is a QName with the attribute flag.
    XMLObject* attr = XMLObject::create(xmlClass, x->node()->attributeAt(0));
    auto* q = static_cast<QNameObject*>(QvmCore::atomToScriptObject(attr->name()));
    EXPECT_TRUE(q->name().isAttribute());
    EXPECT_EQ(text(q->get_localName()), "a");
    EXPECT_TRUE(x->propertyIsEnumerable(name("0")));
    EXPECT_TRUE(x->propertyIsEnumerable(core->intToAtom(0)));
    EXPECT_FALSE(x->propertyIsEnumerable(name("1")));
    EXPECT_TRUE(x->hasOwnProperty(name("0")));
    EXPECT_TRUE(x->contains(x->copyNode()->atom()));
    EXPECT_FALSE(x->contains(x->toXMLString()->atom()));
    EXPECT_EQ(show(cdata->parent()), "<r>");
    EXPECT_EQ(x->parent(), undefinedAtom);
}

TEST_F(XMLObjectTest, ToXMLChoosesTheSingleElement) {
    EXPECT_EQ(text(xml("hello")->nodeKind()), "text");
    EXPECT_EQ(text(xml("")->toPrimitiveStringHint()), "");
    EXPECT_EQ(show(xml(" \n<a/> ")->atom()), "<a>");
    for (const char* bad : {"<a/><b/>", "x<a/>"})
        EXPECT_EQ(raised([&] { xml(bad); }).id, kXmlMarkupAfterRootError) << bad;
    EXPECT_EQ(raised([&] { xmlClass->toXML(nullObjectAtom); }).id, kConvertNullToObjectError);
    EXPECT_EQ(raised([&] { xmlClass->toXML(undefinedAtom); }).id, kConvertUndefinedToObjectError);
    // Calling with an XML value gives it back; constructing copies it.
    XMLObject* a = xml("<a/>");
    Atom argv[2] = {nullObjectAtom, a->atom()};
    EXPECT_EQ(xmlClass->call(1, argv), a->atom());
    Atom made = xmlClass->construct(1, argv);
    EXPECT_NE(made, a->atom());
    EXPECT_EQ(show(made), "<a>");
    Atom none[2] = {nullObjectAtom, undefinedAtom};
    EXPECT_EQ(show(xmlClass->call(1, none)), "");
    // A one-item list gives its item.
    Atom list = lists.listOf({a->node()});
    EXPECT_EQ(show(xmlClass->toXML(list)), "<a>");
    EXPECT_EQ(raised([&] { xmlClass->toXML(lists.listOf({})); }).id, kXmlMarkupAfterRootError);
}

TEST_F(XMLObjectTest, NotificationsReachEveryAncestorNearestFirstInOrder) {
    xmlClass->set_prettyPrinting(false);
    XMLObject* root = xml("<r><m><g a=\"1\"><x/><x/></g></m></r>");
    root->node()->setNotification(core, recorder(), root->publicNamespace());
    E4XNode* m = root->node()->childAt(0);
    m->setNotification(core, recorder(), root->publicNamespace());
    XMLObject* g = XMLObject::create(xmlClass, m->childAt(0));
    g->setPropertyByName(name("@a"), name("2"));
    g->setPropertyByName(name("@b"), name("3"));
    g->deletePropertyByName(name("@b"));
    g->setPropertyByName(name("x"), name("t"));
    g->appendChild(xml("<y/>")->atom());
    g->setLocalName(name("h"));
    std::vector<std::string> expected = {
        "<m> attributeChanged <g> a 1",
        "<r> attributeChanged <g> a 1",
        "<m> attributeAdded <g> b 3",
        "<r> attributeAdded <g> b 3",
        "<m> attributeRemoved <g> b 3",
        "<r> attributeRemoved <g> b 3",
        "<m> nodeRemoved <g> <x> undefined",
        "<r> nodeRemoved <g> <x> undefined",
        // The new text node is the target, its text the value.
        "<m> textSet t t undefined",
        "<r> textSet t t undefined",
        "<m> nodeAdded <g> <y> undefined",
        "<r> nodeAdded <g> <y> undefined",
        "<m> nameSet <h> h g",
        "<r> nameSet <h> h g",
    };
    EXPECT_EQ(log, expected);
    // A throwing function ends the dispatch after the change was made.
    log.clear();
    m->setNotification(core, recorder(true), root->publicNamespace());
    EXPECT_EQ(raised([&] { g->setPropertyByName(name("@c"), name("4")); }).id,
              kConvertUndefinedToObjectError);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(printed(g), "<h a=\"2\" c=\"4\"><x>t</x><y/></h>");
    // setNotification takes Functions or null only.
    EXPECT_EQ(raised([&] { g->setNotification(name("f")); }).id, kInvalidArgumentValueError);
    g->setNotification(nullObjectAtom);
    EXPECT_EQ(g->notification(), nullObjectAtom);
}

TEST_F(XMLObjectTest, MutationMethods) {
    xmlClass->set_prettyPrinting(false);
    XMLObject* x = xml("<r><a/><b/></r>");
    x->prependChild(xml("<p/>")->atom());
    EXPECT_EQ(printed(x), "<r><p/><a/><b/></r>");
    EXPECT_EQ(x->insertChildBefore(nullObjectAtom, xml("<z/>")->atom()), x->atom());
    EXPECT_EQ(x->insertChildAfter(nullObjectAtom, xml("<f/>")->atom()), x->atom());
    EXPECT_EQ(printed(x), "<r><f/><p/><a/><b/><z/></r>");
    XMLObject* a = XMLObject::create(xmlClass, x->node()->childAt(2));
    x->insertChildAfter(a->atom(), xml("<n/>")->atom());
    EXPECT_EQ(printed(x), "<r><f/><p/><a/><n/><b/><z/></r>");
    EXPECT_EQ(x->insertChildBefore(xml("<a/>")->atom(), xml("<q/>")->atom()), undefinedAtom);
    // replace keeps the first of several matches; an index past the end appends.
    XMLObject* y = xml("<r><c/><d/><c/><c/></r>");
    y->node()->setNotification(core, recorder(), y->publicNamespace());
    y->replace(name("c"), xml("<v/>")->atom());
    EXPECT_EQ(printed(y), "<r><v/><d/></r>");
    EXPECT_EQ(log.size(), 3u);
    y->replace(name("7"), xml("<w/>")->atom());
    EXPECT_EQ(printed(y), "<r><v/><d/><w/></r>");
    // normalize joins adjacent text and drops white-space text.
    XMLObject* t = xml("<r><e/></r>");
    E4XNode* e = t->node()->childAt(0);
    e->appendChild(TextE4XNode::create(core->gc(), e, core->stringFromLatin1("a", -1)));
    e->appendChild(CDATAE4XNode::create(core->gc(), e, core->stringFromLatin1("b", -1)));
    e->appendChild(TextE4XNode::create(core->gc(), e, core->stringFromLatin1("c", -1)));
    t->node()->appendChild(TextE4XNode::create(core->gc(), t->node(), core->stringFromLatin1("  ", -1)));
    t->node()->appendChild(TextE4XNode::create(core->gc(), t->node(), core->stringFromLatin1(" ", -1)));
    t->normalize();
    EXPECT_EQ(t->node()->childCount(), 1u);
    ASSERT_EQ(e->childCount(), 1u);
    EXPECT_EQ(text(e->childAt(0)->value()), "abc");
    // Invalid names raise 1117 before anything changes.
    EXPECT_EQ(raised([&] { t->setName(name("1x")); }).id, kXmlInvalidNameError);
    t->setName(name("s"));
    EXPECT_EQ(show(t->localName()), "s");
    // A text node takes no namespace; addNamespace on it declares nothing.
    XMLObject* txt = xml("plain");
    txt->setNamespace(name("urn:a"));
    txt->addNamespace(name("urn:a"));
    EXPECT_EQ(text(txt->toXMLString()), "plain");
    t->setNamespace(name("urn:n"));
    EXPECT_EQ(printed(t), "<s xmlns=\"urn:n\"><e>abc</e></s>");
}

TEST_F(XMLObjectTest, QNameConstructionAccessorsEnumerationAndEquality) {
    auto q1 = [&](Atom n) { return QNameObject::create(qnameClass, n, false); };
    QNameObject* star = q1(name("*"));
    EXPECT_EQ(text(star->get_localName()), "*");
    EXPECT_EQ(star->get_uri(), nullObjectAtom);
    QNameObject* undef = q1(undefinedAtom);
    EXPECT_EQ(text(undef->get_localName()), "");
    EXPECT_EQ(show(undef->get_uri()), text(core->publicNamespace()->uri()));
    QNameObject* anyNs = QNameObject::create(qnameClass, nullptr, name("n"), false);
    EXPECT_EQ(anyNs->get_uri(), nullObjectAtom);
    Namespace* empty = core->namespaceFromAtom(name(""), 0);
    EXPECT_EQ(show(QNameObject::create(qnameClass, empty, name("n"), false)->get_uri()), "");
    QNameObject* copy = QNameObject::create(qnameClass, anyNs->atom(), true);
    EXPECT_TRUE(copy->name().isAttribute());
    EXPECT_EQ(text(copy->get_localName()), "n");
    EXPECT_EQ(copy->get_uri(), nullObjectAtom);
    // for-in: "uri", "localName"; for-each: the local name, then the URI.
    std::vector<std::string> names, values;
    for (int32_t i = anyNs->enumNextIndex(0); i; i = anyNs->enumNextIndex(i)) {
        names.push_back(show(anyNs->enumName(i)));
        values.push_back(show(anyNs->enumValue(i)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"uri", "localName"}));
    EXPECT_EQ(values, (std::vector<std::string>{"n", "null"}));
    // Same URI and local name: equal, though different objects.
    QNameObject* a = q1(name("k"));
    QNameObject* b = QNameObject::create(qnameClass, core->publicNamespace(), name("k"), false);
    EXPECT_NE(a, b);
    EXPECT_TRUE(QNameObject::equals(a, b));
    EXPECT_FALSE(QNameObject::equals(a, anyNs));
    // A name alone takes the default namespace at the running API version.
    core->version = 3;
    EXPECT_NE(core->currentPublicNamespace(), core->publicNamespace());
    EXPECT_EQ(q1(name("v"))->name().namespaceAt(0), core->currentPublicNamespace());
    core->version = 0;
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST_F(XMLObjectTest, NamespaceQueries) {
    XMLObject* x =
        xml("<p:r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><p:c xmlns:p=\"urn:p\" xmlns:s=\"urn:s\"/></p:r>");
    XMLObject* c = XMLObject::create(xmlClass, x->node()->childAt(0));
    EXPECT_EQ(show(c->_namespace(name("q"), 1)), "urn:q");
    EXPECT_EQ(c->_namespace(name("z"), 1), undefinedAtom);
    EXPECT_EQ(show(c->_namespace(nullObjectAtom, 0)), "urn:p");
    EXPECT_EQ(xml("text")->_namespace(nullObjectAtom, 0), nullObjectAtom);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST_F(XMLObjectTest, QNameClassCallAndConstruct) {
    QNameObject* q = QNameObject::create(qnameClass, name("k"), false);
    Atom one[2] = {nullObjectAtom, q->atom()};
    EXPECT_EQ(qnameClass->call(1, one), q->atom());
    EXPECT_EQ(qnameClass->construct(1, one), q->atom());
    auto made = [&](Atom a, Atom b) {
        Atom argv[3] = {nullObjectAtom, a, b};
        return static_cast<QNameObject*>(QvmCore::atomToScriptObject(qnameClass->construct(2, argv)));
    };
    // undefined as the namespace is the one-argument form.
    EXPECT_TRUE(QNameObject::equals(made(undefinedAtom, name("k")), q));
    EXPECT_EQ(made(nullObjectAtom, name("k"))->get_uri(), nullObjectAtom);
    EXPECT_EQ(show(made(name("urn:x"), name("k"))->get_uri()), "urn:x");
    Atom none[1] = {nullObjectAtom};
    QNameObject* empty =
        static_cast<QNameObject*>(QvmCore::atomToScriptObject(qnameClass->construct(0, none)));
    EXPECT_EQ(text(empty->get_localName()), "");
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

// Functions that empty the element while replace or normalize scan it end
// the scan early; nothing reaches a missing child.
TEST_F(XMLObjectTest, NotificationsThatRemoveChildrenDuringAScan) {
    xmlClass->set_prettyPrinting(false);
    XMLObject* y = xml("<r><c/><d/><c/><c/></r>");
    Recorder* f = recorder();
    f->clears = y->node();
    y->node()->setNotification(core, f, y->publicNamespace());
    y->replace(name("c"), xml("<v/>")->atom());
    EXPECT_EQ(printed(y), "<r/>");
    XMLObject* t = xml("<r/>");
    E4XNode* r = t->node();
    for (const char* s : {"a", "b", " ", "c"})
        r->appendChild(TextE4XNode::create(core->gc(), r, core->stringFromLatin1(s, -1)));
    r->insertChildAt(2, ElementE4XNode::create(core->gc(), r));
    Recorder* g = recorder();
    g->clears = r;
    r->setNotification(core, g, t->publicNamespace());
    t->normalize();
    EXPECT_EQ(r->childCount(), 0u);
    EXPECT_FALSE(log.empty());
}

// Current content (every switch on) appends Strings as text, and moves an
// element out of its former parent instead of sharing it.
TEST_F(XMLObjectTest, AppendChildOfCurrentContent) {
    xmlClass->set_prettyPrinting(false);
    ASSERT_TRUE(core->currentCompatibilityFlags() && core->currentCompatibilityFlags()->isSet(0) &&
                core->currentCompatibilityFlags()->isSet(20));
    XMLObject* x = xml("<r/>");
    x->appendChild(name("<e/>"));
    EXPECT_EQ(printed(x), "<r>&lt;e/&gt;</r>");
    XMLObject* old = xml("<a><m/></a>");
    XMLObject* m = XMLObject::create(xmlClass, old->node()->childAt(0));
    x->appendChild(m->atom());
    EXPECT_EQ(printed(x), "<r>&lt;e/&gt;<m/></r>");
    EXPECT_EQ(printed(old), "<a/>");
    EXPECT_EQ(m->node()->parent(), x->node());
}

} // namespace
} // namespace qvmplus
