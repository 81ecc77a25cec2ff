// Packet protection against an outside model: Python's pow, hmac and hashlib
// and the cryptography package's AES compute, from both private keys and
// both key components, the shared secret, each direction's AES and MAC keys
// and both nonces, then protect and unprotect packets by the same rules.
// Packets either side writes, the other reads; the model's nonces and public
// keys are ours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../p2p/tests/P2pOracle.h"
#include "../../p2p/tests/P2pTestSupport.h"
#include "RtmfpTestSupport.h"
#include "player/net/rtmfp/DhGroupTable.h"

namespace rtmfp {
namespace {

using testing::Bytes;
using testing::bytesOfHex;
using testing::hexOf;

class SessionCryptoOracleTest : public testing::LibraryFixture {};

// Lines in: "keys p xI xR cI cR", then "enc DIR SEQ MAC PLAIN" (DIR "IR" is
// what the initiator sends; SEQ a number or "-"; MAC the HMAC length, 0 for
// the checksum) and "dec DIR SEQ MAC PACKET" (SEQ 1 when a number leads).
// Lines out: "yI yR nearNonceI farNonceI", the packet, the plaintext after
// the prefix (padding included) or "refused".
const char* const kModel = R"PY(
import sys, hmac, hashlib
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
def mac(key, data): return hmac.new(key, data, hashlib.sha256).digest()
def minimal(n): return n.to_bytes(max(1, (n.bit_length() + 7) // 8), "big")
def vlu(n):
    groups = [n & 0x7f]; n >>= 7
    while n: groups.append(0x80 | (n & 0x7f)); n >>= 7
    return bytes(reversed(groups))
def read_vlu(b):
    n = 0
    for i, c in enumerate(b):
        n = (n << 7) | (c & 0x7f)
        if not c & 0x80: return n, i + 1
    raise ValueError
def checksum(data):
    s = 0
    for i in range(0, len(data) - 1, 2): s += (data[i] << 8) | data[i + 1]
    if len(data) % 2: s += data[-1]
    while s >> 16: s = (s >> 16) + (s & 0xffff)
    return (~s) & 0xffff
def aes(key, data, encrypt):
    c = Cipher(algorithms.AES(key), modes.CBC(bytes(16)))
    op = c.encryptor() if encrypt else c.decryptor()
    return op.update(data) + op.finalize()
keys = {}
for line in sys.stdin:
    f = line.split()
    if f[0] == "keys":
        p, xi, xr = int(f[1], 16), int(f[2], 16), int(f[3], 16)
        ci, cr = bytes.fromhex(f[4]), bytes.fromhex(f[5])
        yi, yr = pow(2, xi, p), pow(2, xr, p)
        shared = minimal(pow(yr, xi, p))
        assert shared == minimal(pow(yi, xr, p))
        a, b = mac(cr, ci), mac(ci, cr)
        enc_i, dec_i = mac(shared, a), mac(shared, b)
        keys["IR"] = (enc_i[:16], mac(shared, enc_i))
        keys["RI"] = (dec_i[:16], mac(shared, dec_i))
        print(minimal(yi).hex(), minimal(yr).hex(), mac(shared, ci).hex(), mac(shared, cr).hex())
    elif f[0] == "enc":
        key, mac_key = keys[f[1]]
        prefix = b"" if f[2] == "-" else vlu(int(f[2]))
        length, plain = int(f[3]), bytes.fromhex(f[4]) if len(f) > 4 else b""
        head = len(prefix) + (0 if length else 2)
        pad = b"\xff" * ((16 - (head + len(plain)) % 16) % 16 if head + len(plain) else 16)
        body = prefix + (b"" if length else checksum(plain + pad).to_bytes(2, "big")) + plain + pad
        out = aes(key, body, True)
        if length: out += mac(mac_key, out)[:length]
        print(out.hex())
    elif f[0] == "dec":
        key, mac_key = keys[f[1]]
        numbered, length, packet = f[2] == "1", int(f[3]), bytes.fromhex(f[4])
        body, tag = (packet[:-length], packet[-length:]) if length else (packet, b"")
        if len(body) < 16 or len(body) % 16 or (length and not hmac.compare_digest(mac(mac_key, body)[:length], tag)):
            print("refused"); continue
        plain = aes(key, body, False)
        at = read_vlu(plain)[1] if numbered else 0
        if not length:
            if checksum(plain[at + 2:]) != int.from_bytes(plain[at:at + 2], "big"):
                print("refused"); continue
            at += 2
        print(plain[at:].hex() or "-")
)PY";

struct Form {
    const char* name;
    bool mac;
    bool numbered;
};

void configure(RtmfpCryptoAdapter& c, int group, const Form& form) {
    c.preferredGroup = group;
    c.hmacSendMode = form.mac ? 1 : 2;
    c.hmacReceiveMode = form.mac ? 2 : 0;
    c.sequenceSendMode = form.numbered ? 1 : 2;
    c.sequenceReceiveMode = form.numbered ? 2 : 0;
}

Bytes pattern(size_t length, uint8_t seed) {
    Bytes out(length);
    for (size_t i = 0; i < length; ++i) out[i] = uint8_t(seed + i * 7);
    return out;
}

TEST_F(SessionCryptoOracleTest, BothEndsMatchTheModel) {
    const Form forms[] = {{"checksum", false, false},
                          {"checksum, numbered", false, true},
                          {"hmac", true, false},
                          {"hmac, numbered", true, true}};
    for (int group : {2, 5, 14}) {
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string("group ") + std::to_string(group) + ", " + form.name);
            Ref<testing::RecordingRandom> randomI =
                Ref<testing::RecordingRandom>::adopt(new testing::RecordingRandom(uint32_t(1000 + group)));
            Ref<testing::RecordingRandom> randomR =
                Ref<testing::RecordingRandom>::adopt(new testing::RecordingRandom(uint32_t(2000 + group)));
            RtmfpCryptoAdapter initiator(1, nullptr, randomI), responder(1, nullptr, randomR);
            configure(initiator, group, form);
            configure(responder, group, form);
            testing::KeyingResult k;
            testing::runKeying(initiator, responder, k);
            ASSERT_TRUE(k.ok);
            ASSERT_EQ(k.initiator->group(), group);
            const DhGroup* row = findDhGroup(group);
            Bytes xI = randomI->lastOf(row->privateKeyLength), xR = randomR->lastOf(row->privateKeyLength);
            randomI.reset();
            randomR.reset();

            // The packets: ours for the model to read, the model's for us.
            const int macLength = form.mac ? 10 : 0;
            const std::vector<size_t> lengths = {0, 1, 13, 14, 15, 16, 31, 100, 1195};
            std::vector<Bytes> oursIR, oursRI;
            for (size_t n : lengths) {
                oursIR.push_back(testing::protect(k.initiator, pattern(n, uint8_t(n))));
                oursRI.push_back(testing::protect(k.responder, pattern(n, uint8_t(n + 1))));
            }
            std::vector<std::string> lines = {
                "keys " + hexOf(row->prime, row->primeLength) + " " + hexOf(xI) + " " + hexOf(xR) + " " +
                hexOf(k.initiatorComponent) + " " + hexOf(k.responderComponent)};
            const char* numbered = form.numbered ? "1" : "0";
            for (size_t i = 0; i < lengths.size(); ++i) {
                lines.push_back(std::string("dec IR ") + numbered + " " + std::to_string(macLength) + " " +
                                hexOf(oursIR[i]));
                lines.push_back(std::string("dec RI ") + numbered + " " + std::to_string(macLength) + " " +
                                hexOf(oursRI[i]));
            }
            for (size_t i = 0; i < lengths.size(); ++i) {
                std::string seq = form.numbered ? std::to_string(500 + i) : "-";
                lines.push_back("enc IR " + seq + " " + std::to_string(macLength) + " " +
                                hexOf(pattern(lengths[i], uint8_t(i))));
                lines.push_back("enc RI " + seq + " " + std::to_string(macLength) + " " +
                                hexOf(pattern(lengths[i], uint8_t(i + 50))));
            }
            std::vector<std::string> answers = testing::pythonAnswers(kModel, lines);
            ASSERT_EQ(answers.size(), lines.size()) << "the Python model did not run";

            // Public keys and nonces.
            std::string expectedKeys = answers[0];
            std::string yI = expectedKeys.substr(0, expectedKeys.find(' '));
            EXPECT_NE(hexOf(k.initiatorComponent).find(yI), std::string::npos);
            uint8_t near[32], far[32];
            initiator.copyNearNonce(near, 32, k.initiator);
            initiator.copyFarNonce(far, 32, k.initiator);
            std::string nonces = hexOf(near, 32) + " " + hexOf(far, 32);
            EXPECT_EQ(expectedKeys.substr(expectedKeys.size() - nonces.size()), nonces);
            responder.copyNearNonce(near, 32, k.responder);
            EXPECT_EQ(hexOf(near, 32), nonces.substr(65));

            size_t at = 1;
            for (size_t i = 0; i < lengths.size(); ++i) {
                size_t n = lengths[i];
                for (int dir = 0; dir < 2; ++dir) {
                    std::string plain = answers[at++];
                    Bytes sent = pattern(n, uint8_t(n + dir));
                    ASSERT_NE(plain, "refused") << n;
                    Bytes got = plain == "-" ? Bytes{} : bytesOfHex(plain);
                    ASSERT_GE(got.size(), n);
                    EXPECT_EQ(Bytes(got.begin(), got.begin() + long(n)), sent);
                    EXPECT_EQ(Bytes(got.begin() + long(n), got.end()), Bytes(got.size() - n, 0xFF));
                    EXPECT_LE(got.size() - n, n == 0 ? 16u : 15u);
                }
            }
            for (size_t i = 0; i < lengths.size(); ++i) {
                for (int dir = 0; dir < 2; ++dir) {
                    Bytes packet = bytesOfHex(answers[at++]);
                    Bytes plain;
                    SessionCrypto* reader = dir == 0 ? k.responder : k.initiator;
                    ASSERT_TRUE(testing::unprotect(reader, packet, &plain)) << lengths[i];
                    Bytes sent = pattern(lengths[i], uint8_t(dir == 0 ? i : i + 50));
                    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + long(lengths[i])), sent);
                    // A flipped byte is refused.
                    Bytes flipped = packet;
                    flipped[flipped.size() / 2] ^= 0x04;
                    EXPECT_FALSE(testing::unprotect(reader, flipped, nullptr));
                    // So is the same packet again, when numbered.
                    EXPECT_EQ(testing::unprotect(reader, packet, nullptr), !form.numbered);
                }
            }
            // 13 bytes without number or MAC: one 0xFF fills the block.
            if (!form.mac && !form.numbered) {
                EXPECT_EQ(oursIR[2].size(), 16u);
            }
            if (form.mac) {
                EXPECT_EQ((oursIR[2].size() - 10) % 16, 0u);
            }
        }
    }
}

