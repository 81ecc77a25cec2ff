// The compiled members of NetGroup over a recording group handler: the
// operation codes and arguments each member hands over, the index checks
// that stop a call first, the conversions of the answers, and a group
// without a handler; the group specifier's natives. Groups joined on real
// connections are played in tests/p2p and the net_group content cases.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/net/GroupspecObject.h"
#include "api/net/NetGroupObject.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "api/system/tests/SystemTestSupport.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::NetGroupObject;

// Writes each operation as "code arg arg ..." and answers a fixed value.
class RecordingGroupHandler : public qvmplus::NetGroupHandler {
public:
    RecordingGroupHandler(qvmplus::QvmCore* core, std::vector<std::string>* log, Atom answer)
        : core_(core), log_(log), answer_(answer) {}
    Atom invoke(uint32_t code, const Atom* argv, uint32_t argc) override {
        std::string line = std::to_string(code);
        for (uint32_t i = 0; i < argc; ++i) {
            qvmplus::String* text = core_->atomToString(argv[i]);
            line += " " + std::string(qvmplus::UTF8StringCopy(text).c_str());
        }
        log_->push_back(line);
        return answer_;
    }
    bool info(double (&figures)[8]) override {
        if (rates_.empty()) return false;
        for (int i = 0; i < 8; ++i) figures[i] = rates_[size_t(i)];
        return true;
    }
    std::vector<double> rates_;

private:
    qvmplus::QvmCore* core_;
    std::vector<std::string>* log_;
    Atom answer_;
};

class NetGroupTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore(&systemTestLibrary(), true);
    }
    void TearDown() override {
        inCore([&] { pins.clear(); });
        SystemApiTest::TearDown();
    }
    // A group object made without the constructor (which wants a connected
    // "rtmfp:" connection).
    NetGroupObject* group(Atom answer, bool withHandler = true) {
        qvmplus::ClassClosure* groups = toplevel->playerClassNamed("vantel.net:NetGroup");
        EXPECT_NE(nullptr, groups);
        auto* g = dynamic_cast<NetGroupObject*>(NetGroupObject::createFor(groups));
        pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(g));
        if (withHandler) g->setHandler(std::make_unique<RecordingGroupHandler>(core, &log, answer));
        return g;
    }
    Atom num(double d) { return core->doubleToAtom(d); }
    Atom call(NetGroupObject* g, const char* name, std::vector<Atom> args) {
        Atom f = toplevel->getPublicProperty(g->atom(), str(name));
        std::vector<Atom> argv = {g->atom()};
        argv.insert(argv.end(), args.begin(), args.end());
        return core->atomToScriptObject(f)->call(int32_t(args.size()), argv.data());
    }
    Atom get(NetGroupObject* g, const char* name) {
        return toplevel->getPublicProperty(g->atom(), str(name));
    }
    std::string text(Atom a) { return utf8(core->atomToString(a)); }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<qvmplus::ScriptObjectPin>> pins;
};

TEST_F(NetGroupTest, MembersHandTheirCodesAndArgumentsToTheHandler) {
    inContent("http://g.example.com/m.qvf", [&] {
        NetGroupObject* g = group(qvmplus::undefinedAtom);
        const double max = 9007199254740992.0;
        Atom message = str("m")->atom();
        call(g, "removeWantObjects", {num(5), num(2)});
        call(g, "addHaveObjects", {num(0), num(max)});
        call(g, "removeHaveObjects", {num(NAN), num(NAN)});
        call(g, "addWantObjects", {num(1), num(3)});
        call(g, "sendToAllNeighbors", {message});
        call(g, "sendToNeighbor", {message, str("allNeighbors")->atom()});
        call(g, "sendToNearest", {message, str("addr")->atom()});
        call(g, "post", {message});
        call(g, "writeRequestedObject", {num(4), message});
        call(g, "denyRequestedObject", {num(4)});
        call(g, "addNeighbor", {str("peer")->atom()});
        call(g, "addMemberHint", {str("peer")->atom()});
        call(g, "close", {});
        toplevel->setPublicProperty(g->atom(), str("receiveMode"), str("exact")->atom());
        toplevel->setPublicProperty(g->atom(), str("replicationStrategy"), str("rarestFirst")->atom());
        const std::vector<std::string> expected = {"358 false 5 2",
                                                   "357 true 0 9007199254740992",
                                                   "357 false NaN NaN",
                                                   "358 true 1 3",
                                                   "346 m allNeighbors",
                                                   "346 m allNeighbors",
                                                   "345 m addr null null",
                                                   "344 m",
                                                   "359 4 m",
                                                   "360 4",
                                                   "361 peer",
                                                   "362 peer",
                                                   "0",
                                                   "348 exact",
                                                   "356 rarestFirst"};
        EXPECT_EQ(log, expected);
    });
}

