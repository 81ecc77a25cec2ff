// The application's identity rules: which application and publisher ids
// are well formed, and the program-store name derived from them. This
// platform has no derivation: the sizing answers -3 (not supported) for a
// valid pair, so there is never a name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace player {

// Non-empty, at most 212 bytes, only ASCII letters, digits, '.' and '-'.
bool isValidApplicationId(const std::string& id);
// Empty, or 40 hexadecimal digits followed by ".1".
bool isValidPublisherId(const std::string& id);

constexpr int32_t kProgramStoreBadApplicationId = -1;
constexpr int32_t kProgramStoreBadPublisherId = -2;
constexpr int32_t kProgramStoreNotSupported = -3;
constexpr int32_t kProgramStoreNoBuffer = -4;
constexpr size_t kMaxApplicationIdBytes = 212;

// The size of the name's buffer; only a positive size leads to a name.
int32_t programStoreNameSize(const std::string& applicationId, const std::string& publisherId);
// Writes the name into buffer (capacity bytes); the count or a negative
// code as above.
int32_t deriveProgramStoreName(const std::string& applicationId, const std::string& publisherId, char* buffer,
                               size_t capacity);
// The name, or none when the ids are invalid or the platform derives none.
std::optional<std::string> programStoreName(const std::string& applicationId, const std::string& publisherId);

} // namespace player
