// A socket policy answer in pieces of any sizes, gathered as the policy
// socket gathers it: the buffer grows in steps and never past the answer
// limit, and the early test of each first piece never fails on any text.
// The first byte gives the piece size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/net/policy/PolicyFile.h"
#include "player/net/policy/PolicySocketLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t(data[0]) * 97 + 1;
    std::string answer;
    int32_t capacity = 0;
    bool tested = false;
    for (size_t at = 1; at < size; at += piece) {
        const int32_t length = int32_t(std::min(piece, size - at));
        const int32_t before = capacity;
        if (!player::PolicySocketLoader::growBuffer(int32_t(answer.size()), length, &capacity)) {
            if (int64_t(before) + length <= player::PolicySocketLoader::kMostAnswerBytes) std::abort();
            break;
        }
        if (capacity < int32_t(answer.size()) + length + 1 && capacity != before) std::abort();
        if (capacity < int32_t(answer.size()) + length) std::abort();
        if (capacity > player::PolicySocketLoader::kMostAnswerBytes + 1001) std::abort();
        answer.append(reinterpret_cast<const char*>(data + at), size_t(length));
        if (std::memchr(data + at, 0, size_t(length))) break;
        if (!tested) {
            tested = true;
            player::PolicyFile::isPolicyDocument(answer.c_str());
        }
    }
    return 0;
}
