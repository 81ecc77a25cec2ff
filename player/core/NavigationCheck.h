// Two small facilities of the player: the check to ask before a URL is
// opened for navigation, and a list of polled services for the frame tick
// to service every frame and the application's background and foreground
// transitions to suspend and resume.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class CorePlayer;
class SecurityCheckRequest;
class SecurityContext;

class NavigationCheck {
public:
    // Told 1 (allowed) or 0 (refused), possibly later.
    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void answer(int allowed) = 0;
    };

    explicit NavigationCheck(CorePlayer* player) : player_(player) {}
    virtual ~NavigationCheck() = default;
    NavigationCheck(const NavigationCheck&) = delete;
    NavigationCheck& operator=(const NavigationCheck&) = delete;

    virtual int query() { return 0; }
    // The navigation of the requesting content (its URL and security
    // context) to the target. The target takes the request's query; an
    // "mhtml:" target is its archive's URL (up to "!"); a path segment of
    // two dots, written plainly or encoded, is refused at once. The rest
    // goes to the player's URL security check, which answers the callback.
    // Without a context nothing is answered.
    virtual void checkNavigation(const std::string& requestUrl, const std::string& targetUrl,
                                 SecurityContext* context, Callback* callback);

    // True when a segment of the URL's path (before its query) is "..",
    // also with %2E, %2F, %5C, %u002E or %c0%ae in it.
    static bool hasDotDotSegment(const std::string& url);

    // The platform's navigation-trust flag: every navigation allowed.
    bool trusted = false;

protected:
    // Hands the check to the player's URL security check.
    virtual void submit(SecurityCheckRequest* check);
    CorePlayer* player_;
    Callback* callback_ = nullptr;
};

class PolledService {
public:
    virtual ~PolledService() = default;
    // True when it did work.
    virtual bool service() = 0;
    virtual void suspend() {}
    virtual void resume() {}
};

class PolledServiceList {
public:
    void add(PolledService* service);
    void remove(PolledService* service);
    // Every entry in order, the lock released while one runs (so that it
    // may add or remove entries); true when any did work.
    bool serviceAll();
    void suspendAll();
    void resumeAll();
    size_t size();

private:
    TMutex lock_;
    std::vector<PolledService*> entries_;
    PolledService* current_ = nullptr;
    std::thread::id servicing_;
};

} // namespace player
