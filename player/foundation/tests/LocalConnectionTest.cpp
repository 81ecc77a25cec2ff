#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gc/SystemAlloc.h"
#include "player/foundation/LocalConnectionRegistry.h"

namespace player {
namespace {

using Registry = LocalConnectionRegistry;

struct FakePlatform : LocalConnectionPlatform {
    int lock() override {
        if (refuse) return 0;
        ++depth;
        return 1;
    }
    void unlock() override { --depth; }
    int32_t now() override { return clock; }
    int32_t messageLifetime() override { return lifetime; }
    bool refuse = false;
    int depth = 0;
    int32_t clock = 1000;
    int32_t lifetime = 500;
};

// A message for a target name in the legacy string encoding.
std::string messageFor(const std::string& name, const std::string& payload = "data", bool longForm = false) {
    std::string m;
    if (longForm) {
        m += char(12);
        m += std::string("\0\0", 2);
        m += char(name.size() >> 8);
        m += char(name.size() & 0xFF);
    } else {
        m += char(2);
        m += char(name.size() >> 8);
        m += char(name.size() & 0xFF);
    }
    return m + name + payload;
}

class LocalConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { registry.attach(segment.data(), true); }
    std::string listBytes(int n) const {
        return std::string(reinterpret_cast<const char*>(segment.data()) + Registry::kListOffset, size_t(n));
    }
    int post(const std::string& m, int version = 10, int kind = 3, int mode = 1) {
        return registry.postMessage(m.data(), int(m.size()), version, kind, mode);
    }
    std::vector<std::string> names(const char* prefix = nullptr, const char* suffix = nullptr) {
        int count = -1;
        char** list = registry.listListeners(&count, prefix, suffix);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
        HXgc::systemFreeIfSet(list);
        return out;
    }

    std::vector<unsigned char> segment = std::vector<unsigned char>(Registry::kSegmentBytes, 0xCC);
    FakePlatform platform;
    Registry registry{platform};
};

TEST_F(LocalConnectionTest, ASetUpSegmentIsReadyAndEmpty) {
    EXPECT_TRUE(registry.isReady());
    int count = -1;
    EXPECT_EQ(registry.listListeners(&count, nullptr, nullptr), nullptr);
    EXPECT_EQ(count, 0);
    const void* data;
    int length;
    EXPECT_FALSE(registry.peekMessage(&data, &length));
    EXPECT_EQ(platform.depth, 0);
}

TEST_F(LocalConnectionTest, EntriesCarryKindAndVersionAndTheVersionDigitDecidesTheMatch) {
    ASSERT_TRUE(registry.addListener("Name", 0, 1, '3'));
    EXPECT_EQ(listBytes(14), std::string("Name\0::3\0::2\0\0", 14));
    // Version digit '2' never matches modes 0 and 2, so a second add works.
    EXPECT_EQ(*registry.findListener("NAME", 0), 0) << "the terminator: no match";
    EXPECT_TRUE(registry.addListener("Name", 0, 1, '3'));
    EXPECT_STREQ(registry.findListener("name", 1), "Name");
    EXPECT_EQ(registry.listenerKind("name", 1), 3);
    EXPECT_FALSE(registry.addListener("NAME", 1, 1, '3')) << "matches under mode 1";
    EXPECT_EQ(registry.listenerKind("other", 1), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Name", "Name"}));
}

TEST_F(LocalConnectionTest, BareEntriesMatchEveryModeWithKindOne) {
    std::memcpy(segment.data() + Registry::kListOffset, "old\0\0", 5);
    for (int mode : {0, 1, 2, 3, 7}) {
        EXPECT_STREQ(registry.findListener("OLD", mode), "old") << mode;
        EXPECT_EQ(registry.listenerKind("old", mode), 1) << mode;
    }
    EXPECT_TRUE(registry.removeListener("old", 0));
    EXPECT_EQ(listBytes(1), std::string("\0", 1));
}

TEST_F(LocalConnectionTest, RemovalKeepsTheOrderOfTheOthers) {
    ASSERT_TRUE(registry.addListener("a", 1, 1, '1'));
    ASSERT_TRUE(registry.addListener("b", 1, 1, '2'));
    ASSERT_TRUE(registry.addListener("c", 1, 1, '3'));
    EXPECT_TRUE(registry.removeListener("B", 1));
    EXPECT_FALSE(registry.removeListener("b", 1));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(registry.listenerKind("c", 1), 3);
    EXPECT_TRUE(registry.removeListener("a", 1));
    EXPECT_TRUE(registry.removeListener("c", 1));
    EXPECT_EQ(listBytes(1), std::string("\0", 1));
}

TEST_F(LocalConnectionTest, ListingFiltersByPrefixAndSuffixWithoutCase) {
    for (const char* n : {"_app.one", "_app.two", "other.one"})
        ASSERT_TRUE(registry.addListener(n, 3, 1, '1'));
    EXPECT_EQ(names("_APP"), (std::vector<std::string>{"_app.one", "_app.two"}));
    EXPECT_EQ(names(nullptr, ".ONE"), (std::vector<std::string>{"_app.one", "other.one"}));
    EXPECT_EQ(names("_app", "two"), (std::vector<std::string>{"_app.two"}));
    EXPECT_TRUE(names("none").empty());
}

TEST_F(LocalConnectionTest, PostingFollowsTheSlotAndTheListenersKind) {
    ASSERT_TRUE(registry.addListener("recv", 1, 1, '3'));
    EXPECT_EQ(post(messageFor("nobody")), 2);
    const void* data;
    int length;
    EXPECT_FALSE(registry.peekMessage(&data, &length)) << "the slot was freed again";

    const std::string first = messageFor("recv", "first");
    EXPECT_EQ(post(first), 1);
    EXPECT_EQ(post(messageFor("recv", "second")), 0) << "the slot is busy";
    ASSERT_TRUE(registry.peekMessage(&data, &length));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(length)), first);
    char name[16];
    EXPECT_TRUE(registry.readTargetName(name, sizeof name));
    EXPECT_STREQ(name, "recv");
    EXPECT_FALSE(registry.readTargetName(name, 4)) << "name and NUL must fit";
    EXPECT_TRUE(registry.clearMessage());

