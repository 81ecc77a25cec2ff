#include "player/net/p2p/crypto/AesCipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../tests/P2pOracle.h"
#include "../../tests/P2pTestSupport.h"
#include "player/net/p2p/crypto/Sha256.h"

namespace rtmfp {
namespace {

class CipherTest : public testing::LibraryFixture {};

using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const uint8_t* bytes, size_t count) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

TEST_F(CipherTest, AesAppendixCVectorsBothWays) {
    struct Case {
        int sizeCode;
        const char* cipher;
    } cases[] = {{0, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                 {1, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                 {2, "8ea2b7ca516745bfeafc49904b496089"}};
    Bytes key(32);
    for (int i = 0; i < 32; ++i) key[i] = uint8_t(i);
    Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        AesCipher encrypt, decrypt;
        ASSERT_EQ(encrypt.setKey(key.data(), c.sizeCode, 0), 1);
        ASSERT_EQ(decrypt.setKey(key.data(), c.sizeCode, 1), 1);
        EXPECT_EQ(encrypt.rounds(), 10 + 2 * c.sizeCode);
        EXPECT_EQ(encrypt.isDecryptDirection(), 0);
        uint8_t out[16];
        ASSERT_EQ(encrypt.encryptBlock(plain.data(), out), 1);
        EXPECT_EQ(toHex(out, 16), c.cipher);
        ASSERT_EQ(decrypt.decryptBlock(out, out), 1) << "in place";
        EXPECT_EQ(Bytes(out, out + 16), plain);
    }
}

TEST_F(CipherTest, AesRefusals) {
    AesCipher cipher;
    uint8_t key[16] = {}, block[16] = {}, out[16] = {7};
    EXPECT_EQ(cipher.isDecryptDirection(), 1);
    EXPECT_EQ(cipher.encryptBlock(block, out), 0) << "no key";
    EXPECT_EQ(cipher.decryptBlock(block, out), 0);
    EXPECT_EQ(out[0], 7);
    ASSERT_EQ(cipher.setKey(key, 1 - 1, 1), 1);
    EXPECT_EQ(cipher.encryptBlock(block, out), 0) << "keyed for decryption";
    EXPECT_EQ(out[0], 7) << "out untouched";
    EXPECT_EQ(cipher.setKey(key, 3, 0), 0);
    EXPECT_EQ(cipher.setKey(nullptr, 0, 0), 0);
    EXPECT_EQ(cipher.isDecryptDirection(), 1) << "the refused key changed nothing";
    EXPECT_EQ(cipher.decryptBlock(block, out), 1) << "the old key still works";
    uint8_t chaining[16] = {};
    EXPECT_EQ(cipher.cbcDecrypt(chaining, block, 0, out), 1);
    EXPECT_EQ(cipher.cbcDecrypt(chaining, nullptr, 1, out), 0);
    EXPECT_EQ(cipher.cbcEncrypt(chaining, block, 1, out), 0);
}

TEST_F(CipherTest, CbcInPiecesEqualsOneCall) {
    std::mt19937 random(2556);
    uint8_t key[32];
    for (uint8_t& b : key) b = uint8_t(random());
    Bytes plain(16 * 75);
    for (uint8_t& b : plain) b = uint8_t(random());
    uint8_t start[16];
    for (uint8_t& b : start) b = uint8_t(random());
    for (int sizeCode = 0; sizeCode < 3; ++sizeCode) {
        AesCipher encrypt, decrypt;
        encrypt.setKey(key, sizeCode, 0);
        decrypt.setKey(key, sizeCode, 1);
        Bytes whole(plain.size()), pieces(plain.size());
        uint8_t chainingWhole[16], chainingPieces[16];
        std::memcpy(chainingWhole, start, 16);
        std::memcpy(chainingPieces, start, 16);
        ASSERT_EQ(encrypt.cbcEncrypt(chainingWhole, plain.data(), 75, whole.data()), 1);
        for (uint32_t at = 0, step = 1; at < 75; at += step, step = step % 7 + 1) {
            uint32_t blocks = std::min(step, 75 - at);
            ASSERT_EQ(
                encrypt.cbcEncrypt(chainingPieces, plain.data() + 16 * at, blocks, pieces.data() + 16 * at),
                1);
        }
        EXPECT_EQ(whole, pieces);
        EXPECT_EQ(std::memcmp(chainingWhole, chainingPieces, 16), 0);
        EXPECT_EQ(std::memcmp(chainingWhole, whole.data() + whole.size() - 16, 16), 0);

        Bytes restored(plain.size());
        uint8_t chaining[16];
        std::memcpy(chaining, start, 16);
        ASSERT_EQ(decrypt.cbcDecrypt(chaining, whole.data(), 40, restored.data()), 1);
        ASSERT_EQ(decrypt.cbcDecrypt(chaining, whole.data() + 640, 35, restored.data() + 640), 1);
        EXPECT_EQ(restored, plain);
        EXPECT_EQ(std::memcmp(chaining, chainingWhole, 16), 0)
            << "both sides end on the last ciphertext block";

        Bytes inPlace = plain;
        std::memcpy(chaining, start, 16);
        ASSERT_EQ(encrypt.cbcEncrypt(chaining, inPlace.data(), 75, inPlace.data()), 1);
        EXPECT_EQ(inPlace, whole);
    }
}

TEST_F(CipherTest, Sha256ExamplesAndFlags) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        uint8_t out[32];
        ASSERT_EQ(sha256(c.message.data(), uint32_t(c.message.size()), out), 1);
        EXPECT_EQ(toHex(out, 32), c.digest) << c.message;
    }
    Sha256 hash;
    EXPECT_EQ(hash.update(nullptr, 0), 1);
    EXPECT_EQ(hash.update(nullptr, 1), 0);
    ASSERT_EQ(hash.update("abc", 3), 1);
    Sha256 fork;
    ASSERT_EQ(fork.copyFrom(&hash), 1);
    uint8_t first[32], second[32];
    ASSERT_EQ(hash.finish(first), 1);
    ASSERT_EQ(hash.finish(second), 1);
    EXPECT_EQ(std::memcmp(first, second, 32), 0) << "a second finish writes the same digest";
    EXPECT_EQ(toHex(first, 32), cases[1].digest);
    EXPECT_EQ(hash.update("d", 1), 0) << "input after the digest";
    EXPECT_EQ(hash.isCorrupted(), 1);
    std::memset(second, 0x5A, 32);
    EXPECT_EQ(hash.finish(second), 0);
    EXPECT_EQ(second[0], 0x5A) << "nothing written";
    EXPECT_EQ(fork.copyFrom(&hash), 0);
    ASSERT_EQ(fork.update("d", 1), 1);
    fork.finish(second);
    uint8_t abcd[32];
    sha256("abcd", 4, abcd);
    EXPECT_EQ(std::memcmp(second, abcd, 32), 0) << "the copy went on from abc";
    hash.reset();
    EXPECT_EQ(hash.update("x", 1), 1);
}

