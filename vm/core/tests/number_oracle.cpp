// Reads conversion requests line by line from stdin and writes one result
// line each, for the differential test against the reference engine:
//   S bits             shortest text of the double with these IEEE bits (hex)
//   M bits mode prec   text in mode 1, 2 or 3
//   R bits radix       integer part in a radix
//   N units            String to Number (units: UTF-16, four hex digits each, "~" empty)
//   F units            lenient decimal parse (parseFloat)
//   I units radix      lenient integer parse (parseInt)
// Parse results are written as the hex bits of the double. Texts that fit in
// 8 bits are parsed both as 8-bit and as 16-bit units; a disagreement is
// reported as "MISMATCH".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "vm/core/NumberUtils.h"
#include "vm/core/tests/OracleWire.h"

using qvmplus::NumberUtils;
using namespace qvmplus::oracle;

namespace {

bool narrow(const std::u16string& units, std::string* out) {
    for (char16_t u : units) {
        if (u > 0xFF) return false;
        out->push_back(static_cast<char>(u));
    }
    return true;
}

template <typename Parse>
std::string parseBoth(const std::u16string& units, Parse parse) {
    double wide = parse(std::u16string_view(units));
    std::string latin1;
    if (narrow(units, &latin1)) {
        double narrowResult = parse(std::string_view(latin1));
        if (bitsOf(narrowResult) != bitsOf(wide)) return "MISMATCH";
    }
    return bitsOf(wide);
}

} // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    std::string out;
    char buffer[NumberUtils::kRadixBufferSize];
    while (std::getline(std::cin, line)) {
        char op = line.empty() ? 0 : line[0];
        size_t a = line.find(' ');
        std::string rest = a == std::string::npos ? "" : line.substr(a + 1);
        std::string first = rest.substr(0, rest.find(' '));
        std::string tail = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
        switch (op) {
        case 'S':
            NumberUtils::doubleToChars(fromBits(first), 0, 15, buffer);
            out += buffer;
            break;
        case 'M': {
            int mode = 0, precision = 0;
            std::sscanf(tail.c_str(), "%d %d", &mode, &precision);
            NumberUtils::doubleToChars(fromBits(first), mode, precision, buffer);
            out += buffer;
            break;
        }
        case 'R':
            NumberUtils::doubleToRadixChars(fromBits(first), std::atoi(tail.c_str()), buffer);
            out += buffer;
            break;
        case 'N':
            out += parseBoth(decodeUnits(first), [](auto text) { return NumberUtils::toNumber(text); });
            break;
        case 'F':
            out += parseBoth(decodeUnits(first), [](auto text) {
                double value;
                return NumberUtils::stringToDouble(text, &value, false) ? value : NAN;
            });
            break;
        case 'I': {
            int radix = std::atoi(tail.c_str());
            out += parseBoth(decodeUnits(first),
                             [radix](auto text) { return NumberUtils::parseIntegral(text, radix, false); });
            break;
        }
        default:
            out += "BAD REQUEST";
        }
        out += '\n';
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
