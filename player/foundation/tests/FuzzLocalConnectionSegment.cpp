// Any bytes as the shared local-connection segment that other processes
// write: the input fills the segment from its start (the listener list and
// message slot included, through a repeat of the input when it is short),
// then the registry is asked everything a player asks of it. Checks: no
// crash, no hang, no read or write outside the segment (ASan sees the
// segment as one allocation of its size); a message peeked lies inside the
// slot; names listed lie inside the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gc/SystemAlloc.h"
#include "player/foundation/LocalConnectionRegistry.h"

namespace {

using player::LocalConnectionRegistry;

void check(bool ok) {
    if (!ok) std::abort();
}

struct Platform : player::LocalConnectionPlatform {
    int lock() override { return 1; }
    void unlock() override {}
    int32_t now() override { return clock; }
    int32_t messageLifetime() override { return 10000; }
    int32_t clock = 20000;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > size_t(LocalConnectionRegistry::kSegmentBytes) * 2) return 0;
    const uint8_t how = data[0];
    data++;
    size--;
    auto segment = std::make_unique<unsigned char[]>(LocalConnectionRegistry::kSegmentBytes);
    unsigned char* memory = segment.get();
    const int total = LocalConnectionRegistry::kSegmentBytes;
    // Bit 0: the input is the list area (the rest as a fresh segment).
    // Bit 1: a short input repeats to fill its area.
    const int start = (how & 1) ? LocalConnectionRegistry::kListOffset : 0;
    Platform platform;
    LocalConnectionRegistry registry(platform);
    registry.attach(memory, true);
    for (int at = start; size > 0 && at < total;) {
        const int n = int(std::min<size_t>(size, size_t(total - at)));
        std::memcpy(memory + at, data, size_t(n));
        at += n;
        if (!(how & 2)) break;
    }
    registry.attach(memory, false);
    const unsigned char* end = memory + total;
    const char* names[] = {"_game", "localhost:_game", "a", ""};
    for (const char* name : names) {
        for (int mode = 0; mode < 3; ++mode) {
            if (char* found = registry.findListener(name, mode))
                check(reinterpret_cast<unsigned char*>(found) >=
                          memory + LocalConnectionRegistry::kListOffset &&
                      reinterpret_cast<unsigned char*>(found) < end);
            (void)registry.listenerKind(name, mode);
        }
    }
    int count = 0;
    if (char** listed =
            registry.listListeners(&count, (how & 4) ? "local" : nullptr, (how & 8) ? "_game" : nullptr)) {
        for (int i = 0; i < count; ++i) {
            const auto* p = reinterpret_cast<unsigned char*>(listed[i]);
            check(p >= memory + LocalConnectionRegistry::kListOffset && p < end);
            check(std::memchr(p, 0, size_t(end - p)) != nullptr);
        }
        HXgc::systemFree(listed);
    }
    char target[LocalConnectionRegistry::kMaxTargetName + 1];
    (void)registry.readTargetName(target, int(sizeof target));
    const void* message = nullptr;
    int length = 0;
    if (registry.peekMessage(&message, &length)) {
        const auto* p = static_cast<const unsigned char*>(message);
        check(length >= 0 && p >= memory + LocalConnectionRegistry::kMessageOffset &&
              p + length <=
                  memory + LocalConnectionRegistry::kMessageOffset + LocalConnectionRegistry::kMessageBytes);
    }
    platform.clock = (how & 16) ? 0x7FFFFFF0 : 20000;
    (void)registry.expireMessage();
    (void)registry.removeListener("_game", how % 3);
    (void)registry.addListener("_game", how % 3, 1, '1');
    (void)registry.addListener("localhost:_other", 1, 2, '2');
    const char payload[] = "\x0a\x0b\x01";
    (void)registry.postMessage(payload, int(sizeof payload), 10, 1, how % 3);
    (void)registry.clearMessage();
    (void)registry.removeListener("localhost:_other", 1);
    return 0;
}
