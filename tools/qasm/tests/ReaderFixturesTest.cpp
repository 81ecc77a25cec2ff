// The reader fixtures (tools/qasm/fixtures/reader): one small block per
// error row of the block reader, each starting with "; expect ID" (or
// "; expect ok"). Rows marked "vm" need loaded types or binding records and
// are structurally sound, so the independent reader accepts them; the VM's
// reader tests check those.
#include "tools/qasm/Assembler.h"
#include "tools/qbcfile/BlockReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(ReaderFixtures, EachFixtureGivesItsError) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QASM_READER_FIXTURES)) {
        if (entry.path().extension() != ".qasm") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::istringstream first(text.str().substr(0, text.str().find('\n')));
        std::string semicolon, expect, id, vm;
        first >> semicolon >> expect >> id >> vm;
        ASSERT_EQ(expect, "expect");
        std::vector<uint8_t> bytes = qasm::Assembler::assemble(text.str(), entry.path().string());
        if (id == "ok" || vm == "vm") {
            EXPECT_NO_THROW(qbc::BlockReader::read(bytes));
        } else {
            try {
                qbc::BlockReader::read(bytes);
                ADD_FAILURE() << "read without error";
            } catch (const qbc::FormatError& e) {
                EXPECT_EQ(std::to_string(e.id()), id) << e.what();
            }
        }
        count++;
    }
    EXPECT_GT(count, 50);
}

} // namespace
