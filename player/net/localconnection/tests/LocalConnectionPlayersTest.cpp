// Two players of one process meeting through their local-connection
// managers. No legacy bytecode runs here, so the class-2200 calls come
// from C++ and the receivers' methods are native functions that record
// what they hear.
#include <semaphore.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/net/localconnection/LocalConnection.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace player::testing {
namespace {

enum : uint32_t {
    kConnect = 0,
    kSend = 1,
    kClose = 2,
    kDomain = 3,
    kGetPerUser = 4,
    kSetPerUser = 5,
    kMake = 6
};

std::vector<std::string> gHeard;
bool gAllow = true;

std::string describe(LegacyPlayer& player, LegacyNativeCall& call) {
    std::string s;
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        ScriptAtom a = call.argument(i);
        ScriptObject* o = a.unboxed().isObject() ? player.atomToObject(a.unboxed()) : nullptr;
        ScriptVariable* level = o ? o->findVariableNamed("level") : nullptr;
        s += " " + (level ? "level=" + player.atomToText(level->value) : player.atomToText(a));
    }
    return s;
}
void heardMessage(LegacyPlayer& p, LegacyNativeCall& c) {
    gHeard.push_back("onMessage" + describe(p, c));
}
void heardStatus(LegacyPlayer& p, LegacyNativeCall& c) {
    gHeard.push_back("onStatus" + describe(p, c));
}
void heardAllow(LegacyPlayer& p, LegacyNativeCall& c) {
    gHeard.push_back("allowDomain" + describe(p, c));
    c.result = ScriptAtom::fromBool(gAllow);
}

class LocalConnections : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        gHeard.clear();
        gAllow = true;
        semaphore = "/nimbra-lc-players-" + std::to_string(getpid());
        sem_unlink(semaphore.c_str());
        sem_unlink((semaphore + ".user").c_str());
        second = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
        for (HeadlessPlayer* p : {player(), other()}) {
            ConnectionSegment::Options options;
            options.semaphoreName = semaphore;
            options.lockWaitMs = 200;
            LocalConnectionService::of(p)->setOptions(options);
        }
    }
    void TearDown() override {
        for (auto& [p, o] : objects) in(p, [&] { ScriptAtom::release(ScriptAtom::fromObjectPointer(o)); });
        objects.clear();
        second.reset();
        CorePlayerTest::TearDown();
        sem_unlink(semaphore.c_str());
        sem_unlink((semaphore + ".user").c_str());
    }
    HeadlessPlayer* other() { return second->player(); }
    template <class Body>
    void in(HeadlessPlayer* p, Body&& body) {
        ASSERT_TRUE(enterPlayer(*p, [&] { body(); }));
    }
    // A LocalConnection object of content at url, with recording methods.
    ScriptObject* make(HeadlessPlayer* p, const std::string& url, int32_t sandbox = -1, bool allow = false) {
        ScriptObject* object = nullptr;
        in(p, [&] {
            SecurityContext* context =
                p->settings().securityContexts()->contextForUrlOrCreate(UrlResolution(url), 10);
            if (sandbox >= 0 && context->currentDomain)
                context->currentDomain->sandboxType = uint32_t(sandbox);
            object = p->legacy().createScriptObject(4);
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
            object->setSecurityContext(context);
            std::vector<std::pair<const char*, NativeBlock::NativeFunction>> methods = {
                {"onMessage", heardMessage}, {"onStatus", heardStatus}};
            if (allow) methods.push_back({"allowDomain", heardAllow});
            for (const auto& [name, function] : methods) {
                ScriptObject* native = p->legacy().createScriptObject(4);
                native->setNativeFunction(function);
                object->setVariable(p->legacy().nameToAtom(name), ScriptAtom::fromObjectPointer(native));
            }
        });
        objects.emplace_back(p, object);
        call(p, object, kMake, {});
        return object;
    }
    ScriptAtom call(HeadlessPlayer* p, ScriptObject* object, uint32_t method, std::vector<ScriptAtom> args) {
        ScriptAtom result;
        in(p, [&] {
            ScriptAtom function;
            makeLegacyNative(p->legacy(), LocalConnectionService::kClassId, method, method == kMake,
                             &function);
            LegacyNativeCall c;
            c.thisAtom = ScriptAtom::fromObjectPointer(object);
            c.arguments = args.data();
            c.argumentCount = int32_t(args.size());
            EXPECT_TRUE(p->legacy().callNative(function.asObject(), c));
            ScriptAtom::release(&function);
            result = c.result;
        });
        return result;
    }
    ScriptAtom text(HeadlessPlayer* p, const std::string& value) {
        ScriptAtom atom;
        in(p, [&] { atom = ScriptAtom::fromCString(value.c_str(), &p->legacy(), p->rootContentVersion()); });
        return atom;
    }
    ScriptAtom number(HeadlessPlayer* p, double value) {
        ScriptAtom atom;
        in(p, [&] { atom = ScriptAtom::fromNumber(value, p->legacy().collector()); });
        return atom;
    }
    std::string answer(HeadlessPlayer* p, ScriptAtom a) {
        std::string out;
        in(p, [&] { out = p->legacy().atomToText(a); });
        return out;
    }
    std::string connect(HeadlessPlayer* p, ScriptObject* o, const std::string& name) {
        return answer(p, call(p, o, kConnect, {text(p, name)}));
    }
    std::string send(HeadlessPlayer* p, ScriptObject* o, const std::string& name,
                     std::vector<ScriptAtom> args = {}) {
        std::vector<ScriptAtom> all = {text(p, name), text(p, "onMessage")};
        all.insert(all.end(), args.begin(), args.end());
        return answer(p, call(p, o, kSend, all));
    }
    void frame(HeadlessPlayer* p) {
        if (p == player())
            ASSERT_TRUE(platform->timerFired());
        else
            ASSERT_TRUE(second->timerFired());
    }
    // Frames of both players, the sender's first.
    void frames(int n, HeadlessPlayer* first) {
        HeadlessPlayer* then = first == player() ? other() : player();
        for (int i = 0; i < n; ++i) {
            frame(first);
            frame(then);
        }
    }
    LocalConnectionManager* manager(HeadlessPlayer* p) {
        return LocalConnectionManager::forPlayer(p, false, true);
    }

    std::string semaphore;
    std::unique_ptr<HeadlessPlatform> second;
    std::vector<std::pair<HeadlessPlayer*, ScriptObject*>> objects;
};

