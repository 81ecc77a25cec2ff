// Array's statics on arrays and on plain array-like objects, and the sort's
// cases that JavaScript does not share: holes after undefined values, the
// numeric sort's coercion error, unique and indexed results, the two
// generations of comparisons, sortOn with one and several keys.
#include "vm/classes/ArraySort.h"
#include "vm/classes/tests/ArraySupport.h"
#include "vm/core/CompatibilityFlags.h"

namespace qvmplus::classes_test {
namespace {

constexpr int32_t kCase = ArraySort::kCaseInsensitive;
constexpr int32_t kDesc = ArraySort::kDescending;
constexpr int32_t kUnique = ArraySort::kUniqueSort;
constexpr int32_t kIndexed = ArraySort::kReturnIndexedArray;
constexpr int32_t kNum = ArraySort::kNumeric;

TEST_F(ArrayStaticsTest, SortTable) {
    struct Row {
        std::vector<std::string> input;
        int32_t options;
        std::string result; // what the call returns
        std::string after;  // the array afterwards
    };
    const Row rows[] = {
        {{"3", "u", "1"}, 0, "1,3,u", "1,3,u"},
        {{"3", "_", "1"}, 0, "1,3,_", "1,3,_"},
        {{"_", "u", "b", "_", "a", "u"}, 0, "a,b,u,u,_,_", "a,b,u,u,_,_"},
        {{"10", "9", "1"}, 0, "1,10,9", "1,10,9"},
        {{"10", "9", "1"}, kNum, "1,9,10", "1,9,10"},
        {{"'10'", "'9'", "-1"}, kNum, "-1,9,10", "-1,9,10"},
        {{"10", "9", "1"}, kNum | kDesc, "10,9,1", "10,9,1"},
        {{"b", "A", "a", "C"}, 0, "A,C,a,b", "A,C,a,b"},
        {{"b", "C", "a"}, kCase, "a,b,C", "a,b,C"},
        {{"b", "C", "a", "u"}, kCase | kDesc, "C,b,a,u", "C,b,a,u"},
        {{"b", "a"}, kIndexed, "1,0", "b,a"},
        {{"b", "u", "a"}, kIndexed | kDesc, "0,2,1", "b,u,a"},
        {{"2", "1", "2"}, kUnique, "0", "2,1,2"},
        {{"x", "u", "u"}, kUnique, "0", "x,u,u"},
        {{"x", "_", "_"}, kUnique, "0", "x,_,_"},
        {{"a", "A"}, kUnique | kCase, "0", "a,A"},
        {{"c", "a", "b"}, kUnique, "a,b,c", "a,b,c"},
        {{"c", "a", "b"}, kUnique | kIndexed, "1,2,0", "c,a,b"},
        {{}, kUnique, "", ""},
        {{}, kIndexed, "", ""},
    };
    for (const Row& r : rows) {
        ArrayObject* a = array(r.input);
        const Atom result = sortWith(a, r.options);
        if (r.options & kIndexed && !r.input.empty()) {
            EXPECT_NE(result, a->atom());
        }
        if (r.result != "0" && !(r.options & kIndexed)) {
            EXPECT_EQ(result, a->atom());
        }
        EXPECT_EQ(show(result), r.result) << "options " << r.options << " on " << show(a->atom());
        EXPECT_EQ(show(a->atom()), r.after) << "options " << r.options;
    }
}

TEST_F(ArrayStaticsTest, LargerSortsAreOrderedAndKeepEveryElement) {
    // Sizes around the small-span cases and the pivot step, sorted, reversed
    // and with many equal keys.
    for (uint32_t n : {4u, 5u, 7u, 16u, 33u, 1000u}) {
        for (int shape = 0; shape < 3; shape++) {
            std::vector<Atom> items;
            for (uint32_t i = 0; i < n; i++) {
                const int32_t v = shape == 0   ? int32_t(i)
                                  : shape == 1 ? int32_t(n - i)
                                               : int32_t((i * 7) % 5);
                items.push_back(core->intToAtom(v));
            }
            ArrayObject* a = atomsArray(items, 0);
            sortWith(a, kNum);
            std::vector<int32_t> seen;
            for (uint32_t i = 0; i < n; i++) seen.push_back(atomGetInt(a->getPropertyByIndex(i)));
            std::vector<int32_t> want;
            for (Atom x : items) want.push_back(atomGetInt(x));
            std::sort(want.begin(), want.end());
            EXPECT_EQ(seen, want) << n << " shape " << shape;
        }
    }
}

TEST_F(ArrayStaticsTest, NumericSortOfNonNumbersRaises) {
    for (const std::vector<std::string>& input :
         std::vector<std::vector<std::string>>{{"1", "abc"}, {"1", "u"}, {"2", "_", "1"}}) {
        ArrayObject* a = array(input);
        EXPECT_EQ(raisedId([&] { sortWith(a, kNum); }), 1034) << show(a->atom());
    }
    ArrayObject* a = array({"2", "abc"});
    EXPECT_EQ(raisedMessage([&] { sortWith(a, kNum); }),
              "Error #1034: Type Coercion failed: cannot convert abc to Number.");
    // The array is untouched when the sort raises before sorting.
    EXPECT_EQ(show(a->atom()), "2,abc");
}

TEST_F(ArrayStaticsTest, SortArgumentsAreChecked) {
    ArrayObject* a = array({"b", "a"});
    struct Case {
        std::vector<Atom> args;
        int32_t id;
    };
    const Case cases[] = {
        {{strAtom("x")}, 1034},
        {{trueAtom}, 1034},
        {{nullObjectAtom}, 1034},
        {{undefinedAtom}, 1034},
        {{objectClass()->newObject()->atom()}, 1034},
        {{comparator()->atom(), strAtom("2")}, 1034},
        {{comparator()->atom(), core->intToAtom(kDesc)}, 0},
        {{core->doubleToAtom(2.0)}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(raisedId([&] { sort(a, c.args); }), c.id);
    // A receiver that is not an object is returned as undefined.
    EXPECT_EQ(arrayClass()->genericSort(core->intToAtom(3), nullptr), undefinedAtom);
}

TEST_F(ArrayStaticsTest, ComparisonFunctionsOldAndNew) {
    CompatibilityFlags* flags = core->defaultCompatibilityFlags();
    // A function that says "b after a" with 0.5: equal for old content.
    auto half = [this](double a, double b) { return core->doubleToAtom(a < b ? -0.5 : (a > b ? 0.5 : 0)); };
    flags->initForVersion(4);
    ArrayObject* a = array({"3", "1", "2"});
    sort(a, {comparator(half)->atom()});
    EXPECT_EQ(show(a->atom()), "1,2,3");
    flags->initForVersion(3);
    a = array({"3", "1", "2"});
    sort(a, {comparator(half)->atom()});
    EXPECT_EQ(show(a->atom()), "3,1,2");
    // Descending with a function reverses it; the numeric bit is ignored.
    flags->initForVersion(4);
    a = array({"3", "10", "2"});
    sort(a, {comparator()->atom(), core->intToAtom(kDesc | kNum)});
    EXPECT_EQ(show(a->atom()), "10,3,2");
    // Integers 2^28 apart compare by wrapped atom words in the oldest content.
    flags->initForVersion(1);
    a = array({"268435455", "-268435456"});
    sortWith(a, kNum);
    EXPECT_EQ(show(a->atom()), "268435455,-268435456");
    flags->initForVersion(2);
    a = array({"268435455", "-268435456"});
    sortWith(a, kNum);
    EXPECT_EQ(show(a->atom()), "-268435456,268435455");
}

TEST_F(ArrayStaticsTest, ComparisonExceptionsPassThrough) {
    give(method(kPlain), [this](int32_t, Atom*) -> Atom { toplevel()->raiseRangeError(1125); });
    FunctionObject* fn = plainFunction(kPlain);
    held.scratch[7] = fn;
    ArrayObject* a = array({"3", "1", "2"});
    EXPECT_EQ(raisedId([&] { sort(a, {fn->atom()}); }), 1125);
    EXPECT_EQ(show(a->atom()), "3,1,2");
}

class SortOnTest : public ArrayStaticsTest {
protected:
    // Records {name, age} ("-" leaves a field out); the array of them.
    ArrayObject* people(const std::vector<std::pair<std::string, std::string>>& rows) {
        std::vector<Atom> items;
        for (const auto& [n, g] : rows) {
            if (n == "#") {
                items.push_back(core->intToAtom(std::stoi(g)));
                continue;
            }
            ScriptObject* o = objectClass()->newObject();
            if (n != "-") o->setPropertyByName(name("name"), strAtom(n.c_str()));
            if (g != "-") o->setPropertyByName(name("age"), value(g));
            items.push_back(o->atom());
        }
        return atomsArray(items, 0);
    }
    std::string names(Atom o) {
        ScriptObject* a = QvmCore::atomToScriptObject(o);
        std::string out;
        for (uint32_t i = 0, n = a->getLength(); i < n; i++) {
            if (i) out += ",";
            const Atom v = a->getPropertyByIndex(i);
            if (!atomIsObject(v)) {
                out += atomIsIntptr(v) ? "#" + std::to_string(atomGetInt(v)) : "u";
                continue;
            }
            const Atom n1 = read(v, "name");
            const Atom a1 = read(v, "age");
            out += (atomIsUndefined(n1) ? "-" : text(core->atomToString(n1))) + ":" +
                   (atomIsUndefined(a1) ? "-" : text(core->atomToString(a1)));
        }
        return out;
    }
    Atom keys(const std::vector<const char*>& list) {
        std::vector<Atom> items;
        for (const char* k : list) items.push_back(strAtom(k));
        return atomsArray(items, 1)->atom();
    }
    Atom opts(const std::vector<int32_t>& list) {
        std::vector<Atom> items;
        for (int32_t k : list) items.push_back(core->intToAtom(k));
        return atomsArray(items, 2)->atom();
    }
};

TEST_F(SortOnTest, OneKey) {
    ArrayObject* a = people({{"bob", "30"}, {"al", "4"}, {"Cy", "100"}});
    arrayClass()->genericSortOn(a->atom(), strAtom("name"), core->intToAtom(0));
    EXPECT_EQ(names(a->atom()), "Cy:100,al:4,bob:30");
    arrayClass()->genericSortOn(a->atom(), strAtom("name"), core->intToAtom(kCase | kDesc));
    EXPECT_EQ(names(a->atom()), "Cy:100,bob:30,al:4");
    arrayClass()->genericSortOn(a->atom(), strAtom("age"), core->intToAtom(kNum));
    EXPECT_EQ(names(a->atom()), "al:4,bob:30,Cy:100");
    arrayClass()->genericSortOn(a->atom(), strAtom("age"), core->intToAtom(0));
    EXPECT_EQ(names(a->atom()), "Cy:100,bob:30,al:4");
    const Atom indexed =
        arrayClass()->genericSortOn(a->atom(), strAtom("age"), core->intToAtom(kNum | kIndexed));
    EXPECT_EQ(show(indexed), "2,1,0");
    // Elements that are not objects go after the objects.
    ArrayObject* b = people({{"#", "7"}, {"bob", "1"}, {"#", "8"}, {"al", "2"}});
    arrayClass()->genericSortOn(b->atom(), strAtom("name"), core->intToAtom(0));
    const std::string s = names(b->atom());
    EXPECT_EQ(s.substr(0, 13), "al:2,bob:1,#7") << s;
    EXPECT_EQ(arrayClass()->genericSortOn(b->atom(), strAtom("name"), core->intToAtom(kUnique)),
              core->intToAtom(0));
}

TEST_F(SortOnTest, SeveralKeys) {
    ArrayObject* a = people({{"b", "2"}, {"a", "2"}, {"c", "1"}, {"a", "1"}});
    arrayClass()->genericSortOn(a->atom(), keys({"age", "name"}), core->intToAtom(0));
    EXPECT_EQ(names(a->atom()), "a:1,c:1,a:2,b:2");
    arrayClass()->genericSortOn(a->atom(), keys({"name", "age"}), opts({0, kNum | kDesc}));
    EXPECT_EQ(names(a->atom()), "a:2,a:1,b:2,c:1");
    // An options array of another length: every key at 0.
    arrayClass()->genericSortOn(a->atom(), keys({"age", "name"}), opts({kDesc}));
    EXPECT_EQ(names(a->atom()), "a:1,c:1,a:2,b:2");
    // One options value for every key.
    arrayClass()->genericSortOn(a->atom(), keys({"age", "name"}), core->intToAtom(kDesc));
    EXPECT_EQ(names(a->atom()), "b:2,a:2,c:1,a:1");
    // Missing fields: the object with the field comes first.
    ArrayObject* b = people({{"-", "1"}, {"x", "1"}, {"a", "-"}});
    arrayClass()->genericSortOn(b->atom(), keys({"name", "age"}), core->intToAtom(0));
    EXPECT_EQ(names(b->atom()), "a:-,x:1,-:1");
    EXPECT_EQ(arrayClass()->genericSortOn(b->atom(), keys({"age"}), core->intToAtom(kUnique)),
              core->intToAtom(0));
}

// An array-like object: a plain object with a length property.
class GenericTest : public ArrayStaticsTest {
protected:
    ScriptObject* like(const std::vector<std::string>& items) {
        ScriptObject* o = objectClass()->newObject();
        held.scratch[3] = o;
        for (uint32_t i = 0; i < items.size(); i++)
            if (items[i] != "_") o->setPropertyByIndex(i, value(items[i]));
        o->setLength(uint32_t(items.size()));
        return o;
    }
    Atom args(const std::vector<std::string>& items) { return array(items, 4)->atom(); }
    ArrayObject* argsArray(const std::vector<std::string>& items) { return array(items, 4); }
};

TEST_F(GenericTest, PopShiftReverseUnshiftOnBoth) {
    for (int generic = 0; generic < 2; generic++) {
        auto make = [&](const std::vector<std::string>& items) {
            return generic ? like(items)->atom() : array(items, 3)->atom();
        };
        Atom o = make({"1", "2", "3"});
        EXPECT_EQ(core->atomToNumber(arrayClass()->genericPop(o)), 3);
        EXPECT_EQ(show(o), "1,2");
        EXPECT_EQ(core->atomToNumber(arrayClass()->genericShift(o)), 1);
        EXPECT_EQ(show(o), "2");
        EXPECT_EQ(arrayClass()->genericUnshift(o, argsArray({"a", "b"})), 3u);
        EXPECT_EQ(show(o), "a,b,2");
        EXPECT_EQ(arrayClass()->genericReverse(o), o);
        EXPECT_EQ(show(o), "2,b,a");
        o = make({});
        EXPECT_EQ(arrayClass()->genericPop(o), undefinedAtom);
        EXPECT_EQ(arrayClass()->genericShift(o), undefinedAtom);
        o = make({"1", "_", "3", "4"});
        arrayClass()->genericReverse(o);
        EXPECT_EQ(show(o), generic ? "4,3,u,1" : "4,3,_,1");
    }
    EXPECT_EQ(arrayClass()->genericPop(core->intToAtom(1)), undefinedAtom);
    EXPECT_EQ(arrayClass()->genericReverse(core->intToAtom(1)), core->intToAtom(1));
    EXPECT_EQ(arrayClass()->genericUnshift(undefinedAtom, argsArray({"a"})), 0u);
}

TEST_F(GenericTest, SliceSpliceConcat) {
    ArrayObject* five = array({"0", "1", "2", "3", "4"}, 3);
    EXPECT_EQ(show(arrayClass()->genericSlice(five->atom(), -2, 4294967295.0)->atom()), "3,4");
    EXPECT_EQ(show(arrayClass()->genericSlice(five->atom(), 3, 1)->atom()), "");
    EXPECT_EQ(show(arrayClass()->genericSlice(five->atom(), NAN, 2)->atom()), "0,1");
    EXPECT_EQ(show(arrayClass()->genericSlice(like({"a", "_", "c"})->atom(), 0, 9)->atom()), "a,u,c");
    EXPECT_EQ(arrayClass()->genericSlice(nullObjectAtom, 0, 1), nullptr);

    struct Row {
        std::vector<std::string> args;
        std::string removed, after;
    };
    const Row rows[] = {
        {{"2"}, "2,3,4", "0,1"},
        {{"1", "-1"}, "", "0,1,2,3,4"},
        {{"1", "2"}, "1,2", "0,3,4"},
        {{"-2", "1", "x", "y"}, "3", "0,1,2,x,y,4"},
        {{"1", "0", "x"}, "", "0,x,1,2,3,4"},
        {{"4", "9"}, "4", "0,1,2,3"},
        {{"1.9", "1.2"}, "1", "0,2,3,4"},
    };
    for (int generic = 0; generic < 2; generic++) {
        for (const Row& r : rows) {
            const std::vector<std::string> items = {"0", "1", "2", "3", "4"};
            const Atom o = generic ? like(items)->atom() : array(items, 3)->atom();
            ArrayObject* removed = arrayClass()->genericSplice(o, argsArray(r.args));
            ASSERT_NE(removed, nullptr);
            EXPECT_EQ(show(removed->atom()), r.removed) << r.args[0] << " generic " << generic;
            EXPECT_EQ(show(o), r.after) << r.args[0] << " generic " << generic;
        }
    }
    EXPECT_EQ(arrayClass()->genericSplice(five->atom(), argsArray({})), nullptr);

    ArrayObject* ab = array({"a", "b"}, 5);
    ArrayObject* c = arrayClass()->genericConcat(ab->atom(), argsArray({"c"}));
    EXPECT_EQ(show(c->atom()), "a,b,c");
    ArrayObject* list = newArray();
    held.scratch[4] = list;
    list->setPropertyByIndex(0, ab->atom());
    list->setPropertyByIndex(1, core->intToAtom(7));
    list->setPropertyByIndex(2, like({"z"})->atom());
    ArrayObject* d = arrayClass()->genericConcat(like({"q", "r"})->atom(), list);
    // A plain receiver contributes nothing; a plain argument is one element.
    EXPECT_EQ(d->getLength(), 4u);
    EXPECT_EQ(show(arrayClass()->genericSlice(d->atom(), 0, 3)->atom()), "a,b,7");
    EXPECT_TRUE(atomIsObject(d->getPropertyByIndex(3)));
}

TEST_F(GenericTest, IndexOfAndLastIndexOf) {
    ScriptObject* o = like({"1", "'1'", "2", "1"});
    struct Row {
        const char* x;
        int32_t from, first, last;
    };
    const Row rows[] = {
        {"1", 0, 0, 0},    {"1", 1, 3, 0},   {"'1'", 0, 1, -1}, {"1", -1, 3, 3},   {"1", -100, 0, 0},
        {"1", 100, -1, 3}, {"3", 0, -1, -1}, {"2", 2, 2, 2},    {"'1'", 3, -1, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(arrayClass()->genericIndexOf(o->atom(), value(r.x), r.from), r.first)
            << r.x << " " << r.from;
        EXPECT_EQ(arrayClass()->genericLastIndexOf(o->atom(), value(r.x), r.from), r.last)
            << r.x << " " << r.from;
    }
    EXPECT_EQ(arrayClass()->genericLastIndexOf(o->atom(), value("1"), 2147483647), 3);
    EXPECT_EQ(arrayClass()->genericIndexOf(undefinedAtom, value("1"), 0), -1);
}

TEST_F(GenericTest, Callbacks) {
    // The callback says true for values above 1 and records its arguments.
    std::string calls;
    give(method(kPlain), [&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 3);
        const double v = core->atomToNumber(argv[1]);
        calls += std::to_string(int(v)) + "@" + std::to_string(int(core->atomToNumber(argv[2]))) + " ";
        return v > 1 ? trueAtom : core->intToAtom(1);
    });
    FunctionObject* fn = plainFunction(kPlain);
    held.scratch[7] = fn;
    ScriptObject* o = like({"1", "2", "3"});
    EXPECT_FALSE(arrayClass()->genericEvery(o->atom(), fn, nullObjectAtom));
    EXPECT_EQ(calls, "1@0 ");
    calls.clear();
    EXPECT_TRUE(arrayClass()->genericSome(o->atom(), fn, nullObjectAtom));
    EXPECT_EQ(calls, "1@0 2@1 ");
    EXPECT_EQ(show(arrayClass()->genericFilter(o->atom(), fn, nullObjectAtom)->atom()), "2,3");
    calls.clear();
    arrayClass()->genericForEach(o->atom(), fn, nullObjectAtom);
    EXPECT_EQ(calls, "1@0 2@1 3@2 ");
    EXPECT_EQ(show(arrayClass()->genericMap(o->atom(), fn, nullObjectAtom)->atom()), "1,true,true");
    // Without a callback or an object.
    EXPECT_TRUE(arrayClass()->genericEvery(o->atom(), nullptr, nullObjectAtom));
    EXPECT_FALSE(arrayClass()->genericSome(undefinedAtom, fn, nullObjectAtom));
    EXPECT_EQ(arrayClass()->genericFilter(o->atom(), nullptr, nullObjectAtom)->getLength(), 0u);
    EXPECT_EQ(arrayClass()->genericMap(undefinedAtom, fn, nullObjectAtom)->getLength(), 0u);

    // A method of a class takes no this object, undefined included; map
    // does not check.
    give(method(kWho), [](int32_t, Atom*) { return trueAtom; });
    ScriptObject* pt = instance(kPtClass);
    held.scratch[5] = pt;
    ScriptObject* closure = QvmCore::atomToScriptObject(read(pt->atom(), "who"));
    held.scratch[6] = closure;
    for (Atom self : {undefinedAtom, pt->atom()}) {
        EXPECT_EQ(raisedId([&] { arrayClass()->genericEvery(o->atom(), closure, self); }), 1510);
        EXPECT_EQ(raisedId([&] { arrayClass()->genericSome(o->atom(), closure, self); }), 1510);
        EXPECT_EQ(raisedId([&] { arrayClass()->genericFilter(o->atom(), closure, self); }), 1510);
        EXPECT_EQ(raisedId([&] { arrayClass()->genericForEach(o->atom(), closure, self); }), 1510);
        EXPECT_EQ(raisedId([&] { arrayClass()->genericMap(o->atom(), closure, self); }), 0);
    }
    EXPECT_TRUE(arrayClass()->genericEvery(o->atom(), closure, nullObjectAtom));
}

} // namespace
} // namespace qvmplus::classes_test
