// The texts of the stream natives' errors, which content (without a
// debugger) sees as numbers only: play's argument count, the peer id the
// constructor refuses, and a stream without its legacy stream.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ScriptBoundNetConnection.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/stream/NetStreamCore.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class NetStreamTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore(&systemTestLibrary(), true);
    }
    void TearDown() override {
        inCore([&] { pins.clear(); });
        SystemApiTest::TearDown();
    }
    Atom pinned(Atom value) {
        pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(core->atomToScriptObject(value)));
        return value;
    }
    Atom method(Atom object, const char* name, std::vector<Atom> args) {
        Atom f = toplevel->getPublicProperty(object, str(name));
        std::vector<Atom> argv = {object};
        argv.insert(argv.end(), args.begin(), args.end());
        return core->atomToScriptObject(f)->call(int32_t(args.size()), argv.data());
    }
    std::vector<std::unique_ptr<qvmplus::ScriptObjectPin>> pins;
};

TEST_F(NetStreamTest, TheNativesErrorsCarryTheirArguments) {
    inContent("http://s.example.com/m.qvf", [&] {
        qvmplus::ClassClosure* connections = toplevel->playerClassNamed("vantel.net:NetConnection");
        qvmplus::ClassClosure* streams = toplevel->playerClassNamed("vantel.net:NetStream");
        ASSERT_TRUE(connections && streams);
        Atom none[1] = {connections->atom()};
        const Atom nc = pinned(connections->construct(0, none));
        method(nc, "connect", {qvmplus::nullObjectAtom});
        const auto construct = [&](Atom peer) {
            Atom argv[3] = {streams->atom(), nc, peer};
            return pinned(streams->construct(2, argv));
        };
        std::string text;
        EXPECT_EQ(2129, errorOf([&] { construct(str("directConnections")->atom()); }, &text));
        EXPECT_NE(std::string::npos, text.find("Connection to directConnections failed.")) << text;
        EXPECT_EQ(2129, errorOf([&] { construct(str("g:0100")->atom()); }, &text));
        EXPECT_NE(std::string::npos, text.find("Connection to g:0100 failed.")) << text;
        // A null peer id is taken, and sends no "createStream".
        const Atom ns = construct(qvmplus::nullObjectAtom);
        EXPECT_EQ(2001, errorOf([&] { method(ns, "play", {}); }, &text));
        EXPECT_NE(std::string::npos, text.find("got 0, 1 expected")) << text;
        // A stream made without its constructor has no legacy stream.
        const Atom bare = pinned(qvmplus::NetStreamObject::createFor(streams)->atom());
        EXPECT_EQ(2154, errorOf([&] { method(bare, "dispose", {}); }, &text));
        EXPECT_NE(std::string::npos,
                  text.find("The NetStream Object is invalid.  This may be due to a failed NetConnection."))
            << text;
        // invoke answers undefined without one: the getters read NaN and 0.
        EXPECT_TRUE(std::isnan(core->atomToNumber(toplevel->getPublicProperty(bare, str("bufferTime")))));
        EXPECT_EQ(0.0, core->atomToNumber(toplevel->getPublicProperty(bare, str("bytesLoaded"))));
    });
}

// The sample-access properties belong to streams between peers on an
// established session; each check fails with its own error, in order:
// no legacy stream (Error 2154), a connection that is not connected
// (ArgumentError 2126), then no peer session (ArgumentError 2154).
TEST_F(NetStreamTest, SampleAccessWantsAStreamBetweenPeers) {
    inContent("http://s.example.com/m.qvf", [&] {
        qvmplus::ClassClosure* connections = toplevel->playerClassNamed("vantel.net:NetConnection");
        qvmplus::ClassClosure* streams = toplevel->playerClassNamed("vantel.net:NetStream");
        ASSERT_TRUE(connections && streams);
        const auto connected = [&] {
            Atom none[1] = {connections->atom()};
            const Atom nc = pinned(connections->construct(0, none));
            method(nc, "connect", {qvmplus::nullObjectAtom});
            Atom argv[2] = {streams->atom(), nc};
            return std::make_pair(nc, pinned(streams->construct(1, argv)));
        };
        const Atom progressive = connected().second;
        const std::pair<Atom, Atom> closing = connected();
        const Atom closed = closing.second;
        method(closing.first, "close", {});
        const Atom bare = pinned(qvmplus::NetStreamObject::createFor(streams)->atom());
        const struct {
            const char* name;
            Atom stream;
            int32_t error;
            const char* kind;
        } cases[] = {
            {"no legacy stream", bare, 2154, "Error: "},
            {"closed connection", closed, 2126, "ArgumentError: "},
            {"no peer session", progressive, 2154, "ArgumentError: "},
        };
        for (const auto& k : cases) {
            for (const char* property : {"audioSampleAccess", "videoSampleAccess"}) {
                std::string text;
                EXPECT_EQ(k.error,
                          errorOf([&] { toplevel->getPublicProperty(k.stream, str(property)); }, &text))
                    << k.name << " " << property;
                EXPECT_EQ(0u, text.find(k.kind)) << k.name << " " << text;
                EXPECT_EQ(
                    k.error,
                    errorOf([&] { toplevel->setPublicProperty(k.stream, str(property), qvmplus::trueAtom); },
                            &text))
                    << k.name << " set " << property;
                EXPECT_EQ(0u, text.find(k.kind)) << k.name << " " << text;
            }
        }
        // Nothing was granted on the way.
        auto* object = dynamic_cast<qvmplus::NetStreamObject*>(core->atomToScriptObject(progressive));
        ASSERT_TRUE(object && object->requireStream());
        EXPECT_FALSE(object->requireStream()->directPublishing().publishAudioSampleAccess());
        EXPECT_FALSE(object->requireStream()->directPublishing().publishVideoSampleAccess());
    });
}

// Destroying a script-bound connection while its script object and a
// stream on it live: the binding lets the script object go, then the
// core's teardown lets the stream go; closing the script object afterwards
// finds no connection to shut down again.
TEST_F(NetStreamTest, DestroyingAScriptBoundConnectionLetsItsObjectAndStreamsGo) {
    inContent("http://s.example.com/m.qvf", [&] {
        qvmplus::ClassClosure* connections = toplevel->playerClassNamed("vantel.net:NetConnection");
        qvmplus::ClassClosure* streams = toplevel->playerClassNamed("vantel.net:NetStream");
        ASSERT_TRUE(connections && streams);
        Atom none[1] = {connections->atom()};
        const Atom nc = pinned(connections->construct(0, none));
        method(nc, "connect", {qvmplus::nullObjectAtom});
        Atom argv[2] = {streams->atom(), nc};
        const Atom ns = pinned(streams->construct(1, argv));
        auto* object = dynamic_cast<qvmplus::NetConnectionObject*>(core->atomToScriptObject(nc));
        auto* streamObject = dynamic_cast<qvmplus::NetStreamObject*>(core->atomToScriptObject(ns));
        ASSERT_TRUE(object && streamObject);
        qvmplus::ScriptBoundNetConnection* bound = object->coreConnection();
        NetStreamCore* stream = streamObject->requireStream();
        ASSERT_TRUE(bound && stream);
        EXPECT_EQ(stream->connection(), bound);
        EXPECT_TRUE(core->atomToBool(toplevel->getPublicProperty(nc, str("connected"))));
        delete bound;
        EXPECT_EQ(object->coreConnection(), nullptr);
        EXPECT_EQ(stream->connection(), nullptr);
        method(nc, "close", {});
        EXPECT_EQ(object->coreConnection(), nullptr);
    });
}

} // namespace
} // namespace player::testing
