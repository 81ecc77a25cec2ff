// XMLList objects: reads that collect and wrap lazily, writes through the
// targets (creating missing nodes), deletes, calls, the list methods, the
// list class, and the E4X rules the core gets from the XML classes
// (equality, element text, QName names).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vm/classes/QNameClass.h"
#include "vm/classes/QNameObject.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLListClass.h"
#include "vm/classes/XMLListObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/tests/RecordingStreams.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

// A callable object that answers with its receiver.
class Echo : public ScriptObject {
public:
    Echo(VTable* vt) : ScriptObject(vt, nullptr) {}
    Atom call(int32_t, Atom* argv) override { return argv[0]; }
};

class XMLListTest : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        roots = std::make_unique<HXgc::GC::AutoRCRootSegment>(gc, &kept, uint32_t(sizeof kept));
        VTable* vt = cls("Object")->vtable();
        xmlClass = keep(ClassClosure::make<XMLClass>(vt));
        listClass = keep(ClassClosure::make<XMLListClass>(vt));
        qnameClass = keep(ClassClosure::make<QNameClass>(vt));
        xmlClass->set_prettyPrinting(false);
    }
    void TearDown() override {
        roots.reset();
        ObjectFixture::TearDown();
    }
    // Keeps o alive across collections for the rest of the test.
    template <class T>
    T* keep(T* o) {
        kept.objects[kept.count++] = o;
        return o;
    }

    XMLObject* xml(const char* source) { return asXMLObject(xmlClass->toXML(name(source))); }
    XMLListObject* list(const char* source) { return asXMLListObject(listClass->toXMLList(name(source))); }
    XMLListObject* read(ScriptObject* o, const char* property) {
        return asXMLListObject(o->getPropertyByName(name(property)));
    }
    std::string printed(Atom a) {
        if (XMLListObject* l = asXMLListObject(a)) return text(l->toXMLString());
        if (XMLObject* x = asXMLObject(a)) return text(x->toXMLString());
        return "not XML";
    }
    std::string printed(ScriptObject* o) { return printed(o->atom()); }
    Atom qname(const char* uri, const char* local) {
        Atom argv[3] = {undefinedAtom, name(uri), name(local)};
        return qnameClass->construct(2, argv);
    }

    XMLClass* xmlClass = nullptr;
    XMLListClass* listClass = nullptr;
    QNameClass* qnameClass = nullptr;
    struct Kept {
        ScriptObject* objects[16] = {};
        size_t count = 0;
    } kept;
    std::unique_ptr<HXgc::GC::AutoRCRootSegment> roots;
};

TEST_F(XMLListTest, ReadsCollectAndItemsAreWrappedOnce) {
    XMLObject* x = xml("<r><a>1</a><a>2</a><b><a>3</a>t</b></r>");
    XMLListObject* a = read(x, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->length(), 2u);
    XMLObject* first = a->itemAt(0);
    EXPECT_EQ(a->itemAt(0), first);
    EXPECT_EQ(a->getPropertyByIndex(0), first->atom());
    EXPECT_EQ(a->getPropertyByIndex(2), undefinedAtom);
    EXPECT_EQ(printed(a), "<a>1</a>\n<a>2</a>");
    EXPECT_EQ(text(a->toPrimitiveStringHint()), "<a>1</a>\n<a>2</a>");
    RecordingStream stream;
    PrintWriter writer;
    writer.stream = &stream;
    writer.core = core;
    a->printTo(writer);
    EXPECT_EQ(stream.output(), "<a>1</a>\n<a>2</a>");
    // for-in names and for-each values, then the end.
    EXPECT_EQ(a->enumNextIndex(0), 1);
    EXPECT_EQ(a->enumNextIndex(2), 0);
    EXPECT_EQ(text(core->atomToString(a->enumName(2))), "1");
    EXPECT_EQ(a->enumValue(1), first->atom());
    EXPECT_EQ(a->enumValue(3), undefinedAtom);
    // A read of a list collects over its element items only.
    XMLListObject* all = read(x, "*");
    EXPECT_EQ(printed(read(all, "a")), "<a>3</a>");
    EXPECT_EQ(printed(all->getPropertyByName(name("0"))), "<a>1</a>");
    EXPECT_TRUE(all->hasPropertyByName(name("a")));
    EXPECT_FALSE(all->hasPropertyByName(name("z")));
    EXPECT_TRUE(all->hasPropertyByName(name("2")));
    EXPECT_FALSE(all->hasPropertyByName(name("3")));
    Multiname any;
    toplevel()->bindRuntimeName(name("a"), &any);
    EXPECT_EQ(printed(all->getDescendants(any)), "<a>3</a>");
    // The string value of simple content leaves out comments.
    xmlClass->set_ignoreComments(false);
    EXPECT_EQ(text(read(xml("<r>t<!--c--></r>"), "*")->toPrimitiveStringHint()), "t");
}

