#include "shell/app/CTStartup.h"

#include <ostream>
#include <sstream>

#include "api/services/NimbraRuntime.h"
#include "host/foundation/PropertyList.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/support/DescriptorNamespace.h"

namespace ctshell {

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

std::string workingFolder(const std::string& currentFolder, const std::string& homeFolder) {
    return currentFolder == "/" ? homeFolder : currentFolder;
}

std::string contentFolderFor(const std::string& workingFolder, const std::string& initialWindowContent) {
    const std::string content =
        startsWith(initialWindowContent, "http://") ? kUrlTestDescriptor : initialWindowContent;
    const std::string path = workingFolder + "/" + content;
    return path.substr(0, path.rfind('/'));
}

std::vector<std::string> applicationArguments(const std::vector<std::string>& processArguments,
                                              const std::vector<std::string>& openQueue) {
    std::vector<std::string> arguments;
    if (!openQueue.empty()) {
        if (!processArguments.empty()) arguments.push_back(processArguments.front());
        arguments.insert(arguments.end(), openQueue.begin(), openQueue.end());
    } else {
        arguments = processArguments;
    }
    if (arguments.size() > 1 && arguments[1] == "-RegisterForSystemEvents")
        arguments.erase(arguments.begin() + 1);
    return arguments;
}

bool keepsFilesOpenedBeforeEntry(const std::vector<std::string>& processArguments) {
    return processArguments.size() > 1 && startsWith(processArguments[1], "-psn_");
}

std::vector<std::string> invokeArgumentsAfterSeparator(const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] == "--") return {arguments.begin() + long(i) + 1, arguments.end()};
    return {};
}

std::string payloadValueText(const hostfoundation::PropertyValue& value) {
    using Kind = hostfoundation::PropertyValue::Kind;
    switch (value.kind()) {
    case Kind::String:
        return *value.string();
    case Kind::Integer:
        return std::to_string(*value.get<int64_t>());
    case Kind::Boolean:
        return *value.get<bool>() ? "1" : "0";
    case Kind::Real: {
        std::ostringstream text;
        text << *value.get<double>();
        return text.str();
    }
    default:
        break;
    }
    // Containers, data and dates: their property-list text.
    std::string text, error;
    if (hostfoundation::PropertyList::write(value, &text, &error)) return text;
    return std::string();
}

InvokeRequest openUrlInvoke(const std::string& url, const std::optional<std::string>& sourceApp,
                            const std::optional<std::string>& annotation, int32_t apiLevel) {
    InvokeRequest request;
    request.arguments.push_back(url);
    if (apiLevel >= kOpenUrlApiLevel) {
        request.reason = "openUrl";
        request.arguments.push_back(sourceApp);
        request.arguments.push_back(annotation);
    }
    return request;
}

InvokeRequest initialInvoke(const CTAppDescriptor& descriptor, int32_t apiLevel) {
    if (const auto url = descriptor.urlToOpen()) {
        InvokeRequest request =
            openUrlInvoke(*url, descriptor.sourceApp(), descriptor.annotation(), apiLevel);
        if (!request.reason) request.reason = "standard";
        return request;
    }
    InvokeRequest request;
    if (apiLevel >= kOpenUrlApiLevel)
        if (auto payload = descriptor.notificationPayload()) {
            request.reason = "notification";
            request.payload = std::move(payload);
            return request;
        }
    request.reason = "standard";
    for (std::string& argument : invokeArgumentsAfterSeparator(descriptor.args()))
        request.arguments.push_back(std::move(argument));
    return request;
}

std::optional<int32_t> startupApiLevel(const std::string& namespaceUri, std::optional<int32_t> contentVersion,
                                       int32_t maxContentVersion, bool allowNewerContent) {
    return player::NimbraRuntime::rootContentApiLevel(contentVersion, maxContentVersion, allowNewerContent,
                                                      apiLevelForDescriptorNamespace(namespaceUri));
}

void reportStartupError(std::ostream& err, const std::string& step, const std::string& message) {
    err << "start-up stopped at " << step << ": " << message << '\n';
    err.flush();
}

WindowClosedOutcome afterNativeWindowClosed(bool anotherWindowOpen, bool autoExit,
                                            const std::function<bool()>& dispatchExiting) {
    if (anotherWindowOpen) return WindowClosedOutcome::CollectOnly;
    if (!autoExit) return WindowClosedOutcome::NoAutoExit;
    return dispatchExiting && dispatchExiting() ? WindowClosedOutcome::ExitCancelled
                                                : WindowClosedOutcome::Exit;
}

} // namespace ctshell
