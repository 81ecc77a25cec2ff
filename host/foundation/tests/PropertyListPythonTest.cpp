// Interchange with Python's plistlib: the fixture it writes (Unicode,
// nesting, dates, data, the number ranges) reads back equal here, and what
// is written here plistlib reads back equal to the fixture.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/foundation/PropertyList.h"
#include "tests/support/peer/Peer.h"

extern char** environ;

namespace hostfoundation {
namespace {

bool python(const char* mode, const std::string& path) {
    const std::string python = nimbra::test::python3();
    const char* argv[] = {python.c_str(), NIMBRA_PLIST_ORACLE, mode, path.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds from 2001 of a UTC date.
double at(int days1970, int seconds) {
    return double(days1970) * 86400 + seconds - 978307200.0;
}

PropertyValue expectedFixture() {
    using D = PropertyValue::Dictionary;
    using A = PropertyValue::Array;
    PropertyValue::Data all;
    for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
    return D{
        {"ascii", "plain"},
        {"unicode", "Grüße, 世界, emoji 😀, <&> \"quotes\" 'single'"},
        {"empty", ""},
        {"multiline", "line one\nline two\ttabbed"},
        {"integers", A{0, 1, -1, int64_t(1) << 31, INT64_MIN, INT64_MAX}},
        {"reals", A{0.5, -1.25, 1e300, 3.141592653589793, 5e-324, 0.1}},
        {"booleans", A{true, false}},
        {"data", all},
        {"empty data", PropertyValue::Data{}},
        // 2026-12-17 is day 20804 from 1970; 1969-07-20 is day -165.
        {"date", PropertyDate{at(20804, 16 * 3600 + 58 * 60 + 7)}},
        {"before 1970", PropertyDate{at(-165, 20 * 3600 + 17 * 60 + 40)}},
        {"nested", D{{"level 1", D{{"level 2", A{A{}, D{}, A{1, A{2, A{3, "deep"}}}}}}}}},
        {"keys", D{{"z", 1}, {"a", 2}, {"ünïcödé", 3}, {"", "empty key"}}},
    };
}

TEST(PropertyListPythonTest, PlistlibListsReadBackEqualAndRoundTrip) {
    char pattern[] = "/tmp/plist-oracle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    ASSERT_TRUE(python("write", dir + "/python.plist"));

    std::string error;
    std::optional<PropertyValue> read = PropertyList::readFile(dir + "/python.plist", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(*read == expectedFixture());

    ASSERT_TRUE(PropertyList::writeFile(dir + "/ours.plist", *read, &error)) << error;
    EXPECT_TRUE(python("check", dir + "/ours.plist"));
    std::optional<PropertyValue> again = PropertyList::readFile(dir + "/ours.plist", &error);
    ASSERT_TRUE(again) << error;
    EXPECT_TRUE(*again == *read);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace hostfoundation
