// The native half of vantel.display:Loader: a container that loads one
// piece of content at a time (a content file or an image) from bytes, a
// file promise or a URL, runs it in an application domain and shows what
// it made as its only child (or, on request, in another container). The
// load's progress arrives on its loader information (contentLoaderInfo):
// "open" (not for bytes), "progress", "init" once the content is ready,
// then "complete"; "unload" before replaced content goes.
//
// The content file of a load reaches back through player::ScriptLoader;
// its root object reports its readiness through the root content hook of
// the display objects.
#pragma once

#include "player/core/UrlStreamRequest.h"

#include <cstdint>
#include <string>

#include "api/display/ContainerObject.h"
#include "gc/GCMember.h"
#include "player/content/ScriptLoader.h"
#include "player/core/UrlStreamLoader.h"

namespace player {
class ScriptPlayer;
class ScriptThread;
class SecurityContext;
} // namespace player

namespace qvmplus {

class ApplicationDomainObject;
class ByteArrayObject;
class LoaderCheck;
class LoaderDecodeJob;
class LoaderInfoObject;
class SecurityDomainObject;

class LoaderObject : public ContainerObject, public player::ScriptLoader, public player::UrlStreamClient {
public:
    enum LoadState : int32_t {
        kIdle = 0,
        kLoading = 1,
        // "init" sent, waiting for the end of the data.
        kContentReady = 2,
        // The data ended before the content was ready.
        kDataComplete = 3,
        // The content is ready but held back until its image is decoded.
        kHeldForDecode = 4,
    };
    // The policy check's outcome.
    enum PolicyCheck : int32_t {
        kPolicyPending = 0,
        kPolicyGranted = 1,
        kPolicyRefused = 4,
    };

    // What a request asks beyond its URL that needs the URL check before
    // the stream starts.
    struct UrlLoadChecks {
        bool checkPolicyFile = false;
        bool headers = false;
        // A POST body the upload rules flag.
        bool flaggedUpload = false;
        // What the request sends: its body, header text and transfer
        // settings (none for a load the player itself starts).
        bool fromRequest = false;
        std::vector<uint8_t> body;
        std::string headerText;
        player::UrlStreamRequest::Options options;
        std::string userAgent;
    };

    LoaderObject(VTable* ivtable, ScriptObject* delegate) : ContainerObject(ivtable, delegate) {}
    ~LoaderObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    DisplayObject* currentContent() const { return content_.get(); }
    // What a draw of the loader reads: its content (of the content's
    // context) once there; before that, while its source may not be read
    // (its policy check has not granted it), the URL of the load or, with
    // none, nothing readable.
    int32_t loadedContent(player::SecurityContext** context, std::string* url) const override;
    LoaderInfoObject* loaderInfo() const { return contentLoaderInfo_.get(); }
    int32_t loadState() const { return loadState_; }
    // The policy check of the load allowed reading its bytes.
    bool policyGranted() const { return policyCheck_ == kPolicyGranted; }
    int32_t policyCheck() const { return policyCheck_; }
    bool hasPendingCheck() const { return pendingCheck_ != nullptr; }
    bool hasDecodeJob() const { return decodeJob_ != nullptr; }
    player::ScriptPlayer* contentFile() const { return file_; }

    // The load of a URL once _load's checks passed: a new content file fed
    // by a stream of the URL (file: URLs and paths come from the player's
    // local provider). Closes a running stream first. False when no stream
    // started (the load then ended with ioError 2035).
    bool startUrlLoad(const std::string& url);
    // The same with the request's checks: when any applies, the stream
    // starts once the URL check has answered (a refused check ends the
    // load with securityError when the request asked more than reading).
    // The caller's context is the one checked (none: nothing is checked).
    bool startUrlLoad(const std::string& url, const UrlLoadChecks& checks, player::SecurityContext* caller);
    bool hasUrlStream() const { return urlStream_ != nullptr; }
    // The response of the last stream, kept when it was released.
    const std::string& responseUrl() const { return responseUrl_; }
    const std::string& responseHeaders() const { return responseHeaders_; }