TEST_F(XMLListTest, AssignmentThroughAListCreatesWhatIsMissing) {
    // Through an empty list: x gains b, and b gains c.
    XMLObject* x = xml("<x/>");
    read(x, "b")->setPropertyByName(name("c"), name("v"));
    EXPECT_EQ(printed(x), "<x><b><c>v</c></b></x>");

    // At an index beyond the end: appended after the last item, inside x.
    x = xml("<x><a>1</a><a>2</a><z/></x>");
    XMLListObject* a = read(x, "a");
    a->setPropertyByIndex(5, name("3"));
    EXPECT_EQ(printed(x), "<x><a>1</a><a>2</a><a>3</a><z/></x>");
    EXPECT_EQ(a->length(), 3u);
    EXPECT_EQ(raised([&] { a->setPropertyByName(name("c"), name("v")); }).id, kXmlListAssignmentError);

    // A list without a target holds the converted value.
    Atom none[1] = {undefinedAtom};
    XMLListObject* loose = asXMLListObject(listClass->call(0, none));
    loose->setPropertyByIndex(0, name("v"));
    ASSERT_EQ(loose->length(), 1u);
    EXPECT_EQ(text(loose->nodeAt(0)->value()), "v");
    EXPECT_EQ(loose->nodeAt(0)->parent(), nullptr);

    // A missing attribute is created through its element.
    x = xml("<x/>");
    XMLListObject* id = read(x, "@id");
    id->setPropertyByIndex(0, name("7"));
    EXPECT_EQ(printed(x), "<x id=\"7\"/>");
    EXPECT_EQ(id->nodeAt(0), x->node()->attributeAt(0));

    // Resolving through a target list of two items raises 1089.
    x = xml("<x><a/><a/></x>");
    XMLListObject* ab = read(read(x, "a"), "b");
    EXPECT_EQ(raised([&] { ab->setPropertyByName(name("c"), name("v")); }).id, kXmlListAssignmentError);
}

TEST_F(XMLListTest, AssignmentByIndexReplacesItemsInTheListAndTheTree) {
    XMLObject* x = xml("<x><a/><b/></x>");
    XMLListObject* all = read(x, "*");
    all->setPropertyByIndex(0, list("<c/><d/><e/>")->atom());
    EXPECT_EQ(printed(x), "<x><c/><d/><e/><b/></x>");
    EXPECT_EQ(printed(all), "<c/>\n<d/>\n<e/>\n<b/>");
    EXPECT_EQ(all->nodeAt(1), x->node()->childAt(1));
    Atom none[1] = {undefinedAtom};
    all->setPropertyByIndex(0, listClass->call(0, none));
    EXPECT_EQ(printed(x), "<x><d/><e/><b/></x>");
    EXPECT_EQ(all->length(), 3u);

    // An element over a text item replaces the parent's child.
    x = xml("<x><a/>t</x>");
    all = read(x, "*");
    all->setPropertyByIndex(1, xml("<e/>")->atom());
    EXPECT_EQ(printed(x), "<x><a/><e/></x>");
    EXPECT_EQ(all->itemAt(1)->node(), x->node()->childAt(1));
    // A String over an element item replaces its children.
    all->setPropertyByIndex(0, name("s"));
    EXPECT_EQ(printed(x), "<x><a>s</a><e/></x>");
}

