#include "player/net/p2p/NetAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "P2pOracle.h"
#include "P2pTestSupport.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/Comparators.h"
#include "player/net/p2p/SortedMap.h"

namespace rtmfp {
namespace {

class NetAddressTest : public testing::LibraryFixture {};

using Bytes = std::vector<uint8_t>;

NetAddress* ipv4(const char* text, uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, text, &in.sin_addr);
    auto* address = new NetAddress;
    address->setSockaddr(reinterpret_cast<sockaddr*>(&in));
    return address;
}

NetAddress* ipv6(const char* text, uint16_t port, uint32_t scope = 0) {
    sockaddr_in6 in{};
    in.sin6_family = AF_INET6;
    in.sin6_port = htons(port);
    in.sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &in.sin6_addr);
    auto* address = new NetAddress;
    address->setSockaddr(reinterpret_cast<sockaddr*>(&in));
    return address;
}

std::string text(const NetAddress& address, int addressOnly) {
    char buffer[NetAddress::kMaxTextLength + 1];
    uint32_t length = address.toText(buffer, addressOnly);
    EXPECT_EQ(length, std::strlen(buffer));
    return buffer;
}

TEST_F(NetAddressTest, WireFormsAndRefusals) {
    NetAddress* v4 = ipv4("192.0.2.1", 1935);
    uint8_t out[19];
    ASSERT_EQ(v4->encode(out), 7u);
    EXPECT_EQ(Bytes(out, out + 7), (Bytes{0x00, 0xC0, 0x00, 0x02, 0x01, 0x07, 0x8F}));
    v4->setOrigin(2);
    v4->encode(out);
    EXPECT_EQ(out[0], 0x02);
    NetAddress decoded;
    ASSERT_EQ(decoded.decode(out, out + 7), 7u);
    EXPECT_EQ(decoded.equals(v4), 1);
    EXPECT_EQ(decoded.origin(), 2);
    EXPECT_EQ(decoded.family(), NetAddress::kFamilyIPv4);

    NetAddress* v6 = ipv6("2001:db8::1", 80);
    v6->setOrigin(1);
    ASSERT_EQ(v6->encode(out), 19u);
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(decoded.decode(out, out + 10), 0u) << "an IPv6 form needs 19 bytes";
    EXPECT_EQ(decoded.decode(out, out), 0u);
    EXPECT_EQ(decoded.decode(nullptr, nullptr), 0u);
    ASSERT_EQ(decoded.decode(out, out + 19), 19u);
    EXPECT_EQ(decoded.equals(v6), 1);
    EXPECT_EQ(decoded.port(), 80);

    NetAddress empty;
    EXPECT_EQ(empty.encode(out), 7u);
    EXPECT_EQ(Bytes(out, out + 7), Bytes(7, 0));
    EXPECT_EQ(empty.equals(&empty), 0) << "no address equals nothing";
    EXPECT_EQ(empty.hash(), 0u);
    EXPECT_EQ(empty.setPort(5), 0);
    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    EXPECT_EQ(empty.setSockaddr(&unix), 0);
    EXPECT_EQ(empty.setSockaddr(nullptr), 0);

    sockaddr_in6 copied{};
    socklen_t length = sizeof copied;
    ASSERT_EQ(v6->copySockaddr(reinterpret_cast<sockaddr*>(&copied), &length), 1);
    EXPECT_EQ(length, sizeof(sockaddr_in6));
    EXPECT_EQ(copied.sin6_family, AF_INET6);
    socklen_t tooShort = 16;
    EXPECT_EQ(v6->copySockaddr(reinterpret_cast<sockaddr*>(&copied), &tooShort), 0);
    EXPECT_EQ(v4->sockaddrLength(), 16u);
    EXPECT_EQ(v6->addressLength(), 16u);
    RefObject::release(v4);
    RefObject::release(v6);
}

TEST_F(NetAddressTest, MappedConversionsAndEquality) {
    NetAddress* v4 = ipv4("192.0.2.1", 1935);
    NetAddress original;
    original.assign(v4);
    EXPECT_EQ(v4->canConvertTo(NetAddress::kFamilyIPv6), 1);
    ASSERT_EQ(v4->setFamily(NetAddress::kFamilyIPv6, 1), 1);
    EXPECT_EQ(text(*v4, 1), "::ffff:192.0.2.1");
    EXPECT_EQ(v4->port(), 1935);
    EXPECT_EQ(v4->equals(&original), 0) << "a mapped address is another family";
    ASSERT_EQ(v4->setFamily(NetAddress::kFamilyIPv4, 1), 1);
    EXPECT_EQ(v4->equals(&original), 1);

    NetAddress* v6 = ipv6("2001:db8::1", 9);
    EXPECT_EQ(v6->canConvertTo(NetAddress::kFamilyIPv4), 0);
    EXPECT_EQ(v6->setFamily(NetAddress::kFamilyIPv4, 1), 0);
    EXPECT_EQ(v6->setFamily(7, 0), 0);
    ASSERT_EQ(v6->setFamily(NetAddress::kFamilyIPv4, 0), 1);
    EXPECT_EQ(text(*v6, 0), "0.0.0.0:9");

    NetAddress* scoped = ipv6("fe80::1", 5, 3);
    NetAddress* unscoped = ipv6("fe80::1", 5, 0);
    EXPECT_EQ(scoped->equals(unscoped), 1) << "the scope is ignored";
    EXPECT_EQ(scoped->hash(), unscoped->hash());
    NetAddress* otherPort = ipv6("fe80::1", 6, 0);
    EXPECT_EQ(scoped->equals(otherPort), 0);

    // The hash reads the protocol's layout: family byte 2, port, address.
    const uint8_t area[16] = {0, 2, 0x07, 0x8F, 192, 0, 2, 1};
    EXPECT_EQ(original.hash(), hashBytes(area, 16));

    // Addresses as map keys.
    SortedMap sessions(addressHashBefore, addressEqual);
    sessions.put(scoped, unscoped);
    EXPECT_EQ(sessions.get(scoped), scoped);
    EXPECT_EQ(sessions.get(otherPort), nullptr);
    sessions.clear();
    for (NetAddress* a : {v4, v6, scoped, unscoped, otherPort}) RefObject::release(a);
}

