// The content file of a compiled block, written through the content
// builder: what qlplay, the tests and the benchmarks play. The player host
// (runner) plays such files and never writes them.
#pragma once

#include <cstdint>
#include <string>

#include "runner/ContentRunner.h"

namespace player {

class ContentFileWriter {
public:
    // Writes the content file of the block reference to path; false with
    // the reason in error (an asset that cannot be read or used).
    static bool write(const uint8_t* reference, const ContentFileOptions& options, const std::string& path,
                      std::string& error);
};

} // namespace player
