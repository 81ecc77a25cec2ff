// A DHCP message in the BOOTP layout: the fixed 236 bytes (multi-byte
// fields copied as they are stored on the wire), the magic cookie and the
// options, which the message keeps sorted by code (a repeated code goes
// after the ones already there; pad options go last). Proxy discovery
// sends an inform request of this form and reads the answers with parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

struct DhcpOption {
    uint8_t code = 0;
    std::vector<uint8_t> data;
};

class DhcpMessage {
public:
    static constexpr size_t kFixedBytes = 236;
    static constexpr size_t kHeaderBytes = 240;
    static constexpr uint8_t kMagicCookie[4] = {0x63, 0x82, 0x53, 0x63};
    static constexpr size_t kMaxOptionBytes = 255;

    enum Op : uint8_t { kRequest = 1, kReply = 2 };
    enum OptionCode : uint8_t {
        kOptionPad = 0,
        kOptionVendorInfo = 43,
        kOptionMessageType = 53,
        kOptionParameterList = 55,
        kOptionVendorClass = 60,
        kOptionEnd = 255,
    };
    enum MessageType : uint8_t { kDhcpAck = 5, kDhcpInform = 8 };

    uint8_t op = 0;
    uint8_t htype = 0;
    uint8_t hlen = 0;
    uint8_t hops = 0;
    uint32_t xid = 0;
    uint16_t secs = 0;
    uint16_t flags = 0;
    uint32_t ciaddr = 0;
    uint32_t yiaddr = 0;
    uint32_t siaddr = 0;
    uint32_t giaddr = 0;
    uint8_t chaddr[16] = {};
    uint8_t sname[64] = {};
    uint8_t file[128] = {};

    // Pad and end carry no data; every other option 1 to 255 bytes. False
    // (nothing added) otherwise.
    bool addOption(uint8_t code, const uint8_t* data, size_t length);
    // The first option of the code, or null.
    const DhcpOption* findOption(uint8_t code) const;
    const std::vector<DhcpOption>& options() const { return options_; }
    std::vector<uint8_t> serialize() const;
    // 1 when the bytes form a message: at least the 240 header bytes with
    // the cookie, then options that each fit in what is left. Reading ends
    // at the end option (what follows it is padding) or with the bytes.
    // The message is replaced only on success.
    int32_t parse(const uint8_t* bytes, size_t length);

private:
    void insertSorted(DhcpOption option);

    std::vector<DhcpOption> options_;
};

} // namespace player
