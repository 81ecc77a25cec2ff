// The navigation check's URL (the request's query, the archive of an
// "mhtml:" target, two-dot segments plainly or encoded refused at once)
// and the polled services, which may add and remove entries while they
// are serviced.
#include <functional>
#include <string>
#include <vector>

#include "player/core/NavigationCheck.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"

namespace player::testing {
namespace {

// Keeps the check the player would be handed.
class KeptCheck : public NavigationCheck {
public:
    using NavigationCheck::NavigationCheck;
    void submit(SecurityCheckRequest* check) override {
        urls.push_back(check->firstUrl());
        kept.push_back(check->firstMessage());
        SecurityCheckRequest::complete(check, 1);
    }
    std::vector<std::string> urls, kept;
};

struct Answers : NavigationCheck::Callback {
    void answer(int allowed) override { got.push_back(allowed); }
    std::vector<int> got;
};

class NavigationCheckTest : public CorePlayerTest {};

TEST_F(NavigationCheckTest, TheUrlCheckedAndTheSegmentsRefused) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        SecurityContext* context = player()->settings().securityContexts()->contextForUrlOrCreate(
            UrlResolution("http://a.example/base.html?b=2"), player()->rootContentVersion());
        ASSERT_NE(nullptr, context);
        struct Case {
            const char* request;
            const char* target;
            const char* checked; // null: refused at once
            const char* kept;
        };
        const Case cases[] = {
            {"http://a.example/base.html", "mhtml:http://a.example/file.mht!part",
             "http://a.example/file.mht", "http://a.example/file.mht"},
            {"http://a.example/base.html?b=2", "http://a.example/page.html?a=1",
             "http://a.example/page.html?b=2", "http://a.example/page.html"},
            {"http://a.example/base.html", "http://a.example/page.html?a=1", "http://a.example/page.html?a=1",
             "http://a.example/page.html?a=1"},
            {"http://a.example/", "http://a.example/a/../b", nullptr, nullptr},
            {"http://a.example/", "http://a.example/a/%2e%2E/b", nullptr, nullptr},
            {"http://a.example/", "http://a.example/a%2F..%5Cb", nullptr, nullptr},
            {"http://a.example/", "http://a.example/a/%u002E%c0%AE/b", nullptr, nullptr},
            {"http://a.example/", "http://a.example/a/..b/c", "http://a.example/a/..b/c",
             "http://a.example/a/..b/c"},
            {"http://a.example/", "http://a.example/a?x=/../", "http://a.example/a?x=/../",
             "http://a.example/a?x=/../"},
        };
        for (const Case& c : cases) {
            KeptCheck check(player());
            Answers answers;
            check.checkNavigation(c.request, c.target, context, &answers);
            EXPECT_EQ(answers.got, std::vector<int>{c.checked ? 1 : 0}) << c.target;
            if (!c.checked) {
                EXPECT_TRUE(check.urls.empty()) << c.target;
                continue;
            }
            ASSERT_EQ(check.urls.size(), 1u) << c.target;
            EXPECT_EQ(check.urls[0], c.checked);
            EXPECT_EQ(check.kept[0], c.kept);
        }
        // Trusted navigation is allowed at once; without a context nothing is answered.
        KeptCheck trusted(player());
        trusted.trusted = true;
        Answers yes, none;
        trusted.checkNavigation("", "http://a.example/a/../b", context, &yes);
        EXPECT_EQ(yes.got, std::vector<int>{1});
        KeptCheck orphan(player());
        orphan.checkNavigation("", "http://a.example/x", nullptr, &none);
        EXPECT_TRUE(none.got.empty());
        EXPECT_TRUE(orphan.urls.empty());
    }));
}

TEST(PolledServiceListTest, ServicesAddAndRemoveEntriesWhileServiced) {
    PolledServiceList list;
    std::vector<std::string> log;
    struct Service : PolledService {
        std::string name;
        std::vector<std::string>* log;
        std::function<void()> during;
        bool work = false;
        bool service() override {
            log->push_back(name);
            if (during) during();
            return work;
        }
        void suspend() override { log->push_back(name + " suspended"); }
        void resume() override { log->push_back(name + " resumed"); }
    };
    Service a, b, c, d;
    a.name = "a", b.name = "b", c.name = "c", d.name = "d";
    a.log = b.log = c.log = d.log = &log;
    list.add(&a);
    list.add(&b);
    list.add(&c);
    // a removes itself and adds d; b removes c, which then is not serviced.
    a.during = [&] {
        list.remove(&a);
        list.add(&d);
    };
    b.during = [&] { list.remove(&c); };
    d.work = true;
    EXPECT_TRUE(list.serviceAll());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d"}));
    log.clear();
    b.during = nullptr;
    d.work = false;
    EXPECT_FALSE(list.serviceAll());
    EXPECT_EQ(log, (std::vector<std::string>{"b", "d"}));
    log.clear();
    list.suspendAll();
    list.resumeAll();
    EXPECT_EQ(log, (std::vector<std::string>{"b suspended", "d suspended", "b resumed", "d resumed"}));
}

} // namespace
} // namespace player::testing
