// The package functions of vantel.net that hand a request to the outside
// world: navigateToURL opens its URL through the platform's URL opener (a
// window of the browser or the application of the scheme), sendToURL sends
// it and ignores the answer. Both check the caller's rights first and
// raise their errors synchronously; neither raises events.
#pragma once

#include <string>
#include <vector>

namespace qvmplus {
class ScriptObject;
class String;
class Toplevel;
class URLRequestObject;
} // namespace qvmplus

namespace player {

class NetPackageScript {
public:
    static void navigateToURL(qvmplus::ScriptObject* global, qvmplus::URLRequestObject* request,
                              qvmplus::String* window);
    static void sendToURL(qvmplus::ScriptObject* global, qvmplus::URLRequestObject* request);

    // A SecurityError of the error table's text with up to five texts for
    // its "%1" to "%5".
    [[noreturn]] static void raiseSecurityError(qvmplus::Toplevel* toplevel, int32_t id,
                                                const std::vector<std::string>& args);
};

} // namespace player
