// The runtime's rules that need no player: app-URL normalisation and file
// URLs, the identity rules, the content-version to API-level map and the
// teardown registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/services/AppUrlResolver.h"
#include "api/services/ApplicationIdentity.h"
#include "api/services/Deleteable.h"
#include "api/services/NimbraRuntime.h"
#include "api/services/RuntimeServices.h"

namespace player {
namespace {

struct NormalizeCase {
    const char* url;
    const char* expected; // null: unresolvable
};

TEST(AppUrlResolverTest, NormalizesLikeAFileReference) {
    const NormalizeCase cases[] = {
        {"app:/dir/img/a.png", "app:/dir/img/a.png"},
        {"app:/dir/img/a.png?x=1", "app:/dir/img/a.png"},
        {"app:/dir/./img/../a.png#top", "app:/dir/a.png"},
        {"APP-STORAGE:/x//y/", "app-storage:/x/y/"},
        {"app:", "app:/"},
        {"app:/dir/../../etc/passwd", nullptr},
        {"app:/../x", nullptr},
        {"app:/dir/%2e%2e/%2E%2e/etc/passwd", nullptr},
        {"app:/dir/.%2e/x", "app:/x"},
        {"app:/a%2fb", nullptr},
        {"app:/a%00b", nullptr},
        {"app:/a%zz", nullptr},
        {"app:/a%2", nullptr},
        {"http://host/a", nullptr},
        {"appx:/a", nullptr},
        {"no scheme", nullptr},
    };
    for (const NormalizeCase& c : cases) {
        const auto got = AppUrlResolver::normalize(c.url);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.url;
            EXPECT_EQ(c.expected, *got) << c.url;
        } else {
            EXPECT_FALSE(got.has_value()) << c.url << " gave " << got.value_or("");
        }
    }
}

TEST(AppUrlResolverTest, MapsEachSchemeIntoItsFolder) {
    const AppUrlResolver resolver("/opt/app/Game.app/", "/data/store");
    EXPECT_EQ("file:///opt/app/Game.app/img/a%20b.png",
              resolver.toFileUrl("app:/img/a%20b.png").value_or("-"));
    EXPECT_EQ("/opt/app/Game.app/img/a b.png", resolver.nativePath("app:/img/a%20b.png").value_or("-"));
    EXPECT_EQ("file:///data/store/prefs/x.db", resolver.toFileUrl("App-Storage:/prefs/x.db?q").value_or("-"));
    EXPECT_EQ("file:///data/store/%C3%A9", resolver.toFileUrl("app-storage:/\xC3\xA9").value_or("-"));
    EXPECT_FALSE(resolver.toFileUrl("app-storage:/../../etc/passwd").has_value());
    EXPECT_FALSE(resolver.toFileUrl("file:///etc/passwd").has_value());
    // Without a storage folder app-storage: resolves nowhere.
    EXPECT_FALSE(AppUrlResolver("/opt/app", "").toFileUrl("app-storage:/x").has_value());
}

TEST(ApplicationIdentityTest, ValidatesIdsAtTheirLimits) {
    const std::string hex40 = "0123456789abcdefABCDEF0123456789abcdef01";
    ASSERT_EQ(40u, hex40.size());
    EXPECT_TRUE(isValidPublisherId(""));
    EXPECT_TRUE(isValidPublisherId(hex40 + ".1"));
    EXPECT_FALSE(isValidPublisherId(hex40 + ".2"));
    EXPECT_FALSE(isValidPublisherId(hex40 + "0.1"));
    EXPECT_FALSE(isValidPublisherId(hex40.substr(0, 39) + "g.1"));
    EXPECT_TRUE(isValidApplicationId(std::string(212, 'a')));
    EXPECT_FALSE(isValidApplicationId(std::string(213, 'a')));
    EXPECT_TRUE(isValidApplicationId("com.example.tiles-astray"));
    EXPECT_FALSE(isValidApplicationId(""));
    EXPECT_FALSE(isValidApplicationId("com.example/tiles"));
    EXPECT_FALSE(isValidApplicationId("caf\xC3\xA9"));

    EXPECT_EQ(kProgramStoreBadApplicationId, programStoreNameSize("", ""));
    EXPECT_EQ(kProgramStoreBadPublisherId, programStoreNameSize("a.b", "xyz"));
    EXPECT_EQ(kProgramStoreNotSupported, programStoreNameSize("a.b", hex40 + ".1"));
    char buffer[8];
    EXPECT_EQ(kProgramStoreNoBuffer, deriveProgramStoreName("a.b", "", buffer, 0));
    EXPECT_EQ(kProgramStoreNotSupported, deriveProgramStoreName("a.b", "", buffer, sizeof buffer));
    EXPECT_FALSE(programStoreName("a.b", "").has_value());
}

TEST(NimbraRuntimeRulesTest, MapsContentVersionsToApiLevels) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 1},   {9, 1},   {10, 9},  {13, 15},
                                                 {21, 31}, {22, 33}, {40, 33}, {-5, 1}};
    for (const auto& [version, level] : cases)
        EXPECT_EQ(level, NimbraRuntime::apiLevelForContentVersion(version)) << version;
}

TEST(NimbraRuntimeRulesTest, JoinsTheSupportFolder) {
    EXPECT_EQ("/nonexistent-root/AS/Corvane/Nimbra", runtimeSupportPathUnder("/nonexistent-root/AS"));
    EXPECT_EQ("/nonexistent-root/AS/Corvane/Nimbra", runtimeSupportPathUnder("/nonexistent-root/AS/"));
}

class RecordingDeleteable : public runtime::Deleteable {
public:
    RecordingDeleteable(std::vector<int>* log, int id) : log_(log), id_(id) {}
    ~RecordingDeleteable() override { log_->push_back(id_); }

private:
    std::vector<int>* log_;
    int id_;
};

TEST(DeleteableTest, TeardownDeletesWhatIsLeftInOrder) {
    runtime::deleteAllDeleteables();
    std::vector<int> log;
    new RecordingDeleteable(&log, 1);
    auto* second = new RecordingDeleteable(&log, 2);
    new RecordingDeleteable(&log, 3);
    EXPECT_EQ(3u, runtime::deleteableCount());
    // Deleted by its owner first: it leaves the registry.
    delete second;
    EXPECT_EQ(2u, runtime::deleteableCount());
    runtime::deleteAllDeleteables();
    EXPECT_EQ((std::vector<int>{2, 1, 3}), log);
    EXPECT_EQ(0u, runtime::deleteableCount());
    runtime::deleteAllDeleteables();
    EXPECT_EQ(3u, log.size());
}

} // namespace
} // namespace player