TEST_F(XMLListTest, DeletesReachTheTree) {
    XMLObject* x = xml("<x k=\"1\"><a/><b/><a/></x>");
    XMLListObject* all = read(x, "*");
    EXPECT_TRUE(all->deletePropertyByIndex(0));
    EXPECT_EQ(printed(x), "<x k=\"1\"><b/><a/></x>");
    EXPECT_EQ(all->length(), 2u);
    EXPECT_TRUE(all->deletePropertyByIndex(9));
    EXPECT_EQ(all->length(), 2u);
    read(x, "@k")->deletePropertyByName(name("0"));
    EXPECT_EQ(printed(x), "<x><b/><a/></x>");
    XMLListObject* self = asXMLListObject(listClass->toXMLList(x->atom()));
    self->deletePropertyByName(name("a"));
    EXPECT_EQ(printed(x), "<x><b/></x>");
}

TEST_F(XMLListTest, CallsGoToThePrototypeOrTheSingleItem) {
    VTable* vt = cls("Object")->ivtable();
    Echo* echo = new (ScriptObject::allocate(vt, sizeof(Echo))) Echo(vt);
    xmlClass->prototype()->setPropertyByName(name("onItem"), echo->atom());
    listClass->prototype()->setPropertyByName(name("onList"), echo->atom());
    XMLListObject* one = read(xml("<r><c/></r>"), "c");
    Atom argv[1] = {undefinedAtom};
    EXPECT_EQ(one->callPropertyByMultiname(publicName("onList"), 0, argv), one->atom());
    EXPECT_EQ(one->callPropertyByMultiname(publicName("onItem"), 0, argv), one->itemAt(0)->atom());
    XMLListObject* two = read(xml("<r><c/><c/></r>"), "c");
    EXPECT_EQ(raised([&] { two->callPropertyByMultiname(publicName("onItem"), 0, argv); }).id,
              kNotAFunctionError);
}

TEST_F(XMLListTest, OneItemMethodsRaise1086OnZeroOrTwoItems) {
    XMLListObject* lists[] = {list(""), list("<a/><b/>")};
    struct Row {
        const char* method;
        std::function<void(XMLListObject*)> call;
    } rows[] = {
        {"nodeKind", [](XMLListObject* l) { l->nodeKind(); }},
        {"name", [](XMLListObject* l) { l->name(); }},
        {"appendChild", [&](XMLListObject* l) { l->appendChild(name("t")); }},
        {"childIndex", [](XMLListObject* l) { l->childIndex(); }},
        {"namespace", [](XMLListObject* l) { l->_namespace(nullObjectAtom, 0); }},
        {"setName", [&](XMLListObject* l) { l->setName(name("n")); }},
    };
    for (XMLListObject* l : lists) {
        for (const Row& row : rows) {
            Raised r = raised([&] { row.call(l); });
            EXPECT_EQ(r.id, kXmlListNotOneItemError) << row.method;
            EXPECT_NE(r.message.find(std::string("The ") + row.method + " method"), std::string::npos)
                << r.message;
        }
    }
    EXPECT_EQ(printed(lists[1]), "<a/>\n<b/>");
    XMLObject* x = xml("<r><a/><b/></r>");
    XMLListObject* b = read(x, "b");
    EXPECT_EQ(text(b->nodeKind()), "element");
    EXPECT_EQ(b->childIndex(), 1);
    b->appendChild(xml("<c/>")->atom());
    b->setName(name("n"));
    EXPECT_EQ(printed(x), "<r><a/><n><c/></n></r>");
}

