#include "host/security/HostSecCrypto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TEST(HostSecCryptoTest, ComparisonAndWiping) {
    uint8_t a[40], b[40];
    for (int i = 0; i < 40; ++i) a[i] = b[i] = uint8_t(i * 3 + 1);
    EXPECT_EQ(hostsec::constantTimeEquals(a, b, 40), 1);
    for (int at : {0, 17, 39}) {
        b[at] ^= 0x10;
        EXPECT_EQ(hostsec::constantTimeEquals(a, b, 40), 0) << at;
        b[at] ^= 0x10;
    }
    EXPECT_EQ(hostsec::constantTimeEquals(a, b, 0), 1);
    hostsec::wipe(a, 40);
    for (uint8_t byte : a) EXPECT_EQ(byte, 0);
    hostsec::wipe(nullptr, 4);
}

TEST(HostSecCryptoTest, ContextsCopyAsValues) {
    hostsec::Sha256Context base;
    base.update("ab", 2);
    hostsec::Sha256Context fork = base;
    base.update("c", 1);
    fork.update("x", 1);
    uint8_t abc[32], abx[32];
    base.finish(abc);
    fork.finish(abx);
    EXPECT_NE(std::memcmp(abc, abx, 32), 0);
    EXPECT_EQ(abc[0], 0xba) << "the digest of abc";

    hostsec::AesCbcContext cipher;
    uint8_t key[15] = {};
    EXPECT_EQ(cipher.setKey(key, 15, true), 0);
    EXPECT_FALSE(cipher.isKeyed());
    uint8_t block[16] = {}, chaining[16] = {};
    EXPECT_EQ(cipher.cbc(chaining, block, 1, block), 0);
}

std::vector<uint8_t> unhex(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        out.push_back(uint8_t(std::strtoul(pair, nullptr, 16)));
    }
    return out;
}

// RFC 8032's first test vector (the empty message), then a changed message
// and signature.
TEST(HostSecCryptoTest, Ed25519) {
    std::vector<uint8_t> seed = unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    std::vector<uint8_t> expectedPublic =
        unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    std::vector<uint8_t> expectedSignature = unhex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25b"
        "f5f0595bbe24655141438e7a100b");
    hostsec::Ed25519Key key;
    EXPECT_FALSE(key.setSeed(seed.data(), 31));
    ASSERT_TRUE(key.setSeed(seed.data(), seed.size()));
    uint8_t publicKey[32], signature[64];
    ASSERT_TRUE(key.publicKey(publicKey));
    EXPECT_EQ(std::vector<uint8_t>(publicKey, publicKey + 32), expectedPublic);
    ASSERT_TRUE(key.sign(nullptr, 0, signature));
    EXPECT_EQ(std::vector<uint8_t>(signature, signature + 64), expectedSignature);
    EXPECT_TRUE(hostsec::ed25519Verify(publicKey, nullptr, 0, signature, 64));
    const uint8_t one = 1;
    EXPECT_FALSE(hostsec::ed25519Verify(publicKey, &one, 1, signature, 64));
    signature[63] ^= 0x40;
    EXPECT_FALSE(hostsec::ed25519Verify(publicKey, nullptr, 0, signature, 64));
    EXPECT_FALSE(hostsec::ed25519Verify(publicKey, nullptr, 0, signature, 63));
    hostsec::Ed25519Key empty;
    EXPECT_FALSE(empty.sign(&one, 1, signature));
}

} // namespace