TEST_F(LocalConnections, NamesAreTakenOnceAndSendsRefuseWhatTheyMust) {
    ScriptObject* a = make(player(), "http://one.example.com/a.qvf");
    ScriptObject* b = make(player(), "http://one.example.com/b.qvf");
    EXPECT_EQ(connect(player(), a, "_chat"), "true");
    EXPECT_EQ(connect(player(), b, "_chat"), "false");
    EXPECT_EQ(connect(player(), a, "again"), "false") << "one listener an object";
    EXPECT_EQ(connect(player(), b, "a:b"), "false");
    EXPECT_EQ(connect(player(), b, ""), "false");
    EXPECT_EQ(answer(player(), call(player(), b, kConnect, {})), "false");
    EXPECT_EQ(manager(player())->nameVersion("_CHAT", kSandboxRemote), 3) << "names compare without case";
    for (const char* method :
         {"onStatus", "ONSTATUS", "connect", "allowDomain", "allowInsecureDomain", "domain"})
        EXPECT_EQ(
            answer(player(), call(player(), b, kSend, {text(player(), "_chat"), text(player(), method)})),
            "false")
            << method;
    EXPECT_EQ(answer(player(), call(player(), b, kSend, {text(player(), "_chat")})), "false");
    EXPECT_EQ(manager(player())->queued(), 0u);
    // Past the slot: refused, nothing queued.
    EXPECT_EQ(send(player(), b, "_chat", {text(player(), std::string(41000, 'x'))}), "false");
    EXPECT_EQ(manager(player())->queued(), 0u);
    EXPECT_EQ(send(player(), b, "_chat", {text(player(), std::string(40000, 'x'))}), "true");
    EXPECT_EQ(manager(player())->queued(), 1u);
    EXPECT_EQ(answer(player(), call(player(), a, kClose, {})), "true");
    EXPECT_EQ(answer(player(), call(player(), a, kClose, {})), "false");
    EXPECT_EQ(manager(player())->nameVersion("_chat", kSandboxRemote), 0);
}

