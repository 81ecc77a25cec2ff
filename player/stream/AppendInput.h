// The bytes a script hands a stream in appended-bytes mode, waiting for the
// tag parser that turns them into messages, with the parser's reset and
// end-of-sequence requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

class AppendInput {
public:
    void append(const uint8_t* bytes, size_t n) {
        if (bytes && n) pending_.insert(pending_.end(), bytes, bytes + n);
        appended_ += n;
    }
    // A new sequence (begin: from a file header) or a seek inside one:
    // what is waiting goes.
    void reset(bool begin) {
        pending_.clear();
        beginFlag_ = begin;
        ended_ = false;
    }
    void endSequence() { ended_ = true; }

    const std::vector<uint8_t>& pending() const { return pending_; }
    uint64_t appendedBytes() const { return appended_; }
    bool beginFlag() const { return beginFlag_; }
    bool ended() const { return ended_; }

private:
    std::vector<uint8_t> pending_;
    uint64_t appended_ = 0;
    bool beginFlag_ = true;
    bool ended_ = false;
};

} // namespace player
