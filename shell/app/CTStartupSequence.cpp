#include "shell/app/CTStartupSequence.h"

#include <ostream>

#include "shell/support/CTAppDescriptor.h"
#include "shell/support/DescriptorNamespace.h"

namespace ctshell {

namespace {

bool isHttpContent(const std::string& content) {
    return content.rfind("http://", 0) == 0;
}

std::string parentFolder(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

} // namespace

std::string applicationDescriptorPath(const std::string& resourceFolder) {
    return resourceFolder + "/META-INF/NIMBRA/application.xml";
}

bool loadApplicationAndContent(const std::vector<std::string>& arguments, CTAppDescriptor& descriptor,
                               StartupHost& host, std::ostream& err) {
    std::string error;
    const std::string resources = host.resourceFolder();
    if (!host.readApplicationDescriptor(applicationDescriptorPath(resources), &error)) {
        reportStartupError(err, "the application descriptor", error);
        return false;
    }
    descriptor.setArgs(arguments);
    host.setApplicationIdentity(descriptor.appID());
    host.storeApplicationDescriptor();
    host.setApplicationVersion(descriptor.version());
    host.setResolveUrlsAgainstRoot(descriptor.resolveURLAgainstRootQVF());

    // The initial window.
    host.installWindowClosedHook();
    // A normal window with standard chrome, not transparent, minimizable,
    // maximizable or resizable.
    const InitialWindowOptions options;
    const std::string content = descriptor.initialWindowContent();
    std::string folder = resources;
    std::string rootUrl = "app:/" + content;
    if (isHttpContent(content)) {
        folder = parentFolder(resources) + "/" + kTestBundleFolder + "/TestApps/URL/";
        rootUrl = content;
    }
    host.setApplicationFolder(folder);
    host.setRootContentUrl(rootUrl);

    // The root content's level, its extensions, the window and the content.
    host.setMaxContentVersion(descriptor.maxQVFMajorVersion());
    const auto level = startupApiLevel(descriptor.namespaceURI(), host.contentVersionOf(rootUrl),
                                       host.maxContentVersion(), host.allowNewerContent());
    if (!level) {
        reportStartupError(err, "the content version check",
                           "Error #" + std::to_string(kContentTooNewError) + ": the content at " + rootUrl +
                               " is newer than this runtime allows");
        return false;
    }
    host.limitApiLevel(*level);
    if (const std::vector<std::string> ids = descriptor.extensions(); !ids.empty()) host.loadExtensions(ids);
    if (!host.createInitialWindow(options, descriptor.initialWindowTitle())) {
        reportStartupError(err, "the initial window", "the window could not be made");
        return false;
    }
    host.loadRootContent(rootUrl);
    return true;
}

void dispatchInitialInvoke(CTAppDescriptor& descriptor, StartupHost& host) {
    if (host.hasInitialWindow()) {
        host.dispatchStageResize();
        host.activateInitialWindow();
    }
    host.dispatchPrimaryStatus();
    host.dispatchInvoke(initialInvoke(descriptor, host.apiLevel()));
}

WindowClosedOutcome handleNativeWindowClosed(StartupHost& host) {
    host.forgetInitialWindow();
    const bool another = host.anotherWindowOpen();
    host.requestFullCollection();
    const WindowClosedOutcome outcome =
        afterNativeWindowClosed(another, host.autoExit(), [&] { return host.dispatchExiting(); });
    if (outcome == WindowClosedOutcome::ExitCancelled) host.cancelSystemExit();
    if (outcome == WindowClosedOutcome::Exit) host.requestExit(0);
    return outcome;
}

} // namespace ctshell