TEST_F(LocalConnections, AMessageGoesFromOnePlayerToTheOtherAndTheSenderHears) {
    ScriptObject* receiver = make(player(), "http://one.example.com/r.qvf");
    ScriptObject* sender = make(other(), "http://one.example.com/s.qvf");
    ScriptObject* stranger = make(other(), "http://other.org/s.qvf");
    EXPECT_EQ(manager(player())->segment().memory(), manager(other())->segment().memory());
    EXPECT_EQ(connect(player(), receiver, "chan"), "true");
    EXPECT_EQ(manager(other())->nameVersion("example.com:chan", kSandboxRemote), 3);
    EXPECT_EQ(send(other(), sender, "chan", {number(other(), 1), text(other(), "two")}), "true");
    frames(2, other());
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onStatus level=status", "onMessage 1 two"}));
    // Another domain, no allowDomain: the receiver's own domain only. The
    // message is written (its sender hears "status") and dropped.
    gHeard.clear();
    EXPECT_EQ(send(other(), stranger, "example.com:chan", {number(other(), 3)}), "true");
    frames(2, other());
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onStatus level=status"}));
    // Nobody listens: "error".
    gHeard.clear();
    EXPECT_EQ(send(other(), sender, "nobody"), "true");
    frames(1, other());
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onStatus level=error"}));
}

TEST_F(LocalConnections, TheSecondMessageOfAFrameWaitsForTheSlot) {
    ScriptObject* receiver = make(player(), "http://one.example.com/r.qvf");
    ScriptObject* sender = make(other(), "http://one.example.com/s.qvf");
    ASSERT_EQ(connect(player(), receiver, "_q"), "true");
    EXPECT_EQ(send(other(), sender, "_q", {text(other(), "first")}), "true");
    EXPECT_EQ(send(other(), sender, "_q", {text(other(), "second")}), "true");
    frame(other());
    EXPECT_EQ(manager(other())->queued(), 1u);
    frame(other());
    EXPECT_EQ(manager(other())->queued(), 1u) << "the slot is still taken";
    frame(player());
    frame(other());
    EXPECT_EQ(manager(other())->queued(), 0u);
    frame(player());
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onStatus level=status", "onMessage first",
                                                "onStatus level=status", "onMessage second"}));
}

TEST_F(LocalConnections, AMessageNotTakenGoesStaleWithItsNames) {
    ScriptObject* slow = make(player(), "http://one.example.com/r.qvf");
    ScriptObject* sender = make(other(), "http://one.example.com/s.qvf");
    ScriptObject* keeper = make(other(), "http://one.example.com/k.qvf");
    ASSERT_EQ(connect(player(), slow, "_slow"), "true");
    ASSERT_EQ(connect(other(), keeper, "_keeper"), "true");
    EXPECT_EQ(send(other(), sender, "_slow"), "true");
    frame(other());
    ASSERT_EQ(gHeard, (std::vector<std::string>{"onStatus level=status"}));
    unsigned char* m = manager(other())->segment().memory();
    int32_t length;
    std::memcpy(&length, m + LocalConnectionRegistry::kLengthOffset, 4);
    ASSERT_GT(length, 0);
    // The writer's time 301 sixtieths back; 300 back is still fresh.
    int32_t when = int32_t(ConnectionSegment::ticks60() - 290);
    std::memcpy(m + LocalConnectionRegistry::kTimestampOffset, &when, 4);
    frame(other());
    EXPECT_EQ(manager(other())->nameVersion("_slow", kSandboxRemote), 3);
    when = int32_t(ConnectionSegment::ticks60() - 302);
    std::memcpy(m + LocalConnectionRegistry::kTimestampOffset, &when, 4);
    frame(other());
    std::memcpy(&length, m + LocalConnectionRegistry::kLengthOffset, 4);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(manager(other())->nameVersion("_slow", kSandboxRemote), 0);
    EXPECT_EQ(manager(other())->nameVersion("_keeper", kSandboxRemote), 3);
    frame(player());
    EXPECT_EQ(gHeard.size(), 1u) << "the receiver never hears it";
}

TEST_F(LocalConnections, AStoredLengthPastTheSlotIsDropped) {
    ScriptObject* receiver = make(player(), "http://one.example.com/r.qvf");
    ScriptObject* sender = make(other(), "http://one.example.com/s.qvf");
    ASSERT_EQ(connect(player(), receiver, "_r"), "true");
    unsigned char* m = manager(player())->segment().memory();
    for (int32_t bad : {40961, -5, 0x7FFFFFFF}) {
        std::memcpy(m + LocalConnectionRegistry::kLengthOffset, &bad, 4);
        frame(player());
        int32_t length;
        std::memcpy(&length, m + LocalConnectionRegistry::kLengthOffset, 4);
        EXPECT_EQ(length, 0) << bad;
    }
    EXPECT_EQ(send(other(), sender, "_r", {text(other(), "after")}), "true");
    frames(1, other());
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onStatus level=status", "onMessage after"}));
}