TEST_F(NetGroupTest, IndexChecksFailBeforeTheHandlerIsReached) {
    inContent("http://g.example.com/m.qvf", [&] {
        NetGroupObject* g = group(qvmplus::undefinedAtom);
        const double max = 9007199254740992.0;
        struct Case {
            const char* method;
            double start, end;
        } cases[] = {{"addHaveObjects", 0, max + 2},
                     {"addHaveObjects", -1, max + 2},
                     {"removeHaveObjects", max + 2, 0},
                     {"addWantObjects", 0, -1},
                     {"removeWantObjects", -1, 0}};
        for (const Case& c : cases) {
            std::string message;
            EXPECT_EQ(2006, errorOf(
                                [&] {
                                    call(g, c.method, {num(c.start), num(c.end)});
                                },
                                &message))
                << c.method << " " << c.start << " " << c.end;
            EXPECT_NE(std::string::npos, message.find("The supplied index is out of bounds."));
        }
        EXPECT_TRUE(log.empty());
    });
}

TEST_F(NetGroupTest, AnswersAreConverted) {
    inContent("http://g.example.com/m.qvf", [&] {
        NetGroupObject* answering = group(num(12));
        EXPECT_EQ("12", text(call(answering, "post", {str("m")->atom()})));
        EXPECT_EQ("12", text(call(answering, "sendToNearest", {str("m")->atom(), str("a")->atom()})));
        EXPECT_EQ(12.0, core->atomToNumber(get(answering, "estimatedMemberCount")));
        EXPECT_EQ(qvmplus::trueAtom, call(answering, "addNeighbor", {str("p")->atom()}));
        EXPECT_EQ("12", text(get(answering, "receiveMode")));
        EXPECT_EQ("12", text(get(answering, "localCoverageFrom")));

        // Without the engine's answer the texts are null, the counts NaN,
        // the Booleans false; without a handler the same, and the native
        // getters raise 2154.
        for (bool withHandler : {true, false}) {
            NetGroupObject* silent = group(qvmplus::undefinedAtom, withHandler);
            EXPECT_TRUE(qvmplus::atomIsNull(call(silent, "post", {str("m")->atom()})));
            EXPECT_TRUE(qvmplus::atomIsNull(call(silent, "sendToAllNeighbors", {str("m")->atom()})));
            EXPECT_TRUE(qvmplus::atomIsNull(get(silent, "replicationStrategy")));
            EXPECT_TRUE(std::isnan(core->atomToNumber(get(silent, "neighborCount"))));
            EXPECT_EQ(qvmplus::falseAtom, call(silent, "addMemberHint", {str("p")->atom()}));
            if (!withHandler) {
                EXPECT_EQ(2154, errorOf([&] { get(silent, "localCoverageTo"); }));
            }
        }
    });
}

TEST_F(NetGroupTest, MessagesShowGroupspecsWithoutPasswords) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"G:020e610000", "G:020e610000"},
        {"G:0305aabb020e6100", "G:0305aabb020e6100"}, // a hash option stays
        {"G:020e6100000715736563726574", "G:020e610000"},
        {"G:020e610000051570617373020b01", "G:020e610000020b01"},
        {"G:020e6100ff", "G:"}, // cut short: nothing shown
        {"plain text", "plain text"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, NetGroupObject::withoutAuthorizations(c.given)) << c.given;
}

