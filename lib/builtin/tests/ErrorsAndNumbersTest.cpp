// The error classes and the primitive classes run through the real builtin
// block: an application runs a table of cases and the test compares its
// lines with the expected ones.
#include <map>
#include <sstream>
#include <string>

#include "builtin_errors_app.h"
#include "builtin_numbers_app.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"

namespace qvmplus {
namespace {

class ErrorsAndNumbersTest : public BootTest {
protected:
    // Runs the applications and answers their lines by label.
    std::map<std::string, std::string> run() {
        std::map<std::string, std::string> lines;
        core->aotBlocks.push_back(&aot::builtin_errors_app::blockInfo);
        core->aotBlocks.push_back(&aot::builtin_numbers_app::blockInfo);
        // Each ends in an uncaught error raised by the VM: an instance of
        // its class with its message and id.
        runInto(lines, aot::builtin_errors_app::blockReference, 1009, "TypeError: Error #1009");
        runInto(lines, aot::builtin_numbers_app::blockReference, 1003, "RangeError: Error #1003");
        return lines;
    }
    void runInto(std::map<std::string, std::string>& lines, const uint8_t* reference, int32_t lastId,
                 const char* lastText) {
        Domain* domain = Domain::create(core, core->builtinDomain);
        const int32_t id = errorOf(
            [&] { BuiltinCore::loadAndRun(core, toplevel(), reference, AotBlockReference::kSize, domain); });
        EXPECT_EQ(id, lastId) << message();
        EXPECT_EQ(message(), lastText);
        const Atom thrown = core->currentException->atom();
        EXPECT_EQ(core->atomToInt32(read(thrown, name("errorID"))), lastId);
        const Atom cls = toplevel()
                             ->builtinClasses()
                             ->classAt(id == 1009 ? Toplevel::kClassTypeError : Toplevel::kClassRangeError)
                             ->atom();
        EXPECT_EQ(read(thrown, name("constructor")), cls);
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        if (!env) return;
        const Multiname m = name("out");
        ScriptEnv* script = DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m);
        if (!script || !script->global()) return;
        std::istringstream in(text(read(script->global()->atom(), m)));
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) lines[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
};

TEST_F(ErrorsAndNumbersTest, EveryCaseGivesItsExpectedLine) {
    const std::map<std::string, std::string> lines = run();
    const std::pair<const char*, const char*> expected[] = {
        {"errorNoArgs", "Error"},
        {"errorNull", "Error: null"},
        {"typeIdString", "7"},
        {"typeIdNone", "0"},
        {"unnamed", "true"},
        {"ioName", "Error|Error: m|IOError"},
        {"eofName", "Error|EOFError|true"},
        {"rangeName", "RangeError"},
        {"lengths", "1|1|false"},
        {"callAsFunction", "true|3"},
        {"hex", "ff"},
        {"dec", "255"},
        {"nanRadix", "NaN|Infinity|-Infinity"},
        {"fixed", "1.00|0|123.45600000000000306954"},
        {"exp", "1.23e+5|0.00000000000000000000e+0"},
        {"prec", "123.5|1.00000000000000000000"},
        {"precUndef", "1.5|1.5"},
        {"intMethods", "-111|10.0|ee6b2800"},
        {"minValue", "true"},
        {"constants", "-2147483648|4294967295|3.141592653589793"},
        {"statics", "2|8|2"},
        {"random", "true"},
        {"onPrototype", "false|false|0|0|0|0"},
        {"uintLoose", "-1.5"},
        {"anyThis", "12.0|1.2e+1|12.0"},
        {"oneFunction", "true|true|true|false"},
        {"boolValues", "true|false|true"},
        {"warm", "Error 1 w"},
    };
    for (const auto& [label, value] : expected) {
        const auto it = lines.find(label);
        if (it == lines.end()) {
            ADD_FAILURE() << label << " gave no line";
            continue;
        }
        EXPECT_EQ(it->second, value) << label;
    }
}

} // namespace
} // namespace qvmplus