TEST_F(LocalConnections, AllowDomainDoesNotJoinTheTwoLocalSandboxes) {
    ScriptObject* networkReceiver =
        make(player(), "file:///tmp/net.qvf", kSandboxLocalWithNetwork, /*allow=*/true);
    ScriptObject* fileReceiver = make(player(), "file:///tmp/file.qvf", kSandboxLocalWithFile, true);
    ScriptObject* fileSender = make(other(), "file:///tmp/sender.qvf", kSandboxLocalWithFile);
    ASSERT_EQ(connect(player(), networkReceiver, "_net"), "true");
    ASSERT_EQ(connect(player(), fileReceiver, "_file"), "true");
    // The local-with-file sender sees only the entries of its kind.
    EXPECT_EQ(manager(other())->nameVersion("_net", kSandboxLocalWithFile), 0);
    EXPECT_EQ(send(other(), fileSender, "_net"), "true");
    frames(1, other());
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onStatus level=error"}));
    gHeard.clear();
    // What the receiver decides with allowDomain true, from a header a
    // local-with-file sender writes for a version-3 entry.
    LocalConnectionHeader header;
    header.format = 8;
    header.domain = "localhost";
    header.usesCurrentDomain = true;
    header.sandbox = kSandboxLocalWithFile;
    header.version = 10;
    const SecurityContext* net = networkReceiver->securityContext();
    const auto permission = LocalConnectionManager::choosePermission(net, header);
    EXPECT_FALSE(LocalConnectionManager::accepts(net, "localhost", header, permission, 1, nullptr));
    EXPECT_TRUE(LocalConnectionManager::accepts(fileReceiver->securityContext(), "localhost", header,
                                                permission, 1, nullptr));
    EXPECT_EQ(send(other(), fileSender, "_file", {text(other(), "hi")}), "true");
    frames(1, other());
    EXPECT_EQ(gHeard,
              (std::vector<std::string>{"onStatus level=status", "allowDomain localhost", "onMessage hi"}));
}

TEST_F(LocalConnections, PermissionRulesOfTheReceiver) {
    SecurityContext* remote = nullptr;
    in(player(), [&] {
        remote = player()->settings().securityContexts()->contextForUrlOrCreate(
            UrlResolution("http://one.example.com/r.qvf"), 10);
    });
    ASSERT_TRUE(remote && remote->usesCurrentDomain());
    struct Case {
        int32_t format;
        std::string domain;
        int32_t sandbox;
        int answer; // -1 no allowDomain
        bool accepted;
        bool trust;
    } cases[] = {
        {8, "one.example.com", kSandboxRemote, -1, true, false},
        {8, "ONE.example.com", kSandboxRemote, -1, true, false},
        {8, "two.example.com", kSandboxRemote, -1, false, false},
        {8, "two.example.com", kSandboxRemote, 1, true, false},
        {8, "one.example.com", kSandboxRemote, 0, false, false},
        {8, "localhost", kSandboxLocalWithFile, 1, false, true},
        {8, "localhost", kSandboxLocalTrusted, -1, true, false},
        {6, "one.example.com", kSandboxRemote, -1, false, false},
    };
    for (const Case& c : cases) {
        LocalConnectionHeader h;
        h.format = c.format;
        h.domain = c.domain;
        h.usesCurrentDomain = true;
        h.sandbox = c.sandbox;
        h.version = 10;
        h.path = "/tmp/sender.qvf";
        const auto p = LocalConnectionManager::choosePermission(remote, h);
        EXPECT_STREQ(p.method, "allowDomain");
        LocalTrustRecord trust;
        EXPECT_EQ(LocalConnectionManager::accepts(remote, "one.example.com", h, p, c.answer, &trust),
                  c.accepted)
            << c.format << " " << c.domain << " " << c.sandbox << " " << c.answer;
        EXPECT_EQ(trust.set, c.trust) << c.domain;
        if (c.trust) {
            EXPECT_EQ(trust.path, "/tmp/sender.qvf");
            EXPECT_EQ(trust.domain, "one.example.com");
            EXPECT_EQ(trust.direction, 0);
        }
    }
}

