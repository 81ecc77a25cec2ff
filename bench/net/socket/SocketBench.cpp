// 100 MB from a loopback peer (a thread sending from one 1 MB block) into
// a script Socket of remote content: the frame's socket service reads each
// piece into the stream and raises "socketData", and the readBytes native
// takes what arrived into one ByteArray after every service, driven back to
// back on the real clock. Beside it, a plain blocking recv loop of
// 64 KB reads over the same kind of connection (wanted: the socket at
// least 0.5x its rate). Counters: bytes per second, and the C++ heap
// allocations of the socket service per 64 KB piece once the first 8 MB
// are in (wanted: 0).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "api/net/SocketObject.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "lib/PlayerLibrary.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerLibrary.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerSocket.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContextTable.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"

namespace {

std::atomic<int64_t> gAllocations{0};

} // namespace

void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int64_t kBytes = int64_t(100) << 20;

// Listens on a loopback port and sends kBytes to the first connection.
class Sender {
public:
    Sender() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            std::vector<char> block(1 << 20, 'x');
            for (int64_t left = kBytes; left > 0;) {
                const ssize_t n = ::send(
                    c, block.data(), size_t(std::min<int64_t>(left, int64_t(block.size()))), MSG_NOSIGNAL);
                if (n <= 0) break;
                left -= n;
            }
            // The reader closes first: what it has not read yet stays.
            char byte;
            ::recv(c, &byte, 1, 0);
            ::close(c);
        });
    }
    ~Sender() {
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

struct Granting : player::PolicyFileProvider {
    void checkPolicy(player::SecurityCheckRequest* check, const std::string&) override {
        player::SecurityCheckRequest::complete(check, 1);
    }
    int verdictNow(player::SecurityCheckRequest*, const std::string&) override { return 1; }
};

// Content of the toplevel runs while the frame is on the core's stack.
class RunningContent {
public:
    RunningContent(qvmplus::QvmCore* core, qvmplus::CodeContext* context) : core_(core) {
        frame_.previous = core->callFrames;
        frame_.word = reinterpret_cast<uintptr_t>(context) | qvmplus::ScriptCallFrame::kCodeContextBit;
        core->callFrames = &frame_;
    }
    ~RunningContent() { core_->callFrames = frame_.previous; }

private:
    qvmplus::QvmCore* core_;
    qvmplus::ScriptCallFrame frame_;
};

void BM_SocketDataThroughTheNatives(benchmark::State& state) {
    HXgc::GCHeapConfig config;
    config.initialPages = 16384;
    if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(config);
    HXgc::GC* gc = nullptr;
    {
        HXgc::HeapEnterFrame frame;
        frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance()); });
    }
    player::CTGlobals globals;
    player::PlayerToplevelMaker maker;
    Granting granting;
    auto* platform = new player::HeadlessPlatform(new player::HeadlessPlayer(&globals, gc));
    player::HeadlessPlayer* p = platform->player();
    p->urlChecks().setPolicyFileProvider(&granting);
    player::PlayerQvmCore* core = nullptr;
    std::unique_ptr<player::ScriptPlayer> file;
    player::PlayerToplevel* toplevel = nullptr;
    enterPlayer(*p, [&] {
        core = new player::PlayerQvmCore(p, gc, false, &player::playerLibrary(), &maker);
        p->setVmCore(core);
        file = std::make_unique<player::ScriptPlayer>(&p->contentHost());
        file->setSecurityContext(p->settings().securityContexts()->contextForUrl(
            player::UrlResolution("http://127.0.0.1/bench.qvf"), 10, false, 1, nullptr, 0, nullptr, true));
        toplevel = static_cast<player::PlayerToplevel*>(core->toplevelForPlayer(file.get()));
    });
    double bytes = 0, pieces = 0, pollAllocations = 0, piecesAfterWarmUp = 0;
    for (auto _ : state) {
        Sender sender;
        qvmplus::SocketObject* socket = nullptr;
        qvmplus::ByteArrayObject* into = nullptr;
        std::vector<std::unique_ptr<qvmplus::ScriptObjectPin>> pins;
        enterPlayer(*p, [&] {
            RunningContent running(core, toplevel->codeContext());
            qvmplus::Atom none[1] = {qvmplus::nullObjectAtom};
            socket = static_cast<qvmplus::SocketObject*>(core->atomToScriptObject(
                toplevel->playerClassNamed("vantel.net:Socket")->construct(0, none)));
            into = static_cast<qvmplus::ByteArrayObject*>(
                toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(socket));
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(into));
            socket->internalConnect(core->internStaticLatin1("127.0.0.1"), sender.port());
        });
        int64_t received = 0, warmUpBytes = -1;
        while (received < kBytes && socket->stream()) {
            // The frame's socket service; past the warm-up, the C++ heap
            // allocations it makes are counted.
            const int64_t before = gAllocations.load();
            player::pollPlayerSockets(p->async().asyncManager(), &p->async());
            if (warmUpBytes >= 0) pollAllocations += double(gAllocations.load() - before);
            enterPlayer(*p, [&] {
                RunningContent running(core, toplevel->codeContext());
                const uint32_t n = socket->stream()->available();
                if (!n) return;
                socket->readBytes(into, 0, 0);
                into->byteArray().setLength(0, false);
                received += n;
                ++pieces;
            });
            if (warmUpBytes < 0 && received >= (int64_t(8) << 20)) warmUpBytes = received;
        }
        if (warmUpBytes >= 0) piecesAfterWarmUp += double(received - warmUpBytes) / 65536.0;
        bytes += double(received);
        enterPlayer(*p, [&] {
            RunningContent running(core, toplevel->codeContext());
            if (socket->stream()) socket->internalClose();
            pins.clear();
        });
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["MB"] = bytes / 1048576.0;
    state.counters["reads"] = pieces;
    state.counters["allocations_per_64KB_after_warm_up"] =
        piecesAfterWarmUp > 0 ? pollAllocations / piecesAfterWarmUp : 0;
    p->urlChecks().setPolicyFileProvider(nullptr);
    enterPlayer(*p, [&] {
        file->setSecurityContext(nullptr);
        file.reset();
    });
    p->setVmCore(nullptr);
    enterPlayer(*p, [&] { delete core; });
    delete platform;
    {
        HXgc::HeapEnterFrame frame;
        frame.run([&] { delete gc; });
    }
}
BENCHMARK(BM_SocketDataThroughTheNatives)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainRecvLoop(benchmark::State& state) {
    double bytes = 0;
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        Sender sender;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(sender.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int64_t received = 0;
        for (ssize_t n; received < kBytes && (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
            received += n;
        bytes += double(received);
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_PlainRecvLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
