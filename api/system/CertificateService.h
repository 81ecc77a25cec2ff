// The decoded fields of a certificate as this platform gives them to the
// certificate classes: none. Every field answers null (the version 0),
// the validity dates included: a date the platform did not decode is not
// shown as a real one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvmplus {

class CertificateService {
public:
    explicit CertificateService(std::vector<uint8_t> data = {}) : data_(std::move(data)) {}

    bool holdsData() const { return !data_.empty(); }
    int32_t version() const { return 0; }
    // Each of the text and byte fields: serialNumber, the signature and
    // public-key algorithm identifiers and parameters, issuer, subject,
    // the unique identifiers and the encoded form.
    std::optional<std::string> field(const char* name) const {
        (void)name;
        return std::nullopt;
    }
    // Milliseconds from 1970; null on this platform, with data or without.
    std::optional<double> validNotBefore() const { return std::nullopt; }
    std::optional<double> validNotAfter() const { return std::nullopt; }

private:
    std::vector<uint8_t> data_;
};

} // namespace qvmplus
