// The DHCP message, the request text and the reading of answers and their
// records, from bytes written by hand; the exchange itself runs on a veth
// pair in RtmpTransportTest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/net/rtmp/DhcpMessage.h"
#include "player/net/rtmp/ProxyDiscovery.h"

namespace player {
namespace {

// An answer as a server writes it: the fixed fields, the cookie, then the
// options as given (code, then its bytes; pad and end alone).
struct Answer {
    uint8_t op = 2;
    uint32_t xid = 0x11223344;
    std::vector<std::pair<uint8_t, std::string>> options;
    bool cookie = true;
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(240, 0);
        out[0] = op;
        std::memcpy(&out[4], &xid, 4);
        if (cookie) out[236] = 0x63, out[237] = 0x82, out[238] = 0x53, out[239] = 0x63;
        for (const auto& [code, data] : options) {
            out.push_back(code);
            if (code == 0 || code == 255) continue;
            out.push_back(uint8_t(data.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
        return out;
    }
};

Answer goodAnswer(const std::string& vendor) {
    Answer a;
    a.options = {{53, std::string(1, '\x05')}, {60, ProxyDiscovery::kBanner}, {43, vendor}, {255, ""}};
    return a;
}

TEST(DhcpMessage, OptionsAreKeptByCodeAndReadBack) {
    DhcpMessage m = ProxyDiscovery::requestMessage(0xA1B2C3D4, "tag=vpadreq");
    auto codes = [](const DhcpMessage& message) {
        std::vector<uint8_t> out;
        for (const DhcpOption& o : message.options()) out.push_back(o.code);
        return out;
    };
    EXPECT_EQ(codes(m), (std::vector<uint8_t>{43, 53, 55, 60, 255}));
    const std::vector<uint8_t> bytes = m.serialize();
    ASSERT_GE(bytes.size(), 240u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 236, bytes.begin() + 240),
              (std::vector<uint8_t>{0x63, 0x82, 0x53, 0x63}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 240, bytes.begin() + 253),
              (std::vector<uint8_t>{43, 11, 't', 'a', 'g', '=', 'v', 'p', 'a', 'd', 'r', 'e', 'q'}));
    DhcpMessage back;
    ASSERT_EQ(back.parse(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(back.xid, 0xA1B2C3D4u);
    EXPECT_EQ(back.serialize(), bytes);
    // A repeated code goes after the one there; pad goes last; data of the
    // wrong size is refused.
    const uint8_t one = 1, two = 2;
    EXPECT_TRUE(m.addOption(0, nullptr, 0));
    EXPECT_TRUE(m.addOption(53, &two, 1));
    EXPECT_FALSE(m.addOption(12, nullptr, 0));
    EXPECT_FALSE(m.addOption(12, &one, 256));
    EXPECT_FALSE(m.addOption(255, &one, 1));
    EXPECT_EQ(codes(m), (std::vector<uint8_t>{43, 53, 53, 55, 60, 255, 0}));
    EXPECT_EQ(m.findOption(53)->data, std::vector<uint8_t>{8});
}

TEST(DhcpMessage, BytesThatAreNotAMessageAreRefusedAndChangeNothing) {
    Answer base = goodAnswer("tag=vpadresp;proxyinfo=a:1");
    Answer noCookie = base;
    noCookie.cookie = false;
    std::vector<uint8_t> good = base.bytes();
    std::vector<uint8_t> overrun = good;
    overrun.push_back(12);
    overrun.push_back(5);
    overrun.push_back('x');
    // The end option is left out so that the lone code is read.
    Answer cut = base;
    cut.options.pop_back();
    std::vector<uint8_t> lone = cut.bytes();
    lone.push_back(12);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t parses;
    } cases[] = {
        {"240 bytes: no options", std::vector<uint8_t>(good.begin(), good.begin() + 240), 1},
        {"239 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 239), 0},
        {"no cookie", noCookie.bytes(), 0},
        {"after the end: padding", overrun, 1},
        {"an option past the bytes", std::vector<uint8_t>(good.begin(), good.end() - 3), 0},
        {"a code without its length", lone, 0},
    };
    for (const Case& k : cases) {
        DhcpMessage m;
        m.op = 9;
        EXPECT_EQ(m.parse(k.bytes.data(), k.bytes.size()), k.parses) << k.name;
        if (!k.parses) {
            EXPECT_EQ(m.op, 9) << k.name;
        }
    }
}

TEST(ProxyDiscoveryRequest, TheTextShowsTheUriWithoutUserQueryOrFragmentAndIsCut) {
    EXPECT_EQ(ProxyDiscovery::requestText(1234, 7, "rtmp://u:secret@media.example/app?token=x#f"),
              "tag=vpadreq;timestamp=1234;zone=7;uri=rtmp://media.example/app");
    // The zone as an unsigned 16-bit value.
    EXPECT_EQ(ProxyDiscovery::requestText(0, -2, "rtmp://h/a"),
              "tag=vpadreq;timestamp=0;zone=65534;uri=rtmp://h/a");
    EXPECT_EQ(ProxyDiscovery::uriForRequest("rtmp://h/a@b"), "rtmp://h/a@b");
    const std::string longUri = "rtmp://h/" + std::string(400, 'p');
    const std::string text = ProxyDiscovery::requestText(5, 1, longUri);
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text, ("tag=vpadreq;timestamp=5;zone=1;uri=" + longUri).substr(0, 255));
    const DhcpMessage m = ProxyDiscovery::requestMessage(1, text);
    EXPECT_EQ(m.findOption(43)->data.size(), 255u);
}

TEST(ProxyDiscoveryAnswer, OnlyAnAcknowledgementOfOurRequestWithAWholeBannerIsTaken) {
    const uint32_t xid = 0x11223344;
    auto with = [](Answer a, auto change) {
        change(a);
        return a;
    };
    const Answer good = goodAnswer("tag=vpadresp;proxyinfo=10.0.0.9:1935;affinity=3");
    struct Case {
        const char* name;
        Answer answer;
        bool taken;
    } cases[] = {
        {"good", good, true},
        {"the other banner",
         with(good, [](Answer& a) { a.options[1].second = ProxyDiscovery::kOtherBanner; }), true},
        {"op 1", with(good, [](Answer& a) { a.op = 1; }), false},
        {"message type 2", with(good, [](Answer& a) { a.options[0].second = "\x02"; }), false},
        {"type of two bytes", with(good, [](Answer& a) { a.options[0].second = "\x05\x05"; }), false},
        {"another xid", with(good, [](Answer& a) { a.xid = 0x11223345; }), false},
        {"half a banner", with(good, [](Answer& a) { a.options[1].second = "Corvane Vantel"; }), false},
        {"no banner", with(good, [](Answer& a) { a.options.erase(a.options.begin() + 1); }), false},
        {"tag in another case", goodAnswer("tag=VPADRESP;proxyinfo=h:1"), false},
        {"tag without ';'", goodAnswer("tag=vpadresp"), false},
        {"a request's tag", goodAnswer("tag=vpadreq;proxyinfo=h:1"), false},
        {"text ends at a NUL", goodAnswer(std::string("tag=vpadresp;proxyinfo=h:1\0;affinity=9", 38)), true},
    };
    for (const Case& k : cases) {
        const std::vector<uint8_t> bytes = k.answer.bytes();
        std::unique_ptr<ProxyDiscoveryRecord> r =
            ProxyDiscovery::acceptAnswer(bytes.data(), bytes.size(), xid);
        EXPECT_EQ(r != nullptr, k.taken) << k.name;
        if (r && std::string(k.name) == "text ends at a NUL") {
            EXPECT_EQ(r->affinity, 0);
        }
    }
}

TEST(ProxyDiscoveryRecord, PairsNameTheProxyItsAffinityAndExtras) {
    struct Case {
        const char* text;
        bool kept;
        const char* host;
        int32_t port, affinity, timestamp, wait;
        size_t extras;
    } cases[] = {
        {"proxyinfo=[fe80::1]:1935;affinity=1", true, "[fe80::1]", 1935, 1, 0, 0, 0},
        {"proxyinfo=proxy.lan", true, "proxy.lan", -1, 0, 0, 0, 0},
        {"proxyinfo=proxy.lan:0", false, "", 0, 0, 0, 0, 0},
        {"affinity=4;wait=9", false, "", 0, 0, 0, 0, 0},
        {"proxyinfo=:1935", false, "", 0, 0, 0, 0, 0},
        {"timestamp=-12;wait=300;affinity=-2;proxyinfo=p:80;region=eu;junk;k=v=w", true, "p", 80, -2, -12,
         300, 2},
        {"proxyinfo=p:99999999999;affinity=99999999999", true, "p", INT32_MAX, INT32_MAX, 0, 0, 0},
        {"proxyinfo=[fe80::1:1935", false, "", 0, 0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        std::unique_ptr<ProxyDiscoveryRecord> r = ProxyDiscoveryRecord::parse(k.text);
        ASSERT_EQ(r != nullptr, k.kept) << k.text;
        if (!r) continue;
        EXPECT_EQ(r->host, k.host) << k.text;
        EXPECT_EQ(r->port, k.port) << k.text;
        EXPECT_EQ(r->affinity, k.affinity) << k.text;
        EXPECT_EQ(r->timestamp, k.timestamp) << k.text;
        EXPECT_EQ(r->wait, k.wait) << k.text;
        EXPECT_EQ(r->extras.size(), k.extras) << k.text;
        std::unique_ptr<ProxyDiscoveryRecord> c = r->copy();
        EXPECT_EQ(c->host, r->host);
        EXPECT_EQ(c->extras, r->extras);
    }
    std::unique_ptr<ProxyDiscoveryRecord> r = ProxyDiscoveryRecord::parse("proxyinfo=p:1;region=eu;k=v=w");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->extras, (std::vector<std::pair<std::string, std::string>>{{"region", "eu"}, {"k", "v=w"}}));
}

} // namespace
} // namespace player
