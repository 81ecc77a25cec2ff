#include "SampleBlocks.h"
#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qbc;
using namespace qbc::testing;
using namespace qvmplus;

namespace {

// A malformed block, made from the minimal block by a change to its model.
struct Case {
    const char* name;
    std::function<void(Block&)> change;
    int id;
    ReadOptions options = {};
};

Trait classTrait(Block& b, uint32_t index) {
    PoolBuilder p(b);
    Trait t;
    t.name = p.qname("", "C" + std::to_string(index));
    t.kind = TraitKind::Class;
    t.index = index;
    return t;
}

// Adds an empty class whose iinit and cinit are new methods.
void addClass(Block& b, const char* name, uint8_t flags = 0) {
    PoolBuilder p(b);
    Instance in;
    in.name = p.qname("", name);
    in.flags = flags;
    in.iinit = uint32_t(b.methods.size());
    b.methods.push_back({});
    b.instances.push_back(in);
    b.classes.push_back(Class{uint32_t(b.methods.size()), {}});
    b.methods.push_back({});
}

Multiname mn(uint8_t kind) {
    Multiname m;
    m.kind = kind;
    return m;
}

const Case kCases[] = {
    {"pool count beyond the bytes left", [](Block& b) { b.overrides.ints = 200; }, 1107},
    {"namespace of unknown kind",
     [](Block& b) {
         b.namespaces.push_back({0x42, 0});
     },
     1033},
    {"namespace name out of range",
     [](Block& b) {
         b.namespaces.push_back({nskind::Namespace, 9});
     },
     1032},
    {"namespace-set member 0",
     [](Block& b) {
         b.namespaceSets.push_back({{1, 0}});
     },
     1080},
    {"namespace-set member out of range", [](Block& b) { b.namespaceSets.push_back({{5}}); }, 1032},
    {"multiname of unknown kind", [](Block& b) { b.multinames.push_back(mn(0x42)); }, 1033},
    {"multiname without namespace set",
     [](Block& b) {
         Multiname m = mn(mnkind::Multiname);
         m.name = 1;
         b.multinames.push_back(m);
     },
     1032},
    {"qname namespace out of range",
     [](Block& b) {
         Multiname m = mn(mnkind::QName);
         m.ns = 7;
         b.multinames.push_back(m);
     },
     1032},
    {"typename with two parameters",
     [](Block& b) {
         Multiname m = mn(mnkind::TypeName);
         m.base = 1;
         m.params = {1, 1};
         b.multinames.push_back(m);
     },
     1107},
    {"typename with base 0",
     [](Block& b) {
         Multiname m = mn(mnkind::TypeName);
         m.params = {1};
         b.multinames.push_back(m);
     },
     1032},
    {"typename whose base is a typename",
     [](Block& b) {
         Multiname m = mn(mnkind::TypeName);
         m.base = 1;
         m.params = {0};
         b.multinames.push_back(m); // 2
         m.base = 2;
         b.multinames.push_back(m); // 3
     },
     1107},
    {"typename parameter cycle",
     [](Block& b) {
         Multiname m = mn(mnkind::TypeName);
         m.base = 1;
         m.params = {3};
         b.multinames.push_back(m); // 2: Vector.<3>
         m.params = {2};
         b.multinames.push_back(m); // 3: Vector.<2>
     },
     1107},
    {"return type out of range", [](Block& b) { b.methods[0].returnType = 2; }, 1032},
    {"option count above parameter count",
     [](Block& b) {
         b.methods[0].options = {{0, valuekind::Null}};
     },
     1107},
    {"option count 0",
     [](Block& b) {
         b.methods[0].paramTypes = {0};
         b.methods[0].flags = methodflag::HasOptional;
     },
     1107},
    {"metadata name 0",
     [](Block& b) {
         b.metadata.push_back({0, {}});
     },
     1032},
    {"trait name 0", [](Block& b) { b.scripts[0].traits[0].name = 0; }, 1032},
    {"trait name out of range", [](Block& b) { b.scripts[0].traits[0].name = 2; }, 1032},
    {"trait name is runtime-qualified",
     [](Block& b) {
         Multiname m = mn(mnkind::RTQName);
         m.name = 2;
         b.multinames.push_back(m);
         b.scripts[0].traits[0].name = 2;
     },
     1033},
    {"trait name without namespace",
     [](Block& b) {
         Multiname m = mn(mnkind::QName);
         m.name = 2;
         b.multinames.push_back(m);
         b.scripts[0].traits[0].name = 2;
     },
     1033},
    {"trait name with a namespace set outside native blocks",
     [](Block& b) {
         b.namespaceSets.push_back({{1}});
         Multiname m = mn(mnkind::Multiname);
         m.name = 2;
         m.nsSet = 1;
         b.multinames.push_back(m);
         b.scripts[0].traits[0].name = 2;
     },
     1033},
    {"trait name with an empty namespace set in a native block",
     [](Block& b) {
         b.namespaceSets.push_back({{}});
         Multiname m = mn(mnkind::Multiname);
         m.name = 2;
         m.nsSet = 1;
         b.multinames.push_back(m);
         b.scripts[0].traits[0].name = 2;
     },
     1080, ReadOptions::withNativeCode(true)},
    {"trait kind 5", [](Block& b) { b.scripts[0].traits[0].kind = TraitKind::Function; }, 1045},
    {"trait kind 7", [](Block& b) { b.scripts[0].traits[0].kind = TraitKind(7); }, 1045},
    {"trait metadata index beyond the metadata", [](Block& b) { b.scripts[0].traits[0].metadata = {0}; },
     1107},
    {"slot type out of range", [](Block& b) { b.scripts[0].traits[0].typeName = 5; }, 1032},
    {"class trait beyond class_count", [](Block& b) { b.scripts[0].traits.push_back(classTrait(b, 0)); },
     1060},
    {"class trait in the class's own static traits",
     [](Block& b) {
         addClass(b, "A");
         b.classes[0].traits.push_back(classTrait(b, 0));
     },
     1059},
    {"class trait in instance traits",
     [](Block& b) {
         addClass(b, "A");
         b.instances[0].traits.push_back(classTrait(b, 0));
     },
     1059},
    {"script init beyond method_count", [](Block& b) { b.scripts[0].init = 1; }, 1027},
    {"initializer bound twice",
     [](Block& b) {
         addClass(b, "A");
         b.scripts[0].init = b.instances[0].iinit;
     },
     1071},
    {"method trait of two types",
     [](Block& b) {
         addClass(b, "A");
         addClass(b, "B");
         PoolBuilder p(b);
         Trait m;
         m.name = p.qname("", "f");
         m.kind = TraitKind::Method;
         m.index = 0;
         b.instances[0].traits.push_back(m);
         b.instances[1].traits.push_back(m);
     },
     1107},
    {"interface implemented by index 0",
     [](Block& b) {
         addClass(b, "A");
         b.instances[0].interfaces = {0};
     },
     1111},
    {"protected namespace out of range",
     [](Block& b) {
         addClass(b, "A");
         b.instances[0].protectedNs = 4;
     },
     1032},
    {"duplicate method body", [](Block& b) { b.bodies.push_back(b.bodies[0]); }, 1121},
    {"body of a native method", [](Block& b) { b.methods[0].flags = methodflag::Native; }, 1067},
    {"body of an interface method",
     [](Block& b) {
         addClass(b, "I", instanceflag::Interface);
         PoolBuilder p(b);
         Trait m;
         m.name = p.qname("", "f");
         m.kind = TraitKind::Method;
         m.index = 0;
         b.instances[0].traits.push_back(m);
         b.scripts[0].init = uint32_t(b.methods.size());
         b.methods.push_back({});
         b.bodies[0].method = b.scripts[0].init;
         MethodBody body = b.bodies[0];
         body.method = 0;
         b.bodies.push_back(body);
     },
     1122},
    {"code reaching the end of the block", [](Block& b) { b.bodies[0].codeLengthOverride = 40; }, 1107},
    {"exception type out of range",
     [](Block& b) {
         b.bodies[0].exceptions.push_back({0, 1, 2, 9, 0});
     },
     1032},
    {"exception variable out of range",
     [](Block& b) {
         b.bodies[0].exceptions.push_back({0, 1, 2, 0, 9});
     },
     1032},
    {"body count beyond the bytes left", [](Block& b) { b.overrides.bodies = 100; }, 1107},
    // Strict reading only.
    {"string that is not UTF-8", [](Block& b) { b.strings.push_back("\xC0\x80"); }, 0,
     ReadOptions::strictly()},
    {"string index of a method name", [](Block& b) { b.methods[0].name = 9; }, 0, ReadOptions::strictly()},
    {"value of an unknown kind",
     [](Block& b) {
         b.scripts[0].traits[0].valueIndex = 1;
         b.scripts[0].traits[0].valueKind = 0x42;
     },
     0, ReadOptions::strictly()},
    {"handler target outside the code",
     [](Block& b) {
         b.bodies[0].exceptions.push_back({0, 1, 3, 0, 0});
     },
     1054, ReadOptions::strictly()},
    {"code that is not an instruction", [](Block& b) { b.bodies[0].code[1] = 0x3F; }, 0,
     ReadOptions::strictly()},
    {"max_stack below what the code uses", [](Block& b) { b.bodies[0].maxStack = 0; }, 0,
     ReadOptions::strictly()},
    {"max_scope_depth below what the code pushes", [](Block& b) { b.bodies[0].maxScopeDepth = 0; }, 0,
     ReadOptions::strictly()},
    {"local_count below the registers",
     [](Block& b) {
         b.bodies[0].code = {OP_getlocal, 4, OP_pop, OP_returnvoid};
     },
     0, ReadOptions::strictly()},
    {"unbalanced stack at a join",
     [](Block& b) {
         b.bodies[0].code = {OP_pushtrue, OP_iffalse, 2, 0, 0, OP_pushnull, OP_pushnull, OP_returnvoid};
         b.bodies[0].maxStack = 2;
     },
     0, ReadOptions::strictly()},
    {"branch into an instruction",
     [](Block& b) {
         b.bodies[0].code = {OP_jump, 0xFE, 0xFF, 0xFF, OP_returnvoid};
     },
     0, ReadOptions::strictly()},
};

TEST(BlockReaderErrors, MalformedBlocksGiveTheirErrorIds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Block b = minimalBlock();
        c.change(b);
        std::vector<uint8_t> bytes = BlockWriter::write(b);
        try {
            BlockReader::read(bytes, c.options);
            ADD_FAILURE() << "read without error";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.id(), c.id) << e.what();
            EXPECT_LE(e.offset(), bytes.size());
        }
    }
}

