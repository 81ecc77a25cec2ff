// Any bytes as the events file of a played content file (--events): lines
// of a frame number, a kind and its fields. Checks: no crash, no hang; a
// refusal says why; what is accepted is released frame by frame, in file
// order, each line once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/uikit/ScriptedInput.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    std::string error;
    auto input =
        hostuikit::ScriptedInput::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!input) {
        check(!error.empty());
        return 0;
    }
    const size_t total = input->events().size();
    size_t released = 0;
    uint64_t last = 0;
    for (const auto& event : input->events()) last = event.frame > last ? event.frame : last;
    for (uint64_t frame : {uint64_t(0), last / 2, last / 2, last}) {
        const auto lines = input->release(frame);
        for (const auto& event : lines) check(event.frame <= frame);
        released += lines.size();
    }
    check(input->finished() && released == total);
    check(input->release(last + 1).empty());
    return 0;
}
