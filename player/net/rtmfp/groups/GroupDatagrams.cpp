// A group's IP multicast addresses and the protected datagrams members send
// to them: member announcements that let peers of one network find each
// other without a server, hints, stream keys and stream data chunks.
#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "host/security/HostSecCrypto.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/p2p/crypto/AesCipher.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/RateMeter.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"

namespace rtmfp::groups {

namespace {

// Plaintext options.
constexpr uint64_t kStreamKeyOption = 1;
constexpr uint64_t kChunkOption = 13;
constexpr uint64_t kAnnounceOption = 26;
constexpr uint64_t kHintOption = 27;
constexpr uint64_t kLookUpOption = 33;
constexpr uint64_t kJoinedOption = 42;
constexpr uint32_t kStreamLimit = 16;

bool toNetAddress(const std::string& bytes, uint16_t port, NetAddress* out) {
    sockaddr_storage storage{};
    if (bytes.size() == 4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        std::memcpy(&v4->sin_addr, bytes.data(), 4);
    } else if (bytes.size() == 16) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        std::memcpy(&v6->sin6_addr, bytes.data(), 16);
    } else {
        return false;
    }
    return out->setSockaddr(reinterpret_cast<const sockaddr*>(&storage)) == 1;
}

bool sameEntry(const MulticastAddressEntry& a, const MulticastAddressEntry& b) {
    return a.address == b.address && a.port == b.port && a.source == b.source;
}

} // namespace

// ---- The manager's address list

uint32_t GroupManager::randomWord() const {
    uint8_t bytes[4] = {};
    if (instance_) instance_->crypto()->fillRandom(bytes, 4);
    return bytes::loadBe32(bytes);
}

int GroupManager::registerAddress(Group* group, MulticastAddressEntry& entry) {
    if (entry.index > 0) return entry.index;
    entry.index = nextAddressIndex_++;
    addressIndex_[entry.index] = group;
    if (!provider_) return entry.index;
    Ref<NetAddress> address = Ref<NetAddress>::adopt(new NetAddress);
    Ref<NetAddress> source = Ref<NetAddress>::adopt(new NetAddress);
    if (toNetAddress(entry.address, entry.port, address)) {
        bool withSource = !entry.source.empty() && toNetAddress(entry.source, 0, source);
        entry.socketId = provider_->join(this, providerContext_, *address,
                                         withSource ? source.get() : nullptr, entry.index);
    }
    return entry.index;
}

void GroupManager::unregisterAddress(Group* group, MulticastAddressEntry& entry) {
    auto found = addressIndex_.find(entry.index);
    if (found == addressIndex_.end() || found->second != group) return;
    addressIndex_.erase(found);
    if (provider_ && entry.socketId >= 0) provider_->leave(this, providerContext_, entry.socketId);
    entry.socketId = -1;
    entry.index = -1;
}

void GroupManager::receiveLanDatagram(const uint8_t* bytes, uint32_t length, const NetAddress& source,
                                      int index) {
    auto found = addressIndex_.find(index);
    if (found == addressIndex_.end()) return;
    Ref<Group> group(found->second);
    group->receiveDatagram(bytes, length, source);
}

// ---- The group's addresses

void Group::addMulticastAddresses(const std::vector<MulticastAddressEntry>& entries) {
    bool added = false;
    for (const MulticastAddressEntry& entry : entries) {
        if (isClosing() || std::any_of(addresses_.begin(), addresses_.end(),
                                       [&](const MulticastAddressEntry& e) { return sameEntry(e, entry); }))
            continue;
        MulticastAddressEntry copy = entry;
        copy.index = copy.socketId = -1;
        manager_->registerAddress(this, copy);
        addresses_.push_back(copy);
        added = true;
    }
    // By group address, then by source (none first).
    std::sort(addresses_.begin(), addresses_.end(),
              [](const MulticastAddressEntry& a, const MulticastAddressEntry& b) {
                  return a.address != b.address ? a.address < b.address : a.source < b.source;
              });
    if (!added || !(flags_ & kMemberUpdates)) return;
    // Two quick announcements with the joined mark, the first soon.
    announceCounter_ = 2;
    rescheduleAnnouncement(20 + manager_->randomWord() % 60);
}

