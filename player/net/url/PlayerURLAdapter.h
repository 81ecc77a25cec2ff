// The delegate of one platform URL connection for a CocoaURLStreamProvider:
// turns the connection's callbacks into messages for the provider and runs
// them where the request wants them. A synchronous request's messages wait
// in the adapter's queue for the requesting thread, which runs them while
// it waits for the load; a request made on another thread than the
// player's gets them on that thread's run loop; the others run at once on
// the connection's thread, whose reports reach the player through the
// stream's completion queue. It follows redirects by the request's rules
// and answers authentication challenges with the request's own user name
// and password, only for the request's own scheme, host and port, only
// once, and for this request only. clearAdapter cuts it off its provider:
// a late callback then does nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/foundation/url/URLConnection.h"

namespace hostfoundation {
class RunLoop;
}

namespace player {

class CocoaURLStreamProvider;

// The authentication-method tests of a protection space.
bool isServerTrustAuthentication(const hostfoundation::URLProtectionSpace& space);
bool isClientCertificateAuthentication(const hostfoundation::URLProtectionSpace& space);

class Nimbra_PlayerURLAdapter : public hostfoundation::URLConnectionDelegate,
                                public std::enable_shared_from_this<Nimbra_PlayerURLAdapter> {
public:
    using Message = std::function<void(CocoaURLStreamProvider&)>;

    Nimbra_PlayerURLAdapter(CocoaURLStreamProvider* provider, bool syncRequest, bool inBackgroundThread);

    // A background requester's messages go to the run loop of the thread
    // that calls this (once).
    void setUpThreadingSupport();
    void setIsRunning(bool running);
    bool isRunning();
    // Forgets the provider; later callbacks and messages do nothing.
    void clearAdapter();
    bool hasProvider();
    void setCredentials(const std::string& user, const std::string& password, const std::string& originUrl);
    // Runs the message where the request wants it (see above); dropped
    // without a provider.
    void sendAsyncMessage(Message message);
    // The requesting thread of a synchronous request: runs its messages
    // while the request runs, looking again every 0.1 second.
    void runSynchronousMessages();
    // The authentication dialog: the challenge is cancelled (no dialog is
    // shown here), after its resource was looked up.
    void handleAuthenticationChallenge(
        const std::shared_ptr<hostfoundation::URLAuthenticationChallenge>& challenge);

    std::optional<hostfoundation::URLRequest>
    willSendRequest(hostfoundation::URLConnection& connection, const hostfoundation::URLRequest& proposed,
                    const hostfoundation::HTTPURLResponse& redirectResponse) override;
    void didReceiveAuthenticationChallenge(
        hostfoundation::URLConnection& connection,
        const std::shared_ptr<hostfoundation::URLAuthenticationChallenge>& challenge) override;
    void didReceiveResponse(hostfoundation::URLConnection& connection,
                            const hostfoundation::HTTPURLResponse& response) override;
    void didReceiveData(hostfoundation::URLConnection& connection, std::vector<uint8_t>&& data) override;
    std::optional<hostfoundation::CachedURLResponse>
    willCacheResponse(hostfoundation::URLConnection& connection,
                      const hostfoundation::CachedURLResponse& proposed) override;
    void didFinishLoading(hostfoundation::URLConnection& connection) override;
    void didFailWithError(hostfoundation::URLConnection& connection,
                          const hostfoundation::URLError& error) override;

private:
    // Runs work with the provider, under the adapter's lock (so that
    // clearAdapter waits for it); nothing without one.
    void withProvider(const std::function<void(CocoaURLStreamProvider&)>& work);

    std::recursive_mutex lock_;
    CocoaURLStreamProvider* mCppLoader;
    const bool mIsSyncRequest;
    const bool mIsInBGThread;
    bool mIsRunning = false;
    std::string mAuthUser, mAuthPassword, mAuthOrigin;
    bool mHasCredentials = false;
    bool mCredentialsUsed = false;
    std::optional<hostfoundation::HTTPURLResponse> mLastAuthenticationResponse;
    std::thread::id mCppLoaderThread;
    hostfoundation::RunLoop* notifyToThread = nullptr;
    // A synchronous request's messages.
    std::mutex queueLock_;
    std::condition_variable queueSignal_;
    std::deque<Message> notifications;
};

} // namespace player
