// The player's side of one URL stream: the request (URL, kind flags, body,
// headers, user agent, the content file it loads), started through a
// stream provider. The provider reports opened, data, size known, finished
// and failed from any thread; each report travels through the
// asynchronous completion queue and reaches the loader's client on the
// main thread, inside the player. A cancelled loader reports nothing more.
//
// The local provider serves file: URLs and plain paths (relative paths
// beside the base directory it is given); the network layer adds its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "player/content/RequestRecord.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlStreamRequest.h"
#include "player/foundation/NetworkASync.h"
#include "player/legacy/ScriptAtom.h"
#include "player/security/UrlResolution.h"

namespace player {

class CorePlayer;
class ScriptObject;
class ScriptPlayer;
class SecurityCheckRequest;
class SecurityContext;
class UrlStreamLoader;

// Who asked for a stream and which checks its URLs go through: modes 2
// and 4 refuse script schemes, 2 and 3 apply the local sandbox rules
// (modes 1 and 4 are the ones whose requester runs a policy check of its
// own).
struct UrlStreamSecurity {
    const SecurityContext* context = nullptr;
    int32_t mode = 0;
};

// What the stream's reports do: the player answers them.
class UrlStreamClient {
public:
    virtual ~UrlStreamClient() = default;
    virtual void urlStreamOpened(UrlStreamLoader& loader) = 0;
    virtual void urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length) = 0;
    virtual void urlStreamSizeKnown(UrlStreamLoader& loader, int32_t total) = 0;
    // The same size in full: a client that keeps files past 2 GiB takes
    // this one (the other hears it capped).
    virtual void urlStreamLengthKnown(UrlStreamLoader& loader, int64_t total) {
        urlStreamSizeKnown(loader, int32_t(total > 0x7FFFFFFF ? 0x7FFFFFFF : total));
    }
    virtual void urlStreamFinished(UrlStreamLoader& loader) = 0;
    // status is the HTTP status, 0 when there is none.
    virtual void urlStreamFailed(UrlStreamLoader& loader, int32_t status) = 0;
    // The HTTP response arrived (its status, URL and headers are the
    // loader's by now); after the requester's policy check, like the data.
    virtual void urlStreamResponse(UrlStreamLoader& loader) { (void)loader; }
    // The stream was redirected (status) to url, as it is checked: until
    // the new URL's checks allow it (urlStreamRedirectAllowed), what comes
    // from it is not the requester's to see. A refusal ends the stream
    // through urlStreamFailed.
    virtual void urlStreamRedirected(UrlStreamLoader& loader, int32_t status, const std::string& url) {
        (void)loader;
        (void)status;
        (void)url;
    }
    // The checks of the last redirect allowed it; the reports that waited
    // for them were delivered just before.
    virtual void urlStreamRedirectAllowed(UrlStreamLoader& loader) { (void)loader; }
    // The stream is about to deliver (main thread): the client finds or
    // makes what receives the data; false when nothing can, and the
    // stream then fails.
    virtual bool urlStreamPrepareTarget(UrlStreamLoader& loader) {
        (void)loader;
        return true;
    }
};

// A legacy load's listener: the object whose "onLoadStart",
// "onLoadProgress", "onLoadComplete" and "onLoadError" hear the load into
// the level it was registered for (or, with level -1, the clip of its
// target path), and later "onLoadInit". Its maker keeps the object alive
// while the record lives; an owner given to the record (the request's
// loader record) is released with it.
struct UrlStreamLoadListener {
    UrlStreamLoadListener() = default;
    UrlStreamLoadListener(const UrlStreamLoadListener&) = delete;
    UrlStreamLoadListener& operator=(const UrlStreamLoadListener&) = delete;
    ~UrlStreamLoadListener() {
        if (owner) owner->release();
    }
    ScriptObject* listener = nullptr;
    int32_t level = -1;
    std::string target;
    bool started = false;
    bool completed = false;
    UrlRequestLoader* owner = nullptr;
};

