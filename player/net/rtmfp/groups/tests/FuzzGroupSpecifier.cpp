// Any text as a group specifier: the text itself, and "G:" with the input's
// bytes as digits. The classification and the parse must agree on what
// lies before the marker (a text the parse takes is classified, and 2
// exactly when peer-to-peer is disabled), and a parsed specifier gives an
// identity whose prefix is part of the text. The raw text is also read as
// a group address, whose digits must come back as written.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../tests/FuzzSupport.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/groups/GroupSpecifier.h"

namespace {

void check(const std::string& text, rtmfp::RtmfpCryptoAdapter* crypto) {
    using namespace rtmfp::groups;
    int classified = classifyGroupSpecifier(text.c_str());
    GroupSpecifierInfo info;
    bool parsed = parseGroupSpecifier(text.c_str(), &info);
    if (classified < 0 || classified > 2) std::abort();
    if (parsed) {
        if (classified != (info.peerToPeerDisabled ? 2 : 1)) std::abort();
        if (info.hashedLength > text.size() || info.hashedLength % 2) std::abort();
        GroupIdentity identity;
        if (!deriveGroupIdentity(text.c_str(), info, crypto, &identity) || identity.keyText.size() != 64 ||
            identity.passwordText.compare(0, info.hashedLength, text, 0, info.hashedLength) != 0)
            std::abort();
        canPublish(info);
        canPost(info);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static rtmfp::RtmfpCryptoAdapter* crypto = [] {
        rtmfp::fuzzing::ensureHeap();
        return new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
    }();
    if (size > 4096) return 0;
    std::string raw(reinterpret_cast<const char*>(data), size);
    check(raw.substr(0, raw.find('\0')), crypto);
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "G:";
    for (size_t i = 0; i < size; ++i) text += {kDigits[data[i] >> 4], kDigits[data[i] & 15]};
    check(text, crypto);
    // The same bytes as a group address text.
    rtmfp::UInt256 address;
    std::string digits = raw.substr(0, raw.find('\0'));
    if (rtmfp::groups::parseGroupAddress(digits.c_str(), &address)) {
        std::string back = rtmfp::groups::groupAddressText(address);
        // The digits read are the first 64, in either case.
        for (size_t i = 0; i < digits.size() && i < 64; ++i)
            if (std::tolower(static_cast<unsigned char>(digits[i])) != back[i]) std::abort();
    }
    return 0;
}
