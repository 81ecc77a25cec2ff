// qrendezvous: a rendezvous server for "rtmfp:" connections on loopback.
//   qrendezvous [--port N] [--listen IPV4] [--keepalive SERVER,PEER] [--trace]
// Prints its port and peer id on one line, then serves until its input
// closes or it is stopped.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gc/GCHeap.h"
#include "tools/qrendezvous/RendezvousServer.h"

namespace {

std::atomic<bool> stopping{false};

void onSignal(int) {
    stopping = true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qrendezvous [--port N] [--listen IPV4] [--keepalive SERVER,PEER] [--trace]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    qrendezvous::ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: qrendezvous [--port N] [--listen IPV4] [--keepalive SERVER,PEER] [--trace]\n"
                        "Listens on 127.0.0.1 and ::1, or on the --listen address alone (port 0: any\n"
                        "free port), prints \"PORT PEERID\",\n"
                        "answers connects, keeps peers' addresses and introduces peers to each other.\n");
            return 0;
        }
        if (a == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (!end || *end || port < 0 || port > 65535) return usage();
            options.port = uint16_t(port);
        } else if (a == "--listen" && i + 1 < argc) {
            options.address4 = argv[++i];
        } else if (a == "--keepalive" && i + 1 < argc) {
            unsigned long server = 0, peer = 0;
            if (std::sscanf(argv[++i], "%lu,%lu", &server, &peer) != 2) return usage();
            options.serverKeepalive = uint32_t(server);
            options.peerKeepalive = uint32_t(peer);
        } else if (a == "--trace") {
            options.trace = true;
        } else {
            return usage();
        }
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // The library's storage comes from the heap's fixed-size allocator.
    HXgc::GCHeapConfig heap;
    heap.initialPages = 256;
    HXgc::GCHeap::init(heap);
    int status = 0;
    {
        qrendezvous::RendezvousServer server(options);
        if (!server.ready()) {
            std::fprintf(stderr, "qrendezvous: cannot listen on %s port %u\n", options.address4.c_str(),
                         unsigned(options.port));
            status = 1;
        } else {
            std::printf("%u %s\n", unsigned(server.port()), server.peerId().c_str());
            std::fflush(stdout);
            server.run([] { return stopping.load(); }, 0);
        }
    }
    HXgc::GCHeap::destroy();
    return status;
}