TEST_F(NetAddressTest, TextAndLists) {
    struct Case {
        const char* address;
        uint16_t port;
        const char* full;
        const char* bare;
    } cases[] = {
        {"2001:db8:0:0:1:0:0:1", 1, "[2001:db8::1:0:0:1]:1", "2001:db8::1:0:0:1"},
        {"::", 0, "[::]:0", "::"},
        {"::1", 80, "[::1]:80", "::1"},
        {"1::", 2, "[1::]:2", "1::"},
        {"1:0:2::", 3, "[1:0:2::]:3", "1:0:2::"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535, "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:65535",
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const Case& c : cases) {
        NetAddress* address = ipv6(c.address, c.port);
        EXPECT_EQ(text(*address, 0), c.full);
        EXPECT_EQ(text(*address, 1), c.bare);
        RefObject::release(address);
    }
    EXPECT_EQ(std::strlen(cases[5].full), NetAddress::kMaxTextLength);
    NetAddress* v4 = ipv4("10.0.0.1", 5);
    EXPECT_EQ(text(*v4, 0), "10.0.0.1:5");
    EXPECT_EQ(text(*v4, 1), "10.0.0.1");
    char buffer[16];
    const uint8_t bytes[] = {255, 0, 10, 100};
    EXPECT_EQ(formatIPv4(bytes, buffer), 12u);
    EXPECT_STREQ(buffer, "255.0.10.100");

    sockaddr_in in{};
    in.sin_family = AF_INET;
    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    const sockaddr* entries[] = {reinterpret_cast<sockaddr*>(&in), nullptr, &unix,
                                 reinterpret_cast<sockaddr*>(&in)};
    IndexList* list = makeAddressList(entries, 4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    RefObject::release(list);
    EXPECT_EQ(makeAddressList(nullptr, 1), nullptr);
    IndexList* none = makeAddressList(nullptr, 0);
    EXPECT_EQ(none->count(), 0);
    RefObject::release(none);
    RefObject::release(v4);
}

// The IPv6 text against glibc's inet_ntop, as Python's socket module calls
// it: random addresses, addresses with zero runs of every length and place,
// and the two dotted-tail forms.
TEST_F(NetAddressTest, IPv6TextMatchesInetNtop) {
    std::mt19937 random(2554);
    std::vector<std::array<uint8_t, 16>> addresses;
    auto add = [&](std::array<uint8_t, 16> bytes) { addresses.push_back(bytes); };
    for (int i = 0; i < 300; ++i) {
        std::array<uint8_t, 16> bytes;
        for (uint8_t& b : bytes) b = uint8_t(random());
        add(bytes);
    }
    for (int i = 0; i < 1500; ++i) {
        std::array<uint8_t, 16> bytes{};
        for (int group = 0; group < 8; ++group) {
            unsigned kind = random() % 4;
            uint16_t value = kind == 0 ? 0 : kind == 1 ? uint16_t(random() % 16) : uint16_t(random());
            if (random() % 3 == 0) value = 0;
            bytes[2 * group] = uint8_t(value >> 8);
            bytes[2 * group + 1] = uint8_t(value);
        }
        add(bytes);
    }
    for (int i = 0; i < 100; ++i) {
        std::array<uint8_t, 16> mapped{}, compatible{};
        mapped[10] = mapped[11] = 0xFF;
        for (int k = 12; k < 16; ++k) mapped[k] = compatible[k] = uint8_t(random() % 3 ? random() : 0);
        if (i % 10 == 0) compatible[12] = 1;
        add(mapped);
        add(compatible);
    }
    std::vector<std::string> input;
    std::vector<std::string> ours;
    for (const auto& bytes : addresses) {
        std::string hex;
        char pair[3];
        for (uint8_t b : bytes) {
            std::snprintf(pair, sizeof pair, "%02x", b);
            hex += pair;
        }
        input.push_back(hex);
        sockaddr_in6 in{};
        in.sin6_family = AF_INET6;
        std::memcpy(in.sin6_addr.s6_addr, bytes.data(), 16);
        NetAddress address;
        address.setSockaddr(reinterpret_cast<sockaddr*>(&in));
        ours.push_back(text(address, 1));
    }
    std::vector<std::string> theirs =
        testing::pythonAnswers("import socket, sys\n"
                               "for line in sys.stdin:\n"
                               "    print(socket.inet_ntop(socket.AF_INET6, bytes.fromhex(line.strip())))\n",
                               input);
    NIMBRA_REQUIRE_PEER(!theirs.empty(), "socket.inet_ntop of " + nimbra::test::python3());
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << input[i];
}

} // namespace
} // namespace rtmfp