TEST_F(LocalConnections, IsPerUserIsFixedByTheFirstUseAndDomainsAreRegistrable) {
    ScriptObject* o = make(player(), "http://www.x.co.uk/a.qvf");
    char* buffer = nullptr;
    size_t size = 0;
    FILE* log = open_memstream(&buffer, &size);
    player()->setErrorStream(log);
    globals->settings.errorReportingEnable = 1;
    in(player(), [&] {});
    call(player(), o, kSetPerUser, {ScriptAtom::fromBool(true)});
    EXPECT_EQ(answer(player(), call(player(), o, kGetPerUser, {})), "true");
    call(player(), o, kSetPerUser, {ScriptAtom::fromBool(false)});
    std::fflush(log);
    EXPECT_EQ(size, 0u) << "no message before the flag is fixed";
    EXPECT_EQ(send(player(), o, "_x"), "true");
    call(player(), o, kSetPerUser, {ScriptAtom::fromBool(true)});
    EXPECT_EQ(answer(player(), call(player(), o, kGetPerUser, {})), "false");
    std::fflush(log);
    EXPECT_GT(size, 0u) << "message 102";
    player()->setErrorStream(stderr);
    std::fclose(log);
    std::free(buffer);

    EXPECT_EQ(answer(player(), call(player(), o, kDomain, {})), "www.x.co.uk");
    struct {
        const char* url;
        const char* full;
    } names[] = {{"http://x.co.uk/a.qvf", "x.co.uk:n"},
                 {"http://y.co.uk/a.qvf", "y.co.uk:n"},
                 {"http://a.b.example.com/a.qvf", "example.com:n"},
                 {"file:///tmp/a.qvf", "localhost:n"}};
    for (const auto& n : names) {
        SecurityContext* c = nullptr;
        in(player(), [&] {
            c = player()->settings().securityContexts()->contextForUrlOrCreate(UrlResolution(n.url), 10);
        });
        EXPECT_EQ(localConnectionFullName(c, "n", false), n.full);
        EXPECT_EQ(localConnectionFullName(c, "_n", false), "_n");
        EXPECT_EQ(localConnectionFullName(c, "a:b", true), "a:b");
        EXPECT_EQ(localConnectionFullName(c, "a:b", false), "");
    }
}

TEST_F(LocalConnections, ADeadObjectsNameIsReaped) {
    ScriptObject* o = make(player(), "http://one.example.com/r.qvf");
    ASSERT_EQ(connect(player(), o, "_gone"), "true");
    ASSERT_EQ(manager(player())->nameVersion("_gone", kSandboxRemote), 3);
    in(player(), [&] { ScriptAtom::release(ScriptAtom::fromObjectPointer(o)); });
    objects.pop_back();
    in(player(), [&] { gc->collect(false, true); });
    frame(player());
    EXPECT_EQ(manager(player())->nameVersion("_gone", kSandboxRemote), 0);
    ScriptObject* next = make(other(), "http://one.example.com/n.qvf");
    EXPECT_EQ(connect(other(), next, "_gone"), "true");
}

TEST_F(LocalConnections, AHeldSemaphoreLeavesConnectAndSendWithoutEffect) {
    ScriptObject* receiver = make(player(), "http://one.example.com/r.qvf");
    ScriptObject* sender = make(other(), "http://one.example.com/s.qvf");
    manager(player());
    manager(other());
    sem_t* held = sem_open(semaphore.c_str(), 0);
    ASSERT_NE(held, SEM_FAILED);
    ASSERT_EQ(sem_wait(held), 0);
    EXPECT_EQ(connect(player(), receiver, "_held"), "true");
    EXPECT_EQ(send(other(), sender, "_held"), "true");
    frames(1, other());
    EXPECT_EQ(manager(other())->queued(), 1u) << "queued, never written";
    EXPECT_TRUE(gHeard.empty());
    sem_post(held);
    sem_close(held);
    EXPECT_EQ(manager(player())->nameVersion("_held", kSandboxRemote), 0) << "the connect registered nothing";
    frames(1, other());
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onStatus level=error"}));
}

