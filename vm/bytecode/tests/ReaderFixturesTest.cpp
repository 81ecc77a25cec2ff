// Every reader fixture of the assembler (one block per error row, headed
// "; expect ID") read by the VM's reader over a small class library: the
// error id, its arguments where they are fixed, and nothing registered after
// a failed read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"

namespace qvmplus {
namespace {

// Arguments of the fixtures whose messages carry fixed values.
const std::map<std::string, std::vector<std::string>> kExpectedArgs = {
    {"version-46-15", {"46", "15"}},
    {"short-block", {}},
    {"string-ends-at-last-byte", {}},
    {"trait-kind-5", {"5"}},
    {"trait-kind-7", {"7"}},
    {"native-body", {"?()"}},
    {"class-trait-before-definition", {"1"}},
    {"class-trait-range", {"4", "0"}},
    {"iinit-range", {"99", "2"}},
    {"extends-final", {"A"}},
    {"extends-interface", {"A", "I"}},
    {"implements-class", {"A", "Object"}},
    {"implements-nothing", {"A", "*"}},
    {"initializer-twice", {"?()", "A"}},
    {"base-not-found", {"nowhere.Missing"}},
    {"trait-name-zero", {"0", "1"}},
    {"namespace-kind", {"1"}},
    {"multiname-kind", {"1"}},
    {"nsset-member-zero", {}},
};

struct Fixture {
    std::string name, expect;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> nativeMethods;
};

std::vector<Fixture> loadFixtures() {
    std::vector<Fixture> out;
    for (const auto& entry : std::filesystem::directory_iterator(QASM_READER_FIXTURES)) {
        if (entry.path().extension() != ".qasm") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::istringstream first(text.str().substr(0, text.str().find('\n')));
        std::string semicolon, expect;
        Fixture f;
        first >> semicolon >> expect >> f.expect;
        f.name = entry.path().stem().string();
        f.bytes = qasm::Assembler::assemble(text.str(), entry.path().string());
        // Native methods get records, except where the fixture is about their absence.
        if (f.name != "native-method-in-loaded-code") {
            try {
                qbc::Block block = qasm::Assembler::assembleBlock(text.str());
                for (uint32_t i = 0; i < block.methods.size(); i++)
                    if (block.methods[i].flags & 0x20) f.nativeMethods.push_back(i);
            } catch (const std::exception&) {
                // Raw fixtures carry no native methods.
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

TEST(ReaderFixtures, EachFixtureGivesItsErrorAndLeavesNothingRegistered) {
    std::vector<Fixture> fixtures = loadFixtures();
    ASSERT_GT(fixtures.size(), 50u);
    testing::LoadedLibrary lib;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        Domain* domain = Domain::create(&lib.core, lib.builtinDomain);
        AotBlockInfo info;
        testing::NativeBinding native(&info, f.nativeMethods);
        BlockNativeInfo& binding = native.binding;
        const std::vector<PoolObject*> poolsBefore = lib.core.livePools();
        // Pools the collector took since may be gone; none but the read's is new.
        auto newPools = [&] {
            std::vector<PoolObject*> added;
            for (PoolObject* p : lib.core.livePools())
                if (std::find(poolsBefore.begin(), poolsBefore.end(), p) == poolsBefore.end())
                    added.push_back(p);
            return added;
        };
        const int32_t methodsBefore = lib.core.methodCount;
        try {
            auto pool = QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(f.bytes.data(), f.bytes.size()),
                                             nullptr, domain, &binding, 10);
            EXPECT_EQ(f.expect, "ok") << "read without error";
            EXPECT_EQ(newPools(), std::vector<PoolObject*>{pool});
            EXPECT_EQ(pool->methodIdBase, methodsBefore);
        } catch (const VerifyError& e) {
            EXPECT_EQ(std::to_string(e.id()), f.expect) << e.what();
            auto args = kExpectedArgs.find(f.name);
            if (args != kExpectedArgs.end()) {
                EXPECT_EQ(e.args(), args->second) << e.what();
            }
            EXPECT_TRUE(domain->table().empty());
            EXPECT_TRUE(newPools().empty());
            EXPECT_EQ(lib.core.methodCount, methodsBefore);
        }
    }
}

} // namespace
} // namespace qvmplus
