#include "api/services/ApplicationIdentity.h"

#include <vector>

namespace player {

bool isValidApplicationId(const std::string& id) {
    if (id.empty() || id.size() > kMaxApplicationIdBytes) return false;
    for (unsigned char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-'))
            return false;
    return true;
}

bool isValidPublisherId(const std::string& id) {
    if (id.empty()) return true;
    if (id.size() != 42 || id.compare(40, 2, ".1") != 0) return false;
    for (size_t i = 0; i < 40; i++) {
        const unsigned char c = id[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

int32_t programStoreNameSize(const std::string& applicationId, const std::string& publisherId) {
    if (!isValidApplicationId(applicationId)) return kProgramStoreBadApplicationId;
    if (!isValidPublisherId(publisherId)) return kProgramStoreBadPublisherId;
    return kProgramStoreNotSupported;
}

int32_t deriveProgramStoreName(const std::string& applicationId, const std::string& publisherId, char* buffer,
                               size_t capacity) {
    if (!isValidApplicationId(applicationId)) return kProgramStoreBadApplicationId;
    if (!isValidPublisherId(publisherId)) return kProgramStoreBadPublisherId;
    if (!buffer || capacity == 0) return kProgramStoreNoBuffer;
    return kProgramStoreNotSupported;
}

std::optional<std::string> programStoreName(const std::string& applicationId,
                                            const std::string& publisherId) {
    const int32_t size = programStoreNameSize(applicationId, publisherId);
    if (size <= 0) return std::nullopt;
    std::vector<char> buffer(size_t(size) + 1, '\0');
    const int32_t n = deriveProgramStoreName(applicationId, publisherId, buffer.data(), buffer.size());
    if (n <= 0) return std::nullopt;
    return std::string(buffer.data(), size_t(n));
}

} // namespace player
