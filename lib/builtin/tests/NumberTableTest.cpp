// The number formatting methods called from QL3 (ql3/NumberTable.ql) over a
// generated table of values: every text must be the VM's own conversion of
// the value. With NUMBER_TABLE_ROWS set to a file name the rows are also
// written there, one JSON object a line, for differential/numbers.mjs to
// compare with the reference engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "builtin_number_table.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/core/NumberUtils.h"

namespace qvmplus {
namespace {

// The conversion a row's method stands for: its mode (0 for toString in
// radix 10, -1 for another radix).
int32_t modeOf(const std::string& method) {
    const std::string m = method.substr(method.find('.') + 1);
    if (m == "toFixed") return NumberUtils::DTOSTR_FIXED;
    if (m == "toPrecision") return NumberUtils::DTOSTR_PRECISION;
    if (m == "toExponential") return NumberUtils::DTOSTR_EXPONENTIAL;
    return 0;
}

std::string conversion(double x, int32_t mode, int32_t argument) {
    char buffer[NumberUtils::kRadixBufferSize];
    int32_t length;
    if (mode == 0 && argument != 10 && std::isfinite(x))
        length = NumberUtils::doubleToRadixChars(x, argument, buffer);
    else
        length = NumberUtils::doubleToChars(x, mode, mode == 0 ? 15 : argument, buffer);
    return length < 0 ? std::string("(no conversion)") : std::string(buffer, size_t(length));
}

class NumberTableTest : public BootTest {};

TEST_F(NumberTableTest, EveryTextIsTheConversionOfItsValue) {
    core->aotBlocks.push_back(&aot::builtin_number_table::blockInfo);
    Domain* domain = Domain::create(core, core->builtinDomain);
    ASSERT_EQ(errorOf([&] {
                  BuiltinCore::loadAndRun(core, toplevel(), aot::builtin_number_table::blockReference,
                                          AotBlockReference::kSize, domain);
              }),
              0)
        << message();
    DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
    ASSERT_NE(env, nullptr);
    const Multiname m = name("rows");
    ScriptEnv* script = DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m);
    ASSERT_NE(script, nullptr);
    const Atom rows = read(script->global()->atom(), m);
    const int32_t count = core->atomToInt32(read(rows, name("length")));
    ASSERT_GT(count, 5000);

    std::ofstream dump;
    if (const char* file = std::getenv("NUMBER_TABLE_ROWS")) dump.open(file);
    int32_t mismatches = 0;
    for (int32_t i = 0; i < count; i++) {
        const Atom row = read(rows, name(std::to_string(i).c_str()));
        const double x = core->atomToNumber(read(row, name("0")));
        const std::string method = text(read(row, name("1")));
        const int32_t argument = core->atomToInt32(read(row, name("2")));
        const std::string got = text(read(row, name("3")));
        const int32_t mode = modeOf(method);
        const std::string want = conversion(x, mode, argument);
        if (got != want && ++mismatches <= 20)
            ADD_FAILURE() << method << "(" << argument << ") of " << std::hexfloat << x << ": got " << got
                          << ", the conversion gives " << want;
        if (dump.is_open()) {
            uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
            dump << "{\"method\":\"" << method << "\",\"bits\":\"" << hex << "\",\"mode\":" << mode
                 << ",\"argument\":" << argument << ",\"text\":\"" << got << "\"}\n";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace qvmplus
