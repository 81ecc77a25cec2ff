// The process-wide platform globals as far as the player foundation uses
// them: the configuration settings, the locks of lazy creation and of
// messages, the members made on first use (clipboard, character sets),
// the administrator domain lists and trusted paths, the native-extension
// tables, the memory-pressure listener, the power state, and what is made
// when the globals are prepared for their first player and deleted when the
// last one releases them (completion messages, the player registry, the
// background pool, the memory listener and the trace file service).
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "gc/GCSpinLock.h"
#include "player/foundation/ConfigSettings.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/PlatformEClipboard.h"

namespace player {

class ASyncManager;
class BackgroundThreadManager;
class CorePlayer;
class CTFileManager;
class CTGlobals;
class HashTable;
class OOMListener;
class PlatformEClipboard;
class PlatformGlobalsHooks;
class PlayerRegistry;
class RemoteNotifierRegistry;
class ShaderCacheHelper;
class SoundMix;
class VirtualGlobals;

// What the power state needs of a player.
struct PlayerActivity {
    bool paused;
    int32_t videoCount;
    int32_t soundCount;
};
using PlayerActivityQuery = PlayerActivity (*)(CorePlayer* player);

class CTGlobals {
public:
    CTGlobals();
    ~CTGlobals();
    CTGlobals(const CTGlobals&) = delete;
    CTGlobals& operator=(const CTGlobals&) = delete;

    // ---- Prepared for players
    // The first preparation makes the completion-message manager, the
    // registry, the memory listener, the background pool and the trace file
    // service (and turns on the trace categories the configuration names),
    // with the platform's services among them; the last release deletes
    // them in the reverse order of their kinds. The count is kept under a
    // lock of its own (not the creation lock: the background pool's jobs
    // may wait for that one while the teardown joins them).
    void prepareForPlayer();
    void releaseForPlayer();
    int32_t preparedPlayers() const { return preparedPlayers_; }
    // Installed before the first preparation (null: no platform services).
    void setPlatformHooks(PlatformGlobalsHooks* hooks) { platformHooks_ = hooks; }
    PlatformGlobalsHooks* platformHooks() const { return platformHooks_; }
    // Writes the leak report to "leaks.txt" in the "Logs" folder when the
    // EnableLeakFile setting is on; true when it was written.
    bool reportLeaks(uint64_t leakedBytes);

    // ---- Members made on first use
    // The general clipboard, made once by the platform's clipboard factory
    // (null without one) and deleted by the last release.
    PlatformEClipboard* generalClipboard();
    static void setClipboardFactory(ClipboardFactory factory);
    // A new clipboard of that kind from the platform's factory (null
    // without one); the caller owns it.
    static PlatformEClipboard* newClipboard(void* owner, uint8_t kind);
    // The registry of remote notifiers: the platform hooks' when they make
    // one, else the globals' own; deleted with the globals.
    RemoteNotifierRegistry* notifierRegistry();

    // Sets the trusted-path loaded flag and returns the permission flag.
    uint8_t markConsultedAndGetFlag();
    bool suppressDebuggerExceptionDialogs() const { return settings.suppressDebuggerExceptionDialogs != 0; }

    // On the first call only: remembers both variables, puts a new lock in
    // one and a new 127-bucket table in the other.
    void createExtensionTables(HashTable** tableVariable, TMutex** lockVariable);
    // Stored when none is stored yet; deleted with the globals.
    void setExtensionTable(HashTable* table);
    HashTable* extensionTable() const { return secondExtensionTable_; }

    // 1 when a running player plays video, else 2 when one plays sound,
    // else 0; handed to the platform's power hook (nothing here).
    int32_t updatePowerState();
    static void setPlayerActivityQuery(PlayerActivityQuery query);
    void setOutOfMemory() { outOfMemory = 1; }

    // ---- The glyph renderer
    // Made once by the glyph front (whichever threads ask at the same time,
    // one makes it) and deleted with the globals; glyphRendererRelease is
    // the deleter of the renderer's own type.
    std::once_flag glyphRendererOnce;
    std::atomic<void*> glyphRenderer{nullptr};
    void (*glyphRendererRelease)(void*) = nullptr;
    // Under the creation lock: deletes the renderer and clears the slot.
    void releaseCinnabar();

    // ---- The text engine
    // Its context, made by the first text engine call on the main thread
    // and published once (release; readers acquire), deleted with the
    // globals through textEngineContextRelease.
    std::atomic<void*> textEngineContext{nullptr};
    void (*textEngineContextRelease)(void*) = nullptr;
    // Destroys the context and clears the slot.
    void releaseTextEngineContext();
    // The text engine lock: a busy flag under the mutex, waited for on the
    // condition variable.
    std::mutex textEngineMutex;
    std::condition_variable textEngineIdle;
    bool textEngineBusy = false;

