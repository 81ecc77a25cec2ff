// Any text as a header block in each mode: its name list, the values of
// each listed name and of the usual ones. Checks: no crash, no read past
// the text; a block is empty or ends in CR or LF; names are shorter than
// the block; values are found exactly when some are given back, and no
// longer than the block allows; a copy holds the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/core/HttpHeaders.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    // The blocks are built from C strings: the text ends at a NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int mode = -1; mode <= 3; ++mode) {
        const player::HttpHeaders headers(text.c_str(), mode);
        const std::string& block = headers.text();
        check(headers.hasHeaders() == !block.empty());
        if (!block.empty()) check(block.back() == '\r' || block.back() == '\n');
        const player::HttpHeaders copy(headers);
        check(copy.text() == block && copy.hasHeaders() == headers.hasHeaders());
        for (auto node = headers.nameList(); node; node = std::move(node->next)) {
            check(node->name.size() < block.size());
            std::string values;
            if (node->name.find_first_of("\r\n") == std::string::npos)
                (void)headers.getValues(node->name.c_str(), values);
        }
        for (const char* name : {"Content-Type", "Set-Cookie", "", ":"}) {
            std::string values;
            const bool found = headers.getValues(name, values);
            check(found == !values.empty());
            check(values.size() <= 3 * block.size());
        }
    }
    return 0;
}