    // A kind mismatch from version 9 on; from version 11 the slot is cleared.
    EXPECT_EQ(post(messageFor("recv"), 8, 2), 1);
    registry.clearMessage();
    EXPECT_EQ(post(messageFor("recv"), 9, 2), 2);
    EXPECT_TRUE(registry.peekMessage(&data, &length));
    registry.clearMessage();
    EXPECT_EQ(post(messageFor("recv"), 11, 2), 2);
    EXPECT_FALSE(registry.peekMessage(&data, &length));
    EXPECT_EQ(post(messageFor("recv", "x", true), 11, 3), 1) << "the 32-bit length form";
    EXPECT_EQ(platform.depth, 0);
}

TEST_F(LocalConnectionTest, AStaleMessageTakesItsReceiversRegistrationsWithIt) {
    ASSERT_TRUE(registry.addListener("recv", 1, 1, '3'));
    ASSERT_TRUE(registry.addListener("recv", 0, 1, '3'));
    ASSERT_TRUE(registry.addListener("keep", 1, 1, '3'));
    ASSERT_EQ(post(messageFor("recv")), 1);
    platform.clock += platform.lifetime;
    EXPECT_FALSE(registry.expireMessage()) << "not older than the lifetime yet";
    platform.clock += 1;
    EXPECT_TRUE(registry.expireMessage());
    EXPECT_EQ(names(), (std::vector<std::string>{"keep"}));
    EXPECT_FALSE(registry.expireMessage()) << "the slot is free";
}

TEST_F(LocalConnectionTest, NothingFromTheSegmentIsTrusted) {
    // A message longer than the slot is refused and writes nothing.
    std::string huge = messageFor("recv", std::string(Registry::kMessageBytes, 'x'));
    EXPECT_EQ(post(huge), 0);
    EXPECT_EQ(post(std::string()), 1);
    registry.clearMessage();

    // A name that runs past the message, and a slot length out of range.
    std::string cut = messageFor("recv");
    cut.resize(5);
    ASSERT_EQ(post(cut), 1);
    char name[64];
    EXPECT_FALSE(registry.readTargetName(name, sizeof name));
    const int32_t bad = Registry::kMessageBytes + 1;
    std::memcpy(segment.data() + Registry::kLengthOffset, &bad, 4);
    const void* data;
    int length;
    EXPECT_FALSE(registry.peekMessage(&data, &length));
    EXPECT_FALSE(registry.readTargetName(name, sizeof name));
    EXPECT_EQ(post(messageFor("recv")), 0) << "still not free";
    platform.clock += platform.lifetime + 1;
    EXPECT_TRUE(registry.expireMessage()) << "expiry frees a broken slot";

    // A list without a terminator inside its area.
    std::memset(segment.data() + Registry::kListOffset, 'x', Registry::kListBytes);
    EXPECT_EQ(registry.findListener("x", 1), nullptr);
    EXPECT_FALSE(registry.addListener("x", 1, 1, '1'));
    EXPECT_FALSE(registry.removeListener("x", 1));
    EXPECT_EQ(registry.listenerKind("x", 1), 0);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(post(messageFor("x")), 2) << "nobody can be found in a broken list";

    // A list that fills its area exactly: an add that would pass the end fails.
    registry.attach(segment.data(), true);
    const std::string big(Registry::kListBytes - 23, 'n');
    ASSERT_TRUE(registry.addListener(big.c_str(), 1, 1, '1'));
    EXPECT_FALSE(registry.addListener("another", 1, 1, '1'));
    EXPECT_TRUE(registry.addListener("ab", 1, 1, '1'));
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(LocalConnectionTest, AFailedLockTouchesNothing) {
    ASSERT_TRUE(registry.addListener("recv", 1, 1, '3'));
    const std::vector<unsigned char> before = segment;
    platform.refuse = true;
    EXPECT_FALSE(registry.isReady());
    EXPECT_FALSE(registry.addListener("x", 1, 1, '1'));
    EXPECT_FALSE(registry.removeListener("recv", 1));
    EXPECT_EQ(registry.findListener("recv", 1), nullptr);
    EXPECT_EQ(post(messageFor("recv")), 0);
    EXPECT_FALSE(registry.clearMessage());
    EXPECT_FALSE(registry.expireMessage());
    EXPECT_EQ(segment, before);
}

} // namespace
} // namespace player