    // ---- The sound mixer
    // The process's mixer, made on first use by the platform's factory
    // under the first critical section (null without a factory: no sound)
    // and deleted with the globals through soundMixRelease.
    SoundMix* soundMix();
    // What the platform installs before the first use: the factory (which
    // returns the mixer initialised) and the deleter of its type.
    std::function<SoundMix*(CTGlobals*)> soundMixFactory;
    void (*soundMixRelease)(SoundMix*) = nullptr;
    // Under the creation lock: deletes the mixer and clears the slot.
    void releaseSoundMix();

    // ---- Members
    ASyncManager* asyncManager = nullptr;
    // Read by the platform's timer glue; soundMix() makes it.
    SoundMix* soundMixer = nullptr;
    PlatformEClipboard* clipboard = nullptr;
    // The first guards lazy creation and the power state, the second
    // messages and the local-trust settings.
    PlatformCriticalSection* creationLock;
    PlatformCriticalSection* messageLock;
    // Trusted local paths and their two flags.
    DomainList trustedPaths;
    uint8_t trustedPathsLoaded = 0;
    uint8_t trustedPathPermission = 0;
    // The address of the player's online settings pages (an https URL with
    // a path): content of other sites may not load them. Empty: no such
    // site.
    std::string settingsSiteUrl;
    // The three local-security enforcement bytes.
    uint8_t localSecurityEnforcement[3] = {0, 0, 0};
    ShaderCacheHelper* shaderCacheHelper = nullptr;
    BackgroundThreadManager* backgroundThreads = nullptr;
    HXgc::GCSpinLock poolLock;
    OOMListener* oomListener = nullptr;
    PlayerRegistry* registry = nullptr;
    CTFileManager* traceFiles = nullptr;
    VirtualGlobals* virtualGlobals = nullptr;
    std::atomic<uint8_t> outOfMemory{0};
    int32_t screenDpi = 72;
    // Whether the accelerometer is muted whatever the device says (0 or
    // 1); 255: no override.
    uint8_t accelerometerMutedOverride = 255;
    // Set: the voice codecs of net streams (Nellymoser, G.711, Speex) play in
    // their own codec; clear: stream-sound players turn them into PCM first.
    uint8_t streamTranscodeOff = 1;
    // The platform's rendering switches: views in "auto" mode render as
    // "direct", and no view is allowed acceleration.
    uint8_t forceDirectRendering = 0;
    uint8_t disableAcceleration = 0;
    // The player runs on a virtual device (a simulator of the device): the
    // multitouch input mode script sets is kept unchecked and mirrored into
    // virtualInputMode, every input mode counts as supported, five touch
    // points are offered, and the device has a soft keyboard.
    uint8_t virtualDevice = 0;
    // Script sampling is allowed: each core gets a sampler (the content
    // runner's --sampler).
    uint8_t samplingAllowed = 0;
    int32_t virtualInputMode = 0;
    ConfigSettings settings;
    // The globals own the process heap (a stage view run without the
    // runtime): the heap ends the process with status 128 when out of
    // memory, and the leak report destroys it.
    uint8_t ownsHeap = 0;
    uint8_t debuggerMode = 0;
    // When the globals were prepared, in milliseconds of the wall clock.
    double createdAt = 0;
    // The configuration text of a test-automation driver (empty: none);
    // script reads it through the automation Configuration class.
    std::string testAutomationConfiguration;
    // The telemetry configuration file read in place of the bundle's
    // ".telemetry.cfg" (empty: the bundle's); the content runner sets it.
    std::string telemetryConfigPath;

private:
    HashTable** extensionTableVariable_ = nullptr;
    TMutex** extensionLockVariable_ = nullptr;
    HashTable* secondExtensionTable_ = nullptr;
    int32_t preparedPlayers_ = 0;
    PlatformGlobalsHooks* platformHooks_ = nullptr;
    RemoteNotifierRegistry* notifierRegistry_ = nullptr;
    PlatformCriticalSection setupLock_;

public:
    // A thread-local key the globals own: made with them (created stays
    // false when the system has none left) and deleted with them.
    struct ThreadLocalSlot {
        bool created = false;
        pthread_key_t key{};
        ThreadLocalSlot() { created = pthread_key_create(&key, nullptr) == 0; }
        ~ThreadLocalSlot() {
            if (!created) return;
            created = false;
            pthread_key_delete(key);
        }
        ThreadLocalSlot(const ThreadLocalSlot&) = delete;
        ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;
    };
    const ThreadLocalSlot& threadSlot(int index) const { return index == 0 ? firstSlot_ : secondSlot_; }

private:
    // Declared in construction order, so that they go in the reverse one:
    // the second slot, the second and the first section (each giving up
    // the holds still recorded on it without unlocking), the first slot.
    ThreadLocalSlot firstSlot_;
    PlatformCriticalSection sections_[2];
    ThreadLocalSlot secondSlot_;
};

} // namespace player
