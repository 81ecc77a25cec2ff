// A player stand-in for the security tests: it records reports, dialogs,
// settings writes and opened pages, and answers URL checks with a fixed value.
#pragma once

#include <string>
#include <vector>

#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayer.h"

namespace player::testing {

struct RecordingPlayer : SecurityPlayer {
    struct Report {
        int code;
        std::string first, second;
    };
    std::vector<Report> reports;
    std::vector<std::string> dialogs;
    std::vector<std::string> stored;
    std::vector<std::string> opened;
    std::vector<std::string> policyFiles;
    int frames = 0;
    int modalWaits = 0;
    bool closing = false;
    bool debugger = false;
    int urlCheckAnswer = 1;
    SecurityContext* root = nullptr;

    bool isClosingOrStopped() const override { return closing; }
    bool debuggerAttached() const override { return debugger; }
    SecurityContext* rootContext() const override { return root; }
    void reportSecurityViolation(int code, const std::string& a, const std::string& b) override {
        reports.push_back({code, a, b});
    }
    void enterModalWait() override { ++modalWaits; }
    void noteLocalSecurityDialog(const std::string& path, const std::string* target, bool isFile) override {
        dialogs.push_back(path + "|" + (target ? *target : "<null>") + "|" + (isFile ? "file" : "other"));
    }
    void storePrivacySetting(const std::string& name, const std::string&) override { stored.push_back(name); }
    void openUrlInWindow(const std::string& url, const std::string& window) override {
        opened.push_back(url + " " + window);
    }
    int checkUrlSecurityNow(SecurityContext*, const std::string&) override { return urlCheckAnswer; }
    void loadPolicyFile(const std::string& url, SecurityContext*) override { policyFiles.push_back(url); }
    void pushSettingsCallFrame() override { ++frames; }
    void popSettingsCallFrame() override { --frames; }
};

// A player, its settings and a table, made fresh for each test.
struct SecurityWorld {
    RecordingPlayer player;
    SecuritySettings settings;
    LocalSecurityEnforcement enforcement;
    SecurityContextTable table{&player, &settings, &enforcement};

    SecurityWorld() { player.setSecurityTable(&table); }

    // A loaded content file's own context, as the content loader makes it.
    SecurityContext* load(const std::string& url, int version, int createKind = kCreateLocalWithFile,
                          bool currentScript = false) {
        return table.contextForUrl(UrlResolution(url), version, currentScript, createKind, nullptr, 0,
                                   nullptr, true);
    }
};

} // namespace player::testing
