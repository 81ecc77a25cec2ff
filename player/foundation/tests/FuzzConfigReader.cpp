// Feeds arbitrary bytes to the configuration reader as the file service
// hands them over (followed by zero bytes): decoding by byte-order mark or
// code page, then the line scanner with each file's key table. The text is
// also scanned raw with its exact length, without a terminator inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gc/GCHeapConfig.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/ConfigReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<char> bytes(data, data + size);
    bytes.insert(bytes.end(), 3, '\0');
    char* text = player::decodeConfigText(bytes.data(), uint32_t(size));
    for (auto handler :
         {player::applyUserConfigLine, player::applyAdminConfigLine, player::applyOemConfigLine}) {
        player::ConfigSettings settings;
        HXgc::GCHeapConfig heap;
        player::ConfigTarget target{&settings, &heap, nullptr};
        if (text) player::scanConfigLines(text, int32_t(std::strlen(text)), handler, &target);
        player::scanConfigLines(bytes.data(), int32_t(size), handler, &target);
        if (settings.traceOutputFileName && !player::isAcceptableTraceFileName(settings.traceOutputFileName))
            std::abort();
        if (settings.localStorageLimit < 0 || settings.localStorageLimit > 5) std::abort();
        if (settings.enableFileLogging & 0x100) std::abort();
    }
    if (text) HXgc::systemFree(text);
    return 0;
}
