// Answers the differential test's requests (dates.mjs) with the engine's Date
// arithmetic and Math statics, one answer line per request line. Doubles
// travel as the hex of their bits, texts as themselves (dates) or as hex
// code units (parser input).
//   f T            the 18 fields of T, then its seven text forms, '|'-separated
//   m U Y M D h m s ms   makeDateFromFields (U: 1 for UTC)
//   s T F V...     the setter F (1..7, negative for UTC) with values V on T
//   p UNITS        parseDateString
//   M NAME X [Y]   a Math static
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vm/classes/DateTime.h"
#include "vm/classes/MathClass.h"

namespace {

using namespace qvmplus;

double fromBits(const std::string& hex) {
    return std::bit_cast<double>(uint64_t(std::stoull(hex, nullptr, 16)));
}

std::string bits(double d) {
    if (d != d) return "7ff8000000000000";
    char out[20];
    std::snprintf(out, sizeof out, "%016" PRIx64, std::bit_cast<uint64_t>(d));
    return out;
}

std::string ascii(const char16_t* units, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; i++) s += char(units[i]);
    return s;
}

double math(const std::string& name, double x, double y) {
    if (name == "abs") return MathClass::abs(x);
    if (name == "acos") return MathClass::acos(x);
    if (name == "asin") return MathClass::asin(x);
    if (name == "atan") return MathClass::atan(x);
    if (name == "ceil") return MathClass::ceil(x);
    if (name == "cos") return MathClass::cos(x);
    if (name == "exp") return MathClass::exp(x);
    if (name == "floor") return MathClass::floor(x);
    if (name == "log") return MathClass::log(x);
    if (name == "round") return MathClass::round(x);
    if (name == "sin") return MathClass::sin(x);
    if (name == "sqrt") return MathClass::sqrt(x);
    if (name == "tan") return MathClass::tan(x);
    if (name == "atan2") return MathClass::atan2(x, y);
    if (name == "pow") return MathClass::pow(x, y);
    return NAN;
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        if (op == "f") {
            std::string t;
            in >> t;
            const double v = fromBits(t);
            std::string out;
            for (int32_t i = 0; i < 18; i++) out += bits(getDateField(v, i)) + "|";
            char16_t units[kDateTextCapacity];
            for (int32_t form = 0; form < 7; form++) {
                out += ascii(units, formatDateText(v, form, units));
                if (form < 6) out += "|";
            }
            std::cout << out << '\n';
        } else if (op == "m") {
            int utc;
            std::string f[7];
            in >> utc;
            for (auto& s : f) in >> s;
            double t;
            makeDateFromFields(&t, fromBits(f[0]), fromBits(f[1]), fromBits(f[2]), fromBits(f[3]),
                               fromBits(f[4]), fromBits(f[5]), fromBits(f[6]), utc != 0);
            std::cout << bits(t) << '\n';
        } else if (op == "s") {
            std::string t, v;
            int32_t field;
            in >> t >> field;
            std::vector<double> values;
            while (in >> v) values.push_back(fromBits(v));
            std::cout << bits(setDateFields(fromBits(t), field, values.data(), int32_t(values.size())))
                      << '\n';
        } else if (op == "p") {
            std::string hex;
            in >> hex;
            std::u16string s;
            if (hex != "~")
                for (size_t i = 0; i + 4 <= hex.size(); i += 4)
                    s += char16_t(std::stoul(hex.substr(i, 4), nullptr, 16));
            std::cout << bits(parseDateString(s)) << '\n';
        } else if (op == "M") {
            std::string name, x, y = "0";
            in >> name >> x >> y;
            std::cout << bits(math(name, fromBits(x), fromBits(y))) << '\n';
        } else {
            std::cout << "?\n";
        }
    }
    return 0;
}
