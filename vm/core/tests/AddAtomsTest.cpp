// The + operator on tagged values: the int fast path at the edges of the
// int-atom range, the typed variants, Dates and XML values. The operands a
// reference engine has are compared with it in differential/add.mjs.
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

using AddAtomsTest = QvmCoreTest;

TEST_F(AddAtomsTest, IntSumsStayIntAtomsUntilTheyLeaveTheRange) {
    struct Row {
        int32_t a, b;
        bool intAtom;
    };
    const Row rows[] = {
        {268435454, 1, true},
        {268435455, 1, false},
        {-268435456, -1, false},
        {-268435456, 268435455, true},
        {268435455, 268435455, false},
        {-268435456, -268435456, false},
        {0, 0, true},
        {-5, 3, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + " + " + std::to_string(r.b));
        const Atom sum = core->addAtoms(qvmplus::intToAtom(r.a), qvmplus::intToAtom(r.b));
        EXPECT_EQ(atomIsIntptr(sum), r.intAtom);
        EXPECT_EQ(core->atomToNumber(sum), double(r.a) + double(r.b));
        if (r.intAtom) {
            EXPECT_EQ(sum, qvmplus::intToAtom(r.a + r.b));
        }
        // Every variant gives the same value.
        EXPECT_EQ(core->atomToNumber(core->addAtomsSlow(qvmplus::intToAtom(r.a), qvmplus::intToAtom(r.b))),
                  double(r.a) + double(r.b));
        EXPECT_EQ(core->atomToNumber(core->addIntAtom(r.a, qvmplus::intToAtom(r.b))),
                  double(r.a) + double(r.b));
        EXPECT_EQ(core->atomToNumber(core->addAtomInt(qvmplus::intToAtom(r.a), r.b)),
                  double(r.a) + double(r.b));
        EXPECT_EQ(core->atomToNumber(core->addNumberAtom(r.a, qvmplus::intToAtom(r.b))),
                  double(r.a) + double(r.b));
    }
}

TEST_F(AddAtomsTest, NullsStringsAndTypedOperands) {
    // The null String is no String here: it adds as 0.
    EXPECT_EQ(core->addAtoms(nullStringAtom, qvmplus::intToAtom(1)), qvmplus::intToAtom(1));
    EXPECT_EQ(text(core->atomToString(core->addAtoms(strAtom("a"), nullStringAtom))), "anull");
    EXPECT_EQ(text(core->atomToString(core->addAtoms(undefinedAtom, strAtom("x")))), "undefinedx");
    EXPECT_TRUE(std::isnan(core->atomToNumber(core->addAtoms(undefinedAtom, qvmplus::intToAtom(1)))));
    EXPECT_EQ(core->addAtoms(trueAtom, nullObjectAtom), qvmplus::intToAtom(1));
    // A Number operand in native form concatenates in operand order.
    EXPECT_EQ(text(core->atomToString(core->addNumberAtom(2.5, strAtom("x")))), "2.5x");
    EXPECT_EQ(text(core->atomToString(core->addAtomNumber(strAtom("x"), 2.5))), "x2.5");
    EXPECT_EQ(core->atomToNumber(core->addAtomNumber(core->doubleToAtom(0.5), 0.25)), 0.75);
}

TEST_F(AddAtomsTest, DatesConcatenateAndObjectsAddByTheirNumberHint) {
    FakeObject* date = fake(qvmplus::intToAtom(1000), str("Thu Jan 1 1970"), BUILTIN_date);
    EXPECT_EQ(text(core->atomToString(core->addAtoms(date->atom(), qvmplus::intToAtom(3)))),
              "Thu Jan 1 19703");
    EXPECT_EQ(text(core->atomToString(core->addAtomNumber(date->atom(), 0.5))), "Thu Jan 1 19700.5");
    EXPECT_EQ(text(core->atomToString(core->addIntAtom(3, date->atom()))), "3Thu Jan 1 1970");
    EXPECT_EQ(date->calls, 0);

    FakeObject* eight = fake(qvmplus::intToAtom(8), str("eight"));
    EXPECT_EQ(core->addAtoms(eight->atom(), qvmplus::intToAtom(1)), qvmplus::intToAtom(9));
    FakeObject* textual = fake(strAtom("t"), str("unused"));
    EXPECT_EQ(text(core->atomToString(core->addAtoms(qvmplus::intToAtom(1), textual->atom()))), "1t");
}

Atom xmlListOf(QvmCore* core, Atom left, Atom right) {
    (void)core;
    (void)right;
    return left;
}

TEST_F(AddAtomsTest, TwoXmlValuesGoToTheXmlClasses) {
    FakeObject* x = fake(undefinedAtom, str("<a/>"), BUILTIN_xml);
    FakeObject* list = fake(undefinedAtom, str("<b/>"), BUILTIN_xmlList);
    QvmCore::setXmlAddHook(&xmlListOf);
    EXPECT_EQ(core->addAtoms(x->atom(), list->atom()), x->atom());
    // With a String operand the texts are joined.
    EXPECT_EQ(text(core->atomToString(core->addAtoms(x->atom(), strAtom("!")))), "<a/>!");
    QvmCore::setXmlAddHook(nullptr);
    EXPECT_EQ(x->calls, 0);
}

} // namespace
} // namespace qvmplus