TEST_F(XMLListTest, CollectingMethodsAndContentTests) {
    xmlClass->set_ignoreComments(false);
    XMLObject* x = xml("<r><a k=\"1\">t1<i/></a><a k=\"2\">t2<!--c--></a>loose</r>");
    XMLListObject* all = read(x, "*");
    XMLListObject* a = read(x, "a");
    EXPECT_EQ(printed(a->children()), "t1\n<i/>\nt2\n<!--c-->");
    EXPECT_EQ(printed(all->text()), "t1\nt2");
    EXPECT_EQ(printed(a->comments()), "<!--c-->");
    EXPECT_EQ(printed(a->elements(name("*"))), "<i/>");
    EXPECT_EQ(printed(all->elements(name("a"))), "");
    EXPECT_EQ(printed(a->child(name("i"))), "<i/>");
    EXPECT_EQ(printed(a->attribute(name("k"))), "1\n2");
    EXPECT_EQ(printed(a->attributes()), "1\n2");
    EXPECT_EQ(printed(all->descendants(name("i"))), "<i/>");
    EXPECT_EQ(raised([&] { a->attribute(nullObjectAtom); }).id, kConvertUndefinedToObjectError);
    EXPECT_EQ(raised([&] { a->attribute(intToAtom(5)); }).id, kConvertUndefinedToObjectError);
    EXPECT_EQ(raised([&] { a->hasOwnProperty(undefinedAtom); }).id, kConvertUndefinedToObjectError);
    EXPECT_EQ(raised([&] { a->elements(nullObjectAtom); }).id, kConvertUndefinedToObjectError);

    struct Content {
        XMLListObject* list;
        bool simple, complex;
    } contents[] = {
        {list(""), true, false},
        {list("<a>t</a>"), true, false},
        {list("<a><b/></a>"), false, true},
        {read(xml("<r>t<e/></r>"), "*"), false, true},
        {read(xml("<r>t<!--c--></r>"), "*"), true, false},
    };
    for (const Content& c : contents) {
        EXPECT_EQ(c.list->hasSimpleContent(), c.simple) << printed(c.list);
        EXPECT_EQ(c.list->hasComplexContent(), c.complex) << printed(c.list);
    }

    XMLListObject* one = list("<a/>");
    EXPECT_TRUE(one->propertyIsEnumerable(name("0")));
    EXPECT_FALSE(one->propertyIsEnumerable(name("1")));
    EXPECT_TRUE(one->propertyIsEnumerable(core->doubleToAtom(0.5)));
    EXPECT_FALSE(one->propertyIsEnumerable(intToAtom(-1)));
    EXPECT_TRUE(one->hasOwnProperty(name("0")));

    EXPECT_FALSE(list("")->contains(name("")));
    EXPECT_TRUE(a->contains(xml("<a k=\"2\">t2<!--c--></a>")->atom()));
    EXPECT_FALSE(a->contains(xml("<a k=\"3\">t2<!--c--></a>")->atom()));

    EXPECT_EQ(asXMLObject(all->parent())->node(), x->node());
    EXPECT_NE(all->parent(), x->atom());
    EXPECT_EQ(list("")->parent(), undefinedAtom);
    EXPECT_EQ(list("<a/><b/>")->parent(), undefinedAtom);
    XMLListObject* mixed = read(x, "a");
    mixed->appendValue(xml("<q/>")->atom());
    EXPECT_EQ(mixed->parent(), undefinedAtom);
}

TEST_F(XMLListTest, NormalizeMergesTextItemsAndCopyDetaches) {
    XMLObject* x = xml("<r><e/></r>");
    E4XNode* r = x->node();
    for (const char* v : {"a", "", "b"})
        r->appendChild(TextE4XNode::create(core->gc(), r, core->internStaticLatin1(v)));
    XMLListObject* texts = asXMLListObject(x->text());
    ASSERT_EQ(texts->length(), 3u);
    EXPECT_EQ(texts->normalize(), texts);
    ASSERT_EQ(texts->length(), 1u);
    EXPECT_EQ(text(texts->nodeAt(0)->value()), "ab");
    EXPECT_EQ(printed(x), "<r><e/>ab</r>");
    XMLObject* y = xml("<r/>");
    y->node()->appendChild(TextE4XNode::create(core->gc(), y->node(), core->internStaticLatin1("")));
    XMLListObject* blank = asXMLListObject(y->text());
    ASSERT_EQ(blank->length(), 1u);
    blank->normalize();
    EXPECT_EQ(blank->length(), 0u);
    EXPECT_EQ(y->node()->childCount(), 0u);

    XMLListObject* e = read(x, "e");
    XMLListObject* copy = e->copy();
    ASSERT_EQ(copy->length(), 1u);
    EXPECT_NE(copy->nodeAt(0), e->nodeAt(0));
    EXPECT_EQ(copy->nodeAt(0)->parent(), nullptr);
    EXPECT_EQ(printed(copy), "<e/>");
    EXPECT_EQ(copy->targetObject(), e->targetObject());
    EXPECT_EQ(copy->targetProperty().getName(), e->targetProperty().getName());
}

