// Reader errors raised through a VM core reach its exception frames as
// script errors of their class, number and composed message.
#include "vm/bytecode/CoreReaderToplevel.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/core/tests/ScriptErrorTestSupport.h"

namespace qvmplus {
namespace {

class ReaderCoreErrors : public ScriptErrorTest {};

TEST_F(ReaderCoreErrors, VerifyErrorsReachTheCoresFrames) {
    core->debuggerAttached = true; // messages carry their text
    CoreReaderToplevel toplevel(core);
    Domain* domain = Domain::create(core);
    AotBlockInfo info;
    BlockNativeInfo binding(&info);
    auto read = [&](std::vector<uint8_t> bytes) {
        return catchIn([&] {
            QbcReader::readBlock(core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), &toplevel, domain,
                                 &binding, 0);
        });
    };
    ScriptException* e = read({0x10, 0x00, 0x2E});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorId(), 1107);
    EXPECT_EQ(e->errorClass(), int32_t(ErrorClass::kVerifyError));

    e = read({0x0F, 0x00, 0x2E, 0x00, 0, 0, 0});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorId(), 1042);
    EXPECT_EQ(text(e->message()), "Error #1042: Not an QBC file.  major_version=46 minor_version=15.");
    EXPECT_TRUE(domain->table().empty());
}

} // namespace
} // namespace qvmplus
