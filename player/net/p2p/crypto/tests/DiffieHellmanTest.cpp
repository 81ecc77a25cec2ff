#include "player/net/p2p/crypto/DiffieHellman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../tests/P2pOracle.h"
#include "../../tests/P2pTestSupport.h"
#include "host/security/HostSecRandom.h"
#include "player/net/p2p/crypto/BigInt.h"
#include "player/net/p2p/crypto/RandomSource.h"

namespace rtmfp {
namespace {

class DiffieHellmanTest : public testing::LibraryFixture {};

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
    return out.empty() ? "00" : out;
}

// The MODP primes of groups 2 (RFC 2409), 5 and 14 (RFC 3526).
const char* const kGroup2 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
const char* const kGroup5 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA237327FFFFFFFFFFFFFFFF";
const char* const kGroup14 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF";

std::string hexOf(const BigInt& x) {
    size_t length = 0;
    bigIntWriteBytes(&x, nullptr, &length);
    Bytes out(length);
    bigIntWriteBytes(&x, out.data(), &length);
    return toHex(out.data(), out.size());
}

TEST_F(DiffieHellmanTest, BigIntCases) {
    BigInt x, y, z, r;
    bigIntInit({&x, &y, &z, &r});
    const uint8_t one[] = {0, 0, 1};
    ASSERT_EQ(bigIntReadBytes(&x, one, 3), kBigIntOk);
    EXPECT_EQ(bigIntBitLength(&x), 1);
    size_t length = 0;
    EXPECT_EQ(bigIntWriteBytes(&x, nullptr, &length), kBigIntBufferShort);
    EXPECT_EQ(length, 1u);
    uint8_t four[4] = {9, 9, 9, 9};
    length = 4;
    ASSERT_EQ(bigIntWriteBytes(&x, four, &length), kBigIntOk);
    EXPECT_EQ(Bytes(four, four + 4), (Bytes{0, 0, 0, 1}));

    bigIntSetInt(&y, 497);
    EXPECT_EQ(bigIntExpMod(&r, &x, &x, &z), kBigIntBadModulus) << "zero is even";
    bigIntSetInt(&z, 498);
    EXPECT_EQ(bigIntExpMod(&r, &x, &x, &z), kBigIntBadModulus);
    bigIntSetInt(&z, -497);
    EXPECT_EQ(bigIntExpMod(&r, &x, &x, &z), kBigIntBadModulus);
    bigIntSetInt(&x, 4);
    bigIntSetInt(&z, 13);
    ASSERT_EQ(bigIntExpMod(&r, &x, &z, &y), kBigIntOk);
    EXPECT_EQ(hexOf(r), "01bd") << "4^13 mod 497 = 445";
    bigIntSetInt(&x, 3);
    bigIntSetInt(&z, 0);
    bigIntSetInt(&y, 7);
    ASSERT_EQ(bigIntExpMod(&r, &x, &z, &y), kBigIntOk);
    EXPECT_EQ(hexOf(r), "01");

    EXPECT_EQ(bigIntMod(&r, &x, &z), kBigIntDivideByZero);
    bigIntSetInt(&x, -10);
    ASSERT_EQ(bigIntMod(&r, &x, &y), kBigIntOk);
    EXPECT_EQ(hexOf(r), "04") << "a negative dividend leaves a non-negative remainder";

    bigIntSetInt(&x, 5);
    bigIntSetInt(&y, -1000);
    EXPECT_EQ(bigIntCompare(&x, &y), 1);
    EXPECT_EQ(bigIntCompareAbs(&x, &y), -1);
    bigIntSetInt(&x, -5);
    bigIntSetInt(&y, 1000);
    EXPECT_EQ(bigIntCompare(&x, &y), -1);
    bigIntSetInt(&r, 77);
    EXPECT_EQ(bigIntSubAbs(&r, &x, &y), kBigIntNegative);
    EXPECT_EQ(hexOf(r), "4d") << "left unchanged";
    ASSERT_EQ(bigIntSubAbs(&r, &y, &x), kBigIntOk);
    EXPECT_EQ(hexOf(r), "03e3");
    bigIntFree({&x, &y, &z, &r});
    EXPECT_EQ(x.number, nullptr);
}

// Random 512- to 2,048-bit odd moduli, bases and exponents against Python's
// pow.
TEST_F(DiffieHellmanTest, ExpModMatchesPythonPow) {
    std::mt19937 random(2558);
    auto draw = [&](size_t bytes) {
        Bytes out(bytes);
        for (uint8_t& b : out) b = uint8_t(random());
        return out;
    };
    std::vector<std::string> input, ours;
    for (int i = 0; i < 60; ++i) {
        size_t bytes = 64 + size_t(random() % 193);
        Bytes modulus = draw(bytes), base = draw(bytes + 3), exponent = draw(1 + random() % bytes);
        modulus[0] |= 0x80;
        modulus.back() |= 1;
        BigInt a, e, n, x;
        bigIntInit({&a, &e, &n, &x});
        bigIntReadBytes(&a, base.data(), base.size());
        bigIntReadBytes(&e, exponent.data(), exponent.size());
        bigIntReadBytes(&n, modulus.data(), modulus.size());
        ASSERT_EQ(bigIntExpMod(&x, &a, &e, &n), kBigIntOk);
        ours.push_back(hexOf(x));
        bigIntFree({&a, &e, &n, &x});
        input.push_back(toHex(base.data(), base.size()) + " " + toHex(exponent.data(), exponent.size()) +
                        " " + toHex(modulus.data(), modulus.size()));
    }
    std::vector<std::string> theirs = testing::pythonAnswers(
        "import sys\n"
        "for line in sys.stdin:\n"
        "    a, e, n = (int(x, 16) for x in line.split())\n"
        "    r = pow(a, e, n)\n"
        "    print(format(r, \"x\").rjust(2 * max(1, (r.bit_length() + 7) // 8), \"0\"))\n",
        input);
    NIMBRA_REQUIRE_PEER(!theirs.empty(), "integers of " + nimbra::test::python3());
    EXPECT_EQ(ours, theirs);
}

// Both sides of each group agree, on the secret Python computes; peer
// values outside the checks are refused.
TEST_F(DiffieHellmanTest, GroupSecretsMatchPythonAndPeerChecksRefuse) {
    std::vector<std::string> input, ours;
    for (const char* group : {kGroup2, kGroup5, kGroup14}) {
        Bytes prime = fromHex(group);
        DefaultRandom random;
        auto alice = Ref<DiffieHellman>::adopt(new DiffieHellman);
        auto bob = Ref<DiffieHellman>::adopt(new DiffieHellman);
        for (DiffieHellman* side : {alice, bob}) {
            ASSERT_EQ(side->setGenerator(2), 1);
            ASSERT_EQ(side->setPrime(prime.data(), uint32_t(prime.size())), 1);
            ASSERT_EQ(side->generatePrivateKey(32, &random), 1);
        }
        uint32_t aliceLength = 0, bobLength = 0;
        const uint8_t* alicePublic = alice->publicKey(&aliceLength);
        const uint8_t* bobPublic = bob->publicKey(&bobLength);
        ASSERT_NE(alicePublic, nullptr);
        ASSERT_NE(bobPublic, nullptr);
        EXPECT_LE(aliceLength, prime.size());
        ASSERT_EQ(alice->computeSharedSecret(bobPublic, bobLength), 1);
        ASSERT_EQ(bob->computeSharedSecret(alicePublic, aliceLength), 1);
        uint32_t secretLength = 0, otherLength = 0;
        const uint8_t* secret = alice->sharedSecret(&secretLength);
        const uint8_t* other = bob->sharedSecret(&otherLength);
        ASSERT_EQ(secretLength, otherLength);
        EXPECT_EQ(std::memcmp(secret, other, secretLength), 0);
        ours.push_back(toHex(secret, secretLength));
        // Alice's private key is the test's own bytes now, so the oracle can
        // compute the secret from them.
        Bytes privateKey(32);
        for (size_t i = 0; i < 32; ++i) privateKey[i] = uint8_t(i * 37 + 11);
        ASSERT_EQ(alice->setPrivateKey(privateKey.data(), 32), 1);
        EXPECT_EQ(alice->sharedSecret(nullptr), nullptr) << "a new private key drops the secret";
        ASSERT_EQ(alice->computeSharedSecret(bobPublic, bobLength), 1);
        secret = alice->sharedSecret(&secretLength);
        ours.back() = toHex(secret, secretLength);
        input.push_back(toHex(bobPublic, bobLength) + " " + toHex(privateKey.data(), 32) + " " + group);

        // The peer checks, each refused with the secret left absent.
        Bytes p = prime;
        auto minus = [](Bytes v, uint32_t amount) {
            for (size_t i = v.size(); i-- > 0 && amount;) {
                uint32_t digit = v[i], take = amount & 0xFF;
                v[i] = uint8_t(digit - take);
                amount = (amount >> 8) + (digit < take ? 1 : 0);
            }
            return v;
        };
        Bytes atBound = {0x01, 0x00, 0x00, 0x00};
        Bytes nearTop = minus(p, 1u << 24);
        Bytes allOnes(prime.size() - 1, 0xFF);
        Bytes fifteenZeros(40, 0xFF);
        // 15 zero bits below the top one bit, spread over the bytes.
        for (int k = 0; k < 15; ++k) fifteenZeros[2 + k * 2] = 0xFE;
        Bytes sixteenZeros = fifteenZeros;
        sixteenZeros[35] = 0xFE;
        for (const Bytes& refused : {atBound, nearTop, allOnes, fifteenZeros}) {
            EXPECT_EQ(alice->computeSharedSecret(refused.data(), uint32_t(refused.size())), 0)
                << toHex(refused.data(), std::min<size_t>(refused.size(), 8));
            EXPECT_EQ(alice->sharedSecret(nullptr), nullptr);
        }
        EXPECT_EQ(alice->computeSharedSecret(sixteenZeros.data(), uint32_t(sixteenZeros.size())), 1);
        Bytes justInside = minus(p, (1u << 24) + 1);
        EXPECT_EQ(alice->computeSharedSecret(justInside.data(), uint32_t(justInside.size())), 1);
        EXPECT_EQ(alice->computeSharedSecret(nullptr, 4), 0);
        alice.reset();
        bob.reset();
    }
    std::vector<std::string> theirs =
        testing::pythonAnswers("import sys\n"
                               "for line in sys.stdin:\n"
                               "    y, x, p = (int(v, 16) for v in line.split())\n"
                               "    s = pow(y, x, p)\n"
                               "    print(format(s, \"x\").rjust(2 * ((s.bit_length() + 7) // 8), \"0\"))\n",
                               input);
    NIMBRA_REQUIRE_PEER(!theirs.empty(), "integers of " + nimbra::test::python3());
    EXPECT_EQ(ours, theirs);
}

TEST_F(DiffieHellmanTest, StateRulesAndSmallGroups) {
    DiffieHellman dh;
    EXPECT_EQ(dh.setGenerator(1), 0);
    EXPECT_EQ(dh.publicKey(nullptr), nullptr);
    ASSERT_EQ(dh.setGenerator(5), 1);
    const uint8_t smallPrime[] = {0x00, 0xFF, 0xFF, 0xFB}; // 16777211, below 2^24
    ASSERT_EQ(dh.setPrime(smallPrime, 4), 1);
    EXPECT_EQ(dh.publicKey(nullptr), nullptr) << "no private key yet";
    const uint8_t privateKey[] = {0x12, 0x34, 0x56};
    ASSERT_EQ(dh.setPrivateKey(privateKey, 3), 1);
    uint32_t length = 0;
    const uint8_t* key = dh.publicKey(&length);
    ASSERT_NE(key, nullptr);
    EXPECT_LE(length, 3u) << "minimal length, below the prime's four bytes";
    EXPECT_EQ(dh.computeSharedSecret(key, length), 0) << "no value of such a group passes the range check";
    EXPECT_EQ(dh.setPrime(smallPrime, 0), 0);
    const uint8_t otherPrime[] = {0x7F, 0xFF, 0xFF, 0xFF}; // 2^31 − 1
    ASSERT_EQ(dh.setPrime(otherPrime, 4), 1);
    EXPECT_EQ(dh.flags() & DiffieHellman::kPublicKey, 0) << "a new prime drops the public key";
    uint32_t again = 0;
    const uint8_t* recomputed = dh.publicKey(&again);
    ASSERT_NE(recomputed, nullptr);
    BigInt g, x, p, y;
    bigIntInit({&g, &x, &p, &y});
    bigIntSetInt(&g, 5);
    bigIntReadBytes(&x, privateKey, 3);
    bigIntReadBytes(&p, otherPrime, 4);
    bigIntExpMod(&y, &g, &x, &p);
    EXPECT_EQ(toHex(recomputed, again), hexOf(y));
    bigIntFree({&g, &x, &p, &y});
}

int failingGenerator(size_t, uint8_t*) {
    return -1;
}

TEST_F(DiffieHellmanTest, KeysComeOnlyFromTheSecureGenerator) {
    DefaultRandom random;
    DiffieHellman dh;
    Bytes prime = fromHex(kGroup2);
    dh.setGenerator(2);
    dh.setPrime(prime.data(), uint32_t(prime.size()));
    hostsec::setRandomBytesSource(failingGenerator);
    uint8_t bytes[8] = {};
    EXPECT_EQ(random.fill(bytes, 8), 0) << "fails closed";
    EXPECT_EQ(dh.generatePrivateKey(32, &random), 0);
    EXPECT_EQ(dh.flags() & DiffieHellman::kPrivateKey, 0);
    EXPECT_EQ(dh.publicKey(nullptr), nullptr) << "no key from a weaker source";
    hostsec::setRandomBytesSource(nullptr);
    EXPECT_EQ(dh.generatePrivateKey(32, &random), 1);
    EXPECT_NE(dh.publicKey(nullptr), nullptr);
    EXPECT_EQ(dh.generatePrivateKey(32, nullptr), 0);
    EXPECT_EQ(dh.generatePrivateKey(0, &random), 0);
}

TEST_F(DiffieHellmanTest, OtherSources) {
    PseudoRandomSource pseudo;
    pseudo.generator().setSeed(1);
    uint8_t bytes[3];
    ASSERT_EQ(pseudo.fill(bytes, 3), 1);
    EXPECT_EQ(bytes[0], 0xA7) << "the low byte of 16807";
    EXPECT_EQ(bytes[1], uint8_t(282475249u));
    DeviceRandom device;
    ASSERT_EQ(device.ready(), 1);
    EXPECT_EQ(device.fill(bytes, 0), 1);
    uint8_t many[64] = {};
    EXPECT_EQ(device.fill(many, 64), 1);
    int nonZero = 0;
    for (uint8_t b : many) nonZero += b != 0;
    EXPECT_GT(nonZero, 32);
}

} // namespace
} // namespace rtmfp
