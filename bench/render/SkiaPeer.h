// The Skia peer of the renderer benchmarks: a job written as JSON is painted
// by bench/peers/skia/peer.mjs under Node (@napi-rs/canvas, installed by
// scripts/install-bench-peers into the build's bench-peers folder), and the
// peer's processor time of each run becomes one benchmark iteration's time,
// to set against our side's CPU time. A benchmark using it runs a fixed
// number of iterations with manual time.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench_peers {

constexpr int kSkiaRuns = 20;

// Writes TEXT to a fresh file under the temporary folder; answers its path,
// empty when it cannot be written.
inline std::string writeTempFile(const std::string& text, const char* suffix) {
    std::string path = std::string(P_tmpdir) + "/nimbra-skia-XXXXXX" + suffix;
    const int fd = mkstemps(path.data(), int(std::char_traits<char>::length(suffix)));
    if (fd < 0) return std::string();
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!ok) {
        std::remove(path.c_str());
        return std::string();
    }
    return path;
}

// The nanoseconds of each of RUNS runs of MODE on the job file, or nothing
// when node, the peer or the job fails.
inline std::vector<double> runSkiaPeer(const char* mode, const std::string& jobFile, int runs) {
    const std::string command = std::string("node '") + NIMBRA_SKIA_PEER_JS + "' '" + NIMBRA_SKIA_PEER_DIR +
                                "' " + mode + " '" + jobFile + "' " + std::to_string(runs) + " 2>/dev/null";
    std::vector<double> times;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        double ns = 0;
        while (std::fscanf(pipe, "%lf", &ns) == 1) times.push_back(ns);
        if (pclose(pipe) != 0) times.clear();
    }
    if (int(times.size()) != runs) times.clear();
    return times;
}

// Runs the peer on JOB (JSON text) and reports its times as the iterations
// of STATE, which must run kSkiaRuns iterations with manual time.
inline void reportSkiaPeer(benchmark::State& state, const char* mode, const std::string& job) {
    const std::string file = writeTempFile(job, ".json");
    const std::vector<double> times =
        file.empty() ? std::vector<double>() : runSkiaPeer(mode, file, kSkiaRuns);
    if (!file.empty()) std::remove(file.c_str());
    if (times.empty()) {
        state.SkipWithError("the Skia peer is not installed (scripts/install-bench-peers) or failed");
        return;
    }
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(times[i++ % times.size()] / 1e9);
}

} // namespace bench_peers
