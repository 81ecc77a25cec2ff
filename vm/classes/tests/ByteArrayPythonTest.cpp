// Interchange with Python's zlib and lzma: what Python compresses
// uncompresses here, and what is compressed here uncompresses in Python, for
// the three algorithms on random and on repetitive data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "vm/classes/tests/ByteArrayTestSupport.h"

namespace qvmplus {
namespace {

class ByteArrayPythonTest : public ByteArrayFixture {
protected:
    void SetUp() override {
        ByteArrayFixture::SetUp();
        char pattern[] = "/tmp/bytearray-oracle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::system(("rm -rf '" + dir_ + "'").c_str());
        ByteArrayFixture::TearDown();
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }
    static void save(const std::string& file, const Bytes& bytes) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static Bytes load(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Runs the oracle over source into destination; false when it failed.
    bool python(const char* mode, const char* algorithm, const std::string& source, const std::string& dest) {
        const std::string command = std::string("python3 '") + NIMBRA_CODEC_ORACLE + "' " + mode + " " +
                                    algorithm + " '" + source + "' '" + dest + "'";
        return std::system(command.c_str()) == 0;
    }

    std::string dir_;
};

TEST_F(ByteArrayPythonTest, BothDirectionsForEveryAlgorithm) {
    struct Algorithm {
        const char* name;
        ByteArray::Algorithm code;
    };
    const Algorithm algorithms[] = {
        {"zlib", ByteArray::kZlib}, {"deflate", ByteArray::kDeflate}, {"lzma", ByteArray::kLzma}};
    const Bytes inputs[] = {randomBytes(70000, 11), repetitiveBytes(300000), Bytes{7}};
    for (const Algorithm& a : algorithms) {
        for (const Bytes& in : inputs) {
            SCOPED_TRACE(::testing::Message() << a.name << ", " << in.size() << " bytes");
            // Python compresses, the byte array uncompresses.
            save(path("plain"), in);
            ASSERT_TRUE(python("compress", a.name, path("plain"), path("packed")));
            ByteArray b(toplevel());
            fill(b, load(path("packed")));
            b.uncompress(a.code);
            EXPECT_EQ(contents(b), in);
            // The byte array compresses, Python uncompresses.
            ByteArray c(toplevel());
            fill(c, in);
            c.compress(a.code);
            save(path("ours"), contents(c));
            ASSERT_TRUE(python("uncompress", a.name, path("ours"), path("back")));
            EXPECT_EQ(load(path("back")), in);
        }
    }
}

} // namespace
} // namespace qvmplus
