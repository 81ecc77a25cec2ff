// Notifications go to the observers of their name and sender, in the order
// they were added, and removal during a post takes effect at once.
#include <gtest/gtest.h>

#include <string>

#include "host/foundation/NotificationCenter.h"

namespace hostfoundation {
namespace {

TEST(NotificationCenterTest, ObserversByNameAndSender) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::string got;
    auto record = [&](const char* who) {
        return [&got, who](const Notification& n) { got += std::string(who) + ":" + n.name + " "; };
    };
    center.addObserver("rotate", nullptr, record("any-sender"));
    center.addObserver("rotate", &senderA, record("from-A"));
    center.addObserver("", nullptr, record("everything"));
    center.addObserver("load", &senderB, record("load-from-B"));

    center.post("rotate", &senderA);
    EXPECT_EQ(got, "any-sender:rotate from-A:rotate everything:rotate ");
    got.clear();
    center.post("rotate", &senderB);
    EXPECT_EQ(got, "any-sender:rotate everything:rotate ");
    got.clear();
    center.post("load", &senderA);
    EXPECT_EQ(got, "everything:load ");
    got.clear();
    center.post("load", &senderB, {{"size", 3}});
    EXPECT_EQ(got, "everything:load load-from-B:load ");
}

TEST(NotificationCenterTest, UserInfoAndRemovalDuringAPost) {
    NotificationCenter center;
    std::string got;
    int owner = 0;
    NotificationCenter::ObserverId second = 0;
    center.addObserver("tick", nullptr, [&](const Notification& n) {
        got += "first(" + std::to_string(std::any_cast<int>(n.userInfo.at("n"))) + ") ";
        center.removeObserver(second);
        center.addObserver("tick", nullptr, [&](const Notification&) { got += "added "; });
    });
    second = center.addObserver("tick", nullptr, [&](const Notification&) { got += "second "; });
    center.addObserver(
        "tick", nullptr, [&](const Notification&) { got += "owned "; }, &owner);

    center.post("tick", nullptr, {{"n", 1}});
    // The second was removed before its turn; the added one waits for the next post.
    EXPECT_EQ(got, "first(1) owned ");
    got.clear();
    center.removeObservers(&owner);
    center.post("tick", nullptr, {{"n", 2}});
    EXPECT_EQ(got, "first(2) added ");
}

} // namespace
} // namespace hostfoundation
