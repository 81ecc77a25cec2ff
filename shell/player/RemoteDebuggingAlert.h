// The wait for an incoming debugger connection: listens on a TCP port of a
// loopback address, shows a modal alert with a 60-second countdown that
// spins the current run loop, accepts the first loopback peer at a tick of
// the countdown and hands its socket back, or gives up at the time-out or
// on "Cancel". The listening socket is closed on every path.
#pragma once

#include <memory>
#include <string>

#include "host/coregraphics/Geometry.h"
#include "host/uikit/AlertView.h"

namespace hostfoundation {
class Timer;
}

namespace ctshell {

// The countdown label of systems below version 7 (white system text of 12
// points, as many lines as the text needs, 225 points wide).
struct AlertLabel {
    hostcg::Rect frame;
    int numberOfLines = 0;
    bool clearBackground = true;
    std::string textColor = "white";
    double fontSize = 12;
    std::string text;
    int tag = 1;
};

class RemoteDebuggingAlert : public hostuikit::AlertViewDelegate {
public:
    static constexpr int kDefaultPort = 7936;
    static constexpr int kTimeOutSeconds = 60;

    RemoteDebuggingAlert() = default;
    ~RemoteDebuggingAlert() override;
    RemoteDebuggingAlert(const RemoteDebuggingAlert&) = delete;
    RemoteDebuggingAlert& operator=(const RemoteDebuggingAlert&) = delete;

    // Port 0 is the default port.
    RemoteDebuggingAlert& setHostAndPort(const std::string& host, int port);
    // The connected socket, or -1.
    int acceptConnectionOrTimeOut();

    // Listening on a numeric loopback address is all a debugger needs; the
    // host driver's explicit option allows other addresses and peers.
    static void setAllowsRemoteDebugger(bool allowed);

    // The text of the countdown for a number of seconds.
    static std::string waitingText(int seconds);

    // For tests and the countdown's views.
    int port() const { return port_; }
    int timeOut() const { return timeOut_; }
    int listeningSocket() const { return socket_; }
    const AlertLabel* label() const { return label_.get(); }
    hostuikit::AlertView* alertView() const { return alertView_.get(); }

    void clickedButtonAtIndex(hostuikit::AlertView& alert, int index) override;

private:
    void createSocket(const std::string& host, int port);
    void showProgressAlert();
    void setLabelWithText(const std::string& text);
    void moveProgressBar();
    void endWait();
    void closeListeningSocket();

    std::unique_ptr<hostuikit::AlertView> alertView_;
    std::unique_ptr<AlertLabel> label_;
    std::shared_ptr<hostfoundation::Timer> timer_;
    bool buttonClicked_ = false;
    std::string host_;
    int port_ = kDefaultPort;
    int timeOut_ = kTimeOutSeconds;
    int socket_ = -1;
    int acceptSocket_ = -1;
    float sysVersion_ = 0;
};

// The system version's major and minor number ("7.1.2" gives 7.1).
float systemVersionNumber();

// The platform player's wait for a debugger: only an application packaged
// with an incoming debugger port (packagedPort 0 or more) listens; the
// connected socket, or -1.
int waitForDebuggerConnection(const char* host, int port, int packagedPort);

} // namespace ctshell
