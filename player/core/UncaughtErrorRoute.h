// How an uncaught error finds the UncaughtErrorEvents objects of the
// content that raised it: the display API, which owns LoaderInfo and
// Loader, answers for a content file with the file's LoaderInfo and the
// loaders above it. The player core walks and filters the chain and
// dispatches along it (EventDispatcherObject::dispatchUncaughtErrorEvent).
#pragma once

#include <vector>

namespace qvmplus {
class EventDispatcherObject;
class ScriptObject;
} // namespace qvmplus

namespace player {

class ScriptPlayer;
class SecurityContext;

class UncaughtErrorRoute {
public:
    // One content file on the way up.
    struct Stop {
        // The file's LoaderInfo and the security context of its root object.
        qvmplus::ScriptObject* loaderInfo = nullptr;
        SecurityContext* rootContext = nullptr;
        // The Loader that loaded the file (null for the root content) and
        // its security context.
        qvmplus::ScriptObject* loader = nullptr;
        SecurityContext* loaderContext = nullptr;
    };

    virtual ~UncaughtErrorRoute() = default;
    // The stop of file, then of each file whose Loader holds the previous
    // one, innermost first; nothing when file has no LoaderInfo.
    virtual void collectStops(ScriptPlayer* file, std::vector<Stop>& out) = 0;
    // The UncaughtErrorEvents of a LoaderInfo or Loader, null without one.
    virtual qvmplus::EventDispatcherObject* uncaughtErrorEventsOf(qvmplus::ScriptObject* object) = 0;
};

} // namespace player