// The platform work a provider runs for one stream (a connection, a file
// thread): kept by the stream, cancelled with it, deleted with it.
class UrlStreamWork {
public:
    virtual ~UrlStreamWork() = default;
    virtual void cancel() = 0;
    // The stream's owner stops reading it for a while (held) or reads on;
    // work that cannot hold its transfer back ignores it.
    virtual void setReceiveHeld(bool held) { (void)held; }
};

class UrlStreamProvider {
public:
    virtual ~UrlStreamProvider() = default;
    // Starts the loader's request; false when it cannot start.
    virtual bool start(UrlStreamLoader& loader) = 0;
    // The answer to a redirect the provider reported (postRedirect), on
    // the main thread: follow it to the loader's request URL (whose method
    // and body adjustMethodForRedirect decides) or stop. Providers that
    // report no redirects need not answer.
    virtual void redirectChecked(UrlStreamLoader& loader, bool follow) {
        (void)loader;
        (void)follow;
    }
    // The requester's policy allowed the load, on the main thread. A
    // provider that held its request back for the check sends it now;
    // one that never waits need not answer.
    virtual void loadChecked(UrlStreamLoader& loader) { (void)loader; }
};

class UrlStreamLoader : public NetworkASync {
public:
    // Request kind flags.
    static constexpr uint32_t kRootPlayer = 0x8;
    static constexpr uint32_t kGatherMode1 = 0x4;
    static constexpr uint32_t kPolicyFile = 0x20;
    static constexpr uint32_t kTargetPlayer = 0x80;
    static constexpr uint32_t kDetachedLevel = 0x100;
    static constexpr uint32_t kConnectionCall = 0x200;
    static constexpr uint32_t kSideLoad = 0x400;
    static constexpr uint32_t kGatherMode0 = 0x2000;
    static constexpr uint32_t kMediaStream = 0x4000;
    static constexpr uint32_t kHighFlag = 0x80000000u;
    // Any of these picks a receiver other than a numbered level.
    static constexpr uint32_t kReceiverKindBits = 0x65AC;

    UrlStreamLoader(ASyncManager& manager, ASyncPlayer* player, UrlStreamClient* client);

    // Keeps the request and hands it to the provider; false when it did
    // not start. options gives what else the request asks (its user agent
    // is userAgent). The request record's ownership passes to the loader.
    bool startRequest(UrlStreamProvider* provider, const UrlResolution& url, uint32_t flags, int32_t level,
                      std::unique_ptr<RequestRecord>& record, const std::string& userAgent,
                      const std::vector<uint8_t>& body = {}, const std::string& headers = {},
                      UrlStreamRequest::Options options = {});
    // Starts the request already set on request() (its options included)
    // through the provider; false when it did not start.
    bool startWith(UrlStreamProvider* provider);
    // The provider opened what it reads (main thread): the client prepares
    // the stream's receiver. False when the stream is cancelled or refused,
    // or nothing receives it; a provider then reports a failure.
    bool open();

    // The requester whose rules the stream's URLs are checked by, and the
    // player that checks them; without one every URL is taken.
    void setSecurity(CorePlayer* player, const UrlStreamSecurity& security) {
        checkingPlayer_ = player;
        security_ = security;
    }
    const UrlStreamSecurity& security() const { return security_; }
    // Checks a URL the stream is about to read (the request's, a final or
    // a redirected one, main thread): a ".." segment in any encoding, a
    // script scheme where the mode refuses one, a local file where the
    // requester may not read one, and the settings site for other sites'
    // content. A refused URL is traced to the debugger (when it has a
    // code), the stream is refused and false returned. In modes 1 and 4
    // the requester's policy check runs (asynchronously): until it
    // answers, the stream's reports are kept, then delivered, or dropped
    // when it refuses.
    virtual bool validateUrl(const std::string& text);
    // The URL a reported one is checked as: the request's own query in
    // place of the reported one, an archive URL by the part before its '!'.
    std::string checkedUrl(const std::string& text) const;
    // A redirect the provider reported: a request with custom headers
    // (unless its requester is application or trusted local content) goes
    // through checkRedirect; any other is followed.
    void followOrCheckRedirect(const std::string& text);
    // A redirect of a request (main thread): to the same origin it is
    // followed; a request with custom headers asks the requester's policy
    // (asynchronously) whether those header names may go to the new site;
    // any other redirect ends the stream refused. The provider hears the
    // answer through redirectChecked. False when refused at once.
    bool checkRedirect(const std::string& text);
    // The answer of a load or redirect policy check.
    static void urlSecurityCheckDone(SecurityCheckRequest* check, int result);
    // The loader of that completion id, among cancelled ones too when
    // asked; null when absent.
    static UrlStreamLoader* findByAsyncId(ASyncManager& manager, int32_t id, bool includeFinished);
    // Policy checks not answered yet: while there are some, the stream's
    // reports wait.
    bool waitingForCheck() const { return pendingChecks_ > 0; }
    // A check of the client's own that what comes must wait for: the
    // reports are kept as for the stream's checks until the client lets
    // them go (in order, as they came).
    void holdReports() { ++pendingChecks_; }
    void releaseReports() {
        if (pendingChecks_ > 0) checkAnswered(false, true);
    }