    // ---- The pending URL check and image decode report back
    void onUrlChecked(LoaderCheck& check, int result);
    void checkGone(LoaderCheck* check);
    void onDecoded(LoaderDecodeJob* job);

    // ---- player::UrlStreamClient: the stream of a URL load
    void urlStreamOpened(player::UrlStreamLoader& stream) override;
    void urlStreamData(player::UrlStreamLoader& stream, const uint8_t* data, int32_t length) override;
    void urlStreamSizeKnown(player::UrlStreamLoader& stream, int32_t total) override;
    void urlStreamFinished(player::UrlStreamLoader& stream) override;
    void urlStreamFailed(player::UrlStreamLoader& stream, int32_t status) override;
    void urlStreamRedirected(player::UrlStreamLoader& stream, int32_t status,
                             const std::string& url) override;

    // ---- What the content file and its root report
    // The root object of the loaded file was built: it becomes the content.
    void onContentReady(DisplayObject* content);
    void onInit();
    void onComplete();
    void onLoadError(int32_t errorId);

    // ---- player::ScriptLoader
    void reportError(int errorId, const std::string& url) override;
    void dispatchError(int errorId) override;
    void raiseError(int errorId) override;
    void ioError(int errorId) override;
    void setContent(void* wrapper) override;
    void completeInit() override;
    bool isSynchronous() const override { return fromBytes_; }
    bool importsIntoCallerDomain() const override { return securityDomain_.get() != nullptr; }
    bool allowsCodeImport() const override { return allowCodeImport_; }
    player::SecurityContext* requesterContext() const override {
        return urlCaller_ ? urlCaller_ : creatorContext();
    }
    void close() override;
    void setBytesTotal(int32_t total) override;
    void addProgress(int32_t n) override;
    void onOpen() override;
    void securityError(int errorId, const std::string& url, const std::string& otherUrl) override;
    void complete() override;
    double deblockingFilter() const override { return deblockingFilter_; }
    void contentFileDeleted() override;

    // ---- Natives
    ScriptObject* get_content();
    ScriptObject* get_contentLoaderInfo();
    void _load(ScriptObject* request, bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
               SecurityDomainObject* securityDomain, ContainerObject* requestedContentParent, Atom parameters,
               double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy);
    void _loadBytes(ByteArrayObject* bytes, bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                    SecurityDomainObject* securityDomain, ContainerObject* requestedContentParent,
                    Atom parameters, double deblockingFilter, bool allowCodeImport,
                    String* imageDecodingPolicy);
    void _loadFilePromiseStart(bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                               SecurityDomainObject* securityDomain, ContainerObject* requestedContentParent,
                               Atom parameters, double deblockingFilter, bool allowCodeImport);
    void _promiseLoadProgress(ByteArrayObject* bytes);
    void _promiseLoadCompleted();
    void _promiseLoadClose() { _promiseLoadCompleted(); }
    void _dispatchIOErrorEvent(int32_t errorID);
    void _close();
    void _unload(bool stop, bool gc);
    double _getJPEGLoaderContextdeblockingfilter(Atom context);
    ScriptObject* _getUncaughtErrorEvents() { return uncaughtErrorEvents_.get(); }
    void _setUncaughtErrorEvents(ScriptObject* value) { uncaughtErrorEvents_ = value; }

private:
    int32_t rootContentVersion();
    // The policy a load's string names (2008 for others); the current one
    // for null.
    int32_t decodingPolicyOf(String* policy);
    void checkRequestedParent(ContainerObject* parent);
    // 3747 unless the domain is the current one.
    void checkCurrentDomain(ApplicationDomainObject* applicationDomain);
    // 2196 unless every value is a string; storing them is separate, so
    // that a refused load changes nothing.
    void checkParameters(Atom parameters);
    void storeParameters(Atom parameters);
    // The refusals of the context of a byte or promise load, then taking it.
    void checkBytesContext(bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                           SecurityDomainObject* securityDomain);
    void applyBytesContext(ApplicationDomainObject* applicationDomain, double deblockingFilter,
                           bool allowCodeImport);
    // A content file that reports to this loader, shown under its node.
    void newContentFile();
    // Lets go of the content file of the load (it finishes on its own when
    // still loading, then goes).
    void releaseContentFile();
    // Cancels the URL stream of the load, if any (its HTTP status,
    // response URL and headers kept).
    void releaseUrlStream();
    // Starts the request of the URL stream made for the load; false (the
    // load ended with 2035) when it could not start.
    bool beginUrlStream();
    void cancelPendingCheck();
    // Lets the stream's reports that waited for a redirect's check go.
    void releaseHeldStream();
    void cancelDecode();
    // A still-loading content file that a new load replaces is marked
    // detached before it is let go of.
    void detachLoadingFile();
    // The loading file takes the URL and the context of the place its data
    // comes from; content of another security domain than the loader's
    // reads its blocks into an application domain of its own.
    void takeUrlContext(const std::string& url);
    // The content file's image is decoded before the content shows.
    bool holdForDecode(DisplayObject* content);
    // The request's checks as _load reads them from the request.
    UrlLoadChecks requestChecks(ScriptObject* request, bool checkPolicyFile);
    // The URL a request names (its "url", read late-bound); empty for none.
    std::string requestUrl(ScriptObject* request);
    // The bitmap of a loaded image's frame, null while it cannot be one.
    DisplayObject* imageOfFrame(DisplayObject* frame);
    void insertContent(DisplayObject* content);
    void removeContent(bool stop);
    // "httpStatus" with the status the stream had, when it had one.
    void dispatchHttpStatus();

