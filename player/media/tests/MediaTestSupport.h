// Helpers shared by the media tests: files, descriptions and decoding loops.
#pragma once

#include "player/media/AudioDecompressor.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace player::testing {

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<int16_t> readRaw16(const std::string& path) {
    std::vector<uint8_t> bytes = readFile(path);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return out;
}

inline int rateCode(int rate) {
    switch (rate) {
    case 5512:
        return 0;
    case 11025:
        return 1;
    case 22050:
        return 2;
    default:
        return 3;
    }
}

// Pulls frames in chunks until the decoder gives none (a lost sync may give
// a short or empty chunk on the way); returns interleaved samples.
inline std::vector<int16_t> decodeAll(AudioDecompressor& d, int channels, int chunk = 4096) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(static_cast<size_t>(chunk) * channels);
    for (int guard = 0; guard < 100000; ++guard) {
        int n = d.decode(buf.data(), chunk, 0);
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(n) * channels);
        if (n == 0 && d.status() != 2) break;
    }
    return out;
}

} // namespace player::testing
