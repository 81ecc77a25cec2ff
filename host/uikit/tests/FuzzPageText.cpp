// Any bytes as a page the web view reads. Checks: no crash, no hang; every
// run of a link names a link the page lists; no line is empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/uikit/PageText.h"
#include "host/uikit/WebView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const hostuikit::PageText page = hostuikit::readPageText(html);
    for (const auto& line : page.lines) {
        if (line.empty()) std::abort();
        for (const hostuikit::PageRun& run : line)
            if (run.link >= int(page.links.size())) std::abort();
    }
    for (const std::string& link : page.links)
        (void)hostuikit::WebView::resolveURL("http://127.0.0.1:80/a/b.html?q#f", link);
    return 0;
}
