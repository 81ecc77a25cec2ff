// The recording loopback peer of the HTTP tests (http_recorder.py): started
// with a fresh folder for its records; a record is the raw request, read
// back as its request line, header fields in order and body.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "player/foundation/tests/SpawnedPeer.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {

struct RecordedRequest {
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
    std::string raw;
    std::string field(const std::string& name) const {
        for (const auto& f : fields)
            if (f.first == name) return f.second;
        return "";
    }
    bool has(const std::string& name) const {
        for (const auto& f : fields)
            if (f.first == name) return true;
        return false;
    }
};

class RecorderPeer {
public:
    RecorderPeer() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("nimbra-http-recorder-" + std::to_string(::getpid()) + "-" + std::to_string(++serial()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        peer_ = std::make_unique<SpawnedPeer>(std::vector<std::string>{
            ::nimbra::test::python3(),
            std::string(NIMBRA_SOURCE_DIR) + "/player/net/http/tests/http_recorder.py", folder_.string()});
        port_ = std::atoi(peer_->readLine().c_str());
    }
    ~RecorderPeer() {
        peer_.reset();
        std::filesystem::remove_all(folder_);
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string folder() const { return folder_.string(); }
    std::string recordPath(int number) const {
        return (folder_ / (std::to_string(number) + ".raw")).string();
    }

    // The n-th request (from 1), waiting up to `seconds` for it.
    bool waitForRecord(int number, double seconds = 10) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!std::filesystem::exists(recordPath(number))) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    RecordedRequest record(int number) const {
        RecordedRequest r;
        if (!waitForRecord(number)) return r;
        std::ifstream in(recordPath(number), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        r.raw = all.str();
        const size_t split = r.raw.find("\r\n\r\n");
        const std::string head = r.raw.substr(0, split);
        r.body = split == std::string::npos ? "" : r.raw.substr(split + 4);
        std::istringstream lines(head);
        std::string line;
        std::getline(lines, line);
        r.requestLine = line.substr(0, line.find('\r'));
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            if (!value.empty() && value[0] == ' ') value.erase(0, 1);
            r.fields.emplace_back(line.substr(0, colon), value);
        }
        return r;
    }

private:
    static int& serial() {
        static int n = 0;
        return n;
    }
    std::filesystem::path folder_;
    std::unique_ptr<SpawnedPeer> peer_;
    int port_ = 0;
};

} // namespace player::testing