// The strict cases are accepted without strict reading, as the VM's loader
// accepts them.
TEST(BlockReaderErrors, StrictChecksAreOptIn) {
    for (const Case& c : kCases) {
        if (!c.options.strict) continue;
        SCOPED_TRACE(c.name);
        Block b = minimalBlock();
        c.change(b);
        EXPECT_NO_THROW(BlockReader::read(BlockWriter::write(b)));
    }
}

TEST(BlockReaderErrors, NamespaceSetTraitNamesAreAcceptedInNativeBlocks) {
    Block b = minimalBlock();
    b.namespaceSets.push_back({{1}});
    Multiname m = mn(mnkind::Multiname);
    m.name = 2;
    m.nsSet = 1;
    b.multinames.push_back(m);
    b.scripts[0].traits[0].name = 2;
    std::vector<uint8_t> bytes = BlockWriter::write(b);
    EXPECT_NO_THROW(BlockReader::read(bytes, ReadOptions::withNativeCode(true)));
    // A native method marks the block as one with native code.
    b.methods.push_back([] {
        MethodInfo m;
        m.flags = methodflag::Native;
        return m;
    }());
    EXPECT_NO_THROW(BlockReader::read(BlockWriter::write(b)));
}

TEST(BlockReaderErrors, NativeMethodBodyWithActivationIsAccepted) {
    Block b = minimalBlock();
    b.methods[0].flags = methodflag::Native | methodflag::NeedActivation;
    EXPECT_NO_THROW(BlockReader::read(BlockWriter::write(b)));
}

