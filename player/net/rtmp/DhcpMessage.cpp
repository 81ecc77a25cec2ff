#include "player/net/rtmp/DhcpMessage.h"

#include <cstring>

namespace player {

namespace {

// Pad options sort after every other code.
int sortKey(uint8_t code) {
    return code == DhcpMessage::kOptionPad ? 256 : code;
}

} // namespace

void DhcpMessage::insertSorted(DhcpOption option) {
    auto at = options_.begin();
    while (at != options_.end() && sortKey(at->code) <= sortKey(option.code)) ++at;
    options_.insert(at, std::move(option));
}

bool DhcpMessage::addOption(uint8_t code, const uint8_t* data, size_t length) {
    const bool single = code == kOptionPad || code == kOptionEnd;
    if (single ? length != 0 : (length < 1 || length > kMaxOptionBytes || !data)) return false;
    DhcpOption option;
    option.code = code;
    if (!single) option.data.assign(data, data + length);
    insertSorted(std::move(option));
    return true;
}

const DhcpOption* DhcpMessage::findOption(uint8_t code) const {
    for (const DhcpOption& option : options_)
        if (option.code == code) return &option;
    return nullptr;
}

std::vector<uint8_t> DhcpMessage::serialize() const {
    std::vector<uint8_t> out(kHeaderBytes, 0);
    uint8_t* p = out.data();
    p[0] = op;
    p[1] = htype;
    p[2] = hlen;
    p[3] = hops;
    std::memcpy(p + 4, &xid, 4);
    std::memcpy(p + 8, &secs, 2);
    std::memcpy(p + 10, &flags, 2);
    std::memcpy(p + 12, &ciaddr, 4);
    std::memcpy(p + 16, &yiaddr, 4);
    std::memcpy(p + 20, &siaddr, 4);
    std::memcpy(p + 24, &giaddr, 4);
    std::memcpy(p + 28, chaddr, sizeof chaddr);
    std::memcpy(p + 44, sname, sizeof sname);
    std::memcpy(p + 108, file, sizeof file);
    std::memcpy(p + kFixedBytes, kMagicCookie, 4);
    for (const DhcpOption& option : options_) {
        out.push_back(option.code);
        if (option.code == kOptionPad || option.code == kOptionEnd) continue;
        out.push_back(uint8_t(option.data.size()));
        out.insert(out.end(), option.data.begin(), option.data.end());
    }
    return out;
}

int32_t DhcpMessage::parse(const uint8_t* bytes, size_t length) {
    if (!bytes || length < kHeaderBytes || std::memcmp(bytes + kFixedBytes, kMagicCookie, 4) != 0) return 0;
    std::vector<DhcpOption> read;
    size_t at = kHeaderBytes;
    while (at < length) {
        const uint8_t code = bytes[at++];
        if (code == kOptionPad) continue;
        if (code == kOptionEnd) {
            read.push_back(DhcpOption{code, {}});
            break;
        }
        if (at >= length) return 0;
        const size_t n = bytes[at++];
        if (n > length - at) return 0;
        read.push_back(DhcpOption{code, std::vector<uint8_t>(bytes + at, bytes + at + n)});
        at += n;
    }
    op = bytes[0];
    htype = bytes[1];
    hlen = bytes[2];
    hops = bytes[3];
    std::memcpy(&xid, bytes + 4, 4);
    std::memcpy(&secs, bytes + 8, 2);
    std::memcpy(&flags, bytes + 10, 2);
    std::memcpy(&ciaddr, bytes + 12, 4);
    std::memcpy(&yiaddr, bytes + 16, 4);
    std::memcpy(&siaddr, bytes + 20, 4);
    std::memcpy(&giaddr, bytes + 24, 4);
    std::memcpy(chaddr, bytes + 28, sizeof chaddr);
    std::memcpy(sname, bytes + 44, sizeof sname);
    std::memcpy(file, bytes + 108, sizeof file);
    options_.clear();
    for (DhcpOption& option : read) insertSorted(std::move(option));
    return 1;
}

} // namespace player
