// Feeds arbitrary bytes to the ID3 reader as a tag and reads every frame.
#include "player/legacy/Id3Reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    player::Id3Reader reader;
    if (reader.parseHeader(data, int32_t(size > 0x7FFFFFFF ? 0x7FFFFFFF : size)) <= 0) return 0;
    std::string id, value;
    for (int i = 0; i < 100000 && reader.nextTextFrame(id, value); ++i) {
    }
    return 0;
}
