// The shell's application runtime: one per process, made on first use by
// instance (and again after the exit clean-up destroyed it), which
// registers the clean-up that destroys it. Its constructor makes the
// application's collector and a root over the runtime object; start makes
// the player's holder and runs the runtime's common start; the destructor
// takes everything down in order: the player shut down, the runtime's
// teardown, the root, a final collection, the deleteables, the holder, the
// collector and the heap.
#pragma once

#include <cstdint>
#include <string>

#include "api/services/NimbraRuntime.h"
#include "api/system/PlayerToplevelMaker.h"

namespace HXgc {
class GC;
class GCRoot;
} // namespace HXgc

namespace player {
class PlayerLibrary;
class ToplevelHost;
} // namespace player

namespace ctshell {

class CTPlayerHolder;

// The application delegate's side of an exit.
class RuntimeExitDelegate {
public:
    virtual ~RuntimeExitDelegate() = default;
    virtual void setExitCode(int32_t code) = 0;
    virtual void setInSystemInitiatedExitSequence(bool on) = 0;
};

class CTRuntime : public player::NimbraRuntime {
public:
    // The registered runtime, made on first use.
    static CTRuntime* instance();
    // Whether the instance exists (without making it).
    static bool exists();
    static void setExitDelegate(RuntimeExitDelegate* delegate);
    // The player library the runtime's core binds (the executable's).
    static void setPlayerLibrary(const player::PlayerLibrary* library);
    // The host the toplevels of the next start answer the platform's
    // queries through (null: the default answers).
    static void setToplevelHost(player::ToplevelHost* host);

    CTRuntime();
    ~CTRuntime() override;

    void start(const std::u16string& applicationDirectory, const std::u16string& contentPath,
               bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost) override;
    // Nothing on this platform.
    void startPlatform(bool debuggerMode, bool debugBuiltin) override;
    // The delegate gets the code and leaves the system-initiated exit.
    void setExitCode(int32_t code) override;
    void cancelSystemExit();
    // The initial content's security context, for content of the largest
    // version the application accepts.
    void setRootContentUrl(const std::string& url, qvmplus::Toplevel* toplevel);

    HXgc::GCRoot* root() const { return root_; }
    CTPlayerHolder* holder() const;

protected:
    // The destructor's steps in order; a subclass that watches them calls
    // destroyInOrder from its own destructor.
    void destroyInOrder();
    virtual void shutdownPlayer() { teardownPlayer(); }
    virtual void teardownRuntime() { teardownBase(); }
    virtual void deleteRoot();
    virtual void collectFinally();
    virtual void deleteDeleteables() { teardownDeleteables(); }
    virtual void deleteHolder() { teardownHolder(); }
    virtual void deleteCollector();
    virtual void destroyHeap();
    int32_t incomingDebugPort() override;

private:
    HXgc::GCRoot* root_ = nullptr;
    player::PlayerToplevelMaker maker_;
    bool destroyed_ = false;
};

// The exit clean-up: stored and armed by registerExitCleanup (the process
// exit hook registered once); runExitCleanup runs it at most once per
// registration. Nothing runs before a function is registered.
void registerExitCleanup(void (*cleanup)());
void runExitCleanup();

} // namespace ctshell