TEST(BlockReaderErrors, ClassTraitMayNameEarlierClasses) {
    Block b = minimalBlock();
    addClass(b, "A");
    addClass(b, "B");
    b.classes[1].traits.push_back(classTrait(b, 0));
    b.scripts[0].traits.push_back(classTrait(b, 1));
    EXPECT_NO_THROW(BlockReader::read(BlockWriter::write(b), ReadOptions::strictly()));
}

int errorOf(const std::vector<uint8_t>& bytes) {
    try {
        BlockReader::read(bytes);
    } catch (const FormatError& e) {
        return e.id();
    }
    return -1;
}

TEST(BlockReaderErrors, VersionWord) {
    EXPECT_EQ(errorOf({0x10, 0x00, 0x2E}), 1107);
    EXPECT_EQ(errorOf({0x10, 0x00, 0x2E, 0x00}), 1107); // accepted, then the int count is missing
    try {
        BlockReader::read(std::vector<uint8_t>{0x0F, 0x00, 0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0});
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_EQ(e.id(), 1042);
        EXPECT_NE(std::string(e.what()).find("major_version=46 minor_version=15"), std::string::npos)
            << e.what();
    }
    // The compiled-block reference is not a block.
    EXPECT_EQ(errorOf(BlockWriter::writeReference({})), 1107);
    Block b = minimalBlock();
    b.version = kVersion47_12;
    EXPECT_EQ(errorOf(BlockWriter::write(b)), -1);
}

