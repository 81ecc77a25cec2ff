// Reads requests for the core library's global functions line by line from
// stdin and writes one result line each, for the differential test against
// the reference engine. Texts are UTF-16 units, four hex digits each ("~"
// for the empty text); a coding that fails answers "ERR".
//   D units c cur      decodeURI (c 0) or decodeURIComponent (c 1); cur 1:
//                      the current forms (compatibility switch 15 set)
//   E units c cur      encodeURI or encodeURIComponent
//   X units            escape
//   U units            unescape
//   I units radix      parseInt, as the bits of the double
//   F units            parseFloat, as the bits of the double
//   T bits             isNaN and isFinite of the double: two digits 0/1
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/tests/OracleWire.h"
#include "vm/runtime/GlobalFunctions.h"

using namespace qvmplus;
using namespace qvmplus::oracle;

namespace {

std::string encodeUnits(const String* s) {
    return s ? unitsOf(s) : "ERR";
}

} // namespace

int main() {
    std::ios::sync_with_stdio(false);
    HXgc::GCHeapConfig heapConfig;
    HXgc::GCHeap::init(heapConfig);
    int status = 0;
    {
        HXgc::HeapEnterFrame frame;
        HXgc::GCConfig config;
        HXgc::GC gc(HXgc::GCHeap::instance(), config);
        HXgc::GCAutoEnter scope(&gc);
        StringCore core(&gc);
        core.initSharedStrings();

        std::string line, out;
        while (std::getline(std::cin, line)) {
            std::istringstream fields(line);
            std::string op, text;
            fields >> op >> text;
            String* s = nullptr;
            if (op != "T") {
                std::u16string units = decodeUnits(text);
                s = String::fromUTF16(&core, units.data(), int32_t(units.size()), String::kAuto, false,
                                      false);
            }
            int a = 0, b = 0;
            fields >> a >> b;
            if (op == "D") {
                out += encodeUnits(GlobalFunctions::decodeUriText(&core, s, a != 0, b != 0));
            } else if (op == "E") {
                out += encodeUnits(GlobalFunctions::encodeUriText(&core, s, a != 0, b != 0));
            } else if (op == "X") {
                out += encodeUnits(GlobalFunctions::escape(&core, s));
            } else if (op == "U") {
                out += encodeUnits(GlobalFunctions::unescape(&core, s));
            } else if (op == "I") {
                out += bitsOf(GlobalFunctions::parseInt(s, a));
            } else if (op == "F") {
                out += bitsOf(GlobalFunctions::parseFloat(s));
            } else if (op == "T") {
                uint64_t bits = std::strtoull(text.c_str(), nullptr, 16);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                out += GlobalFunctions::isNaN(d) ? '1' : '0';
                out += GlobalFunctions::isFinite(d) ? '1' : '0';
            } else {
                std::cerr << "bad request: " << line << "\n";
                status = 2;
                break;
            }
            out += '\n';
            if (out.size() > (1u << 16)) {
                std::cout << out;
                out.clear();
                gc.collect(true, true);
            }
        }
        std::cout << out;
    }
    HXgc::GCHeap::destroy();
    return status;
}
