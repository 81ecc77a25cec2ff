// A certificate's distinguished name as this platform gives it: the
// certificate data and flag are kept, and every part of the name (common
// name, organization, unit, locality, state, country, the text form)
// answers null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvmplus {

class DistinguishedNameService {
public:
    void set(std::vector<uint8_t> certificate, bool flag) {
        data_ = std::move(certificate);
        flag_ = flag;
    }
    std::optional<std::string> part(const char* name) const {
        (void)name;
        return std::nullopt;
    }
    const std::vector<uint8_t>& data() const { return data_; }
    bool flag() const { return flag_; }

private:
    std::vector<uint8_t> data_;
    bool flag_ = false;
};

} // namespace qvmplus