    // Where the data goes: a level number, or the legacy object the load
    // fills (counted while the request lives, released when the stream
    // ends).
    void setTargetAtom(ScriptAtom target);
    ScriptObject* targetObject() const { return targetObject_; }
    // False once the content file is known; otherwise true for a numbered
    // load of level 0 (no receiver kind bit, no target object).
    bool loadsIntoLevelZero() const;
    // The listener of a legacy load (the loader's owner), given before the
    // request starts; released with releaseOwner.
    void setLoadListener(std::unique_ptr<UrlStreamLoadListener> listener) { listener_ = std::move(listener); }
    UrlStreamLoadListener* loadListener() const { return listener_.get(); }
    std::unique_ptr<UrlStreamLoadListener> takeLoadListener() { return std::move(listener_); }
    void releaseOwner() { listener_.reset(); }
    // The target path of a load into a clip (empty for a level or an
    // object).
    void setTargetText(const std::string& text) { targetText_ = text; }
    const std::string& targetText() const { return targetText_; }
    // The file whose root the target path starts from (null: the stage);
    // held weakly.
    void setTargetBase(ScriptPlayer* file);
    ScriptPlayer* targetBase() const { return targetBase_.get(); }
    // Refused: nothing but the failure reaches the client from now on, and
    // only once.
    bool refused() const { return refused_; }
    // The refusal came from the target's policy on the custom headers.
    bool headersRefused() const { return headersRefused_; }
    // The provider's final URL, checked (any thread posts it); a redirect
    // status when a redirect the provider followed led there.
    void postFinalUrl(const std::string& url, int32_t redirectStatus = 0);

    // ---- The provider's reports (any thread)
    void postOpened();
    void postData(const uint8_t* data, int32_t length);
    // A block handed over whole (no copy); consumed runs once the report
    // was delivered or dropped, on the thread that did it.
    void postData(std::vector<uint8_t>&& block, std::function<void()> consumed);
    void postSizeKnown(int64_t total);
    void postFinished();
    void postFailed(int32_t status);
    // The HTTP response: its status, the URL it came from (after any
    // redirect) and its header lines ended by CR LF.
    void postResponse(int32_t status, const std::string& responseUrl, const std::string& headers);
    // A redirect response of the given status to url: the provider waits
    // for redirectChecked before it follows or stops (followOrCheckRedirect
    // decides). Each URL it then reads is reported as a final URL or a
    // response URL, and checked like the first.
    void postRedirect(int32_t status, const std::string& url);

    const UrlResolution& url() const { return request_.requestUrl(); }
    uint32_t flags() const { return request_.flags(); }
    int32_t level() const { return level_; }
    const std::string& userAgent() const { return request_.options().userAgent; }
    const std::vector<uint8_t>& body() const { return request_.body(); }
    const std::string& headers() const { return request_.headerText(); }
    UrlStreamRequest& request() { return request_; }
    const UrlStreamRequest& request() const { return request_; }
    RequestRecord* requestRecord() const { return record_.get(); }
    // The content file the stream fills, once located.
    ScriptPlayer* target() const { return target_; }
    void setTarget(ScriptPlayer* file) { target_ = file; }
    bool requestDone() const { return requestDone_; }
    void markRequestDone() { requestDone_ = true; }
    UrlStreamClient* client() const { return client_; }
    // The response as reported (main thread); -1 and empty texts until then.
    void setResponse(int32_t status, const std::string& responseUrl, const std::string& headers);
    int32_t httpStatus() const { return httpStatus_; }
    const std::string& responseUrl() const { return responseUrl_; }
    const std::string& responseHeaders() const { return responseHeaders_; }

