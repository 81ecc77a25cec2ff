// The native record of a script loader as the content-file player sees it:
// errors, progress and its permissions.
#pragma once

#include <cstdint>
#include <string>

namespace player {

class SecurityContext;

class ScriptLoader {
public:
    virtual ~ScriptLoader() = default;
    // An error of the load with the URL it concerns (2190).
    virtual void reportError(int errorId, const std::string& url) = 0;
    // An error event of an asynchronous load (2111, 3226, 3015).
    virtual void dispatchError(int errorId) = 0;
    // The same refusal of a synchronous load: a script error raised to the
    // caller that started it (does not return to the content file).
    virtual void raiseError(int errorId) = 0;
    // An IO error event to the loader's info (3764).
    virtual void ioError(int errorId) = 0;
    virtual bool isSynchronous() const { return false; }
    // What it loads joins the caller's own security domain.
    virtual bool importsIntoCallerDomain() const { return false; }
    virtual bool allowsCodeImport() const { return true; }
    // Content declaring flag 0x1000000 is forbidden.
    virtual bool forbidsFlaggedContent() const { return false; }
    // Its security context's effective domain is the application sandbox
    // or carries the trust flag.
    virtual bool trustedDomain() const { return false; }
    // The context of the content that asked for the load (its domains say
    // whether what comes may join it); null when none is known.
    virtual SecurityContext* requesterContext() const { return nullptr; }
    virtual void close() = 0;
    virtual void setBytesTotal(int32_t total) = 0;
    virtual void addProgress(int32_t n) = 0;
    virtual void onOpen() {}
    // A security error event with the URLs of both sides.
    virtual void securityError(int /*errorId*/, const std::string& /*url*/, const std::string& /*otherUrl*/) {
    }
    // The load succeeded: the complete event and the VM core's all-complete step.
    virtual void complete() {}
    // The player deleted the loader's content file (it goes): the loader
    // lets go of it.
    virtual void contentFileDeleted() {}
    // The first frame of a legacy file was shown: the wrapper of its root
    // is the loaded content, held by the loader from now on.
    virtual void setContent(void* /*wrapper*/) {}
    // Then, at the frame's action step: the content shows under the loader
    // and the loader's initialisation completes ("init", and "complete"
    // when the data ended before).
    virtual void completeInit() {}
    // The loader context's deblocking filter for loaded JPEG images (0 to 1).
    virtual double deblockingFilter() const { return 0; }
};

} // namespace player