// A connected object collected after its player went leaves the other
// player's connections working.
TEST_F(LocalConnections, AnObjectCollectedAfterItsPlayerWentTouchesNothing) {
    ScriptObject* o = make(other(), "http://one.example.com/r.qvf");
    ASSERT_EQ(connect(other(), o, "_orphan"), "true");
    objects.pop_back();
    second.reset();
    in(player(), [&] {
        ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        gc->collect(false, true);
    });
    ScriptObject* next = make(player(), "http://one.example.com/n.qvf");
    EXPECT_EQ(connect(player(), next, "_orphan"), "true") << "the gone player's manager removed its names";
}

// The format follows the target's version: an entry without suffixes
// (version 1) gets format 6, which a sender of content version 10 may
// still write to it; the per-user flag picks the other manager.
TEST_F(LocalConnections, FormatsFollowTheTargetAndPerUserHasItsOwnTable) {
    ScriptObject* sender = make(other(), "http://one.example.com/s.qvf");
    ASSERT_EQ(send(other(), sender, "_warmup"), "true");
    frames(1, other());
    gHeard.clear();
    LocalConnectionRegistry& table = manager(other())->segment().registry();
    ASSERT_GT(manager(other())->lock(), 0);
    char* end = table.findListener("_old", kSandboxRemote);
    ASSERT_NE(end, nullptr);
    std::memcpy(end, "_old\0", 6);
    manager(other())->unlock();
    EXPECT_EQ(manager(other())->nameVersion("_old", kSandboxRemote), 1);
    EXPECT_EQ(send(other(), sender, "_old", {text(other(), "v")}), "true");
    frames(1, other());
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onStatus level=status"}));
    const void* data = nullptr;
    int length = 0;
    ASSERT_TRUE(manager(other())->peekMessage(&data, &length));
    const std::string bytes(static_cast<const char*>(data), size_t(length));
    // Name, legacy domain, method, argument: no Booleans after the domain.
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x02\x00\x04_old", 7));
    EXPECT_EQ(bytes.substr(7, 14), std::string("\x02\x00\x0b"
                                               "example.com",
                                               14));
    EXPECT_EQ(bytes.substr(21, 12), std::string("\x02\x00\x09onMessage", 12));
    manager(other())->clearMessage();

    ScriptObject* mine = make(player(), "http://one.example.com/p.qvf");
    call(player(), mine, kSetPerUser, {ScriptAtom::fromBool(true)});
    EXPECT_EQ(connect(player(), mine, "_pu"), "true");
    LocalConnectionManager* user = LocalConnectionManager::forPlayer(player(), true, false);
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user->segment().memory(), manager(player())->segment().memory());
    EXPECT_EQ(user->nameVersion("_pu", kSandboxRemote), 3);
    EXPECT_EQ(manager(player())->nameVersion("_pu", kSandboxRemote), 0);
}

// The header's sandbox and version are whatever doubles the sending process
// wrote: they become integers by the legacy 32-bit rule (NaN and the
// infinities 0, larger values modulo 2^32).
TEST_F(LocalConnections, AHeadersNumbersOfAnyDoubleBecomeIntegers) {
    auto qmf0Text = [](const std::string& s) { return std::string("\x02\x00", 2) + char(s.size()) + s; };
    auto qmf0Number = [](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        std::string out(1, '\0');
        for (int i = 7; i >= 0; --i) out += char(bits >> (8 * i));
        return out;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double sandbox, version;
        int32_t wantSandbox, wantVersion;
    } cases[] = {{nan, 4294967301.0, 0, 5},
                 {inf, -inf, 0, 0},
                 {-4294967297.0, 2147483648.0, -1, INT32_MIN},
                 {2, 9.75, 2, 9}};
    for (const auto& c : cases) {
        const std::string bytes = qmf0Text("_t") + qmf0Text("localhost") +
                                  std::string("\x01\x00\x01\x01", 4) + qmf0Number(c.sandbox) +
                                  qmf0Number(c.version) + qmf0Text("onMessage");
        in(player(), [&] {
            Qmf0Stream reader(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                              &player()->legacy(), 0);
            LocalConnectionHeader header;
            ASSERT_TRUE(LocalConnectionManager::readHeader(reader, header)) << c.sandbox;
            EXPECT_EQ(header.format, 8);
            EXPECT_EQ(header.sandbox, c.wantSandbox) << c.sandbox;
            EXPECT_EQ(header.version, c.wantVersion) << c.version;
            EXPECT_EQ(header.method, "onMessage");
        });
    }
}

} // namespace
} // namespace player::testing
