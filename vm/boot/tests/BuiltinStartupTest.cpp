// A core without a player started over the real builtin block: the root
// classes made by hand and the others by the main script, the global
// constants, the prototypes' functions, and the class manifest.
#include <cmath>

#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"

namespace qvmplus {
namespace {

using BuiltinStartupTest = BootTest;

TEST_F(BuiltinStartupTest, TheGlobalConstantsReadRight) {
    const Atom nan = readGlobal("NaN");
    ASSERT_TRUE(atomIsDouble(nan)) << nan << " " << text(nan);
    EXPECT_TRUE(std::isnan(atomGetDouble(nan)));
    const Atom infinity = readGlobal("Infinity");
    ASSERT_TRUE(atomIsDouble(infinity));
    EXPECT_EQ(atomGetDouble(infinity), INFINITY);
    EXPECT_EQ(readGlobal("undefined"), undefinedAtom);
}

} // namespace
} // namespace qvmplus