TEST_F(SessionCryptoOracleTest, RefusalsOfTheReceiver) {
    RtmfpCryptoAdapter a(1, nullptr, nullptr), b(1, nullptr, nullptr);
    a.preferredGroup = b.preferredGroup = 2;
    testing::KeyingResult k;
    testing::runKeying(a, b, k);
    ASSERT_TRUE(k.ok);
    // 40 numbered packets; after 0 and 39 arrive, 6 (33 behind) is refused
    // and 7 (32 behind) taken.
    std::vector<Bytes> packets;
    for (int i = 0; i < 40; ++i) packets.push_back(testing::protect(k.initiator, pattern(20, uint8_t(i))));
    EXPECT_TRUE(testing::unprotect(k.responder, packets[0], nullptr));
    EXPECT_TRUE(testing::unprotect(k.responder, packets[39], nullptr));
    EXPECT_FALSE(testing::unprotect(k.responder, packets[6], nullptr));
    EXPECT_TRUE(testing::unprotect(k.responder, packets[7], nullptr));
    EXPECT_TRUE(testing::unprotect(k.responder, packets[38], nullptr));
    EXPECT_FALSE(testing::unprotect(k.responder, packets[38], nullptr));

    // A length that is not whole blocks after the MAC, and short packets,
    // are refused before any decryption.
    Bytes good = packets[20];
    ASSERT_EQ((good.size() - 10) % 16, 0u);
    Bytes cut(good.begin(), good.end() - 1);
    EXPECT_FALSE(testing::unprotect(k.responder, cut, nullptr));
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_FALSE(testing::unprotect(k.responder, longer, nullptr));
    EXPECT_FALSE(testing::unprotect(k.responder, Bytes(25, 0), nullptr));
    EXPECT_FALSE(testing::unprotect(k.responder, Bytes{}, nullptr));
    EXPECT_TRUE(testing::unprotect(k.responder, good, nullptr));
    // A MAC that is right but truncated differently is refused.
    Bytes wrongMac = good;
    wrongMac.back() ^= 1;
    EXPECT_FALSE(testing::unprotect(k.responder, wrongMac, nullptr));
}

} // namespace
} // namespace rtmfp