void Group::leaveAddresses() {
    for (MulticastAddressEntry& entry : addresses_) manager_->unregisterAddress(this, entry);
    addresses_.clear();
    stopTimer(announceTimer_);
}

void Group::rescheduleAnnouncement(uint32_t delay) {
    if (isClosing()) return;
    if (announceTimer_) {
        announceTimer_->setDeadline(manager_->instance()->now() + delay);
        return;
    }
    announceTimer_ = Ref<Timer>::adopt(manager_->instance()->scheduleTimer(
        delay, 1000, [](Timer*, uint32_t, void* group) { static_cast<Group*>(group)->sendAnnouncement(); },
        this, 0));
}

// ---- Datagrams

void Group::setDatagramKeys(const GroupIdentity& identity) {
    if (!encrypt_) encrypt_ = Ref<AesCipher>::adopt(new AesCipher);
    if (!decrypt_) decrypt_ = Ref<AesCipher>::adopt(new AesCipher);
    keyed_ = encrypt_->setKey(identity.datagramKey, 0, 0) && decrypt_->setKey(identity.datagramKey, 0, 1);
    macKey_ = identity.datagramMacKey;
    datagram_.assign(kDatagramLimit, 0);
}

uint32_t Group::sealDatagram(const uint8_t* plaintext, uint32_t length) {
    const uint32_t padded = (length + 15) / 16 * 16;
    if (!keyed_ || padded + kMacLength > kDatagramLimit || (!plaintext && length)) return 0;
    if (length) std::memcpy(datagram_.data(), plaintext, length);
    std::memset(datagram_.data() + length, 0, padded - length);
    uint8_t chaining[16] = {};
    if (padded && !encrypt_->cbcEncrypt(chaining, datagram_.data(), padded / 16, datagram_.data())) return 0;
    uint8_t mac[32];
    if (!hmacSha256(macKey_.data(), uint32_t(macKey_.size()), datagram_.data(), padded, mac)) return 0;
    std::memcpy(datagram_.data() + padded, mac, kMacLength);
    return padded + kMacLength;
}

void Group::sendAnnouncement() {
    if (isClosing() || !core_) return;
    uint32_t idLength = 0;
    const uint8_t* id = manager_->instance()->crypto()->identity().peerIdBytes(&idLength);
    Blob plaintext;
    bool ok = id && appendOption(kAnnounceOption, id, idLength, &plaintext) == 1;
    uint32_t length = 0;
    if (ok && announceCounter_ > 0) {
        ok = appendOption(kJoinedOption, nullptr, 0, &plaintext) == 1;
        if (ok) --announceCounter_;
    }
    if (ok) length = sealDatagram(plaintext.bytes(), plaintext.length());
    if (length) {
        MulticastSocketProvider* provider = manager_->multicastSocketProvider();
        Ref<NetAddress> to = Ref<NetAddress>::adopt(new NetAddress);
        // Entries with a source only receive.
        for (const MulticastAddressEntry& entry : addresses_)
            if (provider && entry.source.empty() && toNetAddress(entry.address, entry.port, to))
                provider->send(manager_, manager_->multicastSocketContext(), datagram_.data(), length, *to);
        suppression_ = 0;
    }
    rescheduleAnnouncement(announceCounter_ > 0 ? 1000 : 25000 + manager_->randomWord() % 5000);
}

bool Group::takeAnnouncementFrom(const NetAddress& source) {
    char text[NetAddress::kMaxTextLength + 1] = {};
    source.toText(text, 1);
    uint32_t now = manager_->instance()->now();
    SourceWindow& window = sources_[text];
    if (window.count == 0 || now - window.start >= 1000) {
        window.start = now;
        window.count = 0;
    }
    if (window.count >= manager_->announcementsPerSecond) {
        ++droppedAnnouncements_;
        return false;
    }
    ++window.count;
    // Old windows go once there are many sources.
    if (sources_.size() > 256)
        for (auto it = sources_.begin(); it != sources_.end();)
            it = now - it->second.start >= 1000 ? sources_.erase(it) : std::next(it);
    return true;
}

