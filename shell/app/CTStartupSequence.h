// The application's start-up inside the runtime, in its order: the
// descriptor file read and handed to the native application, the initial
// window's options, the root URL, the API level checked against the root
// content, the initial window made and the root content loaded; once the
// content has loaded, the first window shown and the first status and
// invoke events sent; and, when a native window closes, a collection or the
// application's end after the last one.
//
// A step that fails ends the sequence there (nothing after it runs) and is
// reported as one line on the error stream, so a missing or malformed
// descriptor or a content too new for the runtime is not silent.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "player/core/WindowInitOptions.h"
#include "shell/app/CTStartup.h"

namespace ctshell {

class CTAppDescriptor;

// The options the initial window is made with (the host copies them into
// the counted options record of the collector it makes the window on).
struct InitialWindowOptions {
    int32_t type = player::WindowInitOptions::kNormal;
    int32_t systemChrome = player::WindowInitOptions::kStandard;
    int32_t renderMode = player::WindowInitOptions::kAuto;
    bool transparent = false;
    bool minimizable = false;
    bool maximizable = false;
    bool resizable = false;
};

// What the sequence does in the runtime: each call made inside the player
// entry of the start-up, with the runtime's code context current.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    // The bundle's resource folder and its parent.
    virtual std::string resourceFolder() = 0;
    // The descriptor file's text (UTF-8, a byte-order mark honoured) parsed
    // as XML and kept; false with the error's text when it cannot be read
    // or parsed.
    virtual bool readApplicationDescriptor(const std::string& path, std::string* error) = 0;
    // Gives the runtime the application id (and an empty publisher id).
    virtual void setApplicationIdentity(const std::string& applicationId) = 0;
    // The kept XML as the native application's applicationDescriptor.
    virtual void storeApplicationDescriptor() = 0;
    virtual void setApplicationVersion(const std::string& version) = 0;
    virtual void setResolveUrlsAgainstRoot(bool on) = 0;
    virtual void installWindowClosedHook() = 0;
    // The native application's applicationFile (null until files exist).
    virtual void setApplicationFolder(const std::string& folder) = 0;
    virtual void setRootContentUrl(const std::string& url) = 0;
    virtual void setMaxContentVersion(int32_t version) = 0;
    virtual int32_t maxContentVersion() = 0;
    virtual bool allowNewerContent() = 0;
    // The content version in the root content's header; none when it
    // cannot be read.
    virtual std::optional<int32_t> contentVersionOf(const std::string& url) = 0;
    // Lowers the player's API level to the level given.
    virtual void limitApiLevel(int32_t level) = 0;
    // The packaged extensions loaded (none until extension loading exists).
    virtual void loadExtensions(const std::vector<std::string>& ids) = 0;
    // The initial NativeWindow made of a copy of the options, titled; false
    // when it cannot be made.
    virtual bool createInitialWindow(const InitialWindowOptions& options, const std::string& title) = 0;
    virtual void loadRootContent(const std::string& url) = 0;

    // ---- Once the root content has loaded
    virtual bool hasInitialWindow() = 0;
    virtual void dispatchStageResize() = 0;
    virtual void activateInitialWindow() = 0;
    // "status" with code "primary" and level "status" on the native
    // application.
    virtual void dispatchPrimaryStatus() = 0;
    virtual void dispatchInvoke(const InvokeRequest& request) = 0;
    virtual int32_t apiLevel() = 0;

    // ---- A native window closed
    virtual void forgetInitialWindow() = 0;
    // Another window of the player is still open.
    virtual bool anotherWindowOpen() = 0;
    virtual void requestFullCollection() = 0;
    virtual bool autoExit() = 0;
    // Dispatches the cancelable "exiting"; answers whether it was cancelled.
    virtual bool dispatchExiting() = 0;
    virtual void cancelSystemExit() = 0;
    virtual void requestExit(int32_t code) = 0;
};

// The descriptor's path below the resource folder.
std::string applicationDescriptorPath(const std::string& resourceFolder);

// The start-up, from the argument list; false when a step failed (reported
// on err).
bool loadApplicationAndContent(const std::vector<std::string>& arguments, CTAppDescriptor& descriptor,
                               StartupHost& host, std::ostream& err);
// The first window shown and the first events sent.
void dispatchInitialInvoke(CTAppDescriptor& descriptor, StartupHost& host);
WindowClosedOutcome handleNativeWindowClosed(StartupHost& host);

} // namespace ctshell