    int32_t loadState_ = kIdle;
    int32_t imageDecodingPolicy_ = 0;
    HXgc::GCRCMember<DisplayObject> content_;
    // The wrapper of a legacy file's root, from its first frame until the
    // loader's initialisation completes.
    HXgc::GCRCMember<DisplayObject> legacyContent_;
    HXgc::GCRCMember<ScriptObject> uncaughtErrorEvents_;
    HXgc::GCRCMember<ApplicationDomainObject> applicationDomain_;
    HXgc::GCRCMember<SecurityDomainObject> securityDomain_;
    HXgc::GCRCMember<ContainerObject> requestedParent_;
    HXgc::GCRCMember<LoaderInfoObject> contentLoaderInfo_;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
    int32_t lastHttpStatus_ = -1;
    int32_t policyCheck_ = 0;
    double deblockingFilter_ = 0;
    bool fromBytes_ = false;
    bool allowCodeImport_ = true;
    bool promiseLoading_ = false;
    player::SecurityContext* callerContext_ = nullptr;
    // Who asked for the URL load (its checks and policy verdicts are this
    // context's).
    player::SecurityContext* urlCaller_ = nullptr;
    // The content file of the current load and its root timeline.
    player::ScriptPlayer* file_ = nullptr;
    player::ScriptThread* timeline_ = nullptr;
    // The stream of a URL load while it runs, and the URL.
    player::UrlStreamLoader* urlStream_ = nullptr;
    std::string url_;
    // What the stream of a request's load sends besides its URL.
    UrlLoadChecks streamRequest_;
    std::string responseUrl_;
    std::string responseHeaders_;
    // The URL check the stream waits for, and the decode the content
    // waits for.
    LoaderCheck* pendingCheck_ = nullptr;
    // The stream's reports wait for the policy check of a redirect.
    bool streamHeldForCheck_ = false;
    LoaderDecodeJob* decodeJob_ = nullptr;
    HXgc::GCRCMember<DisplayObject> heldContent_;
    bool dataCompleteWhileHeld_ = false;
};

class LoaderClass : public ClassClosure {
public:
    explicit LoaderClass(VTable* cvtable) : ClassClosure(cvtable, LoaderObject::createFor) {}
};

} // namespace qvmplus
