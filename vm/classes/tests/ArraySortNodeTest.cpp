// Sorting random tables under every combination of the options that mean
// what JavaScript's sort does, and with a comparison function, checked by
// Node.js (differential/array_sort.mjs). The sort is not stable, so Node
// compares the sequences of sort keys, and checks that the elements are a
// permutation of the input; indexed results are checked through the input.
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "vm/classes/tests/ArraySupport.h"

namespace qvmplus::classes_test {
namespace {

class ArraySortNode : public ArrayStaticsTest {
protected:
    std::string json(Atom v) {
        if (atomIsUndefined(v)) return "{\"u\":1}";
        if (atomIsNumber(v)) {
            std::ostringstream s;
            s.precision(17);
            s << core->atomToNumber(v);
            return s.str();
        }
        return "\"" + text(core->atomToString(v)) + "\"";
    }
    std::string jsonArray(Atom o) {
        ScriptObject* a = QvmCore::atomToScriptObject(o);
        std::string out = "[";
        for (uint32_t i = 0, n = a->getLength(); i < n; i++)
            out += (i ? "," : "") + json(a->getPropertyByIndex(i));
        return out + "]";
    }
};

TEST_F(ArraySortNode, AgreesWithNode) {
    std::mt19937 rng(20261217);
    const char* words[] = {"apple", "Apple", "b",  "B", "banana", "10", "9",
                           "-3",    "ab",    "aB", "",  "Zed",    "zed"};
    const std::string path = ::testing::TempDir() + "array_sort_cases-" + std::to_string(getpid()) + ".jsonl";
    std::ofstream out(path);
    int cases = 0;
    for (int round = 0; round < 40; round++) {
        for (int32_t options : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 18, 20, 24, 26, -1}) {
            const bool fn = options == -1;
            const bool numeric = fn || (options & 16);
            const uint32_t n = uint32_t(rng() % (round < 5 ? 4 : 60));
            // Each item goes into the array as it is made: a collection
            // would free strings held only by a C++ vector.
            ArrayObject* a = atomsArray({}, 0);
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t kind = rng() % (numeric ? 4 : 6);
                if (kind == 0) a->setPropertyByIndex(i, core->intToAtom(int32_t(rng() % 40) - 20));
                if (kind == 1)
                    a->setPropertyByIndex(i, core->doubleToAtom(double(int32_t(rng() % 80) - 40) / 4));
                if (kind == 2)
                    a->setPropertyByIndex(i,
                                          core->doubleToAtom(double(rng() % 4) * 300000000.0 - 600000000.0));
                if (kind == 3)
                    a->setPropertyByIndex(i, numeric
                                                 ? core->intToAtom(int32_t(rng() % 3))
                                                 : strAtom(words[rng() % (sizeof words / sizeof *words)]));
                if (kind == 4)
                    a->setPropertyByIndex(i, strAtom(words[rng() % (sizeof words / sizeof *words)]));
                if (kind == 5) a->setPropertyByIndex(i, undefinedAtom);
            }
            const std::string input = jsonArray(a->atom());
            const Atom r = fn ? sort(a, {comparator()->atom()}) : sortWith(a, options);
            std::string result;
            if (atomIsIntptr(r))
                result = std::to_string(atomGetInt(r));
            else
                result = jsonArray(r);
            out << "{\"options\":" << options << ",\"input\":" << input << ",\"result\":" << result
                << ",\"after\":" << jsonArray(a->atom()) << "}\n";
            cases++;
        }
    }
    out.close();
    const std::string script = std::string(NIMBRA_SORT_ORACLE) + " " + path;
    FILE* p = popen(("node " + script + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string report;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) report += buffer;
    const int status = pclose(p);
    std::remove(path.c_str());
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("checked " + std::to_string(cases)), std::string::npos) << report;
}

} // namespace
} // namespace qvmplus::classes_test
