// Requests of script natives: the allow entries they append for the
// current context (where, with which flags, in which normal form) and the
// policy files they register.
#include <gtest/gtest.h>

#include "player/security/SecurityRequest.h"
#include "player/security/tests/SecurityTestSupport.h"

namespace player {
namespace {

using testing::SecurityWorld;

bool runRequest(SecurityWorld& world, SecurityContext* context, int kind, std::vector<std::string> texts) {
    SecurityContextScope scope(&world.player, context);
    SecurityRequest request;
    request.player = &world.player;
    request.kind = kind;
    request.texts = std::move(texts);
    return request.run();
}

TEST(SecurityRequest, EntriesOfCurrentContentGoToTheContextInNormalForm) {
    SecurityWorld world;
    SecurityContext* c = world.load("http://caller.example/m.qvf", 10);
    EXPECT_TRUE(runRequest(world, c, kRequestAllowDomains,
                           {"*", "friend.example", "https://secure.example/x", "0x7f.1", "::1", "[::1]"}));
    ASSERT_EQ(c->allowList.size(), 6u);
    EXPECT_TRUE(c->allowList[0].wildcard);
    const char* urls[] = {"http://friend.example", "https://secure.example/x", "http://0x7f.1",
                          "http://[::1]", "http://[::1]"};
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(c->allowList[i + 1].url.url(), urls[i]) << i;
    for (const AllowEntry& e : c->allowList) EXPECT_FALSE(e.insecureAllowed);
    EXPECT_TRUE(c->currentDomain->allowList.empty());

    EXPECT_TRUE(runRequest(world, c, kRequestAllowInsecureDomains, {"other.example"}));
    EXPECT_TRUE(c->allowList.back().insecureAllowed);
}

TEST(SecurityRequest, OldContentRecordsInItsDomainsAndAllowsInsecurely) {
    SecurityWorld world;
    SecurityContext* v6 = world.load("http://old.example/m.qvf", 6);
    ASSERT_NE(v6->legacyDomain, nullptr);
    EXPECT_TRUE(runRequest(world, v6, kRequestAllowDomains, {"friend.example"}));
    EXPECT_TRUE(v6->allowList.empty());
    ASSERT_EQ(v6->currentDomain->allowList.size(), 1u);
    ASSERT_EQ(v6->legacyDomain->allowList.size(), 1u);
    EXPECT_TRUE(v6->currentDomain->allowList[0].insecureAllowed);

    SecurityContext* v7 = world.load("http://seven.example/m.qvf", 7);
    EXPECT_TRUE(runRequest(world, v7, kRequestAllowDomains, {"friend.example"}));
    ASSERT_EQ(v7->currentDomain->allowList.size(), 1u);
    EXPECT_FALSE(v7->currentDomain->allowList[0].insecureAllowed);
}

TEST(SecurityRequest, PolicyFilesAndRequestsWithoutAContext) {
    SecurityWorld world;
    SecurityContext* c = world.load("http://caller.example/m.qvf", 10);
    EXPECT_FALSE(runRequest(world, c, kRequestPolicyFile, {""}));
    EXPECT_TRUE(runRequest(world, c, kRequestPolicyFile, {"caller.example/policy.xml", "ignored"}));
    ASSERT_EQ(world.player.policyFiles.size(), 1u);
    EXPECT_EQ(world.player.policyFiles[0], "http://caller.example/policy.xml");

    SecurityRequest request;
    request.player = &world.player;
    request.texts = {"*"};
    EXPECT_FALSE(request.run());
    EXPECT_TRUE(c->allowList.empty());
}

} // namespace
} // namespace player
