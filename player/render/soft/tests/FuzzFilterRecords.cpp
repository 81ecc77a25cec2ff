// Filter records of any content: the first byte is the type id, the rest the
// body, read from a tag that ends before the buffer does (the surplus is a
// canary that no read may reach).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/filters/FilterRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    const int32_t end = int32_t(bytes.size());
    bytes.resize(bytes.size() + 64, 0xA5);
    player::TagReader reader;
    reader.attach(bytes.data(), 0, end, int32_t(bytes.size()));
    std::unique_ptr<player::BitmapFilterCore> record(player::filterRecordFromTag(data[0] % 12, reader));
    if (reader.position() > end) std::abort();
    if (record) {
        std::unique_ptr<player::BitmapFilterCore> copy(record->clone());
        if (!copy->equals(*record) && record->filterType() != player::kFilterColorMatrix &&
            record->filterType() != player::kFilterConvolution)
            std::abort();
    }
    return 0;
}
