// The wait for a debugger on the virtual clock, with the alert policy
// pressing buttons: the default port, a client accepted at the first tick,
// cancel leaving no listening socket, the time-out's alert, the countdown
// as a label or as the message by system version, the listen-error alert
// for hosts that are not numeric loopback addresses, and the host prompt.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"
#include "host/uikit/AlertView.h"
#include "host/uikit/Screen.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "shell/player/DebuggerPrompts.h"
#include "shell/player/RemoteDebuggingAlert.h"

namespace ctshell {
namespace {

using hostfoundation::HostClock;
using hostfoundation::RunLoop;
using hostuikit::AlertPolicy;
using hostuikit::AlertView;

class DebuggerPromptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().cancelAll();
        HostClock::useVirtual();
        setSystemVersion("7.0");
    }
    void TearDown() override {
        for (int fd : clients) ::close(fd);
        AlertView::setPolicy({});
        RemoteDebuggingAlert::setAllowsRemoteDebugger(false);
        RunLoop::main().cancelAll();
        HostClock::useReal();
        hostuikit::Screen::main().setProfile({});
    }
    static void setSystemVersion(const char* version) {
        hostuikit::DeviceProfile profile;
        profile.systemVersion = version;
        hostuikit::Screen::main().setProfile(profile);
    }
    // Connects a client to 127.0.0.1:port `after` seconds into the wait;
    // the result (0 connected) goes to *connected.
    void connectAfter(double after, int port, int* connected) {
        RunLoop::main().perform(after, [this, port, connected] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(port));
            *connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            clients.push_back(fd);
        });
    }
    // Whether a port of 127.0.0.1 can be bound now.
    static bool canBind(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Connections of earlier waits may linger in TIME_WAIT, as the
        // alert's own socket allows.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
        ::close(fd);
        return ok;
    }
    // The alerts shown, as the system log writes them ("alert "title":
    // message [1: button]..."), sampled every quarter second.
    struct Alerts {
        std::vector<std::string> shown;
        std::shared_ptr<hostfoundation::Timer> sampler;
        AlertView* last = nullptr;
        Alerts() {
            sampler = hostfoundation::Timer::schedule(0.25, true, [this](hostfoundation::Timer&) {
                AlertView* front = AlertView::frontmost();
                if (!front || front == last) return;
                last = front;
                std::string text = "alert \"" + front->title() + "\": " + front->message();
                for (int i = 0; i < front->numberOfButtons(); ++i)
                    text += " [" + std::to_string(i + 1) + ": " + front->buttonTitle(i) + "]";
                shown.push_back(text);
            });
        }
        ~Alerts() { sampler->invalidate(); }
    };

    std::vector<int> clients;
};

TEST_F(DebuggerPromptsTest, PortZeroListensOnTheDefaultPortAndAcceptsAtTheFirstTick) {
    // The default port may be taken on a shared machine: then this case
    // shows only the port choice.
    RemoteDebuggingAlert alert;
    alert.setHostAndPort("127.0.0.1", 0);
    EXPECT_EQ(alert.port(), RemoteDebuggingAlert::kDefaultPort);
    if (!canBind(RemoteDebuggingAlert::kDefaultPort)) GTEST_SKIP() << "port 7936 is in use here";
    AlertPolicy never{0, 1000}; // nobody presses Cancel
    AlertView::setPolicy(never);
    int connected = -1;
    connectAfter(0.5, RemoteDebuggingAlert::kDefaultPort, &connected);
    const double start = HostClock::now();
    const int socket = alert.acceptConnectionOrTimeOut();
    EXPECT_EQ(connected, 0);
    ASSERT_GE(socket, 0);
    ::close(socket);
    // Accepted at the first tick, one second in, not at the connect.
    EXPECT_EQ(alert.timeOut(), RemoteDebuggingAlert::kTimeOutSeconds - 1);
    EXPECT_DOUBLE_EQ(HostClock::now() - start, 1.0);
    EXPECT_EQ(alert.listeningSocket(), -1);
    EXPECT_TRUE(canBind(RemoteDebuggingAlert::kDefaultPort));
}

TEST_F(DebuggerPromptsTest, CancelAtTenSecondsLeavesThePortFreeForASecondWait) {
    const int port = player::testing::freeLoopbackPort();
    AlertView::setPolicy({0, 10});
    {
        Alerts alerts;
        RemoteDebuggingAlert alert;
        alert.setHostAndPort("127.0.0.1", port);
        EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
        EXPECT_EQ(alert.listeningSocket(), -1);
        // Only the waiting alert: a cancel shows nothing more.
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_NE(alerts.shown[0].find("Corvane Nimbra: Waiting for Connection"), std::string::npos);
    }
    AlertView::setPolicy({0, 1000});
    RemoteDebuggingAlert second;
    second.setHostAndPort("127.0.0.1", port);
    int connected = -1;
    connectAfter(2.5, port, &connected);
    const int socket = second.acceptConnectionOrTimeOut();
    EXPECT_GE(socket, 0);
    EXPECT_EQ(second.timeOut(), RemoteDebuggingAlert::kTimeOutSeconds - 3);
    if (socket >= 0) ::close(socket);
}

