// A request header text of any bytes through makeRequest, and the same
// bytes as the first piece of an interim reply's body: a request that is
// made has named fields without line breaks and its content length last;
// the scan keeps the status or gives a number of at most three digits.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "player/net/http/CFHttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    player::CFHttpClient client(nullptr, nullptr);
    client.setTarget("fuzz.test", 80, false);
    if (client.buildRequest("/f", text, 3, "POST") == 1) {
        const auto& fields = client.requestMessage()->allFields();
        if (fields.empty() || fields.back().first != "Content-Length" || fields.back().second != "3")
            std::abort();
        for (const auto& field : fields) {
            if (field.first.empty() || field.first.find_first_of("\r\n") != std::string::npos) std::abort();
            if (field.second.find_first_of("\r\n") != std::string::npos) std::abort();
        }
    }
    const int32_t status = player::statusAfterInterimChunk(100, data, size < 12 ? size : 12);
    if (status != 100 && (status < 0 || status > 999)) std::abort();
    if (player::statusAfterInterimChunk(200, data, size) != 200) std::abort();
    return 0;
}
