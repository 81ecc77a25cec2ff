// A recording host for the content-file players, a counting lock standing in
// for the mixer's, a display node with a settable version, and the fixture
// files.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "player/content/ContentHost.h"
#include "player/content/ContentNode.h"
#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/foundation/CriticalSection.h"

namespace contenttest {

using player::ScriptPlayer;

class CountingLock : public player::CriticalSection {
public:
    void lock() override {
        ++depth;
        ++locks;
    }
    void unlock() override { --depth; }
    int depth = 0;
    int locks = 0;
};

struct FakeHost : player::ContentHost {
    player::ScriptPlayer* root = nullptr;
    int contentErrors = 0;
    std::vector<std::pair<int, std::string>> logs;
    std::map<std::string, std::string> variables;
    int ticks = 0;
    std::vector<int> wrapped;
    std::vector<uint8_t> streamedSound;
    size_t cap = size_t(1) << 30;
    CountingLock mixer;
    bool useMixer = true;
    int releasesUnderLock = 0;
    int releases = 0;
    std::vector<std::string> policyTexts;
    std::vector<const void*> forgotten;
    double clockMs = 0; // the virtual clock

    ScriptPlayer* rootPlayer() override { return root; }
    void flagContentError() override { ++contentErrors; }
    bool contentError() const override { return contentErrors > 0; }
    void logMessage(int id, int, const std::string& text) override { logs.emplace_back(id, text); }
    double timeMs() override { return clockMs; }
    void setVariables(ScriptPlayer&, const player::ContentVariables& vars, int) override {
        for (const auto& v : vars) variables[v.first] = v.second;
    }
    void tick() override { ++ticks; }
    void wrapLoadedMedia(ScriptPlayer*, int kind, const uint8_t*, size_t) override {
        wrapped.push_back(kind);
    }
    void wrapStreamedSound(ScriptPlayer*, const uint8_t* data, size_t n) override {
        streamedSound.insert(streamedSound.end(), data, data + n);
    }
    size_t maxFileBufferLength() override { return cap; }
    player::CriticalSection* mixerLock() override { return useMixer ? &mixer : nullptr; }
    void releaseSoundData(const void*) override {
        ++releases;
        if (mixer.depth > 0) ++releasesUnderLock;
    }
    void policyFileLoaded(const std::string& finalUrl, const std::string& requestUrl, bool success,
                          const char* text, const std::string& headers) override {
        policyTexts.emplace_back(text);
        policyLoads.push_back({finalUrl, requestUrl, success, headers});
    }
    struct PolicyLoad {
        std::string finalUrl, requestUrl;
        bool success;
        std::string headers;
    };
    std::vector<PolicyLoad> policyLoads;
    void forgetCurrentLoad(ScriptPlayer* p) override { forgotten.push_back(p); }
    void deliverLoadedText(ScriptPlayer*, const std::string* text) override {
        delivered.push_back(text ? *text : std::string("(undefined)"));
    }
    void rootLoadFailed(ScriptPlayer*) override { ++rootFailures; }
    std::vector<ScriptPlayer*> levelPlayers() override { return levels; }
    bool hasApplicationDomain(ScriptPlayer*) override { return applicationDomain; }
    std::vector<std::string> delivered;
    int rootFailures = 0;
    std::vector<ScriptPlayer*> levels;
    bool applicationDomain = false;
};

struct FakeLoader : player::ScriptLoader {
    std::vector<std::pair<int, std::string>> errors;
    std::vector<int> events;
    bool closed = false;
    int32_t progress = 0;
    int32_t total = -1;
    void reportError(int id, const std::string& url) override { errors.emplace_back(id, url); }
    void dispatchError(int id) override { events.push_back(id); }
    void raiseError(int id) override { events.push_back(id); }
    void ioError(int id) override { events.push_back(id); }
    void close() override { closed = true; }
    void setBytesTotal(int32_t t) override { total = t; }
    void addProgress(int32_t n) override { progress += n; }
    void complete() override { ++completes; }
    int completes = 0;
};

struct FakeNode : player::ContentNode {
    FakeNode* parent = nullptr;
    int version = 0;
    player::ScriptPlayer* owner = nullptr;
    player::ContentNode* parentNode() const override { return parent; }
    int contentVersion() const override { return version; }
    player::ScriptPlayer* timelineOwner() const override { return owner; }
};

inline std::vector<uint8_t> readFixture(const std::string& name) {
    std::ifstream in(std::string(NIMBRA_CONTENT_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Pushes the bytes in pieces of the given sizes, the last one repeated.
inline void pushInPieces(ScriptPlayer& p, const std::vector<uint8_t>& bytes, std::vector<size_t> sizes) {
    size_t at = 0, i = 0;
    while (at < bytes.size()) {
        size_t n = std::min(sizes[std::min(i, sizes.size() - 1)], bytes.size() - at);
        p.pushData(bytes.data() + at, int32_t(n), 0);
        at += n;
        ++i;
    }
}

inline std::vector<uint8_t> bufferOf(const ScriptPlayer& p) {
    const uint8_t* d = p.reader().data();
    return d ? std::vector<uint8_t>(d, d + p.dataLimit()) : std::vector<uint8_t>{};
}

} // namespace contenttest
