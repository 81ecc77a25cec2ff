// The helper every comparison test ends through when its peer is missing:
// a failure naming the peer under CI=true, a skip with the same message
// elsewhere, nothing at all when the peer is there.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/peer/Peer.h"

namespace {

// CI as a test sets it, restored afterwards.
class ScopedCI {
public:
    explicit ScopedCI(const char* value) {
        if (const char* old = std::getenv("CI")) saved_ = old;
        if (value)
            setenv("CI", value, 1);
        else
            unsetenv("CI");
    }
    ~ScopedCI() {
        if (saved_)
            setenv("CI", saved_->c_str(), 1);
        else
            unsetenv("CI");
    }

private:
    std::optional<std::string> saved_;
};

bool reachedTheEnd = false;

void requireAbsentPeer() {
    reachedTheEnd = false;
    NIMBRA_REQUIRE_PEER(false, "the absent peer (no-such-program)");
    reachedTheEnd = true;
}

void requirePresentPeer() {
    reachedTheEnd = false;
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("sh"), "sh");
    reachedTheEnd = true;
}

// What the helper reports when run with its results intercepted.
void intercept(void (*body)(), testing::TestPartResultArray* results) {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, results);
    body();
}

TEST(PeerTest, AMissingPeerFailsUnderCINamingThePeer) {
    ScopedCI ci("true");
    EXPECT_FATAL_FAILURE(requireAbsentPeer(), "peer missing: the absent peer (no-such-program)");
    EXPECT_FALSE(reachedTheEnd);
    EXPECT_FATAL_FAILURE(requireAbsentPeer(), "under CI=true a missing peer fails");
}

TEST(PeerTest, AMissingPeerIsSkippedWithTheSameMessageOutsideCI) {
    for (const char* value : {static_cast<const char*>(nullptr), "", "false", "1"}) {
        ScopedCI ci(value);
        testing::TestPartResultArray results;
        intercept(requireAbsentPeer, &results);
        ASSERT_EQ(results.size(), 1) << (value ? value : "(unset)");
        EXPECT_TRUE(results.GetTestPartResult(0).skipped());
        EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("peer missing: the absent peer"),
                  std::string::npos);
        EXPECT_FALSE(reachedTheEnd);
    }
}

TEST(PeerTest, APresentPeerLetsTheTestGoOn) {
    for (const char* value : {"true", "false"}) {
        ScopedCI ci(value);
        testing::TestPartResultArray results;
        intercept(requirePresentPeer, &results);
        EXPECT_EQ(results.size(), 0);
        EXPECT_TRUE(reachedTheEnd);
    }
}

TEST(PeerTest, ProbesTellPresentFromAbsent) {
    EXPECT_TRUE(nimbra::test::programPresent("sh"));
    EXPECT_FALSE(nimbra::test::programPresent("nimbra-no-such-program"));
    EXPECT_TRUE(nimbra::test::commandSucceeds("true"));
    EXPECT_FALSE(nimbra::test::commandSucceeds("false"));
    EXPECT_FALSE(nimbra::test::pythonModulesPresent("nimbra_no_such_module"));
}

// The Python of the oracles is the one the build recorded, which ctest
// hands to every test; never the first python3 on the PATH.
// (Run by hand, without ctest's environment, it is Debian's.)
TEST(PeerTest, ThePythonIsTheBuildsChoice) {
    if (const char* chosen = std::getenv("NIMBRA_PYTHON3")) {
        EXPECT_EQ(nimbra::test::python3(), chosen);
        EXPECT_EQ(std::string(chosen), NIMBRA_PYTHON3_RECORDED)
            << "ctest hands the build's choice to every test";
    } else {
        EXPECT_EQ(nimbra::test::python3(), "/usr/bin/python3");
    }
}

} // namespace