TEST_F(XMLListTest, ListClassCallAndConstruct) {
    for (const char* source : {"<a/><b>t</b>", "<><a/><b>t</b></>"})
        EXPECT_EQ(printed(list(source)), "<a/>\n<b>t</b>") << source;
    EXPECT_EQ(list("<></>")->length(), 0u);
    XMLListObject* l = list("<a/><b/>");
    Atom argv[2] = {undefinedAtom, l->atom()};
    EXPECT_EQ(listClass->call(1, argv), l->atom());
    XMLObject* first = l->itemAt(0);
    XMLListObject* made = asXMLListObject(listClass->construct(1, argv));
    EXPECT_NE(made, l);
    EXPECT_EQ(made->itemAt(0), first);
    EXPECT_EQ(made->length(), 2u);
    // An XML object becomes a list targeting its parent and its name.
    XMLObject* x = xml("<r><c/></r>");
    XMLObject* c = XMLObject::create(xmlClass, x->node()->childAt(0));
    XMLListObject* of = asXMLListObject(listClass->toXMLList(c->atom()));
    EXPECT_EQ(of->itemAt(0), c);
    EXPECT_EQ(asXMLObject(of->targetObject())->node(), x->node());
    EXPECT_EQ(text(of->targetProperty().getName()), "c");
    EXPECT_EQ(raised([&] { listClass->toXMLList(nullObjectAtom); }).id, kConvertNullToObjectError);
    EXPECT_EQ(raised([&] { listClass->toXMLList(undefinedAtom); }).id, kConvertUndefinedToObjectError);
    Atom none[2] = {undefinedAtom, nullObjectAtom};
    EXPECT_EQ(asXMLListObject(listClass->call(1, none))->length(), 0u);
    EXPECT_EQ(asXMLListObject(listClass->construct(0, none))->length(), 0u);
    // XML of a one-item list is its item; constructing copies it.
    XMLListObject* one = list("<a/>");
    Atom oneArg[2] = {undefinedAtom, one->atom()};
    EXPECT_EQ(xmlClass->call(1, oneArg), one->itemAt(0)->atom());
    XMLObject* copied = asXMLObject(xmlClass->construct(1, oneArg));
    EXPECT_NE(copied->node(), one->nodeAt(0));
    EXPECT_EQ(raised([&] { xmlClass->toXML(l->atom()); }).id, kXmlMarkupAfterRootError);
}

