// Feeds arbitrary socket bytes to the XML socket peer in pieces whose sizes
// the first bytes choose, under old and new content rules. For old content
// the delivered messages must be exactly the input split at its NULs; for
// new content the decoding (byte-order marks, code page) must not fail.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/foundation/ASyncManager.h"
#include "player/foundation/ASyncPlayer.h"
#include "player/foundation/XmlSocketPeer.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Host : player::PlayerSocketHost {
    int version = 5;
    bool codePage = false;
    int rootContentVersion() const override { return version; }
    bool usesCodePage() const override { return codePage; }
};

struct Target : player::XmlSocketTarget {
    std::vector<std::string> messages;
    void setNativePeer(player::XmlSocketPeer*) override {}
    void deliverMessage(const char* text, int length) override {
        check(length >= 0 && text != nullptr);
        messages.emplace_back(text, size_t(length));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static player::ASyncManager manager;
    static player::ASyncPlayer player(manager);
    const uint8_t selector = data[0];
    const uint8_t step = uint8_t(data[1] % 17 + 1);
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    Host host;
    host.version = selector & 1 ? 10 : 5;
    host.codePage = (selector & 2) != 0;
    Target target;
    auto* peer = new player::XmlSocketPeer(manager, &player, &host, &target, 0, nullptr);
    for (size_t at = 0; at < bytes.size(); at += step) {
        const size_t n = std::min<size_t>(step, bytes.size() - at);
        peer->onData(0, bytes.data() + at, int(n));
    }

    // Every NUL ends one message; what follows the last stays pending.
    std::vector<std::string> expected;
    std::string current;
    for (char c : bytes) {
        if (c == 0) {
            expected.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    check(target.messages.size() == expected.size());
    check(std::string(peer->pendingMessage().c_str(), size_t(peer->pendingMessage().length())) == current);
    if (host.version < 6) check(target.messages == expected);

    peer->detach();
    manager.reap(nullptr);
    return 0;
}