TEST_F(DebuggerPromptsTest, SixtyTicksWithoutAClientShowTheNotConnectedAlert) {
    const int port = player::testing::freeLoopbackPort();
    AlertView::setPolicy({0, 1000});
    Alerts alerts;
    RemoteDebuggingAlert alert;
    alert.setHostAndPort("127.0.0.1", port);
    const double start = HostClock::now();
    // The not-connected alert's only button is "Continue": the policy's
    // button 0 presses it (after the policy's delay).
    EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
    EXPECT_GE(HostClock::now() - start, 60.0);
    EXPECT_EQ(alert.timeOut(), 0);
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1], "alert \"Corvane Nimbra\": Unable to connect to the debugger. [1: Continue]");
    EXPECT_TRUE(canBind(port));
}

TEST_F(DebuggerPromptsTest, TheCountdownIsALabelBelowVersionSevenAndTheMessageFromSeven) {
    for (const char* version : {"6.1", "7.0"}) {
        SCOPED_TRACE(version);
        setSystemVersion(version);
        const int port = player::testing::freeLoopbackPort();
        AlertView::setPolicy({0, 1000});
        RemoteDebuggingAlert alert;
        alert.setHostAndPort("127.0.0.1", port);
        std::string message, labelText;
        double width = 0, fontSize = 0;
        bool labelled = false;
        RunLoop::main().perform(3.5, [&] {
            message = alert.alertView()->message();
            if (const AlertLabel* label = alert.label()) {
                labelled = true;
                labelText = label->text;
                width = label->frame.size.width;
                fontSize = label->fontSize;
            }
            alert.alertView()->pressButton(0);
        });
        EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
        const std::string expected = RemoteDebuggingAlert::waitingText(57);
        EXPECT_NE(expected.find("may take upto 57 seconds."), std::string::npos);
        if (std::string(version) == "6.1") {
            ASSERT_TRUE(labelled);
            EXPECT_EQ(labelText, expected);
            EXPECT_EQ(width, 225);
            EXPECT_EQ(fontSize, 12);
            EXPECT_EQ(message, "\n");
        } else {
            EXPECT_FALSE(labelled);
            EXPECT_EQ(message, expected);
        }
    }
}

TEST_F(DebuggerPromptsTest, HostsOtherThanNumericLoopbackAddressesGiveTheListenErrorAlert) {
    const int port = player::testing::freeLoopbackPort();
    AlertView::setPolicy({0, 0.5});
    for (const char* host : {"localhost", "debugger.example", "0.0.0.0", "192.0.2.1"}) {
        SCOPED_TRACE(host);
        Alerts alerts;
        RemoteDebuggingAlert alert;
        alert.setHostAndPort(host, port);
        EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0],
                  "alert \"Corvane Nimbra: Listening for Port.\": The Nimbra application was "
                  "unable to listen on the port " +
                      std::to_string(port) + ". Please use another port. [1: Continue]");
    }
    // The host driver's explicit option allows every interface.
    RemoteDebuggingAlert::setAllowsRemoteDebugger(true);
    AlertView::setPolicy({0, 1.5});
    Alerts alerts;
    RemoteDebuggingAlert alert;
    alert.setHostAndPort("0.0.0.0", port);
    EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_NE(alerts.shown[0].find("Waiting for Connection"), std::string::npos);
}

TEST_F(DebuggerPromptsTest, OnlyAnApplicationPackagedWithAPortWaits) {
    const int port = player::testing::freeLoopbackPort();
    AlertView::setPolicy({0, 1000});
    {
        Alerts alerts;
        const double start = HostClock::now();
        EXPECT_EQ(waitForDebuggerConnection("127.0.0.1", port, -1), -1);
        EXPECT_EQ(HostClock::now(), start);
        EXPECT_TRUE(alerts.shown.empty());
    }
    int connected = -1;
    connectAfter(0.5, port, &connected);
    const int socket = waitForDebuggerConnection("127.0.0.1", port, port);
    EXPECT_GE(socket, 0);
    if (socket >= 0) ::close(socket);
}

TEST_F(DebuggerPromptsTest, TheHostPromptAnswersTheTextOrNothing) {
    for (const char* version : {"6.0", "7.0"}) {
        SCOPED_TRACE(version);
        setSystemVersion(version);
        AlertController prompt;
        AlertView::setPolicy({1, 2}); // "OK" after 2 s
        RunLoop::main().perform(1, [&] {
            ASSERT_TRUE(prompt.textField());
            EXPECT_EQ(prompt.textField()->placeholder, "IP Address or Hostname");
            EXPECT_EQ(prompt.alertView()->title(), "Vantel Debugger");
            prompt.textField()->text = "10.0.0.5";
        });
        EXPECT_EQ(prompt.getIPAddress(), std::optional<std::string>("10.0.0.5"));
        EXPECT_EQ(prompt.buttonState, AlertController::kOK);
        EXPECT_EQ(prompt.usesPlainTextInputStyle(), std::string(version) == "7.0");
        EXPECT_EQ(prompt.alertOffset(), std::string(version) == "7.0" ? 0 : 30);
        AlertView::setPolicy({}); // Cancel
        EXPECT_EQ(prompt.getIPAddress(), std::nullopt);
        EXPECT_EQ(prompt.buttonState, AlertController::kCancel);
    }
}

} // namespace
} // namespace ctshell
