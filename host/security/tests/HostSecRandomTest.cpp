#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/security/HostSecRandom.h"

namespace {

TEST(HostSecRandomTest, FillsDistinctRuns) {
    std::vector<uint8_t> a(1024), b(1024);
    ASSERT_EQ(hostsec::copyRandomBytes(a.size(), a.data()), 0);
    ASSERT_EQ(hostsec::copyRandomBytes(b.size(), b.data()), 0);
    EXPECT_NE(a, b);
    // Zero bytes ask for nothing and succeed.
    EXPECT_EQ(hostsec::copyRandomBytes(0, nullptr), 0);
}

TEST(HostSecRandomTest, AReplacedSourceReportsItsFailure) {
    hostsec::setRandomBytesSource([](size_t, uint8_t*) { return -1; });
    uint8_t byte = 0;
    EXPECT_EQ(hostsec::copyRandomBytes(1, &byte), -1);
    hostsec::setRandomBytesSource(nullptr);
    EXPECT_EQ(hostsec::copyRandomBytes(1, &byte), 0);
}

} // namespace

// Writes 1 MB of the generator's bytes to the file the first argument
// names (for the statistics check that runs beside the tests).
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-megabyte") {
        std::vector<uint8_t> bytes(1 << 20);
        if (hostsec::copyRandomBytes(bytes.size(), bytes.data()) != 0) return 1;
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return out ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
