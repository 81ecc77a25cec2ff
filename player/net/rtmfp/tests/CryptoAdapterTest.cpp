// Certificates and discriminators, the group table, the crypto object's
// operations, signatures and server pins, and the HMAC and sequence-number
// negotiation between every pair of modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../p2p/tests/P2pTestSupport.h"
#include "RtmfpTestSupport.h"
#include "host/security/HostSecCrypto.h"
#include "player/foundation/ConfigSettings.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/DhGroupTable.h"

namespace rtmfp {
namespace {

using testing::Bytes;
using testing::bytesOfHex;
using testing::hexOf;
using testing::KeyingResult;
using testing::option;
using testing::operator+;

class CryptoAdapterTest : public testing::LibraryFixture {};

Bytes vlu(uint64_t value) {
    uint8_t out[kMaxVluLength];
    return Bytes(out, out + encodeVlu(value, out));
}

Bytes groupOption(int group) {
    return option(RtmfpCertificate::kGroupOption, vlu(uint64_t(group)));
}

Bytes sha(const Bytes& bytes) {
    uint8_t digest[32];
    sha256(bytes.data(), uint32_t(bytes.size()), digest);
    return Bytes(digest, digest + 32);
}

Bytes ownCertificate(RtmfpCryptoAdapter& crypto) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(crypto.copyOwnCertificate(&bytes, &length));
    return testing::adopt(bytes, length);
}

TEST_F(CryptoAdapterTest, CertificateCases) {
    const Bytes key2(128, 0x5C);
    const Bytes signing(32, 0x11);
    struct Case {
        const char* name;
        Bytes bytes;
        bool supports2, supports5, supports14, hasStatic, accepts;
    } cases[] = {
        {"three group options",
         option(0x0A, {}) + option(0x0E, Bytes(64, 7)) + groupOption(2) + groupOption(5) + groupOption(14),
         true, true, true, false, true},
        {"static group 2 beside a group 14 option",
         option(0x1D, vlu(2) + key2) + groupOption(14) + option(0x20, signing), true, false, false, true,
         false},
        {"options after the marker", groupOption(5) + Bytes{0} + groupOption(14) + option(0x0A, {}), false,
         true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtmfpCertificate cert;
        ASSERT_TRUE(cert.parse(c.bytes.data(), uint32_t(c.bytes.size())));
        EXPECT_EQ(bool(cert.supportsGroup(2)), c.supports2);
        EXPECT_EQ(bool(cert.supportsGroup(5)), c.supports5);
        EXPECT_EQ(bool(cert.supportsGroup(14)), c.supports14);
        EXPECT_FALSE(cert.supportsGroup(1));
        EXPECT_EQ(bool(cert.flags() & RtmfpCertificate::kHasStaticKeys), c.hasStatic);
        EXPECT_EQ(bool(cert.flags() & RtmfpCertificate::kAcceptsAncillary), c.accepts);
        uint32_t length = 0;
        const uint8_t* key = cert.staticKey(2, &length);
        EXPECT_EQ(key != nullptr, c.hasStatic);
        if (key) {
            EXPECT_EQ(Bytes(key, key + length), key2);
        }
        EXPECT_EQ(cert.staticKey(14, &length), nullptr);
    }
    // The peer id covers only what precedes the marker.
    const Bytes& marked = cases[2].bytes;
    RtmfpCertificate cert;
    ASSERT_TRUE(cert.parse(marked.data(), uint32_t(marked.size())));
    EndpointDiscriminator id;
    ASSERT_TRUE(id.setFromCertificate(&cert));
    EXPECT_EQ(cert.canonicalLength(), groupOption(5).size());
    EXPECT_EQ(hexOf(id.peerIdBytes(nullptr), 32), hexOf(sha(groupOption(5))));
    EXPECT_EQ(id.ancillary(), nullptr);

    // Malformed lists, group numbers and the hostname.
    for (const Bytes& bad : {Bytes{0x05, 0x15}, Bytes{0x01}, option(0x15, {0x81}), Bytes{0x02, 0x15, 0x85},
                             groupOption(2) + Bytes{0} + Bytes{0x09, 0x01}})
        EXPECT_FALSE(cert.parse(bad.data(), uint32_t(bad.size()))) << hexOf(bad);
    Bytes named = option(0x00, {'a'}) + option(0x00, {'h', '.', 'x'});
    ASSERT_TRUE(cert.parse(named.data(), uint32_t(named.size())));
    EXPECT_STREQ(cert.hostname(), "h.x");
}

TEST_F(CryptoAdapterTest, ChooseGroupRows) {
    auto make = [](const Bytes& bytes) {
        Ref<RtmfpCertificate> cert = Ref<RtmfpCertificate>::adopt(new RtmfpCertificate);
        EXPECT_TRUE(cert->parse(bytes.data(), uint32_t(bytes.size())));
        return cert;
    };
    Ref<RtmfpCertificate> all = make(groupOption(2) + groupOption(5) + groupOption(14));
    Ref<RtmfpCertificate> low = make(groupOption(2) + groupOption(5));
    Ref<RtmfpCertificate> staticTwo = make(option(0x1D, vlu(2) + Bytes(128, 3)) + groupOption(14));
    Ref<RtmfpCertificate> only14 = make(groupOption(14));
    struct Row {
        RtmfpCertificate *a, *b;
        int preferred, expected;
    } rows[] = {
        {all, all, 2, 2},        {all, all, 5, 5},      {all, all, 3, 14},           {all, low, 14, 5},
        {all, staticTwo, 14, 2}, {low, only14, 14, -1}, {staticTwo, only14, 14, -1}, {only14, all, 2, 14},
    };
    for (const Row& row : rows) EXPECT_EQ(row.a->chooseGroup(row.b, row.preferred), row.expected);
    EXPECT_EQ(all->chooseGroup(nullptr, 2), -1);
}

TEST_F(CryptoAdapterTest, DiscriminatorCases) {
    EndpointDiscriminator d;
    // Only an empty ancillary value: one option of length 1, the type alone.
    d.setAncillaryData(reinterpret_cast<const uint8_t*>(""), 0);
    Blob out;
    ASSERT_TRUE(d.encode(&out));
    EXPECT_EQ(hexOf(out.bytes(), out.length()), "010a");

    EXPECT_FALSE(d.setPeerIdText(std::string(63, 'a').c_str()));
    EXPECT_EQ(d.peerId(), nullptr);
    EXPECT_FALSE(d.setPeerIdText("zz"));
    std::string upper = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
    ASSERT_TRUE(d.setPeerIdText(upper.c_str()));
    uint32_t length = 0;
    d.peerIdBytes(&length);
    EXPECT_EQ(length, 32u);
    EXPECT_STREQ(d.peerIdText(), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

    // encode, then parse back; unknown options and markers are skipped.
    d.setHostname("rv.example");
    d.setAncillaryData(reinterpret_cast<const uint8_t*>("rtmfp://rv.example/app"), 22);
    Blob encoded;
    ASSERT_TRUE(d.encode(&encoded));
    Bytes wire = Bytes{0} + option(0x33, {1, 2}) + Bytes(encoded.bytes(), encoded.bytes() + encoded.length());
    EndpointDiscriminator back;
    ASSERT_TRUE(back.parse(wire.data(), uint32_t(wire.size())));
    EXPECT_STREQ(back.peerIdText(), d.peerIdText());
    EXPECT_STREQ(back.hostname(), "rv.example");
    ASSERT_NE(back.ancillary(), nullptr);
    EXPECT_EQ(back.ancillary()->length(), 22u);
    // Truncated: what was read stays, the answer is 0.
    Bytes cut = option(0x00, {'h'}) + Bytes{0x09, 0x0F, 1};
    EXPECT_FALSE(back.parse(cut.data(), uint32_t(cut.size())));
    EXPECT_STREQ(back.hostname(), "h");
    EXPECT_EQ(back.peerId(), nullptr);
}

TEST_F(CryptoAdapterTest, GroupTableHoldsTheLibraryPrimes) {
    int rows = 0;
    for (const DhGroup* row = dhGroupTable(); row->generator != -1; ++row, ++rows) {
        uint8_t library[512];
        size_t length = hostsec::libraryModpPrime(row->group, library, sizeof library);
        ASSERT_GT(length, 0u) << row->group;
        EXPECT_EQ(hexOf(row->prime, row->primeLength), hexOf(library, length)) << row->group;
        EXPECT_EQ(row->generator, 2);
    }
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(findDhGroup(2)->privateKeyLength, 16u);
    EXPECT_EQ(findDhGroup(5)->privateKeyLength, 32u);
    EXPECT_EQ(findDhGroup(14)->privateKeyLength, 48u);
    EXPECT_EQ(findDhGroup(1), nullptr);
}

TEST_F(CryptoAdapterTest, ConstructionInBothKeyModes) {
    RtmfpCryptoAdapter perSession(1, "node.example", nullptr);
    ASSERT_TRUE(perSession.ready());
    const RtmfpCertificate& cert = perSession.certificate();
    EXPECT_TRUE(cert.supportsGroup(2) && cert.supportsGroup(5) && cert.supportsGroup(14));
    EXPECT_NE(cert.signingKey(), nullptr);
    EXPECT_STREQ(cert.hostname(), "node.example");
    EXPECT_EQ(perSession.preferredGroup, 14);
    EXPECT_EQ(std::strlen(perSession.localPeerIdText()), 64u);
    EXPECT_EQ(hexOf(sha(ownCertificate(perSession))), perSession.localPeerIdText());

    RtmfpCryptoAdapter staticKey(0, nullptr, nullptr);
    ASSERT_TRUE(staticKey.ready());
    EXPECT_TRUE(staticKey.certificate().supportsGroup(2));
    EXPECT_FALSE(staticKey.certificate().supportsGroup(14));
    uint32_t length = 0;
    EXPECT_NE(staticKey.certificate().staticKey(2, &length), nullptr);
    EXPECT_LE(length, 128u);

    // Per-session keys agree on group 14 unless another common group is
    // preferred; a static-key endpoint only on group 2.
    KeyingResult fourteen, five, two;
    testing::runKeying(perSession, perSession, fourteen);
    ASSERT_TRUE(fourteen.ok);
    EXPECT_EQ(fourteen.initiator->group(), 14);
    perSession.preferredGroup = 5;
    testing::runKeying(perSession, perSession, five);
    ASSERT_TRUE(five.ok);
    EXPECT_EQ(five.responder->group(), 5);
    testing::runKeying(perSession, staticKey, two);
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.initiator->group(), 2);
    KeyingResult back;
    testing::runKeying(staticKey, perSession, back);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(testing::protect(back.responder, {1, 2, 3}).empty(), false);

    // No random bytes: no keys, a clear refusal.
    Ref<testing::FailingRandom> failing = Ref<testing::FailingRandom>::adopt(new testing::FailingRandom);
    RtmfpCryptoAdapter broken(1, nullptr, failing);
    failing.reset();
    EXPECT_FALSE(broken.ready());
    SessionCrypto* s = nullptr;
    uint8_t* bytes = nullptr;
    EXPECT_FALSE(broken.makeInitiatorKeying(&perSession.certificate(), &s, &bytes, &length));
}

// The responder's key component, cut down to its ephemeral key option.
Bytes ephemeralOptionOf(const Bytes& component) {
    Bytes out;
    struct Picker : OptionVisitor {
        Bytes& out;
        const Bytes& all;
        Picker(Bytes& out, const Bytes& all) : out(out), all(all) {}
        int option(uint64_t type, const uint8_t* value, uint32_t length, uint32_t offset) override {
            if (type == 0x0D) out.assign(all.begin() + offset, all.begin() + (value - all.data()) + length);
            return 1;
        }
    } picker(out, component);
    walkOptions(component.data(), uint32_t(component.size()), picker);
    return out;
}

TEST_F(CryptoAdapterTest, InitiatorOptionWalk) {
    RtmfpCryptoAdapter a(1, nullptr, nullptr), b(1, nullptr, nullptr);
    for (RtmfpCryptoAdapter* c : {&a, &b}) {
        c->preferredGroup = 2;
        c->hmacSendMode = c->hmacReceiveMode = c->sequenceSendMode = c->sequenceReceiveMode = 0;
    }
    struct Row {
        const char* name;
        Bytes extra;  // options after the responder's ephemeral key
        bool keepKey; // whether the key option stays
        bool expected;
    } rows[] = {
        {"the responder's own component", {}, true, true},
        {"key alone", {}, true, true},
        {"13 with 29", option(29, vlu(2)), true, false},
        {"two 13s", option(13, vlu(2) + Bytes(128, 9)), true, false},
        {"29 with a group outside the table", {}, false, false},
        {"26 with 0 and 0", option(26, {0, 0}) + option(30, {0}), true, true},
        {"26 with 2 and 3", option(26, {2, 3}), true, false},
        {"26 with 2 and 33", option(26, {2, 33}), true, false},
        {"26 with 2 and 4", option(26, {2, 4}), true, true},
        {"26 with 4 and 32", option(26, {4, 32}), true, true},
        {"26 with 0 and 5", option(26, {0, 5}), true, false},
        {"26 empty", option(26, {}), true, false},
        {"30 empty", option(30, {}), true, false},
        {"a marker and an unknown option", Bytes{0} + option(0x44, {1}), true, true},
        {"an option past the end", Bytes{0x05, 0x1E, 0x01}, true, false},
        {"no key at all", {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes certA = ownCertificate(a), certB = ownCertificate(b);
        RtmfpCertificate* farA = b.parseCertificate(certA.data(), uint32_t(certA.size()));
        RtmfpCertificate* farB = a.parseCertificate(certB.data(), uint32_t(certB.size()));
        SessionCrypto *si = nullptr, *sr = nullptr;
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(a.makeInitiatorKeying(farB, &si, &bytes, &length));
        Ref<SessionCrypto> heldI = Ref<SessionCrypto>::adopt(si);
        Bytes initiator = testing::adopt(bytes, length);
        ASSERT_TRUE(b.makeResponderKeying(farA, initiator.data(), length, &sr, &bytes, &length));
        Ref<SessionCrypto> heldR = Ref<SessionCrypto>::adopt(sr);
        Bytes responder = testing::adopt(bytes, length);
        Bytes walk = row.keepKey ? ephemeralOptionOf(responder) : Bytes{};
        if (std::string(row.name) == "the responder's own component") walk = responder;
        if (std::string(row.name) == "29 with a group outside the table") walk = option(29, vlu(3));
        walk = walk + row.extra;
        EXPECT_EQ(bool(a.completeInitiatorKeyAgreement(farB, walk.data(), uint32_t(walk.size()), si)),
                  row.expected);
        // Keyed from the far key it was given (the responder keyed from its
        // whole component, so only the unchanged row agrees with it).
        EXPECT_EQ(bool(si->isKeyed()), row.expected);
        if (std::string(row.name) == "the responder's own component") {
            Bytes plain{1, 2, 3, 4, 5}, seen;
            ASSERT_TRUE(testing::unprotect(sr, testing::protect(si, plain), &seen));
            EXPECT_EQ(Bytes(seen.begin(), seen.begin() + 5), plain);
        }
        heldI.reset();
        heldR.reset();
        a.releaseCertificate(farB);
        b.releaseCertificate(farA);
    }
}

TEST_F(CryptoAdapterTest, IdentityMatchesRows) {
    RtmfpCryptoAdapter named(1, "rv.example", nullptr);
    RtmfpCryptoAdapter other(0, nullptr, nullptr); // no hostname, no ancillary data
    const RtmfpCertificate& withHost = named.certificate();
    const RtmfpCertificate& bare = other.certificate();
    Bytes idNamed = bytesOfHex(named.localPeerIdText());
    auto text = [](const char* s) { return Bytes(s, s + std::strlen(s)); };
    struct Row {
        const char* name;
        Bytes descriptor;
        const RtmfpCertificate* certificate;
        int expected;
    } rows[] = {
        {"its peer id", option(0x0F, idNamed), &withHost, 1},
        {"another's peer id", option(0x0F, idNamed), &bare, 0},
        {"a prefix of the peer id", option(0x0F, Bytes(idNamed.begin(), idNamed.begin() + 31)), &withHost, 0},
        {"peer id decides over the hostname", option(0x0F, idNamed) + option(0x00, text("x")), &withHost, 1},
        {"its hostname", option(0x00, text("rv.example")), &withHost, 1},
        {"another hostname", option(0x00, text("rv.example2")), &withHost, 0},
        {"a hostname it has none of", option(0x00, text("rv.example")), &bare, 0},
        {"ancillary data, accepted", option(0x0A, text("rtmfp://rv/app")), &withHost, 1},
        {"ancillary data, not accepted", option(0x0A, text("rtmfp://rv/app")), &bare, 0},
        {"hostname and ancillary data", option(0x00, text("rv.example")) + option(0x0A, {1}), &withHost, 1},
        {"empty ancillary data alone", option(0x0A, {}), &withHost, 0},
        {"nothing", {}, &withHost, 0},
        {"malformed", Bytes{0x07, 0x0F}, &withHost, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(
            named.identityMatches(row.descriptor.data(), uint32_t(row.descriptor.size()), row.certificate),
            row.expected)
            << row.name;
    EXPECT_EQ(named.isOwnIdentity(rows[0].descriptor.data(), uint32_t(rows[0].descriptor.size())), 1);
    EXPECT_EQ(other.isOwnIdentity(rows[0].descriptor.data(), uint32_t(rows[0].descriptor.size())), 0);
}

TEST_F(CryptoAdapterTest, NoncesPeerIdsAndCertificateOperations) {
    RtmfpCryptoAdapter a(1, nullptr, nullptr), b(1, nullptr, nullptr);
    a.preferredGroup = b.preferredGroup = 2;
    KeyingResult k;
    testing::runKeying(a, b, k);
    ASSERT_TRUE(k.ok);
    uint8_t nonce[32] = {}, full[32] = {};
    EXPECT_EQ(a.copyNearNonce(nonce, 16, k.initiator), 16);
    EXPECT_EQ(a.copyNearNonce(nullptr, 16, k.initiator), 32);
    EXPECT_EQ(a.copyNearNonce(nonce, 16, nullptr), 0);
    EXPECT_EQ(Bytes(nonce + 16, nonce + 32), Bytes(16, 0));
    // One end's near nonce is the other's far nonce.
    EXPECT_EQ(b.copyFarNonce(full, 32, k.responder), 32);
    EXPECT_EQ(Bytes(nonce, nonce + 16), Bytes(full, full + 16));
    EXPECT_NE(Bytes(full, full + 32), Bytes(32, 0));

    // The peer-id option hashes only what precedes a marker.
    Bytes own = ownCertificate(a);
    Bytes marked = own + Bytes{0} + option(0x0E, Bytes(8, 1));
    RtmfpCertificate* cert = a.parseCertificate(marked.data(), uint32_t(marked.size()));
    ASSERT_NE(cert, nullptr);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(a.makePeerIdOption(cert, &bytes, &length));
    Bytes peerOption = testing::adopt(bytes, length);
    EXPECT_EQ(hexOf(peerOption), "210f" + hexOf(sha(own)));
    EXPECT_EQ(hexOf(sha(own)), a.localPeerIdText());
    ASSERT_TRUE(a.makePeerIdOption(nullptr, &bytes, &length));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0u);
    UInt256 address, expected;
    ASSERT_TRUE(a.ownGroupAddress(&address));
    Bytes addressDigest = sha(peerOption);
    UInt256::fromBytes(expected, addressDigest.data());
    EXPECT_TRUE(UInt256::equals(address, expected));
    EXPECT_FALSE(a.peerIdFromBytes(nullptr, 0, &address));

    // Copies, comparisons and release: the own certificate survives.
    RtmfpCertificate* copy = a.copyCertificate(cert);
    EXPECT_TRUE(a.certificatesEqual(cert, copy));
    EXPECT_FALSE(a.certificatesEqual(cert, &b.certificate()));
    EXPECT_FALSE(a.certificatesEqual(cert, nullptr));
    EXPECT_LT(a.compareCertificates(cert), 0); // a prefix sorts first
    EXPECT_EQ(a.compareCertificates(&a.certificate()), 0);
    EXPECT_EQ(a.compareCertificates(nullptr), -1);
    a.releaseCertificate(copy);
    a.releaseCertificate(cert);
    a.releaseCertificate(const_cast<RtmfpCertificate*>(&a.certificate()));
    EXPECT_EQ(a.certificate().referenceCount(), 1);
    EXPECT_EQ(a.parseCertificate(Bytes{0x05}.data(), 1), nullptr);

    EndpointDiscriminator d;
    d.setHostname("h");
    ASSERT_TRUE(a.encodeEndpointDescriptor(&d, &bytes, &length));
    EXPECT_EQ(hexOf(testing::adopt(bytes, length)), "020068");
    ASSERT_TRUE(a.encodeEndpointDescriptor(nullptr, &bytes, &length));
    EXPECT_EQ(bytes, nullptr);

    // The default keys are made once and never released as a session's.
    SessionCrypto* defaults = a.defaultSessionCrypto();
    EXPECT_EQ(defaults, a.defaultSessionCrypto());
    a.releaseIfNotDefault(defaults);
    EXPECT_EQ(defaults->referenceCount(), 1);
    uint8_t packet[13 + SessionCrypto::kMaxOverhead] = {1, 2, 3};
    uint8_t out[sizeof packet];
    uint32_t outLength = sizeof out;
    ASSERT_TRUE(a.encrypt(nullptr, packet, 13, out, &outLength));
    EXPECT_EQ(outLength, 16u);
    uint8_t plain[16];
    uint32_t plainLength = sizeof plain;
    ASSERT_TRUE(b.decrypt(nullptr, out, outLength, plain, &plainLength));
    EXPECT_EQ(plainLength, 14u);
    // Too small an output area is a refusal, not a success.
    outLength = 15;
    EXPECT_FALSE(a.encrypt(nullptr, packet, 13, out, &outLength));

    uint8_t random[24] = {};
    EXPECT_TRUE(a.fillRandom(random, sizeof random));
    EXPECT_NE(Bytes(random, random + 24), Bytes(24, 0));
    EXPECT_EQ(a.hashSize(), 32);
    EXPECT_EQ(a.sizeConstant(), 32);
}

TEST_F(CryptoAdapterTest, SignaturesAndCertificateChecks) {
    RtmfpCryptoAdapter server(1, nullptr, nullptr), client(1, nullptr, nullptr),
        impostor(1, nullptr, nullptr);
    Bytes message = Bytes{0, 0, 0, 7} + Bytes(40, 0xAB);
    uint8_t* signature = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(server.sign(message.data(), uint32_t(message.size()), &signature, &length));
    Bytes sig = testing::adopt(signature, length);
    EXPECT_EQ(sig.size(), 64u);
    const RtmfpCertificate& serverCert = server.certificate();
    EXPECT_TRUE(
        client.verifySignature(&serverCert, message.data(), uint32_t(message.size()), sig.data(), 64));
    // One changed bit anywhere, in the message or the signature, fails.
    for (size_t bit : {size_t(0), size_t(3 * 8 + 1), message.size() * 8 - 1}) {
        Bytes changed = message;
        changed[bit / 8] ^= uint8_t(1 << (bit % 8));
        EXPECT_FALSE(
            client.verifySignature(&serverCert, changed.data(), uint32_t(changed.size()), sig.data(), 64));
    }
    Bytes badSig = sig;
    badSig[10] ^= 0x20;
    EXPECT_FALSE(
        client.verifySignature(&serverCert, message.data(), uint32_t(message.size()), badSig.data(), 64));
    EXPECT_FALSE(
        client.verifySignature(&serverCert, message.data(), uint32_t(message.size()), sig.data(), 63));
    EXPECT_FALSE(client.verifySignature(&impostor.certificate(), message.data(), uint32_t(message.size()),
                                        sig.data(), 64));

    // A certificate without a signing key is refused and verifies nothing.
    Bytes keyless = option(0x0A, {}) + groupOption(2) + groupOption(14);
    RtmfpCertificate* noKey = client.parseCertificate(keyless.data(), uint32_t(keyless.size()));
    ASSERT_NE(noKey, nullptr);
    EXPECT_FALSE(client.checkCertificate(noKey, RtmfpCryptoAdapter::kAsInitiator, nullptr));
    EXPECT_FALSE(client.verifySignature(noKey, message.data(), uint32_t(message.size()), sig.data(), 64));
    client.releaseCertificate(noKey);
    EXPECT_TRUE(client.checkCertificate(&serverCert, RtmfpCryptoAdapter::kAsInitiator, nullptr));
    EXPECT_FALSE(client.checkCertificate(nullptr, RtmfpCryptoAdapter::kAsInitiator, nullptr));

    // Servers: the pin decides; unpinned ones only when allowed.
    player::ConfigSettings config;
    std::string pinLine = std::string("rv.example:1935 ") + server.localPeerIdText();
    config.rtmfpServerPins.pushFront(pinLine.c_str());
    config.rtmfpServerPins.pushFront(
        (std::string("wrong.example:1935 ") + impostor.localPeerIdText()).c_str());
    config.rtmfpServerPins.pushFront("bad.example:1 00ff");
    RtmfpCryptoSettings settings = RtmfpCryptoSettings::fromConfig(config);
    EXPECT_EQ(settings.pins.size(), 2u);
    RtmfpCryptoAdapter pinned(1, nullptr, nullptr, &settings);
    Bytes certBytes = ownCertificate(server);
    RtmfpCertificate* far = pinned.parseCertificate(certBytes.data(), uint32_t(certBytes.size()));
    EXPECT_TRUE(pinned.checkCertificate(far, RtmfpCryptoAdapter::kAsResponder, "rv.example:1935"));
    EXPECT_FALSE(pinned.checkCertificate(far, RtmfpCryptoAdapter::kAsResponder, "wrong.example:1935"));
    EXPECT_FALSE(pinned.checkCertificate(far, RtmfpCryptoAdapter::kAsResponder, "other.example:1935"));
    EXPECT_FALSE(pinned.checkCertificate(far, RtmfpCryptoAdapter::kAsResponder, "bad.example:1"));
    settings.allowUnpinnedServers = true;
    RtmfpCryptoAdapter open(1, nullptr, nullptr, &settings);
    EXPECT_TRUE(open.checkCertificate(far, RtmfpCryptoAdapter::kAsResponder, "other.example:1935"));
    EXPECT_FALSE(open.checkCertificate(far, RtmfpCryptoAdapter::kAsResponder, "wrong.example:1935"));
    pinned.releaseCertificate(far);
}

TEST_F(CryptoAdapterTest, DefaultKeyIsASetting) {
    RtmfpCryptoSettings settings;
    EXPECT_STREQ(settings.defaultKey, RtmfpCryptoSettings::kBuiltInDefaultKey);
    EXPECT_EQ(std::strlen(RtmfpCryptoSettings::kBuiltInDefaultKey), 16u);
    for (const char* bad : {"short", "seventeen chars!!", "tab\tin the key.."})
        EXPECT_FALSE(settings.setDefaultKey(bad)) << bad;
    EXPECT_STREQ(settings.defaultKey, RtmfpCryptoSettings::kBuiltInDefaultKey);
    player::ConfigSettings config;
    player::ConfigSettings::setText(&config.rtmfpDefaultSessionKey, "0123456789abcdef");
    RtmfpCryptoSettings configured = RtmfpCryptoSettings::fromConfig(config);
    EXPECT_STREQ(configured.defaultKey, "0123456789abcdef");

    // Endpoints with different default keys cannot read each other's
    // handshake packets; with the same one they can.
    RtmfpCryptoAdapter built(1, nullptr, nullptr), same(1, nullptr, nullptr),
        other(1, nullptr, nullptr, &configured);
    Bytes plain(20, 0x42);
    Bytes packet = testing::protect(built.defaultSessionCrypto(), plain);
    EXPECT_TRUE(testing::unprotect(same.defaultSessionCrypto(), packet, nullptr));
    EXPECT_FALSE(testing::unprotect(other.defaultSessionCrypto(), packet, nullptr));
}

// Whether one end sends what the other checks, from the modes alone: an
// end sends when it always does, or on request when the far end checks.
bool sends(int sendMode, int farReceiveMode) {
    return sendMode == 1 || (sendMode == 0 && farReceiveMode >= 1);
}

TEST_F(CryptoAdapterTest, NegotiationMatrix) {
    RtmfpCryptoAdapter a(1, nullptr, nullptr), b(1, nullptr, nullptr);
    a.preferredGroup = b.preferredGroup = 2;
    int failures = 0, runs = 0;
    for (int hmac = 0; hmac < 2; ++hmac)
        for (int sI = 0; sI < 3; ++sI)
            for (int rI = 0; rI < 3; ++rI)
                for (int sR = 0; sR < 3; ++sR)
                    for (int rR = 0; rR < 3; ++rR) {
                        SCOPED_TRACE(std::string(hmac ? "hmac" : "sequence") + " I " + std::to_string(sI) +
                                     std::to_string(rI) + " R " + std::to_string(sR) + std::to_string(rR));
                        // The other negotiation at the Part's defaults.
                        for (RtmfpCryptoAdapter* c : {&a, &b})
                            c->hmacSendMode = c->hmacReceiveMode = c->sequenceSendMode =
                                c->sequenceReceiveMode = 0;
                        int& aSend = hmac ? a.hmacSendMode : a.sequenceSendMode;
                        int& aReceive = hmac ? a.hmacReceiveMode : a.sequenceReceiveMode;
                        int& bSend = hmac ? b.hmacSendMode : b.sequenceSendMode;
                        int& bReceive = hmac ? b.hmacReceiveMode : b.sequenceReceiveMode;
                        aSend = sI, aReceive = rI, bSend = sR, bReceive = rR;
                        // A required check meets a sender that never sends.
                        bool fails = (sI == 2 && rR == 2) || (sR == 2 && rI == 2);
                        KeyingResult k;
                        testing::runKeying(a, b, k);
                        ++runs;
                        ASSERT_EQ(k.ok, !fails);
                        if (fails) {
                            ++failures;
                            continue;
                        }
                        bool iSends = sends(sI, rR), rSends = sends(sR, rI);
                        if (hmac) {
                            EXPECT_EQ(k.initiator->hmacLength() > 0, iSends);
                            EXPECT_EQ(k.responder->receiveMacLength() > 0, iSends);
                            EXPECT_EQ(k.responder->hmacLength() > 0, rSends);
                            EXPECT_EQ(k.initiator->receiveMacLength() > 0, rSends);
                        } else {
                            EXPECT_EQ(k.initiator->sequenceSendMode() == 1, iSends);
                            EXPECT_EQ(bool(k.responder->checksSequences()), iSends);
                            EXPECT_EQ(k.responder->sequenceSendMode() == 1, rSends);
                            EXPECT_EQ(bool(k.initiator->checksSequences()), rSends);
                        }
                        // Packets pass both ways, and a protected one is
                        // refused the second time exactly when numbered.
                        Bytes plain{9, 8, 7, 6, 5, 4, 3};
                        Bytes packet = testing::protect(k.initiator, plain);
                        ASSERT_TRUE(testing::unprotect(k.responder, packet, nullptr));
                        EXPECT_EQ(testing::unprotect(k.responder, packet, nullptr), hmac || !iSends);
                        ASSERT_TRUE(
                            testing::unprotect(k.initiator, testing::protect(k.responder, plain), nullptr));
                    }
    EXPECT_EQ(runs, 162);
    EXPECT_EQ(failures, 2 * 17);
}

TEST_F(CryptoAdapterTest, ThisEndpointRequiresMacAndSequenceNumbers) {
    RtmfpCryptoAdapter a(1, nullptr, nullptr), b(1, nullptr, nullptr);
    KeyingResult k;
    testing::runKeying(a, b, k);
    ASSERT_TRUE(k.ok);
    EXPECT_EQ(k.initiator->group(), 14);
    for (SessionCrypto* s : {k.initiator, k.responder}) {
        EXPECT_EQ(s->hmacLength(), 10);
        EXPECT_EQ(s->receiveMacLength(), 10);
        EXPECT_EQ(s->sequenceSendMode(), 1);
        EXPECT_TRUE(s->checksSequences());
    }
    // A far end that refuses either fails the keying, on both sides.
    RtmfpCryptoAdapter plain(1, nullptr, nullptr);
    for (int which = 0; which < 2; ++which) {
        plain.hmacSendMode = which == 0 ? 2 : 1;
        plain.sequenceSendMode = which == 1 ? 2 : 1;
        KeyingResult asInitiator, asResponder;
        testing::runKeying(plain, a, asInitiator);
        testing::runKeying(a, plain, asResponder);
        EXPECT_FALSE(asInitiator.ok) << which;
        EXPECT_FALSE(asResponder.ok) << which;
    }
}

} // namespace
} // namespace rtmfp
