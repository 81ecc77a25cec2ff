// Group specifiers: which texts are specifiers, what the options give,
// authorization by salted hash, and the group identity, its keys checked
// against Python's hashlib.
#include "player/net/rtmfp/groups/GroupSpecifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../p2p/tests/P2pOracle.h"
#include "../../../p2p/tests/P2pTestSupport.h"
#include "SpecifierText.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/RtmfpCrypto.h"

namespace rtmfp::groups {
namespace {

using text::hexOf;
using text::option;
using text::saltedHash;

class GroupSpecifierTest : public rtmfp::testing::LibraryFixture {};

TEST_F(GroupSpecifierTest, ClassificationAndParse) {
    struct Case {
        std::string text;
        int classified;
        bool parses;
        uint32_t hashedLength;
    } cases[] = {
        {"G:", 1, true, 2},
        {"G:0100", 1, true, 6},
        {"G:010000", 1, true, 6},
        {"G:01000001" + std::string("00"), 1, true, 6}, // options after the marker do not name the group
        {"G:010", 0, false, 0},
        {"G:01zz", 0, false, 0},
        {"g:0100", 0, false, 0},
        {"", 0, false, 0},
        {"G:0200", 0, false, 0}, // runs past the end
        {"G:0100000001", 1, false, 0},
        {"G:" + option(13), 2, true, 6},
        {"G:0100" + std::string("00") + option(13), 1, true, 6},
        {"G:" + option(127, "\x03"), 1, false, 0},
        {"G:" + option(127, "\x02"), 1, true, 8},
        {"G:" + option(5, std::string(31, 'x')), 1, false, 0},
        {"G:" + option(10, std::string("\xe0\x00\x00\x01\x04\x00", 6)), 1, true, 18},
        {"G:" + option(10, std::string("\xe0\x00\x00\x01\x03\xff", 6)), 1, false, 0}, // port 1023
        {"G:" + option(10, std::string(7, '\x10')), 1, false, 0},
        {"G:0100" + std::string("00") + option(5, "short"), 1, true, 6}, // skipped after the marker
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(classifyGroupSpecifier(test.text.c_str()), test.classified);
        GroupSpecifierInfo info;
        EXPECT_EQ(parseGroupSpecifier(test.text.c_str(), &info), test.parses);
        if (test.parses) {
            EXPECT_EQ(info.hashedLength, test.hashedLength);
        }
    }
    EXPECT_EQ(classifyGroupSpecifier(nullptr), 0);
    GroupSpecifierInfo info;
    EXPECT_FALSE(parseGroupSpecifier(nullptr, &info));
}

TEST_F(GroupSpecifierTest, OptionsGiveFlagsAddressesPeersAndPasswords) {
    std::string v4 = std::string("\xe0\x00\x00\xfe\x07\xd0", 6);
    std::string v4source = v4 + std::string("\x0a\x00\x00\x05", 4);
    std::string v6 = std::string("\xff\x0e", 2) + std::string(13, '\0') + "\x01" + std::string("\x04\x00", 2);
    std::string text = "G:" + option(0) + option(1) + option(2) + option(3) + option(12) + option(27) +
                       option(10, v4) + option(10, v4source) + option(10, v6) + option(11, "peer-one") +
                       option(33, "stream") + option(21, "first") + "00" + option(21, "second") +
                       option(11, "peer-two") + option(13) + option(23, "post");
    GroupSpecifierInfo info;
    ASSERT_TRUE(parseGroupSpecifier(text.c_str(), &info));
    EXPECT_TRUE(info.routingEnabled && info.multicastEnabled && info.objectReplicationEnabled &&
                info.postingEnabled && info.serverChannelEnabled && info.ipMulticastMemberUpdatesEnabled);
    // A flag after the marker is not honoured.
    EXPECT_FALSE(info.peerToPeerDisabled);
    ASSERT_EQ(info.multicastAddresses.size(), 3u);
    EXPECT_EQ(info.multicastAddresses[0].port, 2000);
    EXPECT_TRUE(info.multicastAddresses[0].source.empty());
    EXPECT_EQ(info.multicastAddresses[1].source, std::string("\x0a\x00\x00\x05", 4));
    EXPECT_TRUE(info.multicastAddresses[2].isIpv6());
    EXPECT_EQ(info.multicastAddresses[2].port, 1024);
    EXPECT_EQ(info.bootstrapPeers, (std::set<std::string>{"peer-one", "peer-two"}));
    EXPECT_EQ(info.streamKeys, std::set<std::string>{"stream"});
    EXPECT_EQ(info.publishPassword, "second");
    EXPECT_EQ(info.postingPassword, "post");
    EXPECT_EQ(info.version, 1u);
}

TEST_F(GroupSpecifierTest, AuthorizationBySaltedHash) {
    std::string publish = saltedHash("salt", "pw");
    struct Case {
        std::string text;
        bool canPublish, canPost;
    } cases[] = {
        {"G:" + option(1), true, false},
        {"G:" + option(1) + option(5, publish), false, false}, // a hash and no password
        {"G:" + option(1) + option(5, publish) + "00" + option(21, "pw"), true, false},
        {"G:" + option(1) + option(5, publish) + "00" + option(21, "pW"), false, false},
        {"G:" + option(5, publish) + "00" + option(21, "pw"), false, false}, // not enabled
        {"G:" + option(3) + option(7, saltedHash("", "p")) + "00" + option(23, "p"), false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        GroupSpecifierInfo info;
        ASSERT_TRUE(parseGroupSpecifier(test.text.c_str(), &info));
        EXPECT_EQ(canPublish(info), test.canPublish);
        EXPECT_EQ(canPost(info), test.canPost);
    }
}

TEST_F(GroupSpecifierTest, IdentityKeysMatchHashlib) {
    Ref<RtmfpCryptoAdapter> crypto =
        Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr));
    std::vector<std::string> texts = {
        "G:",
        "G:0100",
        "G:010000" + option(21, "after"), // the same group as the one before
        "G:" + option(10, std::string("\xe0\x00\x00\xfe\x07\xd0", 6)) + option(127, "\x02"),
        "G:" + hexOf("\x02\x0b\xab") + option(0),
        "G:" + hexOf("\x02\x0b\xAB") + option(0),
    };
    // Upper-case digits: the text is what is hashed.
    texts.back() = "G:020BAB0100";
    std::vector<std::string> input, ours;
    for (const std::string& text : texts) {
        GroupSpecifierInfo info;
        ASSERT_TRUE(parseGroupSpecifier(text.c_str(), &info)) << text;
        GroupIdentity identity;
        ASSERT_TRUE(deriveGroupIdentity(text.c_str(), info, crypto, &identity));
        std::string prefix = text.substr(0, info.hashedLength);
        EXPECT_EQ(identity.passwordText, prefix);
        EXPECT_EQ(identity.datagramMacKey, prefix);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(identity.datagramKey), 16),
                  std::string(reinterpret_cast<char*>(identity.h), 16));
        input.push_back(hexOf(prefix) + " " + std::to_string(info.version));
        ours.push_back(identity.keyText);
    }
    std::vector<std::string> theirs = rtmfp::testing::pythonAnswers(
        "import hashlib, sys\n"
        "for line in sys.stdin:\n"
        "    prefix, version = line.split()\n"
        "    h = hashlib.sha256(bytes.fromhex(prefix)).digest()\n"
        "    print((hashlib.sha256(h).digest() if int(version) >= 2 else h).hex())\n",
        input);
    NIMBRA_REQUIRE_PEER(!theirs.empty(), "hashlib of " + nimbra::test::python3());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours[1], ours[2]);
    EXPECT_NE(ours[4], ours[5]);

    // Option 13: a fresh password at each derivation, the prefix first.
    std::string closed = "G:" + option(0) + option(13);
    GroupSpecifierInfo info;
    ASSERT_TRUE(parseGroupSpecifier(closed.c_str(), &info));
    GroupIdentity one, two;
    ASSERT_TRUE(deriveGroupIdentity(closed.c_str(), info, crypto, &one));
    ASSERT_TRUE(deriveGroupIdentity(closed.c_str(), info, crypto, &two));
    EXPECT_EQ(one.passwordText.size(), closed.size() + 64);
    EXPECT_EQ(one.passwordText.substr(0, closed.size()), closed);
    EXPECT_NE(one.passwordText, two.passwordText);
    EXPECT_EQ(one.keyText, two.keyText);
}

} // namespace
} // namespace rtmfp::groups
