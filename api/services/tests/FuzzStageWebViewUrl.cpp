// Any bytes as a URL text given to a stage web view: its classification and
// both escaping rounds. Checks: no crash, no hang; an escaped path is well
// formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/services/ios/CTStageWebView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string url(reinterpret_cast<const char*>(data), size);
    const int index = qvmplus::classifyWebViewURL(url);
    if (index < -1 || index > 9) std::abort();
    (void)qvmplus::escapeWebViewURL(url, "#");
    // A path of a loopback host escaped with only '#' left alone is well
    // formed while it holds one '#' at most.
    const std::string escaped = qvmplus::escapeWebViewURL("http://127.0.0.1/" + url, "#");
    size_t hashes = 0;
    for (char c : escaped) hashes += c == '#';
    if (hashes <= 1 && !qvmplus::isWellFormedWebViewURL(escaped)) std::abort();
    (void)qvmplus::escapeWebViewURL(url, "%#");
    return 0;
}
