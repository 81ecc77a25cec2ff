// Interchange with Python's zlib and lzma: what Python compresses
// uncompresses here, and what is compressed here uncompresses in Python, for
// the three algorithms on random and on repetitive data.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/peer/Peer.h"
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
        std::filesystem::remove_all(dir_);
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
    // Runs the oracle over groups of {mode, algorithm, source, destination};
    // false when it failed. One run for many files: starting Python is slow.
    bool python(const std::vector<std::string>& jobs) {
        const std::string python = nimbra::test::python3();
        std::vector<const char*> argv = {python.c_str(), NIMBRA_CODEC_ORACLE};
        for (const std::string& j : jobs) argv.push_back(j.c_str());
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) !=
            0)
            return false;
        int status = 0;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    // Python compresses every input, the byte array uncompresses; the byte
    // array compresses, Python uncompresses.
    std::vector<std::string> pythonPacks, pythonUnpacks;
    int n = 0;
    for (const Algorithm& a : algorithms) {
        for (const Bytes& in : inputs) {
            const std::string id = std::to_string(n++);
            save(path("plain") + id, in);
            pythonPacks.insert(pythonPacks.end(),
                               {"compress", a.name, path("plain") + id, path("packed") + id});
            ByteArray c(toplevel());
            fill(c, in);
            c.compress(a.code);
            save(path("ours") + id, contents(c));
            pythonUnpacks.insert(pythonUnpacks.end(),
                                 {"uncompress", a.name, path("ours") + id, path("back") + id});
        }
    }
    ASSERT_TRUE(python(pythonPacks));
    ASSERT_TRUE(python(pythonUnpacks));
    n = 0;
    for (const Algorithm& a : algorithms) {
        for (const Bytes& in : inputs) {
            SCOPED_TRACE(::testing::Message() << a.name << ", " << in.size() << " bytes");
            const std::string id = std::to_string(n++);
            ByteArray b(toplevel());
            fill(b, load(path("packed") + id));
            b.uncompress(a.code);
            EXPECT_EQ(contents(b), in);
            EXPECT_EQ(load(path("back") + id), in);
        }
    }
}

} // namespace
} // namespace qvmplus