// The constructor's checks, with their texts: a progressive connection is
// no peer-to-peer one (2129 names the groupspec, or "null").
TEST_F(NetGroupTest, TheConstructorRefusesConnectionsWithoutAPeerSession) {
    inContent("http://g.example.com/m.qvf", [&] {
        qvmplus::ClassClosure* connections = toplevel->playerClassNamed("vantel.net:NetConnection");
        qvmplus::ClassClosure* groups = toplevel->playerClassNamed("vantel.net:NetGroup");
        ASSERT_TRUE(connections && groups);
        Atom none[1] = {connections->atom()};
        Atom nc = connections->construct(0, none);
        pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(core->atomToScriptObject(nc)));
        const auto construct = [&](Atom connection, Atom groupspec) {
            Atom argv[3] = {groups->atom(), connection, groupspec};
            groups->construct(2, argv);
        };
        std::string text;
        EXPECT_EQ(2126, errorOf([&] { construct(nc, str("G:00")->atom()); }, &text));
        EXPECT_NE(std::string::npos, text.find("NetConnection object must be connected.")) << text;
        Atom connectArgs[2] = {nc, qvmplus::nullObjectAtom};
        core->atomToScriptObject(toplevel->getPublicProperty(nc, str("connect")))->call(1, connectArgs);
        EXPECT_EQ(qvmplus::trueAtom, toplevel->getPublicProperty(nc, str("connected")));
        EXPECT_EQ(2129, errorOf([&] { construct(nc, str("G:020e6100")->atom()); }, &text));
        EXPECT_NE(std::string::npos, text.find("Connection to G:020e6100 failed.")) << text;
        // The passwords a groupspec with authorizations carries stay out
        // of the message.
        EXPECT_EQ(2129, errorOf(
                            [&] {
                                construct(nc, str("G:020e610000070ae00000ff75300715736563726574"
                                                  "061770c3a47373")
                                                  ->atom());
                            },
                            &text));
        EXPECT_NE(std::string::npos, text.find("Connection to G:020e610000070ae00000ff7530 failed.")) << text;
        EXPECT_EQ(2129, errorOf([&] { construct(nc, qvmplus::nullObjectAtom); }, &text));
        EXPECT_NE(std::string::npos, text.find("Connection to null failed.")) << text;
        EXPECT_EQ(2007, errorOf([&] { construct(qvmplus::nullObjectAtom, str("G:00")->atom()); }, &text));
        EXPECT_NE(std::string::npos, text.find("connection")) << text;
    });
}

TEST_F(NetGroupTest, InfoIsANewRecordOfTheHandlersRates) {
    inContent("http://g.example.com/m.qvf", [&] {
        NetGroupObject* g = group(qvmplus::undefinedAtom);
        static_cast<RecordingGroupHandler*>(g->handler())->rates_ = {1, 2, 3, 4, 5, 6, 7, 8};
        const Atom first = get(g, "info");
        EXPECT_EQ("postingSendDataBytesPerSecond=1 postingSendControlBytesPerSecond=2 "
                  "postingReceiveDataBytesPerSecond=3 postingReceiveControlBytesPerSecond=4 "
                  "routingSendBytesPerSecond=5 routingReceiveBytesPerSecond=6 "
                  "objectReplicationSendBytesPerSecond=7 objectReplicationReceiveBytesPerSecond=8",
                  text(first));
        EXPECT_EQ(8.0, core->atomToNumber(toplevel->getPublicProperty(
                           first, str("objectReplicationReceiveBytesPerSecond"))));
        EXPECT_NE(first, get(g, "info"));

        // A handler without figures gives null; no handler, 2154.
        EXPECT_TRUE(qvmplus::atomIsNull(get(group(qvmplus::undefinedAtom), "info")));
        NetGroupObject* bare = group(qvmplus::undefinedAtom, false);
        EXPECT_EQ(2154, errorOf([&] { get(bare, "info"); }));
    });
}

// The specifier's natives: random digits from the secure generator (two a
// byte, none past 32 bytes) and the digest of the whole byte array.
TEST_F(NetGroupTest, RandomDigitsAndDigests) {
    inContent("http://g.example.com/m.qvf", [&] {
        auto* specifiers =
            dynamic_cast<qvmplus::GroupspecClass*>(toplevel->playerClassNamed("vantel.net:GroupSpecifier"));
        ASSERT_NE(nullptr, specifiers);
        const std::string first = utf8(specifiers->GetCryptoRandomString(32));
        EXPECT_EQ(64u, first.size());
        EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789abcdef")) << first;
        EXPECT_NE(first, utf8(specifiers->GetCryptoRandomString(32)));
        EXPECT_EQ(nullptr, specifiers->GetCryptoRandomString(33));
        EXPECT_EQ("", utf8(specifiers->GetCryptoRandomString(0)));
        qvmplus::ClassClosure* byteArrays =
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray);
        Atom none[1] = {byteArrays->atom()};
        auto* bytes =
            dynamic_cast<qvmplus::ByteArrayObject*>(core->atomToScriptObject(byteArrays->construct(0, none)));
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                  utf8(specifiers->calcSHA256Digest(bytes)));
        // Every byte counts, wherever the position stands.
        bytes->byteArray().write("abc", 3);
        EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                  utf8(specifiers->calcSHA256Digest(bytes)));
    });
}

} // namespace
} // namespace player::testing
