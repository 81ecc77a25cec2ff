// WWW-Authenticate values of any bytes: every challenge read has a scheme,
// and reading ends.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/foundation/url/WwwAuthenticate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& challenge : hostfoundation::parseWwwAuthenticate(text)) {
        if (challenge.scheme.empty()) std::abort();
        (void)challenge.parameter("realm");
    }
    return 0;
}