TEST(BlockReaderErrors, StringEndingAtTheLastByte) {
    std::vector<uint8_t> bytes = {0x10, 0x00, 0x2E, 0x00, 0, 0, 0, 2, 3, 'a', 'b', 'c'};
    EXPECT_EQ(errorOf(bytes), 1107);
    bytes.push_back(0);              // now the text ends before the last byte; the namespace count follows
    EXPECT_EQ(errorOf(bytes), 1107); // ... and the block ends there
}

TEST(BlockReaderErrors, OversizedU30) {
    std::vector<uint8_t> bytes = {0x10, 0x00, 0x2E, 0x00, 0x80, 0x80, 0x80, 0x80, 0x04};
    EXPECT_EQ(errorOf(bytes), 1107);
}

// Every truncation of a valid block fails cleanly; the two trailing bytes
// are not part of the structure.
TEST(BlockReaderErrors, EveryTruncationIsRejected) {
    std::vector<uint8_t> bytes = BlockWriter::write(fullBlock());
    for (size_t n = 0; n + 2 < bytes.size(); n++) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_THROW(BlockReader::read(cut), FormatError) << n;
    }
    EXPECT_NO_THROW(BlockReader::read(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2)));
}

TEST(BlockReaderErrors, ByteFlipsNeverCrash) {
    std::vector<uint8_t> bytes = BlockWriter::write(fullBlock());
    int rejected = 0;
    for (size_t i = 0; i < bytes.size(); i++)
        for (uint8_t x : {0x01, 0x80, 0xFF}) {
            std::vector<uint8_t> v = bytes;
            v[i] ^= x;
            try {
                BlockReader::read(v, ReadOptions::strictly());
            } catch (const FormatError&) {
                rejected++;
            }
        }
    EXPECT_GT(rejected, 0);
}

} // namespace

namespace {

// A long chain of nested typenames is read in one pass; a cycle at its end
// is still found.
TEST(BlockReaderErrors, LongTypenameChains) {
    Block b = minimalBlock(); // multiname 1 is a qname
    const uint32_t n = 50000;
    for (uint32_t i = 0; i < n; i++) {
        Multiname m;
        m.kind = mnkind::TypeName;
        m.base = 1;
        m.params = {i == 0 ? 0u : i + 1}; // entry i + 2 has entry i + 1 as parameter
        b.multinames.push_back(m);
    }
    EXPECT_NO_THROW(BlockReader::read(BlockWriter::write(b)));
    b.multinames[1].params = {n + 1}; // the innermost now names the outermost
    EXPECT_EQ(errorOf(BlockWriter::write(b)), 1107);
}

} // namespace