    // The stream ends refused: the client hears only its failure.
    void refuse();

    // One report of the provider, as the completion queue delivers it.
    struct Report {
        enum Kind {
            kOpened,
            kData,
            kSizeKnown,
            kFinished,
            kFailed,
            kResponse,
            kFinalUrl,
            kRefused,
            kRedirect
        };
        Kind kind = kOpened;
        int32_t value = 0;
        int64_t length = 0; // kSizeKnown: the whole size
        std::vector<uint8_t> bytes;
        std::string url;
        std::string headers;
    };
    // The completion queue's delivery (main thread).
    void deliverReport(Report& report);
    // Lets go of the target object and cancels the provider's work.
    void onCancel() override;

    // The provider's work for this stream (replacing any before it).
    void setWork(std::unique_ptr<UrlStreamWork> work) { work_ = std::move(work); }
    UrlStreamWork* work() const { return work_.get(); }
    // Holds the transfer back (nothing more is read from the network) or
    // lets it go on.
    void setReceiveHeld(bool held) {
        if (work_) work_->setReceiveHeld(held);
    }

private:
    void dispatchReport(Report& report);
    // The kinds of policy check: the stream's own data, a redirect (with
    // the header names it would send), the stream's custom header names.
    static constexpr int kLoadCheck = 0;
    static constexpr int kRedirectCheck = 1;
    static constexpr int kHeaderCheck = 2;
    // Starts the requester's policy check of url.
    bool startPolicyCheck(const std::string& url, int kind, std::vector<std::string> headerNames);
    void checkAnswered(bool redirect, bool allowed);
    void notifyRefused();
    // A redirect reported to the client, held until its checks answer.
    void beginRedirect(int32_t status, const std::string& text);
    void endRedirectHold();

    UrlStreamProvider* provider_ = nullptr;
    int32_t pendingChecks_ = 0;
    bool redirectHeld_ = false;
    bool redirectCheckPending_ = false;
    std::vector<Report> kept_;
    // Counted, and rooted for the collector's marking.
    ScriptObject* targetObject_ = nullptr;
    std::unique_ptr<HXgc::GCRoot> targetRoot_;
    int32_t targetLevel_ = -1;
    bool targetSet_ = false;
    std::string targetText_;
    WeakScriptPlayer targetBase_;

    UrlStreamClient* client_;
    UrlStreamRequest request_;
    int32_t level_ = 0;
    CorePlayer* checkingPlayer_ = nullptr;
    UrlStreamSecurity security_;
    bool refused_ = false;
    bool headersRefused_ = false;
    std::unique_ptr<UrlStreamLoadListener> listener_;
    std::unique_ptr<RequestRecord> record_;
    ScriptPlayer* target_ = nullptr;
    bool requestDone_ = false;
    int32_t httpStatus_ = -1;
    std::string responseUrl_;
    std::string responseHeaders_;
    // Last, so that it goes first: the work may still refer to the stream.
    std::unique_ptr<UrlStreamWork> work_;
};

// file: URLs and paths, read whole when the request starts and reported in
// pieces through the completion queue.
class LocalStreamProvider : public UrlStreamProvider {
public:
    static constexpr size_t kPieceBytes = 65536;
    explicit LocalStreamProvider(std::string baseDirectory = {}) : base_(std::move(baseDirectory)) {}
    bool start(UrlStreamLoader& loader) override;
    // The file path of a file: URL or a path (cut at "?"); empty for other
    // schemes.
    std::string filePath(const std::string& url) const;
    void setBaseDirectory(const std::string& base) { base_ = base; }

private:
    std::string base_;
};

} // namespace player
