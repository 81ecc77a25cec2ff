// The rules of the application's start-up that depend on nothing but their
// inputs: the folders the runtime starts in, the argument list the
// application sees, the first invoke event's reason and arguments, the
// invoke of a URL opened while running, the API level the root content runs
// at, and what closing a native window leads to. The delegate and the
// start-up sequence apply them.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/PropertyValue.h"

namespace ctshell {

class CTAppDescriptor;

// The bundle folder test applications are packaged in, and the descriptor an
// "http://" initial content starts from inside it.
inline constexpr const char* kTestBundleFolder = "Nimbra.app";
inline constexpr const char* kUrlTestDescriptor = "Nimbra.app/TestApps/URL/application.xml";
// The script error a root content newer than the runtime allows raises.
inline constexpr int32_t kContentTooNewError = 3311;
// The API level from which URL invokes carry the source and annotation.
inline constexpr int32_t kOpenUrlApiLevel = 25;

// The process's current folder, or the home folder when that is "/".
std::string workingFolder(const std::string& currentFolder, const std::string& homeFolder);
// The folder of the initial content: the working folder joined with the
// content (or, for an "http://" content, with the URL test descriptor) up
// to its last "/".
std::string contentFolderFor(const std::string& workingFolder, const std::string& initialWindowContent);

// The arguments the application sees: the first process argument and the
// files queued before the runtime was entered, else every process
// argument; a second entry "-RegisterForSystemEvents" is dropped.
std::vector<std::string> applicationArguments(const std::vector<std::string>& processArguments,
                                              const std::vector<std::string>& openQueue);
// Whether files opened before the runtime is entered are kept for it: only
// for a process started with a second argument beginning "-psn_".
bool keepsFilesOpenedBeforeEntry(const std::vector<std::string>& processArguments);
// Everything after the first "--" (later ones included); none without one.
std::vector<std::string> invokeArgumentsAfterSeparator(const std::vector<std::string>& arguments);

// An invoke event to dispatch on the native application: its reason (none:
// no reason given), its arguments (none standing for null), or, for a
// notification, the payload as one object.
struct InvokeRequest {
    std::optional<std::string> reason;
    std::vector<std::optional<std::string>> arguments;
    std::optional<hostfoundation::PropertyValue::Dictionary> payload;
};

// The first invoke of the application, from what the descriptor holds: a URL
// to open, else a notification payload (API level 25 on), else the process
// arguments after "--".
InvokeRequest initialInvoke(const CTAppDescriptor& descriptor, int32_t apiLevel);
// The invoke of a URL opened while the application runs: the URL alone and
// no reason below API level 25, from it the URL, source application and
// annotation with the reason "openUrl".
InvokeRequest openUrlInvoke(const std::string& url, const std::optional<std::string>& sourceApp,
                            const std::optional<std::string>& annotation, int32_t apiLevel);
// The text of a notification payload value as its invoke object holds it.
std::string payloadValueText(const hostfoundation::PropertyValue& value);

// The API level of the root content: the descriptor namespace's level,
// lowered to the content version's (an unreadable header counting as the
// maximum); none, with error 3311, for content newer than the maximum when
// newer content is not allowed.
std::optional<int32_t> startupApiLevel(const std::string& namespaceUri, std::optional<int32_t> contentVersion,
                                       int32_t maxContentVersion, bool allowNewerContent);

// A start-up step that failed: the sequence ends there, and the failure is
// written as one line to the error stream.
void reportStartupError(std::ostream& err, const std::string& step, const std::string& message);

// What closing a native window leads to: a collection while another window
// is open; else, with auto-exit, the "exiting" event, then the exit with
// code 0 or, when a listener cancelled it, the exit called off.
// dispatchExiting sends the event and answers whether it was cancelled.
enum class WindowClosedOutcome { CollectOnly, Exit, ExitCancelled, NoAutoExit };
WindowClosedOutcome afterNativeWindowClosed(bool anotherWindowOpen, bool autoExit,
                                            const std::function<bool()>& dispatchExiting);

} // namespace ctshell