// The E4X equality rules, as the core's == applies them.
TEST_F(XMLListTest, EqualityCaseTable) {
    XMLObject* t = xml("<r a=\"5\"><a>5</a><b>5</b><c><d/></c>x</r>");
    Atom a = t->getPropertyByName(name("a"));
    Atom b = t->getPropertyByName(name("b"));
    Atom c = t->getPropertyByName(name("c"));
    Atom attr = t->getPropertyByName(name("@a"));
    Atom text = asXMLListObject(t->text())->getPropertyByIndex(0);
    Atom empty = t->getPropertyByName(name("nothing"));
    Atom simple = xml("<s>5</s>")->atom();
    struct Row {
        const char* what;
        Atom left, right;
        bool equal;
    } rows[] = {
        {"empty list, undefined", empty, undefinedAtom, true},
        {"empty list, null", empty, nullObjectAtom, false},
        {"empty list, empty String", empty, name(""), false},
        {"empty lists", empty, list("")->atom(), true},
        {"one item, its text", a, name("5"), true},
        {"one item, its number", a, intToAtom(5), true},
        {"number, one item", intToAtom(5), a, true},
        {"one item, an equal copy", a, xml("<a>5</a>")->atom(), true},
        {"items named differently", a, b, false},
        {"lists equal pair by pair", list("<a>5</a><b/>")->atom(), list("<a>5</a><b/>")->atom(), true},
        {"lists of different lengths", list("<a>5</a><b/>")->atom(), a, false},
        {"elements named differently", xml("<a>1</a>")->atom(), xml("<b>1</b>")->atom(), false},
        {"complex content, a copy", c, asXMLListObject(c)->copy()->atom(), true},
        {"complex content, another tree", c, xml("<c><e/></c>")->atom(), false},
        {"attribute, simple element", attr, simple, true},
        {"attribute, number", attr, intToAtom(5), true},
        {"text node, String", text, name("x"), true},
        {"text node, element with that text", text, xml("<q>x</q>")->atom(), true},
        {"simple element, null", simple, nullObjectAtom, false},
        {"simple element, undefined", simple, undefinedAtom, false},
        {"simple element, its text", simple, name("5"), true},
        {"QNames alike", qname("u", "a"), qname("u", "a"), true},
        {"QNames of other URIs", qname("u", "a"), qname("v", "a"), false},
        {"QNames of other names", qname("u", "a"), qname("u", "b"), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(core->equals(row.left, row.right), row.equal ? trueAtom : falseAtom) << row.what;
        EXPECT_EQ(core->equals(row.right, row.left), row.equal ? trueAtom : falseAtom)
            << row.what << " (swapped)";
    }
    EXPECT_EQ(core->strictEquals(qname("u", "a"), qname("u", "a")), falseAtom);
}

TEST_F(XMLListTest, CoreNamesAndElementText) {
    // Element text: XML values give their markup unescaped.
    EXPECT_EQ(text(core->atomToStringXmlAware(xml("<a>1 &lt; 2</a>")->atom())), "<a>1 &lt; 2</a>");
    EXPECT_EQ(text(core->atomToStringXmlAware(list("<a/><b/>")->atom())), "<a/>\n<b/>");
    EXPECT_EQ(text(core->atomToStringXmlAware(name(" 1 < 2 "))), "1 &lt; 2");

    // A QName names itself at run time.
    Multiname m;
    toplevel()->bindRuntimeName(qname("urn:u", "n"), &m);
    EXPECT_EQ(text(m.getName()), "n");
    EXPECT_EQ(text(m.singleNamespace()->uri()), "urn:u");
    EXPECT_FALSE(m.isAttribute());
    Atom nullNs[3] = {undefinedAtom, nullObjectAtom, name("*")};
    toplevel()->bindRuntimeName(qnameClass->construct(2, nullNs), &m);
    EXPECT_TRUE(m.isAnyName());
    EXPECT_TRUE(m.isAnyNamespace());

    // Attribute names.
    Atom plain = qname("urn:u", "n");
    Atom marked = toplevel()->toAttributeName(plain);
    EXPECT_NE(marked, plain);
    auto* q = dynamic_cast<QNameObject*>(QvmCore::atomToScriptObject(marked));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->name().isAttribute());
    EXPECT_EQ(text(q->get_localName()), "n");
    EXPECT_EQ(toplevel()->toAttributeName(marked), marked);
    Atom fromNs = toplevel()->toAttributeName(core->namespaceFromAtom(name("urn:z"), 0)->atom());
    EXPECT_EQ(text(dynamic_cast<QNameObject*>(QvmCore::atomToScriptObject(fromNs))->get_localName()),
              "urn:z");
    for (Atom bad : {nullObjectAtom, undefinedAtom, trueAtom, intToAtom(5)})
        EXPECT_EQ(raised([&] { toplevel()->toAttributeName(bad); }).id, kConvertUndefinedToObjectError);
    // Reads by an attribute QName.
    XMLObject* x = xml("<r xmlns:p=\"urn:u\" p:n=\"1\" n=\"2\"/>");
    EXPECT_EQ(printed(x->getPropertyByName(marked)), "1");
}

} // namespace
} // namespace qvmplus