void Group::receiveDatagram(const uint8_t* bytes, uint32_t length, const NetAddress& source) {
    if (isClosing() || !keyed_ || !core_ || !bytes || length > kDatagramLimit || length < kMacLength ||
        (length - kMacLength) % 16)
        return;
    const uint32_t body = length - kMacLength;
    uint8_t mac[32];
    if (!hmacSha256(macKey_.data(), uint32_t(macKey_.size()), bytes, body, mac) ||
        !hostsec::constantTimeEquals(mac, bytes + body, kMacLength))
        return;
    uint8_t chaining[16] = {};
    if (body && !decrypt_->cbcDecrypt(chaining, bytes, body / 16, datagram_.data())) return;
    ++datagramsTaken_;
    Ref<Group> keep(this);
    const uint8_t* at = datagram_.data();
    const uint8_t* end = at + body;
    std::string streamKey;
    std::vector<std::string> chunks;
    bool joined = false, ownSeen = false;
    uint32_t ownLength = 0;
    const uint8_t* own = manager_->instance()->crypto()->identity().peerIdBytes(&ownLength);
    while (at < end && !isClosing()) {
        uint32_t optionLength = 0;
        uint32_t used = decodeVluLength(at, &optionLength, end);
        if (!used) break;
        at += used;
        // Padding reads as empty options.
        if (optionLength == 0) continue;
        uint64_t type = 0;
        uint32_t typeUsed = decodeVlu(at, &type, at + optionLength);
        if (!typeUsed) break;
        const uint8_t* value = at + typeUsed;
        const uint32_t valueLength = optionLength - typeUsed;
        at += optionLength;
        switch (type) {
        case kStreamKeyOption:
            streamKey.assign(reinterpret_cast<const char*>(value), valueLength);
            break;
        case kChunkOption:
            chunks.emplace_back(reinterpret_cast<const char*>(value), valueLength);
            break;
        case kJoinedOption:
            joined = true;
            break;
        case kAnnounceOption: {
            if (!(flags_ & kMemberUpdates) || valueLength != 32) break;
            if (own && ownLength == valueLength && std::memcmp(own, value, valueLength) == 0) {
                ownSeen = true;
                ++ownAnnouncementsSeen_;
                break;
            }
            if (!takeAnnouncementFrom(source)) break;
            // An announced member is met like any hinted one: it joins the
            // group only through an authenticated session.
            const NetAddress* addresses[1] = {&source};
            const int mode = learnedPeers_ <= 9 ? 0 : 2;
            if (mode == 0) ++learnedPeers_;
            core_->addPeer(value, valueLength, addresses, 1, mode);
            if (suppression_ > 0)
                --suppression_;
            else if (announceCounter_ == 0 && announceTimer_)
                rescheduleAnnouncement(15000 + manager_->randomWord() % 15000);
            break;
        }
        case kHintOption:
            if ((flags_ & kMemberUpdates) && takeAnnouncementFrom(source))
                registerPeerHint(value, valueLength, 2);
            break;
        case kLookUpOption: {
            size_t streams = 0;
            for (auto& entry : byName_) streams += entry.second.size();
            if ((flags_ & kMulticast) && streams < kStreamLimit && valueLength)
                core_->lookupStreamByKey(value, valueLength);
            break;
        }
        default:
            break;
        }
    }
    if (!isClosing() && joined && !ownSeen && announceTimer_ && announceCounter_ == 0) {
        // A member just joined: announce soon, and let the next five
        // announcements pass.
        rescheduleAnnouncement(125 + manager_->randomWord() % 375);
        suppression_ = 5;
    }
    if (!isClosing() && !chunks.empty() && !streamKey.empty()) {
        overlay::MulticastStream* found = core_->findStream(streamKey);
        auto* stream =
            found && !found->isPublisher() ? static_cast<overlay::MulticastReceiver*>(found) : nullptr;
        auto progress = stream ? progress_.find(stream) : progress_.end();
        for (const std::string& chunk : chunks) {
            if (!stream || stream->isClosed()) break;
            stream->acceptFragmentMessage(reinterpret_cast<const uint8_t*>(chunk.data()),
                                          uint32_t(chunk.size()), nullptr);
            if (progress != progress_.end())
                progress->second->add(uint32_t(chunk.size()), manager_->instance()->now());
        }
    }
}

} // namespace rtmfp::groups
