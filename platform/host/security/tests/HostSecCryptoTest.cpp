#include "platform/host/security/HostSecCrypto.h"

#include <gtest/gtest.h>

#include <cstring>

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

} // namespace
