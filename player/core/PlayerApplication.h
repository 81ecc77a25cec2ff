// The application runtime as the player knows it: the API level of the
// player's content, the runtime that runs the player, whether the platform
// keeps an encrypted local store, and the runtime-version query, asked once
// as the first content's data arrives (its body in CoreCapabilities.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/PlayerPart.h"

namespace player {

class CorePlayer;
class NimbraRuntime;
class UrlStreamClient;

class PlayerApplication final : public PlayerPart {
public:
    explicit PlayerApplication(CorePlayer& player);
    ~PlayerApplication();

    // The API level of the player's content; the runtime's content-version
    // limit only lowers it.
    static constexpr int32_t kDefaultApiLevel = 13;
    int32_t apiLevel() const { return apiLevel_; }
    void setApiLevel(int32_t level) { apiLevel_ = level; }
    // Whether the platform keeps an encrypted local store for the
    // application: from API level 15, where the security stand-in's
    // keychain serves it.
    bool isEncryptedLocalStoreSupported() const { return apiLevel_ > 14; }
    // The application runtime that runs this player (null: none).
    NimbraRuntime* runtime() const { return runtime_; }
    void setRuntime(NimbraRuntime* runtime) { runtime_ = runtime; }

    // Asks the update service once per player whether this runtime version
    // is new to the application (not in debugger mode, nor when the
    // platform's switch is off or no service is configured); the answer
    // leaves a marker in the application's support folder.
    void checkRuntimeVersion();
    bool runtimeVersionChecked() const { return runtimeVersionChecked_ != 0; }
    // The query under way goes (shutdown).
    void dropRuntimeVersionQuery();

private:
    int32_t apiLevel_ = kDefaultApiLevel;
    NimbraRuntime* runtime_ = nullptr;
    uint8_t runtimeVersionChecked_ = 0;
    // The runtime-version query under way (its loader's client).
    std::unique_ptr<UrlStreamClient> runtimeVersionQuery_;
};

// The player's application runtime, for code that needs no more of the
// player.
PlayerApplication& applicationOf(CorePlayer& player);

} // namespace player
