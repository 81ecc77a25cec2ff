// XML values in the object encoding: written as the object's XML text after
// marker 0B, read back (markers 0B and 07) through the XML class's
// constructor; shared references stay shared.
#include <vector>

#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/QvmStreamWrappers.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLObject.h"
#include "vm/classes/tests/ClassesFixture.h"

namespace qvmplus::classes_test {
namespace {

using Bytes = std::vector<uint8_t>;

class ObjectCodecXmlTest : public ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        xmlClass = ClassClosure::make<XMLClass>(cls(kObjectClass)->vtable());
        held.scratch[0] = xmlClass;
        types.xmlClass = xmlClass;
    }
    Atom xml(const char* source) { return xmlClass->toXML(core->stringFromLatin1(source, -1)->atom()); }
    Bytes encode(Atom value) {
        ByteArray sink(toplevel());
        QvmOutputWrapper out(toplevel(), &sink, types);
        out.writeAtom(value);
        return Bytes(sink.bytes(), sink.bytes() + sink.getLength());
    }
    Atom decode(const Bytes& bytes) {
        ByteArray source(toplevel());
        source.write(bytes.data(), uint32_t(bytes.size()));
        source.setPosition(0);
        QvmInputWrapper in(toplevel(), &source, types);
        return in.readAtom();
    }
    std::string xmlText(Atom a) {
        auto* x = dynamic_cast<XMLObject*>(QvmCore::atomToScriptObject(a));
        EXPECT_NE(x, nullptr);
        return x ? text(x->toXMLString()) : "";
    }

    XMLClass* xmlClass = nullptr;
    ObjectEncodingTypes types;
};

TEST_F(ObjectCodecXmlTest, XmlTravelsAsItsTextAndComesBackAsXml) {
    const Atom doc = xml("<a b=\"1\"><c>t</c></a>");
    const std::string printed = "<a b=\"1\">\n  <c>t</c>\n</a>";
    Bytes expected{0x0B, uint8_t(printed.size() << 1 | 1)};
    expected.insert(expected.end(), printed.begin(), printed.end());
    EXPECT_EQ(encode(doc), expected);
    EXPECT_EQ(xmlText(decode(expected)), printed);

    // The older document marker reads the same way.
    Bytes legacy = expected;
    legacy[0] = 0x07;
    EXPECT_EQ(xmlText(decode(legacy)), printed);

    // Twice in one value: the second is a reference (0B 02, after the array).
    auto* arrays = static_cast<ArrayClass*>(toplevel()->arrayClass());
    ASSERT_NE(arrays, nullptr);
    Atom both[2] = {doc, doc};
    const Bytes pair = encode(arrays->newArrayFromAtoms(both, 2)->selfAtom());
    ASSERT_GE(pair.size(), 2u);
    EXPECT_EQ(Bytes(pair.end() - 2, pair.end()), (Bytes{0x0B, 0x02}));
    auto* back = static_cast<ScriptObject*>(atomPtr(decode(pair)));
    EXPECT_EQ(back->getPropertyByIndex(0), back->getPropertyByIndex(1));
    EXPECT_EQ(xmlText(back->getPropertyByIndex(0)), printed);
}

} // namespace
} // namespace qvmplus::classes_test