TEST_F(CipherTest, Sha256OfEveryLengthMatchesHashlib) {
    std::mt19937 random(2557);
    Bytes data(1000);
    for (uint8_t& b : data) b = uint8_t(random());
    std::vector<std::string> input{toHex(data.data(), data.size())}, ours;
    for (uint32_t n = 0; n <= 1000; ++n) {
        uint8_t out[32];
        // Fed in two pieces, split where the length says.
        Sha256 hash;
        uint32_t cut = n * 7 / 13;
        ASSERT_EQ(hash.update(data.data(), cut), 1);
        ASSERT_EQ(hash.update(data.data() + cut, n - cut), 1);
        ASSERT_EQ(hash.finish(out), 1);
        ours.push_back(toHex(out, 32));
    }
    std::vector<std::string> theirs =
        testing::pythonAnswers("import hashlib, sys\n"
                               "data = bytes.fromhex(sys.stdin.readline().strip())\n"
                               "for n in range(1001): print(hashlib.sha256(data[:n]).hexdigest())\n",
                               input);
    NIMBRA_REQUIRE_PEER(!theirs.empty(), "hashlib of " + nimbra::test::python3());
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t n = 0; n < ours.size(); ++n) EXPECT_EQ(ours[n], theirs[n]) << "length " << n;
}

TEST_F(CipherTest, HmacRfc4231CasesMatchPythonHmac) {
    struct Case {
        Bytes key;
        std::string data;
    };
    auto text = [](const std::string& s) { return s; };
    std::vector<Case> cases = {
        {Bytes(20, 0x0b), text("Hi There")},
        {Bytes{'J', 'e', 'f', 'e'}, text("what do ya want for nothing?")},
        {Bytes(20, 0xaa), std::string(50, '\xdd')},
        {fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd')},
        {Bytes(20, 0x0c), text("Test With Truncation")},
        {Bytes(131, 0xaa), text("Test Using Larger Than Block-Size Key - Hash Key First")},
        {Bytes(131, 0xaa),
         text("This is a test using a larger than block-size key and a larger than block-size "
              "data. The key needs to be hashed before being used by the HMAC algorithm.")},
    };
    std::vector<std::string> input, ours;
    for (const Case& c : cases) {
        uint8_t out[32];
        ASSERT_EQ(
            hmacSha256(c.key.data(), uint32_t(c.key.size()), c.data.data(), uint32_t(c.data.size()), out), 1);
        ours.push_back(toHex(out, 32));
        input.push_back(toHex(c.key.data(), c.key.size()) + " " +
                        toHex(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()));
    }
    EXPECT_EQ(ours[0], "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(ours[4].substr(0, 32), "a3b6167473100ee06e0c796c2955552b") << "the truncated case's 128 bits";
    std::vector<std::string> theirs =
        testing::pythonAnswers("import hashlib, hmac, sys\n"
                               "for line in sys.stdin:\n"
                               "    key, data = (bytes.fromhex(x) for x in line.split())\n"
                               "    print(hmac.new(key, data, hashlib.sha256).hexdigest())\n",
                               input);
    NIMBRA_REQUIRE_PEER(!theirs.empty(), "hmac of " + nimbra::test::python3());
    EXPECT_EQ(ours, theirs);

    // One key, many messages: restart instead of re-keying.
    HmacSha256 mac;
    ASSERT_EQ(mac.setKey(cases[1].key.data(), 4), 1);
    uint8_t first[32], again[32], restarted[32];
    mac.update(cases[1].data.data(), uint32_t(cases[1].data.size()));
    ASSERT_EQ(mac.finish(first), 1);
    ASSERT_EQ(mac.finish(again), 1);
    EXPECT_EQ(std::memcmp(first, again, 32), 0);
    EXPECT_EQ(toHex(first, 32), ours[1]);
    EXPECT_EQ(mac.update("x", 1), 0) << "new data needs a restart";
    EXPECT_EQ(mac.finish(again), 0);
    mac.restart();
    mac.update(cases[1].data.data(), uint32_t(cases[1].data.size()));
    ASSERT_EQ(mac.finish(restarted), 1);
    EXPECT_EQ(std::memcmp(first, restarted, 32), 0);
    EXPECT_EQ(mac.setKey(nullptr, 3), 0);
}

} // namespace
} // namespace rtmfp
